// Movie picture: luminance and the two half-size chroma planes (video
// range, BT.601) to RGB.

uniform sampler2D texture_Y;
uniform sampler2D texture_cR;
uniform sampler2D texture_cB;

varying vec2 texCoord;

void main() {
    float y = 1.164 * (texture2D(texture_Y, texCoord).r - 0.0625);
    float cr = texture2D(texture_cR, texCoord).r - 0.5;
    float cb = texture2D(texture_cB, texCoord).r - 0.5;
    gl_FragColor = vec4(y + 1.596 * cr, y - 0.813 * cr - 0.391 * cb, y + 2.018 * cb, 1.0);
}
