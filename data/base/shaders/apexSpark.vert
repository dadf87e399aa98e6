// Spark particles: one point per spark, streaked along its velocity (texture
// set 1, eye space after the model-view turn). Texture set 0 holds the
// spark's width (x) and sub-texture cell (z); see apexParticle.vert.

uniform float subTextureSize;

void main() {
    gl_Position = gl_ModelViewMatrix * gl_Vertex;
    float cells = floor(1.0 / subTextureSize + 0.5);
    float cell = gl_MultiTexCoord0.z;
    vec2 corner = vec2(mod(cell, cells), floor(cell / cells)) * subTextureSize;
    gl_TexCoord[0] = vec4(corner, gl_MultiTexCoord0.x, 0.0);
    gl_TexCoord[1] = vec4((gl_ModelViewMatrix * vec4(gl_MultiTexCoord1.xyz, 0.0)).xyz, 0.0);
    gl_FrontColor = gl_Color;
}
