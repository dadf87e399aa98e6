// The bloom passes: one rectangle over the 256 x 256 target; unit 1's
// constant coordinate is the blur's reach in each direction.

// Full-screen passes: the rectangle's corners are already in clip space.

void placeOnScreen() {
    gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0);
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_TexCoord[1] = gl_MultiTexCoord1;
}

void main() {
    placeOnScreen();
}
