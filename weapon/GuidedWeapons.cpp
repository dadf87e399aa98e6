/*
 * Builds a new sniper or pistol object on each call and hands it over in a Ref, so callers need
 * neither concrete class.
 */
#include "weapon/DNGrPistol.h"
#include "weapon/DNGrSniper.h"
#include "weapon/FutureWeapons.h"
#include "weapon/Weapon.h"

namespace zv {

Ref<Weapon> makeGuidedWeapon(WeaponType type) {
    switch (type) {
    case weaponSniperRifle:
        return Ref<Weapon>(new DNGrSniper);
    case weaponSniperPistol:
        return Ref<Weapon>(new DNGrPistol);
    default:
        return {};
    }
}

} // namespace zv
