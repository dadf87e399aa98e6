// Particle sprites: one point per particle. Arrays: position; texture set 0
// holds the sprite's size (x), rotation (y) and sub-texture cell (z); the
// colour carries the particle's tint and fade. The cell's corner in the grid
// of sub-textures (subTextureSize = 1 / cells across) goes to the geometry
// stage, which expands the point into a rectangle; the environment's average
// light tints sprites as it tints the surfaces around them.

uniform float subTextureSize;
uniform vec4 averageLight;

void main() {
    gl_Position = gl_ModelViewMatrix * gl_Vertex;
    float cells = floor(1.0 / subTextureSize + 0.5);
    float cell = gl_MultiTexCoord0.z;
    vec2 corner = vec2(mod(cell, cells), floor(cell / cells)) * subTextureSize;
    gl_TexCoord[0] = vec4(corner, gl_MultiTexCoord0.xy);
    gl_FrontColor = gl_Color * vec4(averageLight.rgb, 1.0);
}
