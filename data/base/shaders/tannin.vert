// The murk of water: the surface's faces seen from above, or (GENERIC0,
// the eye under water) one face over the whole screen already in clip
// space. The screen position finds the scene's depth behind the pixel.

varying vec4 screenPosition;

void main() {
#ifdef GENERIC0
    screenPosition = vec4(gl_Vertex.xy, 0.0, 1.0);
#else
    screenPosition = gl_ModelViewProjectionMatrix * gl_Vertex;
#endif
    gl_Position = screenPosition;
}
