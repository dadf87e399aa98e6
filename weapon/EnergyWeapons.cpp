/*
 * Turns a weapon type into a newly made weapon, or an empty handle for any type without a case
 * here.
 */
#include "weapon/FaceMeltingGun.h"
#include "weapon/FutureWeapons.h"
#include "weapon/StunMarble.h"
#include "weapon/Weapon.h"

namespace zv {

Ref<Weapon> makeEnergyWeapon(WeaponType type) {
    switch (type) {
    case weaponFaceMeltingGun:
        return Ref<Weapon>(new FaceMeltingGun);
    case weaponStunMarbles:
        return Ref<Weapon>(new StunMarbles);
    default:
        return {};
    }
}

} // namespace zv
