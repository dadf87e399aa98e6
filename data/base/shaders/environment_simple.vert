// Cheap environment light: eye-space position and normal, texture set 0 on
// unit 0 and, with RADIOSITY, the baked radiosity colours on unit 2.

#ifndef BONE_PALETTE_SIZE
#define BONE_PALETTE_SIZE 50
#endif

#ifdef VSKIN
uniform mat4 bones[BONE_PALETTE_SIZE];
#endif

varying vec2 texCoord;
varying vec3 eyePosition;
varying vec3 eyeNormal;
#ifdef RADIOSITY
varying vec3 radiosity;
#endif

void main() {
    vec4 position = gl_Vertex;
    vec3 normal = gl_Normal;
#if defined(INSTANCE_HW)
    mat4 world = bones[int(gl_MultiTexCoord3.x)];
    position = world * gl_Vertex;
    normal = (world * vec4(normal, 0.0)).xyz;
#elif defined(VSKIN)
    vec4 weights = gl_MultiTexCoord6;
    vec4 indices = gl_MultiTexCoord7;
#ifdef VSKIN_SIMPLE
    mat4 skin = bones[int(indices.x)];
#else
    mat4 skin = bones[int(indices.x)] * weights.x + bones[int(indices.y)] * weights.y +
                bones[int(indices.z)] * weights.z + bones[int(indices.w)] * weights.w;
#endif
    // A palette matrix's fourth row holds its bone's last movement: w stays 1.
    position = vec4((skin * gl_Vertex).xyz, 1.0);
    normal = (skin * vec4(normal, 0.0)).xyz;
#endif
    vec4 eye = gl_ModelViewMatrix * position;
    gl_Position = gl_ProjectionMatrix * eye;
    eyePosition = eye.xyz;
    eyeNormal = gl_NormalMatrix * normal;
    texCoord = gl_MultiTexCoord0.xy;
#ifdef RADIOSITY
    radiosity = gl_MultiTexCoord2.rgb;
#endif
}
