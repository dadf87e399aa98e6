// The path grid's debug map laid on the level from above: the texture
// matrix turns world x and z into the map's coordinates.

varying vec2 mapCoord;

void main() {
    gl_Position = ftransform();
    mapCoord = (gl_TextureMatrix[0] * gl_Vertex).xy;
}
