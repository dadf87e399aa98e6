#include "weapon/PlayerWeapons.h"

#include "weapon/Weapon.h"

namespace zv {

Ref<Weapon> makePlayerWeaponClass(WeaponType) {
    return {};
}

} // namespace zv
