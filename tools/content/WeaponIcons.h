#pragma once
// The heads-up display's icons of the player weapons the factory registers
// (each path as the factory's table names it), drawn as white silhouettes,
// smoothed at their edges, that show each gun's kind by its marks: bolt
// rifles by the bolt's knob (the Nagant with its bayonet), scoped rifles by
// the scope, pistols by their frames (the Luger's toggle, the C96's magazine
// ahead of the trigger, the DNGr pistol's laser), machine pistols by their
// magazines, the Maxim by its water jacket and tripod, the launchers by their
// tubes, the cannon by its wheel and the face melting gun by its focusing
// ring and energy cylinder. The Colt, the Springfield and the Henry have
// theirs drawn with the display's own images. Also the pick-up meshes of the
// player weapons that no other content draws (kept where one is there
// already).

namespace content {

void buildPlayerWeaponIcons();

} // namespace content
