// Direct light: a surface lit by the current dynamic point light (GL light
// 0's position, in eye space), or under LIGHTS by a group of that many
// lights (GL lights 0 ... LIGHTS - 1) summed in one pass. The light and eye
// vectors leave in the normal map's space: tangent space, or object space
// under OBJNORMAL.
//
// Arrays: texture set 0 on unit 0, the ambient-occlusion set on unit 1,
// tangents on unit 4, binormals on unit 5, bone weights on unit 6 and
// palette indices on unit 7; a hardware-instanced chunk's replica index on
// unit 3 picks its matrix from the palette.

#ifndef BONE_PALETTE_SIZE
#define BONE_PALETTE_SIZE 50
#endif

#ifdef VSKIN
uniform mat4 bones[BONE_PALETTE_SIZE];
#endif

varying vec2 texCoord;
#ifdef LIGHTS
varying vec3 lightVectors[LIGHTS];
#else
varying vec3 lightVector;
#endif
varying vec3 eyeVector;
#ifdef AMBIENT
varying vec2 ambientCoord;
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

    vec4 eyePosition = gl_ModelViewMatrix * position;
    gl_Position = gl_ProjectionMatrix * eyePosition;
    gl_FrontColor = gl_Color;
    texCoord = gl_MultiTexCoord0.xy;
#ifdef AMBIENT
    ambientCoord = gl_MultiTexCoord1.xy;
#endif

    vec3 toEye = -eyePosition.xyz;
#ifdef OBJNORMAL
#ifdef LIGHTS
    for (int i = 0; i < LIGHTS; ++i)
        lightVectors[i] = (gl_ModelViewMatrixInverse * vec4(gl_LightSource[i].position.xyz - eyePosition.xyz, 0.0)).xyz;
#else
    lightVector = (gl_ModelViewMatrixInverse * vec4(gl_LightSource[0].position.xyz - eyePosition.xyz, 0.0)).xyz;
#endif
    eyeVector = (gl_ModelViewMatrixInverse * vec4(toEye, 0.0)).xyz;
#else
    vec3 n = normalize(gl_NormalMatrix * normal);
    vec3 t = gl_NormalMatrix * tangent;
    vec3 b = gl_NormalMatrix * binormal;
    // Meshes without a tangent frame still light by their normal.
    if (dot(t, t) < 1e-8 || dot(b, b) < 1e-8) {
        t = abs(n.y) < 0.99 ? normalize(cross(vec3(0.0, 1.0, 0.0), n)) : normalize(cross(n, vec3(1.0, 0.0, 0.0)));
        b = cross(n, t);
    } else {
        t = normalize(t);
        b = normalize(b);
    }
#ifdef LIGHTS
    for (int i = 0; i < LIGHTS; ++i) {
        vec3 toLight = gl_LightSource[i].position.xyz - eyePosition.xyz;
        lightVectors[i] = vec3(dot(toLight, t), dot(toLight, b), dot(toLight, n));
    }
#else
    vec3 toLight = gl_LightSource[0].position.xyz - eyePosition.xyz;
    lightVector = vec3(dot(toLight, t), dot(toLight, b), dot(toLight, n));
#endif
    eyeVector = vec3(dot(toEye, t), dot(toEye, b), dot(toEye, n));
#endif
}
