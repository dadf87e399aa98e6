#pragma once
// The second demo level: the ridge, four rooms of open ground.

namespace content {

// Needs the physics world and the prop meshes (buildPropMeshes).
void buildRidge();

} // namespace content
