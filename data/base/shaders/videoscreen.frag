// Video screen: the picture (unit 0) under the scan-line texture (unit 1,
// repeated down the screen).

uniform sampler2D image;
uniform sampler2D scanlines;

varying vec2 texCoord;

void main() {
    vec3 picture = texture2D(image, texCoord).rgb;
    vec3 lines = texture2D(scanlines, texCoord * vec2(1.0, 64.0)).rgb;
    gl_FragColor = vec4(picture * mix(vec3(1.0), lines, 0.5), 1.0);
}
