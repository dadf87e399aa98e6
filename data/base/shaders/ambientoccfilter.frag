// The ambient-occlusion result blurred over eight neighbours of similar
// depth, so that the blur does not cross silhouettes.

uniform sampler2D depthMap;
uniform sampler2D shadingMap;
uniform vec2 offsets[8];

void main() {
    vec2 uv = gl_TexCoord[0].xy;
    float depth = texture2D(depthMap, uv).r;
    float sum = texture2D(shadingMap, uv).r;
    float weight = 1.0;
    for (int i = 0; i < 8; ++i) {
        vec2 p = uv + offsets[i];
        float w = abs(texture2D(depthMap, p).r - depth) < 0.001 ? 1.0 : 0.0;
        sum += texture2D(shadingMap, p).r * w;
        weight += w;
    }
    gl_FragColor = vec4(vec3(sum / weight), 1.0);
}
