// Time portal: the disc's texture coordinates and its position on the screen,
// where the copy of the scene behind it is looked up.

varying vec2 texCoord;
varying vec4 screenPosition;

void main() {
    gl_Position = ftransform();
    screenPosition = gl_Position;
    texCoord = gl_MultiTexCoord0.xy;
}
