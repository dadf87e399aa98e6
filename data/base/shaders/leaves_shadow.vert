// Leaf cards into a shadow or depth map: the cards spread along the two
// given axes (the light's plane) instead of facing the eye.

#include "base/shaders/tree_common.glsl"

uniform mat4 leafMatrices[12];
uniform vec3 horizontal;
uniform vec3 vertical;

varying vec2 texCoord;

void main() {
    vec2 corner = (leafMatrices[int(gl_MultiTexCoord1.x)] * vec4(gl_MultiTexCoord0.zw, 0.0, 0.0)).xy;
    vec4 centre = windSway(gl_Vertex, gl_MultiTexCoord1.y);
    vec4 position = centre + vec4(horizontal * corner.x + vertical * corner.y, 0.0);
    gl_Position = gl_ModelViewProjectionMatrix * position;
    texCoord = gl_MultiTexCoord0.xy;
}
