// Impostors: the picture premultiplied by its alpha; characters are lit from
// the environment's diffuse irradiance along the picture's normals.
// GENERIC1: the picture's normals were taken in the world's frame (world
// cards), not the view's.

uniform sampler2D image;
#ifdef GENERIC0
uniform samplerCube DIM;
uniform sampler2D normalMap;
varying vec4 tint;
#endif

varying vec2 texCoord;

#ifdef GENERIC0
// The irradiance maps are RGBM: colour times alpha times 31.875.
vec3 decodeRGBM(vec4 texel) {
    return texel.rgb * (texel.a * 31.875);
}
#endif

void main() {
    vec4 colour = texture2D(image, texCoord);
#ifdef GENERIC0
    vec3 normal = texture2D(normalMap, texCoord).xyz * 2.0 - 1.0;
#ifdef GENERIC1
    vec3 worldNormal = normalize(normal + vec3(0.0, 0.001, 0.0));
#else
    // The picture faces the eye: its normals are in view space.
    vec3 worldNormal = normalize(normal * gl_NormalMatrix + vec3(0.0, 0.0, 0.001));
#endif
    vec3 light = decodeRGBM(textureCube(DIM, worldNormal));
    colour.rgb *= light * tint.rgb;
#endif
    gl_FragColor = vec4(colour.rgb * colour.a, colour.a);
}
