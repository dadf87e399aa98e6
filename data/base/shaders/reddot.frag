// Red-dot sight glass: reflection (cube map, unit 0) plus the dot image
// (unit 1, clamped at its edges).

uniform samplerCube reflection_texture;
uniform sampler2D crosshair_texture;

varying vec3 reflected;
varying vec2 dotCoord;

void main() {
    vec3 reflection = textureCube(reflection_texture, reflected).rgb * 0.25;
    vec4 mark = texture2D(crosshair_texture, dotCoord);
    gl_FragColor = vec4(reflection + mark.rgb * mark.a, 1.0);
}
