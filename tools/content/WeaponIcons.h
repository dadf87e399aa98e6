#pragma once
// The heads-up display's icons of the player weapons the factory registers
// (each path as the factory's table names it), drawn as white silhouettes by
// the weapon's build: pistols, rifles, machine pistols, machine guns and
// launchers. The Colt, the Springfield and the Henry have theirs drawn with
// the display's own images. Also the pick-up meshes of the player weapons
// that no other content draws (kept where one is there already).

namespace content {

void buildPlayerWeaponIcons();

} // namespace content
