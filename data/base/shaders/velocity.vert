// Screen velocity of rigid meshes.

#include "base/shaders/velocity_common.glsl"

void main() {
    placeWithVelocity(gl_Vertex);
}
