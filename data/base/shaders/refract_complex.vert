// Lit refracting surface: eye-space position and tangent frame, the screen
// position for the copy of the scene, and under GENERIC0 the vertex colour
// that fades the surface.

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
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;
varying vec3 eyeBinormal;
varying vec4 screenPosition;

void main() {
    mat4 skin = skinMatrix();
    // A palette matrix's fourth row holds its bone's last movement: w stays 1.
    vec4 position = gl_ModelViewMatrix * vec4((skin * gl_Vertex).xyz, 1.0);
    gl_Position = gl_ProjectionMatrix * position;
    screenPosition = gl_Position;
    eyePosition = position.xyz;
    eyeNormal = gl_NormalMatrix * (skin * vec4(gl_Normal, 0.0)).xyz;
    eyeTangent = gl_NormalMatrix * (skin * vec4(gl_MultiTexCoord4.xyz, 0.0)).xyz;
    eyeBinormal = gl_NormalMatrix * (skin * vec4(gl_MultiTexCoord5.xyz, 0.0)).xyz;
    texCoord = gl_MultiTexCoord0.xy;
#ifdef GENERIC0
    gl_FrontColor = gl_Color;
#else
    gl_FrontColor = vec4(1.0);
#endif
}
