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

Weapon* slotWeapon(const WeaponInventory& inventory, std::int32_t slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= inventory.slots.size())
        return nullptr;
    return inventory.slots[static_cast<std::size_t>(slot)].get();
}

bool isMarbles(const Weapon* weapon) {
    return weapon && weapon->getType() == weaponStunMarbles;
}

} // namespace

HudWeaponView viewHudWeapon(const Weapon& weapon) {
    HudWeaponView v;
    v.type = weapon.getType();
    v.loaded = weapon.roundsLoaded;
    v.reserve = weapon.roundsCarried;
    v.magazine = weapon.getMagazineSize();
    v.aimAmount = weapon.getAimAmount();
    v.reloading = weapon.isReloading();
    v.jammed = weapon.isJammed();
    return v;
}

Ref<Texture> hudWeaponIcon(std::int32_t type) {
    const char* path = iconPath(type);
    if (!path)
        return {};
    Ref<Texture>& icon = icons()[static_cast<std::size_t>(type)];
    if (icon.isNull())
        icon = loadHudTexture(path, hudTexturePlain);
    return icon;
}

void releaseHudWeaponIcons() {
    icons() = {};
}

Weapon* hudActiveWeapon(const WeaponInventory& inventory, bool skipMarbles) {
    if (inventory.mountedWeapon.isValid())
        return inventory.mountedWeapon.get();
    Weapon* current = slotWeapon(inventory, inventory.currentSlot);
    if (!skipMarbles || !isMarbles(current))
        return current;
    return inventory.previousSlot != inventory.currentSlot ? slotWeapon(inventory, inventory.previousSlot)
                                                           : nullptr;
}

Weapon* hudAlternateWeapon(const WeaponInventory& inventory) {
    if (inventory.mountedWeapon.isValid())
        return slotWeapon(inventory, inventory.currentSlot);
    const std::int32_t held = isMarbles(slotWeapon(inventory, inventory.currentSlot)) ? inventory.previousSlot
                                                                                      : inventory.currentSlot;
    for (std::size_t i = 0; i < inventory.slots.size(); ++i) {
        Weapon* w = inventory.slots[i].get();
        if (w && !isMarbles(w) && static_cast<std::int32_t>(i) != held &&
            static_cast<std::int32_t>(i) != inventory.currentSlot)
            return w;
    }
    return nullptr;
}

} // namespace zv
