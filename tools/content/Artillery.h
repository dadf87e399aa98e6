#pragma once
// The grenade weapons' and the artillery's own content: the stick grenade's
// and the MA-22's view models, the cannon's model, the laser sprite, the range ruler's strip and
// tick, their sounds, the MA-22 shell's casing pieces and motor effect.

#include <string>

#include "tools/content/ViewModels.h"

namespace content {

// The MA-22 in hand: the launcher tube on the right shoulder with the hands
// on its grips, the eye's bone "Camera_jt", the muzzle's "muzzle_jt" at the
// tube's mouth, its clips and logic ("artillery.alogic").
ViewModel ma22ViewModel();

// The MA-22 shell's two casing halves (each off the shell's centre, so that
// they fly apart) and its motor's effect.
inline const std::string ma22CasingLeft = "base/weapon/explosives/ma22casing_left.mesh";
inline const std::string ma22CasingRight = "base/weapon/explosives/ma22casing_right.mesh";
inline const std::string ma22PropulsionEffect = "base/particle/ma22/propulsion.pfx";

void buildArtillery();
// The mounted cannon's static model, in hand and on its mount
// ("base/weapon/cannon/cannon.mesh"), with a material of its own.
void writeCannonModel();

} // namespace content
