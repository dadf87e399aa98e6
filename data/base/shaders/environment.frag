// Environment light: a surface lit by the level's sky. The diffuse
// irradiance maps (lightDIM lit, shadowDIM in shadow, cube maps in RGBM:
// colour = rgb x alpha x 255 / 8) are looked up by the world-space normal
// (L turns eye space into the sky's frame) and blended by the sun's shadow
// map (read where environment.vert puts the pixel, faded with distance). Specular
// light comes from the specular irradiance maps of the surface's glossiness.
//
// Under LIGHTS the surface's first dynamic lights (GL lights 0 ... LIGHTS -
// 1, light_colors, light_radii) are added as their own additive pass would
// add them (direct.frag): from the plain diffuse and normal maps, without
// the detail normal or the second layer, with the light's own specular
// settings (LIGHT_SPECULAR, LIGHT_SPECULARMASK, LIGHT_FRESNEL) and its
// specular mask on unit 14.
//
// Units: diffuse 0, normal 1, specular 2, ambient 3 (or ANISO's tangent
// map), irradiance 4 to 7, sun shadow 8, detail normal 9, second layer 10 to
// 12, ash 13, the light's specular mask 14.

uniform sampler2D diffuseMap;
uniform sampler2D normalMap;
uniform samplerCube lightDIM;
uniform samplerCube shadowDIM;
uniform mat3 L;
#ifdef SHADOWS
uniform sampler2D shadowMap;
// The pixel's place in the shadow map and its unclamped fade, from the
// vertex stage.
varying vec4 shadowCoord;
varying float shadowFar;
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

#ifdef LIGHTS
uniform vec4 light_colors[LIGHTS];
uniform vec3 light_radii[LIGHTS];
uniform float light_specular_exponent;
#ifdef LIGHT_SPECULAR
uniform vec3 light_specular_color;
#endif
#ifdef LIGHT_SPECULARMASK
uniform sampler2D lightSpecularMap;
#endif
#ifdef LIGHT_FRESNEL
uniform float light_fresnel;
#endif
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

#ifdef LIGHTS
// The light one dynamic light adds, in the surface's tangent space, before
// its colour and the ambient occlusion: as direct.frag's.
vec3 directLight(vec3 lightVector, vec3 radius, vec3 N, vec3 V, vec3 diffuse, vec3 specularMask) {
    float distanceSquared = dot(lightVector, lightVector);
    float attenuation = clamp(1.0 - distanceSquared * radius.z, 0.0, 1.0);
    vec3 L = lightVector * inversesqrt(max(distanceSquared, 1e-8));
    float NdotL = dot(N, L);
    vec3 colour = diffuse * max(NdotL, 0.0);
#ifdef LIGHT_SPECULAR
    vec3 R = reflect(-L, N);
    vec3 specular = light_specular_color * pow(max(dot(R, V), 0.0), light_specular_exponent) * specularMask;
#ifdef LIGHT_FRESNEL
    float facing = 1.0 - max(dot(N, V), 0.0);
    specular *= mix(1.0, facing * facing * facing * facing * facing, light_fresnel);
#endif
    colour += specular * step(0.0, NdotL);
#endif
    return colour * attenuation;
}
#endif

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
#ifdef LIGHTS
    // The lights see the surface as their own pass does: the eye and the
    // lights in the tangent frame, the plain maps at the light's texture
    // place.
    vec3 directV = normalize(vec3(dot(-eyePosition, t), dot(-eyePosition, b), dot(-eyePosition, n)));
#ifdef PARALLAX
    vec2 directUV = texCoord + directV.xy * (texture2D(normalMap, texCoord).a * parallax.x + parallax.y);
    vec4 directDiffuse = texture2D(diffuseMap, directUV);
    vec3 directSampled = texture2D(normalMap, directUV).xyz;
#else
    vec2 directUV = uv;
    vec4 directDiffuse = diffuse;
    vec3 directSampled = sampled;
#endif
    vec3 directN = dot(directSampled, directSampled) < 0.01 ? vec3(0.0, 0.0, 1.0) : normalize(directSampled * 2.0 - 1.0);
#if defined(LIGHT_SPECULAR) && defined(LIGHT_SPECULARMASK)
    vec3 directMask = texture2D(lightSpecularMap, directUV).rgb;
#else
    vec3 directMask = vec3(1.0);
#endif
    vec3 direct = vec3(0.0);
    for (int i = 0; i < LIGHTS; ++i) {
        vec3 toLight = gl_LightSource[i].position.xyz - eyePosition;
        vec3 lightVector = vec3(dot(toLight, t), dot(toLight, b), dot(toLight, n));
        direct += directLight(lightVector, light_radii[i], directN, directV, directDiffuse.rgb, directMask) *
                  light_colors[i].rgb;
    }
#ifdef AMBIENT
    direct *= texture2D(ambientMap, ambientCoord).rgb;
#endif
#endif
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
    float depth = texture2D(shadowMap, shadowCoord.xy / shadowCoord.w).r;
    lit = depth < shadowCoord.z / shadowCoord.w ? 0.0 : 1.0;
    lit = max(lit, clamp(shadowFar, 0.0, 1.0));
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
#ifdef LIGHTS
    // Each light adds the surface's alpha, as its own pass would.
    gl_FragColor = vec4(colour + direct, diffuse.a + directDiffuse.a * float(LIGHTS));
#else
    gl_FragColor = vec4(colour, diffuse.a);
#endif
}
