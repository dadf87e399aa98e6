#pragma once
// The world's level-wide steps.

#include <cstdint>

#include "core/Ref.h"

namespace zv {

class Renderer;

// Counts the world frames of the current level; objects stamp their awake
// and visibility marks with it. The level unload resets it to 0.
extern std::int32_t worldFrameCount;

// The level being loaded starts a new game (a chapter started from the menu);
// the loading state sets it for each load.
extern bool newGameLoading;

// Releases the current level, the player and the per-level lists; with
// clearCaches it also empties the caches and resource managers. The entry
// calls it at the end of every pass. With no level loaded there is nothing
// to release.
void unloadLevel(bool clearCaches);

// World start-up: initWorld once per process (true when it worked) binds the
// world's console variables ("perf" and "perf.peaks" of the performance
// display so far); startWorld at every level load before the level container
// is made. So far the only per-load service is the physics world.
bool initWorld();
void startWorld();

// The loaded level's renderer, drawing the three global visible sets. It is
// made by the first frame drawn after a load, in the game window's GL
// context (the level load itself may run without one), and released by the
// level unload. Null while no level is loaded.
Renderer* getWorldRenderer();
// Releases it while the context is still there (the game state's unload).
void releaseWorldRenderer();

} // namespace zv
