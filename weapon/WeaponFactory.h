#pragma once
// The player weapon factory's table, beside zv::createWeapon (weapon/Weapon.h):
// the heads-up display's icon each player weapon id registers.

#include "weapon/WeaponType.h"

namespace zv {

// The icon path of a player weapon id; null for the ids without one (the
// bow, the marbles, the two grenade weapons, whose explosive descriptions
// name theirs, and the ids without a player weapon).
const char* playerWeaponIconPath(WeaponType type);

// Whether createWeapon makes a weapon of the id (false for 0, 21 and the ids
// of the non-player characters' weapons, for which it logs a failure).
bool isPlayerWeaponType(WeaponType type);
// Whether the player's weapon of that id throws or launches explosives
// (making one makes and deletes an explosive object to load its files).
bool isExplosiveWeaponType(WeaponType type);

} // namespace zv
