#pragma once
// A row of weapon slots with a selection, one place for a mounted gun that
// takes precedence while it is held, the weapon-upgrade table and a count of
// health kits. The player holds three: the guns in hand, the grenades, and a
// third that nothing fills.
//
// Saved form (little-endian): health kits i32, selected slot i32, slot count
// u16, one entry per slot, the mounted entry, previous slot i32. An entry is
// the i16 -1 for an empty place, else the type, rounds in the magazine and
// carried rounds as three 16-bit values. The upgrade table follows in the
// player's records (124 bytes, world/UpgradeTable.h).
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/Ref.h"
#include "weapon/Weapon.h"
#include "world/UpgradeTable.h"

namespace zv {

class WeaponInventory {
public:
    // A saved inventory with more slots than this is damaged.
    static constexpr std::uint16_t maxSlots = 64;

    WeaponInventory();

    // The mounted gun while one is held, else the selected slot's weapon;
    // null when neither holds one.
    Weapon* activeWeapon() const;
    Ref<Weapon> activeWeaponHandle() const;
    bool isActiveWeaponMounted() const;
    Weapon* findWeapon(std::int32_t type) const;
    bool isFull() const;
    // Puts the weapon in the first empty slot (a mounted gun in the mounted
    // place) and selects it; false when there is no room.
    bool addWeapon(const Ref<Weapon>& weapon);
    // A new weapon of the type, upgraded from the table, with a rounds loaded
    // and b carried; false when it cannot be made or finds no room.
    bool addWeapon(std::int32_t type, std::int32_t a, std::int32_t b);
    // Takes the weapon of that type out (the mounted one first); the world
    // item a drop would leave is not made yet.
    void removeWeapon(std::int32_t type, bool drop);
    // The first slot holding that type; -1 when none.
    std::int32_t findSlot(std::int32_t type) const;
    // Empty for an index outside the slots.
    Ref<Weapon> getSlotWeapon(std::int32_t index) const;
    // Every weapon held takes the upgrade table again.
    void applyUpgrades();
    void addUpgradePoints(std::int32_t n) { upgrades.points += n; }
    // The next slot that holds a weapon after the selected one.
    void switchWeapon();
    void selectMarbles();
    bool isMarblesSelected() const;
    // Removes the active weapon (the world item it would leave is not made
    // yet).
    void dropActiveWeapon(bool intoWorld);
    // Moves the weapons to the front of the row, keeping at least n slots.
    void compactSlots(int n);
    // Takes one health kit; false when there is none.
    bool useHealthKit();
    void addHealthKits(std::int32_t count) { healthKits += count; }
    std::int32_t getUpgradePoints() const { return upgrades.points; }
    void requestLower() { ++lowerRequests; }
    void cancelLowerRequest() {
        if (lowerRequests > 0)
            --lowerRequests;
    }
    bool hasLowered() const { return lowerRequests > 0; }
    void clear();

    bool writeState(FileWriteStream& out) const;
    // False, with a line on the error channel, for a damaged record or a
    // weapon type that cannot be made; the entries read before stay.
    bool readState(FileReadStream& in);
    bool writeUpgradeTable(FileWriteStream& out) const { return upgrades.write(out); }
    bool readUpgradeTable(FileReadStream& in) { return upgrades.read(in); }

    std::vector<Ref<Weapon>> slots;
    Ref<Weapon> mountedWeapon;
    std::int32_t currentSlot = -1;
    std::int32_t previousSlot = -1;
    std::int32_t healthKits = 0;
    std::int32_t lowerRequests = 0;
    UpgradeTable upgrades;
};

} // namespace zv
