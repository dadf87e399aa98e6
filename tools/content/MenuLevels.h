#pragma once
// The levels the menu starts (the new-game level and the developer chapter
// list) and the pictures shown for levels without their own.

namespace content {

// Copies the depot under the new-game name; run after buildDepot.
void buildMenuLevels();
void buildLevelDefaults();

} // namespace content
