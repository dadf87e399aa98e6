#pragma once
// First-start settings, the empty caption table and the folders the game
// writes into.

namespace content {

void buildSettings();

} // namespace content
