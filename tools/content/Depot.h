#pragma once
// The first demo level: the depot, three rooms indoors.

namespace content {

// Needs the physics world and the prop meshes (buildPropMeshes).
void buildDepot();

} // namespace content
