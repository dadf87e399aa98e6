#pragma once
// The place where a character holds an NPC weapon: a counted handle to the
// weapon plus what the character's brain asks of it every frame (is a weapon
// held, is its magazine empty), kept in the slot itself so that the question
// reaches neither the handle's count block nor the weapon.
//
// The weapon stays the owner of its magazine. It knows the slots that hold
// it and tells each of them at every change of the magazine (a shot, a
// reload, a new magazine, a copy); a slot takes the state of each weapon put
// into it and forgets it when the weapon leaves. So the copy is never behind
// the weapon:
//
//     zv::NPCWeaponSlot hands;
//     hands = zv::NPCWeapon::create(zv::weaponMP34, false);
//     hands->fire(false, shooter);
//     if (hands.isMagazineEmpty()) ...
//
// Any number of slots may hold one weapon. Main thread only.

#include "core/Ref.h"
#include "weapon/NPCWeapon.h"

namespace zv {

class NPCWeaponSlot {
public:
    NPCWeaponSlot() = default;
    NPCWeaponSlot(const NPCWeaponSlot& other) { hold(other.weapon); }
    NPCWeaponSlot& operator=(const NPCWeaponSlot& other) {
        hold(other.weapon);
        return *this;
    }
    NPCWeaponSlot& operator=(const Ref<NPCWeapon>& next) {
        hold(next);
        return *this;
    }
    ~NPCWeaponSlot() { release(); }

    // Puts the weapon (or none) into the slot in place of the one it held.
    void hold(const Ref<NPCWeapon>& next);
    // Empties the slot.
    void release();

    const Ref<NPCWeapon>& ref() const { return weapon; }
    NPCWeapon* get() const { return weapon.get(); }
    NPCWeapon* operator->() const { return weapon.get(); }
    bool isValid() const { return held; }
    bool isNull() const { return !held; }

    // A weapon is held and its magazine is empty.
    bool isMagazineEmpty() const { return held && magazineEmpty; }
    // A weapon is held and its magazine is not empty.
    bool isLoaded() const { return held && !magazineEmpty; }

private:
    friend class NPCWeapon;

    Ref<NPCWeapon> weapon;
    bool held = false;
    bool magazineEmpty = false;
};

} // namespace zv
