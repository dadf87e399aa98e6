// Underbrush plants: the plant's picture (unit 0) cut by its alpha, tinted by
// the colour mask over the level (unit 7, white without one) and lit by the
// environment's irradiance along the normal: the shadowed colour (unit 4)
// where the sun's shadow map (unit 5) says so, the lit one (unit 3)
// elsewhere. Without simple shading (GENERIC1 off) the normal map (unit 1)
// bends the normal and the specular map (unit 2) adds the specular
// irradiance (unit 6) in the specular colour. Both faces are lit alike.
//
// GENERIC0: the shadow pass; the plant casts in black.

uniform sampler2D diffuseMap;
#ifndef GENERIC0
uniform sampler2D normalMap;
uniform sampler2D specularMap;
uniform samplerCube lightDIM;
uniform samplerCube shadowDIM;
uniform samplerCube lightSIM;
uniform sampler2DShadow shadowMap;
uniform sampler2D colorMask;
uniform vec3 specularColor;

varying vec2 maskCoord;
varying vec4 shadowCoord;
varying vec3 normal;
#ifndef GENERIC1
varying vec3 tangent;
varying vec3 binormal;
#endif

// The irradiance maps are RGBM: colour times alpha times 31.875.
vec3 decodeRGBM(vec4 texel) {
    return texel.rgb * (texel.a * 31.875);
}
#endif

varying vec2 texCoord;

void main() {
    vec4 picture = texture2D(diffuseMap, texCoord);
    if (picture.a < 0.5)
        discard;
#ifdef GENERIC0
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
#else
    vec3 n = normalize(normal);
#ifndef GENERIC1
    vec3 bumped = texture2D(normalMap, texCoord).xyz * 2.0 - 1.0;
    n = normalize(bumped.x * normalize(tangent) + bumped.y * normalize(binormal) + bumped.z * n);
#endif
    if (!gl_FrontFacing)
        n = -n;
    float sun = 1.0;
#ifdef SHADOWS
    sun = shadow2DProj(shadowMap, shadowCoord).r;
#endif
    vec3 light = mix(decodeRGBM(textureCube(shadowDIM, n)), decodeRGBM(textureCube(lightDIM, n)), sun);
    vec3 colour = picture.rgb * texture2D(colorMask, maskCoord).rgb * light;
#ifndef GENERIC1
    colour += texture2D(specularMap, texCoord).rgb * specularColor * decodeRGBM(textureCube(lightSIM, n)) * sun;
#endif
    gl_FragColor = vec4(colour, 1.0);
#endif
}
