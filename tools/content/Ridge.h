#pragma once
// The second demo level: the ridge, four rooms of open ground.

#include <vector>

namespace content {

// The ridge's ground spans 0 ... ridgeSide in x and z; the hut stands on the
// square from ridgeHutFrom to ridgeHutTo in both.
inline constexpr float ridgeSide = 64.0f;
inline constexpr float ridgeHutFrom = 52.0f, ridgeHutTo = 56.0f;

// The pond's water box, centred at (ridgePondX, ridgePondZ).
inline constexpr float ridgePondX = 16.0f, ridgePondZ = 9.0f, ridgePondWidth = 6.0f, ridgePondDepth = 5.0f;

// A boulder's footprint on the ground, x0 < x1 and z0 < z1.
struct Footprint {
    float x0, z0, x1, z1;
};
// The boulders strewn over the ridge's four rooms.
std::vector<Footprint> ridgeBoulders();

// The guard post's alarm: a trigger its first soldier fires when alerted.
inline constexpr const char* ridgePostAlarmName = "ridge_post_alarm";

// Needs the physics world and the prop meshes (buildPropMeshes).
void buildRidge();

} // namespace content
