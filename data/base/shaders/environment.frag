// Environment light: a surface lit by the level's sky. The diffuse
// irradiance maps (lightDIM lit, shadowDIM in shadow, cube maps in RGBM:
// colour = rgb x alpha x 255 / 8) are looked up by the world-space normal
// (L turns eye space into the sky's frame) and blended by the sun's shadow
// map (S: eye to shadow map, faded with distance by shadowfade). Specular
// light comes from the specular irradiance maps of the surface's glossiness.
//
// Units: diffuse 0, normal 1, specular 2, ambient 3 (or ANISO's tangent
// map), irradiance 4 to 7, sun shadow 8, detail normal 9, second layer 10 to
// 12, ash 13.

uniform sampler2D diffuseMap;
uniform sampler2D normalMap;
uniform samplerCube lightDIM;
uniform samplerCube shadowDIM;
uniform mat3 L;
#ifdef SHADOWS
uniform sampler2D shadowMap;
uniform mat4 S;
uniform vec2 shadowfade;
#endif
#ifdef SPECULAR
uniform samplerCube lightSIM;
uniform samplerCube shadowSIM;
uniform vec3 specular_color;
#endif
#ifdef SPECULARMASK
uniform sampler2D specularMap;
#endif
#ifdef AMBIENT
uniform sampler2D ambientMap;
#endif
#ifdef ANISO
uniform sampler2D tangentMap;
#endif
#ifdef TRANSLUCENT
uniform vec4 translucent_color;
#endif
#ifdef PARALLAX
uniform vec2 parallax;
#endif
#ifdef FRESNEL
uniform float fresnel;
#endif
#ifdef DETAIL
uniform sampler2D detailNormalMap;
uniform float detail_tiling;
uniform float detail_weight;
#endif
#ifdef DOUBLELAYER
uniform sampler2D diffuseMap2;
uniform sampler2D normalMap2;
uniform sampler2D specularMap2;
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

vec3 decodeRGBM(vec4 texel) {
    return texel.rgb * (texel.a * 31.875);
}

void main() {
    vec3 n = normalize(eyeNormal);
    vec3 t = eyeTangent;
    vec3 b = eyeBinormal;
    // Meshes without a tangent frame still light by their normal.
    if (dot(t, t) < 1e-8 || dot(b, b) < 1e-8) {
        t = abs(n.y) < 0.99 ? normalize(cross(vec3(0.0, 1.0, 0.0), n)) : normalize(cross(n, vec3(1.0, 0.0, 0.0)));
        b = cross(n, t);
    } else {
        t = normalize(t);
        b = normalize(b);
    }
    vec3 toEye = normalize(-eyePosition);

    vec2 uv = texCoord;
#ifdef PARALLAX
    // parallax = (scale, -scale / 2): heights of 0 ... 1 shift by -s/2 ... s/2.
    vec2 shift = vec2(dot(toEye, t), dot(toEye, b));
    uv += shift * (texture2D(normalMap, uv).a * parallax.x + parallax.y);
#endif

    vec4 diffuse = texture2D(diffuseMap, uv);
    // A surface without a normal map samples black: it is taken as flat.
    vec3 sampled = texture2D(normalMap, uv).xyz;
#ifdef DOUBLELAYER
    diffuse = mix(diffuse, texture2D(diffuseMap2, uv), layerWeight);
    vec3 sampled2 = texture2D(normalMap2, uv).xyz;
    if (dot(sampled2, sampled2) >= 0.01)
        sampled = mix(sampled, sampled2, layerWeight);
#endif
    vec3 tangentNormal = dot(sampled, sampled) < 0.01 ? vec3(0.0, 0.0, 1.0) : sampled * 2.0 - 1.0;
#ifdef DETAIL
    vec3 detail = texture2D(detailNormalMap, uv * detail_tiling).xyz * 2.0 - 1.0;
    tangentNormal.xy += detail.xy * detail_weight;
#endif
#ifdef OBJNORMAL
    vec3 N = normalize(gl_NormalMatrix * tangentNormal);
#else
    vec3 N = normalize(t * tangentNormal.x + b * tangentNormal.y + n * tangentNormal.z);
#endif

    float lit = 1.0;
#ifdef SHADOWS
    vec4 shadowCoord = S * vec4(eyePosition, 1.0);
    float depth = texture2D(shadowMap, shadowCoord.xy / shadowCoord.w).r;
    lit = depth < shadowCoord.z / shadowCoord.w ? 0.0 : 1.0;
    lit = max(lit, clamp(-eyePosition.z * shadowfade.x + shadowfade.y, 0.0, 1.0));
#endif

    vec3 worldNormal = L * N;
    vec3 shade = decodeRGBM(textureCube(shadowDIM, worldNormal));
#ifdef RADIOSITY
    // Baked bounce light stands for the sky's light where the sun is hidden.
    shade = max(shade, radiosity);
#endif
    vec3 light = mix(shade, decodeRGBM(textureCube(lightDIM, worldNormal)), lit);
#ifdef CLAMP_DIFFUSE
    light = min(light, vec3(1.0));
#endif
#ifdef AMBIENT
    light *= texture2D(ambientMap, ambientCoord).rgb;
#endif
    vec3 colour = diffuse.rgb * light;
#ifdef SATVARIANCE
    colour *= saturation.rgb;
#endif
#ifdef TRANSLUCENT
    // Sky light through thin surfaces (leaves, cloth) from behind.
    vec3 behind = decodeRGBM(textureCube(shadowDIM, -worldNormal));
    colour += diffuse.rgb * translucent_color.rgb * translucent_color.a * behind;
#endif
#ifdef SPECULAR
    vec3 R = reflect(-toEye, N);
#ifdef ANISO
    // Brushed surfaces stretch the highlight along the tangent map's grain.
    vec3 grain = texture2D(tangentMap, uv).xyz * 2.0 - 1.0;
    vec3 along = normalize(t * grain.x + b * grain.y + n * 0.01);
    R = normalize(R - along * dot(R, along) * 0.5);
#endif
    vec3 worldReflect = L * R;
    vec3 specular = mix(decodeRGBM(textureCube(shadowSIM, worldReflect)),
                        decodeRGBM(textureCube(lightSIM, worldReflect)), lit) * specular_color;
#ifdef SPECULARMASK
    vec3 mask = texture2D(specularMap, uv).rgb;
#ifdef DOUBLELAYER
    mask = mix(mask, texture2D(specularMap2, uv).rgb, layerWeight);
#endif
    specular *= mask;
#endif
#ifdef FRESNEL
    // Grazing views reflect more (Schlick), blended in by the fresnel amount.
    float facing = 1.0 - max(dot(N, toEye), 0.0);
    specular *= mix(1.0, facing * facing * facing * facing * facing, fresnel);
#endif
    colour += specular;
#endif
#ifdef SEDIMENT
    // Falling ash settles on upward faces.
    vec4 ash = texture2D(sedimentMap, uv);
    colour = mix(colour, ash.rgb * light, clamp(worldNormal.y, 0.0, 1.0) * ash.a);
#endif
    gl_FragColor = vec4(colour, diffuse.a);
}
