#pragma once
// The world's level-wide steps.

namespace zv {

// Releases the current level, the player and the per-level lists; with
// clearCaches it also empties the caches and resource managers. The entry
// calls it at the end of every pass. With no level loaded there is nothing
// to release.
void unloadLevel(bool clearCaches);

} // namespace zv
