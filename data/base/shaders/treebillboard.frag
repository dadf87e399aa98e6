// Distant tree pictures lit by their corners' colours and the irradiance in
// the picture normal's direction, the baked shadow blended by
// shadow_opacity (f, 1 - f). The
// fixed-function test passes alpha above 0.5: the picture's alpha is moved
// by the fade threshold the vertex alpha carries.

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
    float lit = clamp(shadow2DProj(shadowMap, shadowCoord).r * shadow_opacity.x + shadow_opacity.y, 0.0, 1.0);
    float occlusion = texture3D(occlusionMap, occlusionCoord).r;
    // The corner colours are the level's light (upper corners) and shadow
    // (lower) at a quarter strength; the sky's light in the picture
    // normal's direction, lit or shaded, adds to them.
    vec3 sky = textureCube(DIM, normal).rgb * mix(shadow_color.rgb, light_color.rgb, lit);
    vec3 light = gl_Color.rgb * 4.0 * mix(0.6, 1.0, lit) * (0.5 + 0.5 * occlusion);
    gl_FragColor = vec4(diffuse.rgb * (light + 0.5 * sky), diffuse.a - gl_Color.a + 0.5);
}
