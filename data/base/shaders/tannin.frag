// The murk multiplied over the frame: the light left after the water
// between the surface (or the eye, GENERIC0) and the scene behind, per
// channel exp(tannin x thickness) with tannin negative. unproject (half the
// projection's depth offset, its depth scale) turns depth values into
// distances.

uniform sampler2D depthMap;
uniform vec3 tannin;
uniform vec2 unproject;

varying vec4 screenPosition;

float distanceOf(float depth) {
    return 2.0 * unproject.x / (2.0 * depth - 1.0 + unproject.y);
}

void main() {
    vec2 screen = screenPosition.xy / screenPosition.w * 0.5 + 0.5;
    float scene = abs(distanceOf(texture2D(depthMap, screen).r));
#ifdef GENERIC0
    float thickness = scene;
#else
    float thickness = max(scene - abs(distanceOf(gl_FragCoord.z)), 0.0);
#endif
    gl_FragColor = vec4(exp(tannin * thickness), 1.0);
}
