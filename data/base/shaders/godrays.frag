// God rays: the bright sky behind the scene, smeared along the line to the
// sun's place on the screen (sunpos). raylen is (l / 2, 2 / l) for the
// ray length l; brightness scales what is added.

uniform sampler2D image;
uniform vec2 sunpos;
uniform float brightness;
uniform vec2 raylen;

void main() {
    vec2 uv = gl_TexCoord[0].xy;
    vec2 toSun = sunpos - uv;
    float distance = length(toSun);
    float falloff = clamp(1.0 - distance * raylen.y * 0.5, 0.0, 1.0);
    // Beyond the rays' reach nothing is added.
    if (falloff <= 0.0) {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec2 step = toSun * min(raylen.x / max(distance, 0.0001), 1.0) / 8.0;
    vec3 sum = vec3(0.0);
    vec2 p = uv;
    for (int i = 0; i < 8; ++i) {
        vec3 c = texture2D(image, p).rgb;
        sum += max(c - 0.8, 0.0) * 5.0;
        p += step;
    }
    gl_FragColor = vec4(sum / 8.0 * brightness * falloff, 1.0);
}
