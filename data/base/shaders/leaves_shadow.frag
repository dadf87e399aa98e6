// Depth only, cut out where the leaf map is transparent.

uniform sampler2D diffuseMap;
uniform float alphaTest;

varying vec2 texCoord;

void main() {
    if (texture2D(diffuseMap, texCoord).a < alphaTest)
        discard;
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
}
