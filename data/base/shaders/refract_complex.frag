// Lit refracting surface. The normal map (unit 1) bends the copy of the
// scene (unit 4) by refraction_amount; the environment lights the surface
// through its diffuse irradiance maps (units 5, 6: lit and shadowed sets),
// blended by the sun's shadow map (unit 3, eye to shadow S); its specular
// irradiance maps (units 7, 8) give the gloss, stronger at grazing angles by
// fresnel. GENERIC1: no diffuse (unit 0) or specular (unit 2) map; the
// surface is clear glass.

uniform sampler2D diffuseMap;
uniform sampler2D normalMap;
uniform sampler2D specularMap;
uniform sampler2D shadowMap;
uniform sampler2D refractionMap;
uniform samplerCube lightDIM;
uniform samplerCube shadowDIM;
uniform samplerCube lightSIM;
uniform samplerCube shadowSIM;
uniform float fresnel;
uniform float refraction_amount;
uniform vec3 specular_color;
uniform mat3 L;
uniform mat4 S;
uniform vec2 shadowFade;

varying vec2 texCoord;
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;
varying vec3 eyeBinormal;
varying vec4 screenPosition;

void main() {
    vec3 sampled = texture2D(normalMap, texCoord).xyz * 2.0 - 1.0;
    vec3 n = normalize(eyeNormal);
    vec3 N = normalize(eyeTangent * sampled.x + eyeBinormal * sampled.y + n * max(sampled.z, 0.01));
    vec3 V = normalize(-eyePosition);

    vec2 screen = screenPosition.xy / screenPosition.w * 0.5 + 0.5;
    vec3 behind = texture2D(refractionMap, screen + sampled.xy * refraction_amount).rgb;

    vec4 shadowCoord = S * vec4(eyePosition, 1.0);
    float depth = texture2D(shadowMap, shadowCoord.xy / shadowCoord.w).r;
    float lit = depth < shadowCoord.z / shadowCoord.w ? 0.0 : 1.0;
    lit = max(lit, clamp(-eyePosition.z * shadowFade.x + shadowFade.y, 0.0, 1.0));

    vec3 worldNormal = L * N;
    vec3 worldReflect = L * reflect(-V, N);
    vec3 diffuseLight = mix(textureCube(shadowDIM, worldNormal).rgb, textureCube(lightDIM, worldNormal).rgb, lit);
    vec3 gloss = mix(textureCube(shadowSIM, worldReflect).rgb, textureCube(lightSIM, worldReflect).rgb, lit);
    float facing = pow(1.0 - max(dot(N, V), 0.0), 5.0) * fresnel;

#ifdef GENERIC1
    // Clear glass catches a little of the ambient light.
    vec3 colour = behind + gloss * specular_color * facing + diffuseLight * 0.05;
#else
    vec4 diffuse = texture2D(diffuseMap, texCoord);
    vec3 specular = texture2D(specularMap, texCoord).rgb * specular_color;
    vec3 colour = mix(behind, diffuse.rgb * diffuseLight, diffuse.a) + gloss * specular * (1.0 + facing);
#endif
    // Vertex colours fade the whole surface out (GENERIC0); otherwise white.
    gl_FragColor = vec4(mix(behind, colour, gl_Color.a), 1.0);
}
