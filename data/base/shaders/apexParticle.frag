// Particles: the cell of the sub-texture grid (unit 0) in the particle's
// colour.

uniform sampler2D diffuseMap;

void main() {
    gl_FragColor = texture2D(diffuseMap, gl_TexCoord[0].xy) * gl_Color;
}
