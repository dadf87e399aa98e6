// Ambient occlusion from the depth copy: points around each pixel, turned
// by the noise vector, darken it when they lie in front of the surface.
// depth_constants turn a window depth into eye depth, unproject_constants
// a screen position and eye depth into an eye-space point.

uniform sampler2D depthMap;
uniform sampler2D noiseMap;
uniform vec2 depth_constants;
uniform vec4 unproject_constants;
uniform vec4 screen_constants;

float eyeDepth(vec2 uv) {
    float d = texture2D(depthMap, uv).r * 2.0 - 1.0;
    return depth_constants.x / (d - depth_constants.y);
}

vec3 eyePoint(vec2 uv) {
    float z = eyeDepth(uv);
    vec2 ndc = uv * 2.0 - 1.0;
    return vec3((ndc + unproject_constants.xy) * unproject_constants.zw * -z, z);
}

void main() {
    vec2 uv = gl_TexCoord[0].xy;
    vec3 noise = texture2D(noiseMap, gl_TexCoord[1].xy).xyz * 2.0 - 1.0;
    vec3 centre = eyePoint(uv);
    float occlusion = 0.0;
    for (int i = 0; i < 8; ++i) {
        float a = float(i) * 0.785398;
        vec2 dir = reflect(vec3(cos(a), sin(a), 0.0), noise).xy;
        vec2 offset = dir * vec2(screen_constants.z, screen_constants.y) * 12.0;
        vec3 p = eyePoint(uv + offset);
        float closer = p.z - centre.z;
        occlusion += clamp(closer, 0.0, 1.0) * clamp(2.0 - closer * 0.5, 0.0, 1.0);
    }
    gl_FragColor = vec4(vec3(1.0 - occlusion / 8.0), 1.0);
}
