// Time portal: three layers of the direction map (unit 0), each shifted by
// its own turning offset, bend the copy of the scene (unit 1); the disc's
// colour runs from the inner colour at its centre to the outer at its rim.

uniform sampler2D dirMap;
uniform sampler2D background;
uniform vec2 offset0;
uniform vec2 offset1;
uniform vec2 offset2;
uniform float amplitude;
uniform float freq;
uniform vec3 innerColor;
uniform vec3 outerColor;

varying vec2 texCoord;
varying vec4 screenPosition;

void main() {
    vec2 swirl = texture2D(dirMap, texCoord * freq + offset0).xy + texture2D(dirMap, texCoord * freq + offset1).xy +
                 texture2D(dirMap, texCoord * freq + offset2).xy - 1.5;
    float rim = clamp(length(texCoord - 0.5) * 2.0, 0.0, 1.0);
    vec2 screen = screenPosition.xy / screenPosition.w * 0.5 + 0.5;
    vec3 scene = texture2D(background, screen + swirl * amplitude * 0.05 * (1.0 - rim)).rgb;
    gl_FragColor = vec4(scene * mix(innerColor, outerColor, rim), 1.0);
}
