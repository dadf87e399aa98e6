#include "gui/HudWeapons.h"

#include <array>

#include "gui/HudResources.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponInventory.h"

namespace zv {

namespace {

constexpr std::size_t weaponTypeCount = 34;

// The weapons' HUD icons by type, as the weapons register them.
const char* iconPath(std::int32_t type) {
    static const std::array<const char*, weaponTypeCount> paths = {
        nullptr,
        "base/weapon/coltnavy/icon.tga",
        "base/weapon/springfield/icon.tga",
        "base/weapon/morganjames/icon.tga",
        "base/weapon/henryrifle/icon.tga",
        "base/weapon/luger/icon.tga",
        "base/weapon/c96/icon.tga",
        "base/weapon/mp34/icon.tga",
        "base/weapon/maxim/icon.tga",
        "base/weapon/gewehr/icon.tga",
        "base/weapon/nagant/icon.tga",
        "base/weapon/ar55/icon.tga",
        "base/weapon/maxim/icon.tga",
        nullptr,
        nullptr,
        nullptr,
        "base/weapon/ma22artillery/icon.tga",
        "base/weapon/shotgun/icon.tga",
        "base/weapon/98k/icon.tga",
        "base/weapon/fmg/icon.tga",
        "base/weapon/m7rifle/icon.tga",
        nullptr,
        nullptr,
        "base/weapon/smg/icon.tga",
        "base/weapon/ma22artillery/icon.tga",
        "base/weapon/ma22artillery/icon.tga",
        "base/weapon/sniper/icon.tga",
        "base/weapon/futurepistol/icon.tga",
        "base/weapon/cannon/icon.tga",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return type >= 0 && static_cast<std::size_t>(type) < paths.size() ? paths[static_cast<std::size_t>(type)]
                                                                      : nullptr;
}

std::array<Ref<Texture>, weaponTypeCount>& icons() {
    static std::array<Ref<Texture>, weaponTypeCount> table;
    return table;
}

// Icons already asked for: one that cannot be read is reported once, not
// on every frame that draws it.
std::array<bool, weaponTypeCount>& iconsTried() {
    static std::array<bool, weaponTypeCount> tried{};
    return tried;
}

} // namespace

HudWeaponView viewHudWeapon(const Weapon& weapon) {
    HudWeaponView v;
    v.type = weapon.getType();
    v.loaded = weapon.loadedRounds;
    v.reserve = weapon.carriedRounds;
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
    return v;
}

Ref<Texture> hudWeaponIcon(std::int32_t type) {
    const char* path = iconPath(type);
    if (!path)
        return {};
    const auto at = static_cast<std::size_t>(type);
    Ref<Texture>& icon = icons()[at];
    if (icon.isNull() && !iconsTried()[at]) {
        iconsTried()[at] = true;
        icon = loadHudTexture(path, hudTexturePlain);
    }
    return icon;
}

void releaseHudWeaponIcons() {
    icons() = {};
    iconsTried() = {};
}

Weapon* hudActiveWeapon(const WeaponInventory& inventory, bool skipMarbles) {
    return inventory.getActiveWeapon(skipMarbles).get();
}

Weapon* hudAlternateWeapon(const WeaponInventory& inventory) {
    return inventory.getAlternateWeapon().get();
}

} // namespace zv
