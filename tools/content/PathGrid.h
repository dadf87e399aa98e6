#pragma once
// The demo levels' path grids: the game never computes one, so each level
// is given its grid here, before the level file is written.

namespace content {

struct LevelPlan;

// Rasterises the rooms' ground onto 2 x 2 unit cells with a slope test and
// marks walls and the footprints of the placed static objects; the level
// writer then stores the grid with the level.
void bakePathGrid(LevelPlan& plan);

} // namespace content
