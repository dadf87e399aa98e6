// The shield glow, added onto the frame: brightest at the hit point and
// fading with the effect.

uniform float fade;
uniform sampler2D tex;

varying vec2 texCoord;
varying float hitDistance;

void main() {
    float ring = clamp(1.0 - hitDistance * 0.05, 0.0, 1.0);
    vec3 pattern = texture2D(tex, texCoord).rgb;
    gl_FragColor = vec4(pattern * (0.3 + ring) * fade, 1.0);
}
