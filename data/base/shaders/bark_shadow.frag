// Depth only; fronds (GENERIC0) are cut out where their map is transparent.

uniform sampler2D diffuseMap;
uniform float alphaTest;

varying vec2 texCoord;

void main() {
#ifdef GENERIC0
    if (texture2D(diffuseMap, texCoord).a < alphaTest)
        discard;
#endif
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
}
