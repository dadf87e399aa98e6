// The bow and its arrows.
#pragma once

#include "core/Ref.h"

namespace zv {

class Weapon;

// A new bow for the player; empty until the bow is built.
Ref<Weapon> makeArrowWeapon();

} // namespace zv
