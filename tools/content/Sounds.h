#pragma once
// The sounds of the world, the menu, the time portal and the player's
// footsteps, drawn as 16-bit mono WAV files.

namespace content {

void buildSounds();
// The time portal's sounds and the ones heard while warping.
void buildPortalSounds();
// Five steps on each ground material and the rustle of moving clothes.
void buildFootstepSounds();

} // namespace content
