// Grass blades: the blade picture (unit 0) lit between the shadowed and the
// lit irradiance colour (both tinted by the colour mask in grass.vert) by
// the baked shadow (unit 1) and, under GENERIC0, the dynamic shadow (unit 3)
// faded out with distance. Alpha fades the far blades; the alpha test cuts
// them.

uniform sampler2D grass;
uniform sampler2D bakedshadow;
#ifdef GENERIC0
uniform sampler2DShadow shadowmap;
uniform vec2 shadowfade;
varying vec4 shadowCoord;
#endif

varying vec2 uv;
varying vec3 lit;
varying vec3 shaded;
varying vec4 bakedCoord;
varying float fade;

void main() {
    vec4 blade = texture2D(grass, uv);
    float light = texture2D(bakedshadow, bakedCoord.xy / bakedCoord.w).r;
#ifdef GENERIC0
    float sun = shadow2DProj(shadowmap, shadowCoord).r;
    float away = clamp(gl_FogFragCoord * shadowfade.x + shadowfade.y, 0.0, 1.0);
    light = min(light, mix(sun, 1.0, away));
#endif
    vec3 colour = mix(shaded, lit, light) * blade.rgb;
    gl_FragColor = vec4(colour, blade.a * fade);
}
