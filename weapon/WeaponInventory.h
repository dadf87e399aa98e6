#pragma once
// The player's weapons: a short row of gun slots (two unless the console
// variable "player.gunslots" says otherwise), one place for a mounted weapon
// that takes precedence while it is held, the selected slot, the upgrade
// table every weapon in it is upgraded from, the first-person arms material
// every weapon's arms wear, the lowering requests of the frame and a count
// of health kits. The player holds three: the guns in hand, the grenades,
// and a third that nothing fills yet.
//
// The stun marbles are a quick-select item: switching skips them, they are
// selected directly, and leaving them returns to the weapon held before.
//
// Every frame the player's late update calls update(), which lowers or
// raises the selected weapon and places and advances every weapon held, so
// a reload of a weapon put away runs on.
//
// Saved form (little-endian): health kits i32, selected slot i32, slot count
// u16, one entry per slot, the mounted entry, previous slot i32. An entry is
// the i16 -1 for an empty place, else the type, rounds in the magazine and
// carried rounds as three 16-bit values followed by the weapon's own state.
// The upgrade table follows in the player's records (124 bytes,
// world/UpgradeTable.h).
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "weapon/Weapon.h"
#include "world/UpgradeTable.h"

namespace zv {

class Material;

class WeaponInventory {
public:
    // The most slots an inventory has: a saved inventory with more is
    // damaged, and "player.gunslots" is held to it.
    static constexpr std::uint16_t maxSlots = 64;

    WeaponInventory();

    // Rounds a and b (a pick-up's magazine and carried rounds) to a weapon
    // of the type already held, else a new weapon of the type in the first
    // empty slot (the selected weapon thrown into the world when none is
    // empty) and selected, or in the mounted place. False when the weapon
    // cannot be made or placed, or the held one takes no rounds.
    bool addWeapon(WeaponType type, std::int32_t a, std::int32_t b);
    // Places a weapon already made as a new one is placed.
    bool addWeapon(const Ref<Weapon>& weapon, std::int32_t a, std::int32_t b);
    // Takes the weapon of the type out, thrown into the world first with
    // drop; the mounted one before the slots.
    void removeWeapon(WeaponType type, bool drop);
    void dropActiveWeapon(bool drop);
    // The weapon thrown into the world as its pick-up item, along the view.
    void dropWeapon(const Ref<Weapon>& weapon);
    // Releases every weapon; the slots stay, empty, and slot 0 is selected.
    void clear();
    // Moves the weapons from slot n on into the empty slots below n, then
    // keeps n slots (at least 1).
    void compactSlots(int n);

    // The mounted weapon while one is held, else the selected slot's (with
    // skipMarbles, the one held before the marbles in their place).
    Ref<Weapon> getActiveWeapon(bool skipMarbles = false) const;
    Weapon* activeWeapon() const { return getActiveWeapon(false).get(); }
    Ref<Weapon> getSlotWeapon(std::int32_t index) const;
    // The first slot holding that type; -1 when none.
    std::int32_t findSlot(WeaponType type) const;
    // The slots' weapon of the type (the mounted place is not searched).
    Ref<Weapon> findWeapon(WeaponType type) const;
    bool isFull() const;
    bool isActiveWeaponMounted() const;
    // The weapon the heads-up display shows beside the active one.
    Ref<Weapon> getAlternateWeapon() const;
    bool isMarblesSelected() const;
    bool isLowered() const { return lowered; }
    // Lowering was asked for this frame.
    bool hasLowered() const { return lowerRequests > 0; }

    // False while a mounted weapon is held and for an empty or missing slot.
    bool selectSlot(std::int32_t index);
    // The next slot with a weapon, skipping the marbles; from the marbles
    // back to the weapon held before them.
    void switchWeapon();
    void selectMarbles();
    bool drawMountedWeapon();
    void requestLower() { ++lowerRequests; }
    void cancelLowerRequest() { --lowerRequests; }

    void applyUpgrades();
    bool readUpgradeTable(FileReadStream& in);
    bool writeUpgradeTable(FileWriteStream& out) const;
    std::int32_t getUpgradePoints() const { return upgradeTable.points; }
    void setUpgradePoints(std::int32_t n) { upgradeTable.points = n; }
    void addUpgradePoints(std::int32_t n) { upgradeTable.points += n; }
    // Every weapon takes the level's arms material.
    void refreshArmsMaterial();

    void addHealthKits(std::int32_t count) {
        healthKits += count;
    }
    // Takes one health kit; false when there is none.
    bool useHealthKit();

    // Lowers or raises the selected weapon, follows "player.gunslots", then
    // places every weapon at the view and advances it (visible only for the
    // selected one; a mounted weapon alone while one is held).
    void update(float dt, const Matrix4& view);
    // The active weapon's model, then every weapon's effects.
    void addToVisibleSet(VisibleSet& set);

    bool writeState(FileWriteStream& out) const;
    // Clears first. False, with a line on the error channel, for a damaged
    // record or a weapon type that cannot be made; the entries read before
    // stay.
    bool readState(FileReadStream& in);

    UpgradeTable upgradeTable;
    Ref<Material> armsMaterial;
    std::int32_t previousSlot = 0;
    std::int32_t currentSlot = 0;
    bool lowered = false;
    std::int32_t lowerRequests = 0;
    std::vector<Ref<Weapon>> slots;
    Ref<Weapon> mountedWeapon;
    std::int32_t healthKits = 0;

private:
    bool isSlot(std::int32_t index) const {
        return index >= 0 && index < static_cast<std::int32_t>(slots.size());
    }
    bool setSlot(std::int32_t index, const Ref<Weapon>& weapon, std::int32_t a, std::int32_t b);
    std::int32_t nextSlot() const;
    void resizeSlots(std::size_t count);
};

// "player.gunslots": the slots of an inventory, 2 unless set (1 to 64).
extern unsigned int playerGunSlots;

} // namespace zv
