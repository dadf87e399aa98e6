// Leaves lit by the environment. Looking towards the sun through a leaf
// brightens it (scatterParams: magnitude, exponent); the baked shadow blends
// the light colour towards the shadow colour by shadow_fade (f, 1 - f).
// GENERIC0 (leaf cards): the occlusion comes from the vertex stage.

uniform sampler2D diffuseMap;
uniform vec3 vs_lightDir;
uniform vec2 scatterParams;
uniform sampler2DShadow shadowMap;
#ifndef GENERIC0
uniform sampler3D occlusionMap;
#endif
uniform vec4 light_color;
uniform vec4 shadow_color;
uniform vec2 shadow_fade;

varying vec2 texCoord;
varying vec4 shadowCoord;
#ifdef GENERIC0
varying float occlusion;
#else
varying vec3 occlusionCoord;
#endif
varying vec3 eyeVector;

void main() {
    vec4 diffuse = texture2D(diffuseMap, texCoord);
    float lit = shadow2DProj(shadowMap, shadowCoord).r * shadow_fade.x + shadow_fade.y;
#ifndef GENERIC0
    float occlusion = texture3D(occlusionMap, occlusionCoord).r;
#endif
    float scatter = scatterParams.x * pow(max(dot(eyeVector, vs_lightDir), 0.0), scatterParams.y);
    vec3 light = mix(shadow_color.rgb, light_color.rgb * (1.0 + scatter), clamp(lit, 0.0, 1.0));
    gl_FragColor = vec4(diffuse.rgb * light * occlusion, diffuse.a);
}
