// The inventory's saved state.

#include <algorithm>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "weapon/WeaponInventory.h"

namespace zv {

namespace {

// Counts are stored in 16 bits; larger ones are kept at the largest.
std::int16_t shortCount(std::int32_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, INT16_MIN, INT16_MAX));
}

bool writeEntry(FileWriteStream& out, const Ref<Weapon>& weapon) {
    if (weapon.isNull())
        return writeValue(out, std::int16_t(-1));
    bool ok = writeValue(out, shortCount(weapon->getType()));
    ok = writeValue(out, shortCount(weapon->getLoadedRounds())) && ok;
    ok = writeValue(out, shortCount(weapon->carriedRounds)) && ok;
    return weapon->writeState(out) && ok;
}

bool cutShort(FileReadStream& in) {
    errorLog.write("WeaponInventory: ", in.name(), ": saved state cut short\n");
    return false;
}

} // namespace

bool WeaponInventory::writeState(FileWriteStream& out) const {
    bool ok = writeValue(out, healthKits);
    ok = writeValue(out, currentSlot) && ok;
    ok = writeValue(out, static_cast<std::uint16_t>(std::min<std::size_t>(slots.size(), maxSlots))) && ok;
    for (std::size_t i = 0; i < slots.size() && i < maxSlots; ++i)
        ok = writeEntry(out, slots[i]) && ok;
    ok = writeEntry(out, mountedWeapon) && ok;
    return writeValue(out, previousSlot) && ok;
}

bool WeaponInventory::readState(FileReadStream& in) {
    clear();
    std::int32_t kits = 0, selected = 0, previous = 0;
    std::uint16_t count = 0;
    if (!readValue(in, kits) || !readValue(in, selected) || !readValue(in, count))
        return cutShort(in);
    if (count > maxSlots) {
        errorLog.write("WeaponInventory: ", in.name(), ": ", count, " weapon slots is more than a save holds\n");
        return false;
    }
    healthKits = kits;
    resizeSlots(count);
    // Entries 0..count-1 are the slots, entry count the mounted place.
    for (std::uint16_t i = 0; i <= count; ++i) {
        std::int16_t type = 0, loaded = 0, carried = 0;
        if (!readValue(in, type))
            return cutShort(in);
        if (type == -1)
            continue;
        if (!readValue(in, loaded) || !readValue(in, carried))
            return cutShort(in);
        const bool mountedEntry = i == count;
        Ref<Weapon> weapon = createWeapon(type);
        if (weapon.isNull()) {
            if (mountedEntry)
                continue;
            errorLog.write("failed to create weapon of type ", type, "\n");
            return false;
        }
        // A mounted weapon found in a slot's entry takes the mounted place;
        // a carried one in the mounted entry has no slot to go to and is
        // left out after its own state.
        if (!(mountedEntry && !weapon->mounted))
            setSlot(i, weapon, loaded, carried);
        if (!weapon->readState(in))
            return cutShort(in);
    }
    if (!readValue(in, previous))
        return cutShort(in);
    previousSlot = previous;
    selectSlot(selected);
    return true;
}

} // namespace zv
