// Screen velocity of skinned meshes: the current pose on both sides, so
// only the instance's and the camera's movement count.

#include "base/shaders/velocity_common.glsl"

#ifndef BONE_PALETTE_SIZE
#define BONE_PALETTE_SIZE 50
#endif

uniform mat4 bones[BONE_PALETTE_SIZE];

void main() {
    vec4 weights = gl_MultiTexCoord6;
    vec4 indices = gl_MultiTexCoord7;
    mat4 skin = bones[int(indices.x)] * weights.x + bones[int(indices.y)] * weights.y +
                bones[int(indices.z)] * weights.z + bones[int(indices.w)] * weights.w;
    placeWithVelocity(skin * gl_Vertex);
}
