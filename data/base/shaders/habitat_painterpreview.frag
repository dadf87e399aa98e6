// The path grid's debug map (unit 0) over the level, faded by alpha where
// the surface lies hidden.

uniform sampler2D texture;
uniform float alpha;

varying vec2 mapCoord;

void main() {
    vec4 map = texture2D(texture, mapCoord);
    gl_FragColor = vec4(map.rgb, map.a * alpha);
}
