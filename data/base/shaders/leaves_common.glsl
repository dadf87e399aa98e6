// Leaf cards: each vertex is the card's centre; the corner (unit 0, third and
// fourth coordinates) spreads it out, turned by the leaf's rotation (unit 1,
// first coordinate) and facing the eye.

#include "base/shaders/tree_common.glsl"

uniform mat4 leafMatrices[12];

vec2 leafCorner() {
    return (leafMatrices[int(gl_MultiTexCoord1.x)] * vec4(gl_MultiTexCoord0.zw, 0.0, 0.0)).xy;
}

// The card's corner in eye space.
vec4 leafEyePosition() {
    vec4 centre = gl_ModelViewMatrix * windSway(gl_Vertex, gl_MultiTexCoord1.y);
    return centre + vec4(leafCorner(), 0.0, 0.0);
}
