#pragma once
// The world's level-wide steps.

#include <cstdint>

namespace zv {

// Counts the world frames of the current level; objects stamp their awake
// and visibility marks with it. The level unload resets it to 0.
extern std::int32_t worldFrameCount;

// Releases the current level, the player and the per-level lists; with
// clearCaches it also empties the caches and resource managers. The entry
// calls it at the end of every pass. With no level loaded there is nothing
// to release.
void unloadLevel(bool clearCaches);

// Binds the world's console variables, each once per process ("perf" and
// "perf.peaks" of the performance display so far). Always true. The loading
// state calls it before it loads a level.
bool initWorld();

} // namespace zv
