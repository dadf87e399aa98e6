// Water surfaces and their ripples: world-space faces at the surface
// height, texture coordinates on unit 0 (the surface's world x and z scaled,
// or a ripple's 0 ... 1 square) and the vertex colour's alpha (a ripple's
// fade). The screen position finds the reflection and refraction behind the
// pixel.

varying vec2 uv;
varying vec4 screenPosition;
varying vec3 toEye;
varying float alpha;

void main() {
    uv = gl_MultiTexCoord0.xy;
    alpha = gl_Color.a;
    toEye = gl_ModelViewMatrixInverse[3].xyz - gl_Vertex.xyz;
    screenPosition = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_Position = screenPosition;
}
