#pragma once
// The weapons' content: a gun file for every player weapon type, in the
// gun-file grammar the game reads (base values, then five upgrades at levels
// 1 to 3 stating the values that then hold), and the sounds every weapon
// shares (the jam notice, the quick reload, two melee swishes) with the
// aiming blur.

#include <string>

#include "weapon/WeaponType.h"

namespace content {

void buildWeapons();
// The gun file of a player weapon type; empty for a type without one.
std::string gunFileText(zv::WeaponType type);

} // namespace content
