// Direct light: diffuse and specular light of one point light of colour
// light_color that fades to nothing at its radius (light_radius holds r,
// 1/r and 1/r^2). Under LIGHTS a group of that many lights (light_colors,
// light_radii) is summed in one pass: the surface's textures are read once
// for all of them. The surface's textures: diffuse on unit 0, normal on 1
// (alpha: height for parallax), specular mask on 2, ambient occlusion on 3.

uniform sampler2D diffuseMap;
uniform sampler2D normalMap;
uniform sampler2D specularMap;
uniform sampler2D ambientMap;
#ifdef LIGHTS
uniform vec4 light_colors[LIGHTS];
uniform vec3 light_radii[LIGHTS];
#else
uniform vec4 light_color;
uniform vec3 light_radius;
#endif
uniform float light_specular_exponent;
#ifdef SPECULAR
uniform vec3 specular_color;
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

// The light one point light adds to the surface, before its colour and
// the surface's ambient occlusion.
vec3 lit(vec3 lightVector, vec3 radius, vec3 N, vec3 V, vec3 diffuse, vec3 specularMask) {
    float distanceSquared = dot(lightVector, lightVector);
    float attenuation = clamp(1.0 - distanceSquared * radius.z, 0.0, 1.0);
    vec3 L = lightVector * inversesqrt(max(distanceSquared, 1e-8));
    float NdotL = dot(N, L);

    vec3 colour = diffuse * max(NdotL, 0.0);
#ifdef TRANSLUCENT
    // Light through thin surfaces (leaves, cloth) from behind.
    colour += diffuse * translucent_color.rgb * translucent_color.a * max(-NdotL, 0.0);
#endif
#ifdef SPECULAR
    vec3 R = reflect(-L, N);
    vec3 specular = specular_color * pow(max(dot(R, V), 0.0), light_specular_exponent) * specularMask;
#ifdef FRESNEL
    // Grazing views reflect more (Schlick), blended in by the fresnel amount.
    float facing = 1.0 - max(dot(N, V), 0.0);
    specular *= mix(1.0, facing * facing * facing * facing * facing, fresnel);
#endif
    colour += specular * step(0.0, NdotL);
#endif
    return colour * attenuation;
}

void main() {
    vec3 V = normalize(eyeVector);
    vec2 uv = texCoord;
#ifdef PARALLAX
    // parallax = (scale, -scale / 2): heights of 0 ... 1 shift by -s/2 ... s/2.
    uv += V.xy * (texture2D(normalMap, uv).a * parallax.x + parallax.y);
#endif
    vec4 diffuse = texture2D(diffuseMap, uv);

    // A surface without a normal map samples black: it is taken as flat.
    vec3 sampled = texture2D(normalMap, uv).xyz;
    vec3 N = dot(sampled, sampled) < 0.01 ? vec3(0.0, 0.0, 1.0) : normalize(sampled * 2.0 - 1.0);

#if defined(SPECULAR) && defined(SPECULARMASK)
    vec3 specularMask = texture2D(specularMap, uv).rgb;
#else
    vec3 specularMask = vec3(1.0);
#endif
#ifdef LIGHTS
    vec3 colour = vec3(0.0);
    for (int i = 0; i < LIGHTS; ++i)
        colour += lit(lightVectors[i], light_radii[i], N, V, diffuse.rgb, specularMask) * light_colors[i].rgb;
#else
    vec3 colour = lit(lightVector, light_radius, N, V, diffuse.rgb, specularMask) * light_color.rgb;
#endif
#ifdef AMBIENT
    colour *= texture2D(ambientMap, ambientCoord).rgb;
#endif
#ifdef LIGHTS
    // Each light of the group adds the surface's alpha, as its own pass would.
    gl_FragColor = vec4(colour, diffuse.a * float(LIGHTS));
#else
    gl_FragColor = vec4(colour, diffuse.a);
#endif
}
