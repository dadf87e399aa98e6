// Blood on skinned meshes, multiplied into the frame: where the chunk's
// blood map is marked, the surface darkens towards the blood colour.

uniform sampler2D map;
uniform vec2 uvscale;
uniform vec3 color;

varying vec2 texCoord;

void main() {
    float amount = texture2D(map, texCoord * uvscale).a * gl_Color.a;
    gl_FragColor = vec4(mix(vec3(1.0), color, amount), 1.0);
}
