// The weapon slot's side of the magazine state: taking a weapon in and
// letting it go. The weapon's side (telling its slots) is in NPCWeapon.cpp.

#include "weapon/NPCWeaponSlot.h"

#include <algorithm>

namespace zv {

void NPCWeaponSlot::hold(const Ref<NPCWeapon>& next) {
    if (next.get() != weapon.get()) {
        // Taken before release: next may be the last share of the weapon
        // that leaves, or refer to this slot's own handle.
        const Ref<NPCWeapon> taken = next;
        release();
        weapon = taken;
        if (NPCWeapon* w = weapon.get())
            w->slots.push_back(this);
    }
    const NPCWeapon* w = weapon.get();
    held = w != nullptr;
    magazineEmpty = w && w->isMagazineEmpty();
}

void NPCWeaponSlot::release() {
    if (NPCWeapon* w = weapon.get())
        w->slots.erase(std::remove(w->slots.begin(), w->slots.end(), this), w->slots.end());
    held = false;
    magazineEmpty = false;
    // Last: dropping the last share deletes the weapon, which must no longer
    // know this slot.
    weapon.release();
}

} // namespace zv
