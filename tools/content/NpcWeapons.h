#pragma once
// The non-player characters' weapons: their report and reload sounds, the
// muzzle, tracer and casing effects, the arrow; and the ridge's bow and
// artillery turrets with their crates.

#include <functional>

namespace content {

struct LevelPlan;

void buildNpcWeapons();
// Needs the physics world and the prop meshes (buildPropMeshes).
void placeRidgeTurrets(LevelPlan& plan, const std::function<float(float, float)>& groundHeight);

} // namespace content
