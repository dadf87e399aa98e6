// Leaves lit by the environment: light through the leaf (scattering) and
// the level's baked shadow map.

#include "base/shaders/leaves_common.glsl"

uniform vec3 vs_lightDir;
uniform mat4 shadowMatrix;
uniform vec3 occlusion_scale;
uniform vec3 occlusion_offset;

varying vec2 texCoord;
varying vec4 shadowCoord;
varying vec3 occlusionCoord;
varying vec3 eyeVector;

void main() {
    vec4 eye = leafEyePosition();
    gl_Position = gl_ProjectionMatrix * eye;
    texCoord = gl_MultiTexCoord0.xy;
    shadowCoord = shadowMatrix * eye;
    occlusionCoord = gl_Vertex.xyz * occlusion_scale + occlusion_offset;
    eyeVector = normalize(-eye.xyz);
}
