// Unlit surfaces: the diffuse map (unit 0) as it is.

uniform sampler2D diffuseMap;

varying vec2 texCoord;

void main() {
    gl_FragColor = texture2D(diffuseMap, texCoord);
}
