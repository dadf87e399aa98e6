// Cheap environment light: the diffuse map (unit 0) lit by the diffuse
// irradiance maps (units 1 and 2, RGBM cube maps) blended by the sun's
// shadow map (unit 3); SEDIMENT adds the falling ash (unit 4).

uniform sampler2D diffuseMap;
uniform samplerCube lightDIM;
uniform samplerCube shadowDIM;
uniform mat3 L;
#ifdef SHADOWS
uniform sampler2D shadowMap;
uniform mat4 S;
uniform vec2 shadowfade;
#endif
#ifdef SATVARIANCE
uniform vec4 saturation;
#endif
#ifdef SEDIMENT
uniform sampler2D sedimentMap;
#endif

varying vec2 texCoord;
varying vec3 eyePosition;
varying vec3 eyeNormal;
#ifdef RADIOSITY
varying vec3 radiosity;
#endif

vec3 decodeRGBM(vec4 texel) {
    return texel.rgb * (texel.a * 31.875);
}

void main() {
    vec4 diffuse = texture2D(diffuseMap, texCoord);
    float lit = 1.0;
#ifdef SHADOWS
    vec4 shadowCoord = S * vec4(eyePosition, 1.0);
    float depth = texture2D(shadowMap, shadowCoord.xy / shadowCoord.w).r;
    lit = depth < shadowCoord.z / shadowCoord.w ? 0.0 : 1.0;
    lit = max(lit, clamp(-eyePosition.z * shadowfade.x + shadowfade.y, 0.0, 1.0));
#endif
    vec3 worldNormal = L * normalize(eyeNormal);
    vec3 shade = decodeRGBM(textureCube(shadowDIM, worldNormal));
#ifdef RADIOSITY
    shade = max(shade, radiosity);
#endif
    vec3 light = mix(shade, decodeRGBM(textureCube(lightDIM, worldNormal)), lit);
    vec3 colour = diffuse.rgb * light;
#ifdef SATVARIANCE
    colour *= saturation.rgb;
#endif
#ifdef SEDIMENT
    vec4 ash = texture2D(sedimentMap, texCoord);
    colour = mix(colour, ash.rgb * light, clamp(worldNormal.y, 0.0, 1.0) * ash.a);
#endif
    gl_FragColor = vec4(colour, diffuse.a);
}
