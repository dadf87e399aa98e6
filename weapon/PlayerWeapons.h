// The player's gun classes that add little of their own to their bases:
// each fills its view model, effects, sounds and handling values.
#pragma once

#include "core/Ref.h"
#include "weapon/WeaponType.h"

namespace zv {

class Weapon;

// A new gun of the id's own class; empty for an id none of these classes
// answers (the factory then builds it another way).
Ref<Weapon> makePlayerWeaponClass(WeaponType type);

} // namespace zv
