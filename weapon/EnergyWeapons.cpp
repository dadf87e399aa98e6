#include "weapon/FutureWeapons.h"

#include "weapon/Weapon.h"

namespace zv {

Ref<Weapon> makeEnergyWeapon(WeaponType) {
    return {};
}

} // namespace zv
