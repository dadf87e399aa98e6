#pragma once
// The heads-up display's icons of the player weapons the factory registers
// (each path as the factory's table names it), drawn as white silhouettes by
// the weapon's build: pistols, rifles, machine pistols, machine guns and
// launchers. The Colt, the Springfield and the Henry have theirs drawn with
// the display's own images. Also the 98k's pick-up mesh, which soldiers carry
// as a prop.

namespace content {

void buildPlayerWeaponIcons();

} // namespace content
