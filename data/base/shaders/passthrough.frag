// Unlit surfaces: the diffuse map (unit 0) as it is.
//
// GENERIC0 draws picture sheets with two targets: the colour, opaque where
// anything is drawn, and the view-space normal packed into 0 ... 1.

uniform sampler2D diffuseMap;

varying vec2 texCoord;
#ifdef GENERIC0
varying vec3 viewNormal;
#endif

void main() {
#ifdef GENERIC0
    gl_FragData[0] = vec4(texture2D(diffuseMap, texCoord).rgb, 1.0);
    gl_FragData[1] = vec4(normalize(viewNormal) * 0.5 + 0.5, 1.0);
#else
    gl_FragColor = texture2D(diffuseMap, texCoord);
#endif
}
