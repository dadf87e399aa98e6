// Trunks (and, under GENERIC0, fronds) into a shadow or depth map.

#include "base/shaders/tree_common.glsl"

varying vec2 texCoord;

void main() {
    vec4 world = treeInstanceMatrix() * windSway(gl_Vertex, gl_MultiTexCoord0.z);
    gl_Position = gl_ModelViewProjectionMatrix * world;
    texCoord = gl_MultiTexCoord0.xy;
}
