// Tree trunks lit by the environment. The diffuse irradiance of the sky in
// the normal's direction, taken from the lit map where the sun reaches the
// bark and from the shadowed map where either shadow map says it does not.

uniform sampler2D diffuseMap;
uniform sampler2D normalMap;
uniform samplerCube lightDIM;
uniform samplerCube shadowDIM;
uniform sampler2DShadow shadowMap;
uniform mat3 L;
uniform vec2 shadowfade;
uniform sampler2DShadow bigShadowMap;
uniform sampler3D occlusionMap;

varying vec2 texCoord;
varying vec3 worldNormal;
varying vec3 worldTangent;
varying vec4 shadowCoord;
varying vec4 bigShadowCoord;
varying vec3 occlusionCoord;

void main() {
    vec4 diffuse = texture2D(diffuseMap, texCoord);
    vec3 bump = texture2D(normalMap, texCoord).xyz * 2.0 - 1.0;
    vec3 n = normalize(worldNormal);
    vec3 t = normalize(worldTangent - n * dot(n, worldTangent));
    vec3 b = cross(n, t);
    vec3 normal = normalize(t * bump.x + b * bump.y + n * bump.z);
    vec3 skyNormal = L * normal;
    float lit = 1.0;
#ifdef SHADOWS
    float fade = clamp(shadowCoord.z * shadowfade.x + shadowfade.y, 0.0, 1.0);
    lit = mix(shadow2DProj(shadowMap, shadowCoord).r, 1.0, fade);
#endif
    lit *= shadow2DProj(bigShadowMap, bigShadowCoord).r;
    float occlusion = texture3D(occlusionMap, occlusionCoord).r;
    vec3 irradiance = mix(textureCube(shadowDIM, skyNormal).rgb, textureCube(lightDIM, skyNormal).rgb, lit);
    gl_FragColor = vec4(diffuse.rgb * irradiance * occlusion, diffuse.a);
}
