// Distant tree pictures lit like leaves: irradiance in the picture normal's
// direction, the baked shadow blended by shadow_opacity (f, 1 - f).

uniform sampler2D diffuseMap;
uniform sampler2D normalMap;
uniform samplerCube DIM;
uniform sampler3D occlusionMap;
uniform vec4 light_color;
uniform vec4 shadow_color;
uniform sampler2DShadow shadowMap;
uniform vec2 shadow_opacity;

varying vec2 texCoord;
varying vec4 shadowCoord;
varying vec3 occlusionCoord;

void main() {
    vec4 diffuse = texture2D(diffuseMap, texCoord);
    vec3 normal = texture2D(normalMap, texCoord).xyz * 2.0 - 1.0;
    float lit = shadow2DProj(shadowMap, shadowCoord).r * shadow_opacity.x + shadow_opacity.y;
    float occlusion = texture3D(occlusionMap, occlusionCoord).r;
    vec3 light = mix(shadow_color.rgb, light_color.rgb, clamp(lit, 0.0, 1.0));
    gl_FragColor = vec4(diffuse.rgb * light * textureCube(DIM, normal).rgb * occlusion, diffuse.a);
}
