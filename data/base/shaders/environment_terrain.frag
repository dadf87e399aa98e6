// Environment-lit terrain: up to four layers (units 0 to 3) mixed by the
// gradient map (unit 4) as in direct_terrain, lit by the diffuse irradiance
// maps (units 9, 10: lit and shadowed sets) blended by the sun's shadow map
// (unit 5, faded by distance) and the baked level shadows (unit 6), each
// looked up where environment_terrain.vert puts the pixel. GENERIC0 and GENERIC1: the
// normal maps of units 7 and 8 (the second for layers 2 and 3); GENERIC2: a
// specular map (unit 11) with the specular irradiance maps (units 12, 13) in
// specularColor. SEDIMENT: falling ash (unit 14) settles on upward faces.
// LAYERS (default 4): how many of the layers the surface has and the
// program reads; the second normal map goes with the third and fourth.

#ifndef LAYERS
#define LAYERS 4
#endif

uniform sampler2D diffuseMap0;
uniform sampler2D diffuseMap1;
uniform sampler2D diffuseMap2;
uniform sampler2D diffuseMap3;
uniform sampler2D gradientMap;
uniform sampler2D shadowMap;
uniform sampler2D bakedShadowMap;
uniform samplerCube lightDIM;
uniform samplerCube shadowDIM;
uniform mat3 L;
uniform vec4 terrainscale;
#ifdef GENERIC0
uniform sampler2D normalMap0;
#endif
#ifdef GENERIC1
uniform sampler2D normalMap1;
#endif
#ifdef GENERIC2
uniform sampler2D specularMap;
uniform samplerCube lightSIM;
uniform samplerCube shadowSIM;
uniform vec3 specularColor;
#endif
#ifdef SEDIMENT
uniform sampler2D sedimentMap;
#endif

varying vec2 texCoord;
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;
varying vec3 eyeBinormal;
varying vec2 groundPosition;
varying vec4 shadowCoord;
varying vec4 bakedCoord;
varying float shadowFar;

vec3 bend(vec3 sampled, vec3 n) {
    vec3 t = eyeTangent;
    vec3 b = eyeBinormal;
    if (dot(t, t) < 1e-8 || dot(b, b) < 1e-8)
        return n;
    return normalize(normalize(t) * sampled.x + normalize(b) * sampled.y + n * max(sampled.z, 0.01));
}

void main() {
    vec3 colour = texture2D(diffuseMap0, texCoord).rgb;
#if LAYERS > 1
    vec3 weights = texture2D(gradientMap, groundPosition * terrainscale.xy + terrainscale.zw).rgb;
    colour = mix(colour, texture2D(diffuseMap1, texCoord).rgb, weights.r);
#endif
#if LAYERS > 2
    colour = mix(colour, texture2D(diffuseMap2, texCoord).rgb, weights.g);
#endif
#if LAYERS > 3
    colour = mix(colour, texture2D(diffuseMap3, texCoord).rgb, weights.b);
#endif

    vec3 N = normalize(eyeNormal);
#ifdef GENERIC0
    vec3 N0 = bend(texture2D(normalMap0, texCoord).xyz * 2.0 - 1.0, N);
#else
    vec3 N0 = N;
#endif
#if defined(GENERIC1) && LAYERS > 2
    vec3 N1 = bend(texture2D(normalMap1, texCoord).xyz * 2.0 - 1.0, N);
#if LAYERS > 3
    N = normalize(mix(N0, N1, max(weights.g, weights.b)));
#else
    N = normalize(mix(N0, N1, weights.g));
#endif
#else
    N = N0;
#endif

    float depth = texture2D(shadowMap, shadowCoord.xy / shadowCoord.w).r;
    float lit = depth < shadowCoord.z / shadowCoord.w ? 0.0 : 1.0;
    lit = max(lit, clamp(shadowFar, 0.0, 1.0));
    lit *= texture2D(bakedShadowMap, bakedCoord.xy / bakedCoord.w).r;

    vec3 worldNormal = L * N;
    vec3 light = mix(textureCube(shadowDIM, worldNormal).rgb, textureCube(lightDIM, worldNormal).rgb, lit);
    vec3 result = colour * light;
#ifdef GENERIC2
    vec3 worldReflect = L * reflect(normalize(eyePosition), N);
    vec3 gloss = mix(textureCube(shadowSIM, worldReflect).rgb, textureCube(lightSIM, worldReflect).rgb, lit);
    result += texture2D(specularMap, texCoord).rgb * specularColor * gloss;
#endif
#ifdef SEDIMENT
    float ash = clamp(worldNormal.y, 0.0, 1.0) * texture2D(sedimentMap, texCoord).a;
    result = mix(result, texture2D(sedimentMap, texCoord).rgb * light, ash);
#endif
    gl_FragColor = vec4(result, 1.0);
}
