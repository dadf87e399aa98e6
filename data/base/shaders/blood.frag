// Blood on skinned meshes, multiplied into the frame: where the chunk's
// blood map is marked, the surface darkens towards the blood colour. A burnt
// body (burn 1) takes the burn map's charring instead, where the flames
// marked its vertices (their red taken to 0).

uniform sampler2D map;
uniform vec2 uvscale;
uniform vec3 color;
uniform float burn;

varying vec2 texCoord;

void main() {
    vec4 texel = texture2D(map, texCoord * uvscale);
    vec3 tint = mix(color, texel.rgb, burn);
    float amount = mix(texel.a * gl_Color.a, 1.0 - gl_Color.r, burn);
    gl_FragColor = vec4(mix(vec3(1.0), tint, amount), 1.0);
}
