// Particles: the texture on unit 0 in the particle's colour; with fog
// (GENERIC1) the colour sinks into the fog colour as the vertex program
// measured, while the alpha keeps the particle's own fade.

uniform sampler2D tex;

varying float fogAmount;

void main() {
    vec4 colour = texture2D(tex, gl_TexCoord[0].xy) * gl_Color;
#ifdef GENERIC1
    colour.rgb = mix(gl_Fog.color.rgb, colour.rgb, fogAmount);
#endif
    gl_FragColor = colour;
}
