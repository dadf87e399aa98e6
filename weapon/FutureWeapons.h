// The weapons from the future: the guided-bullet sniper rifle and the pistol
// (the one family), the face melting gun and the stun marbles (the other).
#pragma once

#include "core/Ref.h"
#include "weapon/WeaponType.h"

namespace zv {

class Weapon;

// The sniper rifle and the pistol; empty for any other id.
Ref<Weapon> makeGuidedWeapon(WeaponType type);

// The face melting gun and the stun marbles; empty for any other id.
Ref<Weapon> makeEnergyWeapon(WeaponType type);

} // namespace zv
