#pragma once
// Movable props: crates and barrels, their meshes and their placing in a
// level as dynamic bodies asleep until something touches them.

#include "tools/content/LevelPlan.h"

namespace content {

inline constexpr float crateSize = 1.0f;

// Writes the crate's and the barrel's meshes and keeps them for placing;
// run within the physics world, before the levels.
void buildPropMeshes();
// Lets the kept meshes go (they hold collision shapes cooked for the
// physics world), before the world shuts down.
void releasePropMeshes();

// A crate standing on the point given, turned about the vertical by degrees;
// its wood's density (kg per cubic metre) makes it full or empty.
void placeCrate(LevelPlan& plan, float x, float y, float z, float turn = 0.0f, float density = 300.0f);
void placeBarrel(LevelPlan& plan, float x, float y, float z);
// A crate awake at the point given: it falls from there when the level
// starts.
void placeFallingCrate(LevelPlan& plan, float x, float y, float z);

} // namespace content
