#pragma once
// What the heads-up display reads of the player's weapons, gathered in one
// place: the display never reaches into a weapon or an inventory except
// through these few functions.
//
// A weapon reads with its aim bloom, its two crosshair tints, its quick
// reload and its translated display name; its icon is the one the weapons
// register (zv::getWeaponIcon, weapon/Weapon.h).
//
// Main thread only.

#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "render/Texture.h"

namespace zv {

class Weapon;
class WeaponInventory;

struct HudWeaponView {
    std::int32_t type = 0;
    std::int32_t loaded = 0;
    std::int32_t reserve = 0;
    // Magazine capacity; 0 for a weapon without one.
    std::int32_t magazine = 0;
    bool infiniteAmmo = false;
    bool showsReticle = true;
    bool ironSights = true;
    float aimAmount = 0.0f;
    // Aim bloom in degrees.
    float bloom = 0.0f;
    // Crosshair tints 0..1: green (a shot stopped by a friend) and red.
    float hitFeedback = 0.0f;
    float warningFeedback = 0.0f;
    bool quickReload = false;
    bool reloading = false;
    bool jammed = false;
    bool quickReloadTried = false;
    // The quick-reload window as fractions of the reload.
    float windowStart = 0.0f;
    float windowEnd = 0.0f;
    float reloadProgress = 0.0f;
    bool inQuickReloadWindow = false;
    std::u16string name;
};

// Fetches the display name on first use, hence not const.
HudWeaponView viewHudWeapon(Weapon& weapon);

// The mounted weapon while one is held, else the selected slot's weapon; with
// skipMarbles the Stun Marbles give way to the weapon held before them.
Weapon* hudActiveWeapon(const WeaponInventory& inventory, bool skipMarbles);
// The weapon shown beside the active one: while a mounted weapon is held the
// selected slot's; else the first one in slot order that is not the Stun
// Marbles and not the selection (while the marbles are selected: not the
// weapon held before them). Null when there is none.
Weapon* hudAlternateWeapon(const WeaponInventory& inventory);

} // namespace zv
