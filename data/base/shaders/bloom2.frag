// Second bloom pass: the first pass's result spread vertically.

uniform sampler2D bloomMap;

void main() {
    vec2 uv = gl_TexCoord[0].xy;
    float reach = gl_TexCoord[1].y;
    vec3 sum = vec3(0.0);
    for (int i = -3; i <= 3; ++i)
        sum += texture2D(bloomMap, uv + vec2(0.0, reach * float(i) / 3.0)).rgb;
    gl_FragColor = vec4(sum / 7.0, 1.0);
}
