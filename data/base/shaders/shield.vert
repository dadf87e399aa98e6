// The shield effect over a skinned mesh: a glow spreading from the hit
// point.

#ifndef BONE_PALETTE_SIZE
#define BONE_PALETTE_SIZE 50
#endif

uniform mat4 bones[BONE_PALETTE_SIZE];
uniform vec3 hit;

varying vec2 texCoord;
varying float hitDistance;

void main() {
    vec4 weights = gl_MultiTexCoord6;
    vec4 indices = gl_MultiTexCoord7;
    mat4 skin = bones[int(indices.x)] * weights.x + bones[int(indices.y)] * weights.y +
                bones[int(indices.z)] * weights.z + bones[int(indices.w)] * weights.w;
    // A palette matrix's fourth row holds its bone's last movement: w stays 1.
    vec4 position = vec4((skin * gl_Vertex).xyz, 1.0);
    gl_Position = gl_ModelViewProjectionMatrix * position;
    texCoord = position.xy * 0.1 + position.zz * 0.05;
    hitDistance = length(position.xyz - hit);
}
