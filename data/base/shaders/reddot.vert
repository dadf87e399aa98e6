// Red-dot sight glass: the reflection of the environment plus the dot, which
// stays at the centre of the screen whatever the glass does.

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

uniform mat3 L;
uniform float aspect;

varying vec3 reflected;
varying vec2 dotCoord;

void main() {
    mat4 skin = skinMatrix();
    // A palette matrix's fourth row holds its bone's last movement: w stays 1.
    vec4 eyePosition = gl_ModelViewMatrix * vec4((skin * gl_Vertex).xyz, 1.0);
    gl_Position = gl_ProjectionMatrix * eyePosition;
    vec3 normal = normalize(gl_NormalMatrix * (skin * vec4(gl_Normal, 0.0)).xyz);
    reflected = L * reflect(normalize(eyePosition.xyz), normal);
    // Screen position, square on a wide screen, the dot image covering the
    // middle tenth of the height.
    vec2 screen = gl_Position.xy / gl_Position.w;
    dotCoord = vec2(screen.x * aspect, screen.y) * 5.0 + 0.5;
}
