// The water surface: four layers of the normal map (unit 0) scrolled by
// shift0 ... shift3 disturb the lookups of the mirrored scene (unit 1; the
// sky box under GENERIC0, when reflections are off) and of the scene behind
// (unit 2), mixed by the angle of view and tinted. The first layer's alpha
// and the vertex alpha make a ripple's ring.

uniform sampler2D normalMap;
#ifdef GENERIC0
uniform samplerCube reflectionMap;
#else
uniform sampler2D reflectionMap;
#endif
uniform sampler2D refractionMap;
uniform sampler2D depthMap;
uniform vec2 reflection_mag;
uniform vec2 refraction_mag;
uniform vec3 tint;
uniform vec2 shift0;
uniform vec2 shift1;
uniform vec2 shift2;
uniform vec2 shift3;

varying vec2 uv;
varying vec4 screenPosition;
varying vec3 toEye;
varying float alpha;

void main() {
    vec4 first = texture2D(normalMap, uv + shift0 * 0.01);
    vec3 n = first.xyz * 2.0 - 1.0;
    n += texture2D(normalMap, uv * 0.5 + shift1 * 0.01).xyz * 2.0 - 1.0;
    n += texture2D(normalMap, uv * 1.7 + shift2 * 0.01).xyz * 2.0 - 1.0;
    n += texture2D(normalMap, uv * 0.23 + shift3 * 0.01).xyz * 2.0 - 1.0;
    n = normalize(n);
    vec2 screen = screenPosition.xy / screenPosition.w * 0.5 + 0.5;
    vec3 eye = normalize(toEye);
#ifdef GENERIC0
    vec3 bounced = reflect(-eye, normalize(vec3(n.x * reflection_mag.x, 1.0, n.y * reflection_mag.y)));
    vec3 mirrored = textureCube(reflectionMap, bounced).rgb;
#else
    vec3 mirrored = texture2D(reflectionMap, screen + n.xy * reflection_mag).rgb;
#endif
    vec3 behind = texture2D(refractionMap, screen + n.xy * refraction_mag).rgb;
    float facing = clamp(abs(eye.y), 0.0, 1.0);
    float fresnel = 0.1 + 0.9 * pow(1.0 - facing, 4.0);
    gl_FragColor = vec4(mix(behind, mirrored, fresnel) * tint, first.a * alpha);
}
