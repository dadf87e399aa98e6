#pragma once
// Vegetation and water content: the tree kit's wind file, the ridge's grass
// (its file, blade pictures and masks), the pond's water settings with its
// normal-map frames and ripple ring, the flat normal map, the splash sound
// and particle system, and the pond and its falling crate on the ridge.

#include "tools/content/LevelPlan.h"

namespace content {

// The files; before the levels that use them.
void buildNature();

// The ridge's grass file, named in its level.
inline const std::string ridgeGrassFile = "base/grass/ridge/ridge.grass";
inline const std::string pondWaterFile = "base/water/pond/pond.water";

// A pond whose surface lies at height y over the box centred at (x, z),
// width along x, depth along z, volume height below the surface; unless
// told otherwise, a crate 5 m above its middle falls in when the level
// starts.
void placePond(LevelPlan& plan, float x, float y, float z, float width, float depth, float height,
               bool fallingCrate = true);

} // namespace content
