// Screen velocity, 0.5 for none.

uniform vec3 vel_scale;

varying vec4 currentClip;
varying vec4 previousClip;

void main() {
    vec2 now = currentClip.xy / currentClip.w;
    vec2 before = previousClip.xy / previousClip.w;
    vec2 velocity = clamp((now - before) * vel_scale.xy * 0.5 + 0.5, 0.0, 1.0);
    gl_FragColor = vec4(velocity, 1.0, 1.0);
}
