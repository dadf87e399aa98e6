#include "weapon/FutureWeapons.h"

#include "weapon/Weapon.h"

namespace zv {

Ref<Weapon> makeGuidedWeapon(WeaponType) {
    return {};
}

} // namespace zv
