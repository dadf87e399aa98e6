// Ambient occlusion: one rectangle over the screen; unit 1 carries the noise
// texture's tiling.

// Full-screen passes: the rectangle's corners are already in clip space.

void placeOnScreen() {
    gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0);
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_TexCoord[1] = gl_MultiTexCoord1;
}

void main() {
    placeOnScreen();
}
