#pragma once
// The second demo level: the ridge, four rooms of open ground.

namespace content {

// The guard post's alarm: a trigger its first soldier fires when alerted.
inline constexpr const char* ridgePostAlarmName = "ridge_post_alarm";

// Needs the physics world and the prop meshes (buildPropMeshes).
void buildRidge();

} // namespace content
