// Leaves lit by the current dynamic light.

#include "base/shaders/leaves_common.glsl"

varying vec2 texCoord;
varying vec3 lightVector;

void main() {
    vec4 eye = leafEyePosition();
    gl_Position = gl_ProjectionMatrix * eye;
    texCoord = gl_MultiTexCoord0.xy;
    lightVector = gl_LightSource[0].position.xyz - eye.xyz;
}
