// Unlit surfaces: the diffuse map (unit 0) as it is.
//
// GENERIC0 draws picture sheets with two targets: the colour, opaque where
// anything is drawn, and the view-space normal packed into 0 ... 1.
// GENERIC1 with it keeps the diffuse map's alpha in the colour, so the alpha
// test cuts a leaf card's picture out as it cuts the card itself.

uniform sampler2D diffuseMap;

varying vec2 texCoord;
#ifdef GENERIC0
varying vec3 viewNormal;
#endif

void main() {
#ifdef GENERIC0
    vec4 texel = texture2D(diffuseMap, texCoord);
#ifdef GENERIC1
    gl_FragData[0] = texel;
#else
    gl_FragData[0] = vec4(texel.rgb, 1.0);
#endif
    gl_FragData[1] = vec4(normalize(viewNormal) * 0.5 + 0.5, 1.0);
#else
    gl_FragColor = texture2D(diffuseMap, texCoord);
#endif
}
