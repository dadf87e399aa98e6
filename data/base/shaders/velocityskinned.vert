// Screen velocity of skinned meshes: the current pose on both sides, so
// only the instance's and the camera's movement count.

// Screen velocity: where the vertex is now against where it was last frame
// (V takes the vertex to last frame's eye space), scaled by vel_scale and
// centred on 0.5 so that a still surface writes (0.5, 0.5).

uniform mat4 V;
uniform vec3 vel_scale;

varying vec4 currentClip;
varying vec4 previousClip;

void placeWithVelocity(vec4 position) {
    currentClip = gl_ModelViewProjectionMatrix * position;
    previousClip = gl_ProjectionMatrix * (V * position);
    gl_Position = currentClip;
}

#ifndef BONE_PALETTE_SIZE
#define BONE_PALETTE_SIZE 50
#endif

uniform mat4 bones[BONE_PALETTE_SIZE];

void main() {
    vec4 weights = gl_MultiTexCoord6;
    vec4 indices = gl_MultiTexCoord7;
    mat4 skin = bones[int(indices.x)] * weights.x + bones[int(indices.y)] * weights.y +
                bones[int(indices.z)] * weights.z + bones[int(indices.w)] * weights.w;
    // A palette matrix's fourth row holds its bone's last movement: w stays 1.
    placeWithVelocity(vec4((skin * gl_Vertex).xyz, 1.0));
}
