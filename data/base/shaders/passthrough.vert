// Unlit surfaces: position and texture coordinates only.

// Skinning: bone weights on unit 6 and palette indices on unit 7 blend up
// to four matrices of the bone palette (one under VSKIN_SIMPLE); a
// hardware-instanced chunk's replica index on unit 3 picks its matrix.

#ifndef BONE_PALETTE_SIZE
#define BONE_PALETTE_SIZE 50
#endif

#ifdef VSKIN
uniform mat4 bones[BONE_PALETTE_SIZE];
#endif

mat4 skinMatrix() {
#if defined(INSTANCE_HW)
    return bones[int(gl_MultiTexCoord3.x)];
#elif defined(VSKIN)
    vec4 weights = gl_MultiTexCoord6;
    vec4 indices = gl_MultiTexCoord7;
#ifdef VSKIN_SIMPLE
    return bones[int(indices.x)];
#else
    return bones[int(indices.x)] * weights.x + bones[int(indices.y)] * weights.y +
           bones[int(indices.z)] * weights.z + bones[int(indices.w)] * weights.w;
#endif
#else
    return mat4(1.0);
#endif
}

varying vec2 texCoord;
#ifdef GENERIC0
// Picture sheets (GENERIC0) also keep the view-space normal.
varying vec3 viewNormal;
#endif

void main() {
    mat4 skin = skinMatrix();
    // A palette matrix's fourth row holds its bone's last movement: w stays 1.
    gl_Position = gl_ModelViewProjectionMatrix * vec4((skin * gl_Vertex).xyz, 1.0);
    texCoord = gl_MultiTexCoord0.xy;
    gl_FrontColor = gl_Color;
#ifdef GENERIC0
    viewNormal = gl_NormalMatrix * (mat3(skin[0].xyz, skin[1].xyz, skin[2].xyz) * gl_Normal);
#endif
}
