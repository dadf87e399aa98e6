#pragma once
// The player's own sounds (pain, falls, landings, drowning, panting, the
// jump and the surfacing splash), the earthquake's rumble and the two sound
// filters the player selects (outdoors and the dream).

void buildPlayerSounds();
