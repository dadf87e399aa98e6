#version 120
#extension GL_EXT_geometry_shader4 : enable
// Particle sprites: each point (eye space) becomes a camera-facing rectangle
// of its size, turned by its rotation, showing its cell of the sub-texture
// grid.

uniform float subTextureSize;

void main() {
    vec4 centre = gl_PositionIn[0];
    float size = gl_TexCoordIn[0][0].z;
    float angle = gl_TexCoordIn[0][0].w;
    vec2 along = vec2(cos(angle), sin(angle)) * size;
    vec2 across = vec2(-along.y, along.x);
    vec2 cell = gl_TexCoordIn[0][0].xy;
    for (int i = 0; i < 4; ++i) {
        vec2 corner = vec2(float(i / 2), float(i - (i / 2) * 2));
        vec2 offset = (corner.x - 0.5) * along + (corner.y - 0.5) * across;
        gl_Position = gl_ProjectionMatrix * (centre + vec4(offset, 0.0, 0.0));
        gl_TexCoord[0] = vec4(cell + corner * subTextureSize, 0.0, 0.0);
        gl_FrontColor = gl_FrontColorIn[0];
        EmitVertex();
    }
    EndPrimitive();
}
