#pragma once
// The player's screen and sound effects: the colour grades of death,
// failure, warps, the time battle and cutscenes, the teleport and gas-mask
// sounds, and the underwater and gas-mask overlays.

namespace content {

void buildPlayerEffects();

} // namespace content
