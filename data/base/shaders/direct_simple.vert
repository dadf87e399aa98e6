// Simple direct light: the surface and light vectors in eye space, for a
// surface without normal maps; also the map coordinates of the terrain
// (world x and z; terrain meshes are placed in world coordinates).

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
varying vec3 lightVector;
varying vec3 normal;
varying vec2 groundPosition;
#ifdef AMBIENT
varying vec2 ambientCoord;
#endif

void main() {
    mat4 skin = skinMatrix();
    // A palette matrix's fourth row holds its bone's last movement: w stays 1.
    vec4 position = vec4((skin * gl_Vertex).xyz, 1.0);
    vec4 eyePosition = gl_ModelViewMatrix * position;
    gl_Position = gl_ProjectionMatrix * eyePosition;
    gl_FrontColor = gl_Color;
    texCoord = gl_MultiTexCoord0.xy;
#ifdef AMBIENT
    ambientCoord = gl_MultiTexCoord1.xy;
#endif
    groundPosition = position.xz;
    normal = gl_NormalMatrix * (skin * vec4(gl_Normal, 0.0)).xyz;
    lightVector = gl_LightSource[0].position.xyz - eyePosition.xyz;
}
