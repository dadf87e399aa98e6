// First bloom pass: the bright part of the frame (raised to bloom_gamma),
// spread horizontally. GENERIC0: the gamma is 2, and the frame is squared.

uniform sampler2D bloomMap;
uniform float bloom_gamma;

void main() {
    vec2 uv = gl_TexCoord[0].xy;
    float reach = gl_TexCoord[1].x;
    vec3 sum = vec3(0.0);
    for (int i = -3; i <= 3; ++i) {
        vec3 c = texture2D(bloomMap, uv + vec2(reach * float(i) / 3.0, 0.0)).rgb;
#ifdef GENERIC0
        sum += c * c;
#else
        sum += pow(c, vec3(bloom_gamma));
#endif
    }
    gl_FragColor = vec4(sum / 7.0, 1.0);
}
