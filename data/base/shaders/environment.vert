// Environment light: the eye-space position and tangent frame of a surface
// lit by the level's sky, and what the fragment stage reads per vertex.
//
// Arrays: texture set 0 on unit 0, the ambient-occlusion set on unit 1
// (AMBIENT), baked radiosity colours on unit 2 (RADIOSITY), tangents on unit
// 4, binormals on unit 5, bone weights on unit 6 and palette indices on unit
// 7; the second layer's weight is the vertex colour (DOUBLELAYER). A
// hardware-instanced chunk's replica index on unit 3 picks its matrix from
// the palette.

#ifndef BONE_PALETTE_SIZE
#define BONE_PALETTE_SIZE 50
#endif

#ifdef VSKIN
uniform mat4 bones[BONE_PALETTE_SIZE];
#endif

#ifdef SHADOWS
// The sun's shadow map (S: eye to shadow map) and its fade with distance
// (shadowfade), both linear in the eye position: interpolated, they give
// each pixel what its own eye position would.
uniform mat4 S;
uniform vec2 shadowfade;
varying vec4 shadowCoord;
varying float shadowFar;
#endif

varying vec2 texCoord;
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;
varying vec3 eyeBinormal;
#ifdef AMBIENT
varying vec2 ambientCoord;
#endif
#ifdef RADIOSITY
varying vec3 radiosity;
#endif
#ifdef DOUBLELAYER
varying float layerWeight;
#endif

void main() {
    vec4 position = gl_Vertex;
    vec3 normal = gl_Normal;
    vec3 tangent = gl_MultiTexCoord4.xyz;
    vec3 binormal = gl_MultiTexCoord5.xyz;
#if defined(INSTANCE_HW)
    mat4 world = bones[int(gl_MultiTexCoord3.x)];
    position = world * gl_Vertex;
    normal = (world * vec4(normal, 0.0)).xyz;
    tangent = (world * vec4(tangent, 0.0)).xyz;
    binormal = (world * vec4(binormal, 0.0)).xyz;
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
    tangent = (skin * vec4(tangent, 0.0)).xyz;
    binormal = (skin * vec4(binormal, 0.0)).xyz;
#endif

    vec4 eye = gl_ModelViewMatrix * position;
    gl_Position = gl_ProjectionMatrix * eye;
    eyePosition = eye.xyz;
    eyeNormal = gl_NormalMatrix * normal;
    eyeTangent = gl_NormalMatrix * tangent;
    eyeBinormal = gl_NormalMatrix * binormal;
    texCoord = gl_MultiTexCoord0.xy;
#ifdef SHADOWS
    shadowCoord = S * eye;
    shadowFar = -eye.z * shadowfade.x + shadowfade.y;
#endif
#ifdef AMBIENT
    ambientCoord = gl_MultiTexCoord1.xy;
#endif
#ifdef RADIOSITY
    radiosity = gl_MultiTexCoord2.rgb;
#endif
#ifdef DOUBLELAYER
    layerWeight = gl_Color.a;
#endif
}
