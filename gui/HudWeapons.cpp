/*
 * Copies a weapon's state into a plain view struct and picks the active and alternate weapon from
 * the inventory for the display.
 */
#include "gui/HudWeapons.h"

#include "weapon/Weapon.h"
#include "weapon/WeaponInventory.h"

namespace zv {

// The view is a snapshot: later changes to the weapon do not reach it, so it has to be taken anew
// to stay current.
HudWeaponView viewHudWeapon(Weapon& weapon) {
    HudWeaponView v;
    v.type = weapon.getType();
    v.loaded = weapon.loadedRounds;
    v.reserve = weapon.carriedRounds;
    // A negative capacity is turned into 0, the view's value for no magazine.
    v.magazine = weapon.loadedAmmo > 0 ? weapon.loadedAmmo : 0;
    v.infiniteAmmo = weapon.hasInfiniteAmmo();
    v.showsReticle = weapon.reticle;
    v.ironSights = weapon.ironSights;
    v.aimAmount = weapon.getAimFraction();
    v.bloom = weapon.bloom;
    v.hitFeedback = weapon.blockedShotFade;
    v.warningFeedback = weapon.fireStopFade;
    v.quickReload = weapon.quickReloadEnabled;
    v.reloading = weapon.isReloading();
    v.jammed = weapon.isJammed();
    v.quickReloadTried = weapon.quickReloadTried;
    v.windowStart = weapon.sweetSpot[0];
    v.windowEnd = weapon.sweetSpot[1];
    v.reloadProgress = weapon.getReloadProgress();
    v.inQuickReloadWindow = weapon.isInQuickReloadWindow();
    v.name = weapon.getDisplayName();
    return v;
}

// The pointer is borrowed and may be null; the caller must not delete it.
Weapon* hudActiveWeapon(const WeaponInventory& inventory, bool skipMarbles) {
    return inventory.getActiveWeapon(skipMarbles).get();
}

Weapon* hudAlternateWeapon(const WeaponInventory& inventory) {
    return inventory.getAlternateWeapon().get();
}

} // namespace zv
