#pragma once
// The second demo level: the ridge, four rooms of open ground.

namespace content {

// The ridge's ground spans 0 ... ridgeSide in x and z; the hut stands on the
// square from ridgeHutFrom to ridgeHutTo in both.
inline constexpr float ridgeSide = 64.0f;
inline constexpr float ridgeHutFrom = 52.0f, ridgeHutTo = 56.0f;

// The guard post's alarm: a trigger its first soldier fires when alerted.
inline constexpr const char* ridgePostAlarmName = "ridge_post_alarm";

// Needs the physics world and the prop meshes (buildPropMeshes).
void buildRidge();

} // namespace content
