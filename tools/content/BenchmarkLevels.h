#pragma once
// The benchmark mode's levels, made from the demo content: a battle of two
// lines of soldiers, a nature scene of trees, underbrush, grass and water, a
// town of houses, and three scenes of breakable crates and destructables
// with a fight among them. Each stands at the name the benchmark mode asks
// for and ends itself a while after the player arrives, so that a run
// started from the menu finishes and shows its frame rate.

#include <string>
#include <vector>

namespace content {

// The level files, as the benchmark mode names them.
std::vector<std::string> benchmarkLevelFiles();

// Needs the physics world, the prop meshes, the soldiers, the trees, the
// nature and underbrush files (after buildRidge, which writes the house
// blocks).
void buildBenchmarkLevels();

} // namespace content
