#include "weapon/WeaponInventory.h"

#include "core/LogChannel.h"
#include "core/Stream.h"

namespace zv {

namespace {

constexpr std::int32_t lastWeaponType = 40;

bool writeEntry(FileWriteStream& out, const Ref<Weapon>& weapon) {
    if (weapon.isNull())
        return writeValue(out, std::int16_t(-1));
    bool ok = writeValue(out, static_cast<std::int16_t>(weapon->getType()));
    ok = writeValue(out, static_cast<std::int16_t>(weapon->roundsLoaded)) && ok;
    return writeValue(out, static_cast<std::int16_t>(weapon->roundsCarried)) && ok;
}

// An entry: empty (-1) or a made weapon; false for a damaged entry.
bool readEntry(FileReadStream& in, Ref<Weapon>& weapon) {
    weapon = Ref<Weapon>();
    std::int16_t type = 0, loaded = 0, carried = 0;
    if (!readValue(in, type)) {
        errorLog.write("WeaponInventory: ", in.name(), ": saved state cut short\n");
        return false;
    }
    if (type == -1)
        return true;
    if (!readValue(in, loaded) || !readValue(in, carried)) {
        errorLog.write("WeaponInventory: ", in.name(), ": saved state cut short\n");
        return false;
    }
    weapon = createWeapon(type);
    if (weapon.isNull()) {
        errorLog.write("failed to create weapon of type ", type, "\n");
        return false;
    }
    weapon->roundsLoaded = loaded;
    weapon->roundsCarried = carried;
    return true;
}

} // namespace

bool Weapon::isMounted() const {
    switch (mType) {
    case weaponMaxim:
    case weaponZeppelinMaxim:
    case weaponArtillery:
    case weaponTrenchRocket:
    case weaponCannon:
        return true;
    default:
        return false;
    }
}

void Weapon::setRounds(std::int32_t loaded, std::int32_t reserve) {
    const std::int32_t magazine = getMagazineSize();
    if (magazine > 0 && loaded > magazine) {
        reserve += loaded - magazine;
        loaded = magazine;
    }
    const std::int32_t most = getMaxCarried();
    if (most > 0 && reserve > most)
        reserve = most;
    roundsLoaded = loaded;
    roundsCarried = reserve;
}

Ref<Weapon> createWeapon(std::int32_t type) {
    if (type <= 0 || type > lastWeaponType)
        return {};
    return Ref<Weapon>(new Weapon(type));
}

WeaponInventory::WeaponInventory() : slots(2) {}

Weapon* WeaponInventory::activeWeapon() const {
    if (mountedWeapon.isValid())
        return mountedWeapon.get();
    if (currentSlot >= 0 && currentSlot < static_cast<std::int32_t>(slots.size()))
        return slots[static_cast<std::size_t>(currentSlot)].get();
    return nullptr;
}

Ref<Weapon> WeaponInventory::activeWeaponHandle() const {
    if (mountedWeapon.isValid())
        return mountedWeapon;
    if (currentSlot >= 0 && currentSlot < static_cast<std::int32_t>(slots.size()))
        return slots[static_cast<std::size_t>(currentSlot)];
    return {};
}

bool WeaponInventory::isActiveWeaponMounted() const {
    const Weapon* w = activeWeapon();
    return w && w->isMounted();
}

Weapon* WeaponInventory::findWeapon(std::int32_t type) const {
    if (mountedWeapon.isValid() && mountedWeapon->getType() == type)
        return mountedWeapon.get();
    for (const Ref<Weapon>& w : slots)
        if (w.isValid() && w->getType() == type)
            return w.get();
    return nullptr;
}

bool WeaponInventory::isFull() const {
    for (const Ref<Weapon>& w : slots)
        if (w.isNull())
            return false;
    return true;
}

bool WeaponInventory::addWeapon(const Ref<Weapon>& weapon) {
    if (weapon.isNull())
        return false;
    if (weapon->isMounted()) {
        mountedWeapon = weapon;
        return true;
    }
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].isNull()) {
            slots[i] = weapon;
            previousSlot = currentSlot;
            currentSlot = static_cast<std::int32_t>(i);
            return true;
        }
    return false;
}

bool WeaponInventory::addWeapon(std::int32_t type, std::int32_t a, std::int32_t b) {
    // A weapon already held takes the rounds as ammunition.
    Weapon* held = (mountedWeapon.isValid() && mountedWeapon->getType() == type) ? mountedWeapon.get() : nullptr;
    if (!held && findSlot(type) >= 0)
        held = slots[static_cast<std::size_t>(findSlot(type))].get();
    if (held) {
        held->setRounds(held->roundsLoaded, held->roundsCarried + a + b);
        return true;
    }
    Ref<Weapon> weapon = createWeapon(type);
    if (weapon.isNull())
        return false;
    weapon->applyUpgrades(upgrades);
    weapon->setRounds(a, b);
    if (weapon->isMounted() || !isFull())
        return addWeapon(weapon);
    // No empty slot: the new weapon takes the selected one's place.
    if (currentSlot < 0 || currentSlot >= static_cast<std::int32_t>(slots.size()))
        return false;
    slots[static_cast<std::size_t>(currentSlot)] = weapon;
    return true;
}

void WeaponInventory::removeWeapon(std::int32_t type, bool drop) {
    (void)drop;
    if (mountedWeapon.isValid() && mountedWeapon->getType() == type) {
        mountedWeapon = Ref<Weapon>();
        return;
    }
    const std::int32_t slot = findSlot(type);
    if (slot < 0)
        return;
    slots[static_cast<std::size_t>(slot)] = Ref<Weapon>();
    if (slot == currentSlot) {
        switchWeapon();
        if (activeWeapon() == nullptr)
            currentSlot = -1;
    }
}

std::int32_t WeaponInventory::findSlot(std::int32_t type) const {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].isValid() && slots[i]->getType() == type)
            return static_cast<std::int32_t>(i);
    return -1;
}

Ref<Weapon> WeaponInventory::getSlotWeapon(std::int32_t index) const {
    if (index < 0 || index >= static_cast<std::int32_t>(slots.size()))
        return {};
    return slots[static_cast<std::size_t>(index)];
}

void WeaponInventory::applyUpgrades() {
    if (mountedWeapon.isValid())
        mountedWeapon->applyUpgrades(upgrades);
    for (const Ref<Weapon>& w : slots)
        if (w.isValid())
            w->applyUpgrades(upgrades);
}

void WeaponInventory::switchWeapon() {
    const auto n = static_cast<std::int32_t>(slots.size());
    for (std::int32_t step = 1; step <= n; ++step) {
        const std::int32_t i = ((currentSlot < 0 ? -1 : currentSlot) + step) % n;
        if (slots[static_cast<std::size_t>(i)].isValid()) {
            if (i != currentSlot)
                previousSlot = currentSlot;
            currentSlot = i;
            return;
        }
    }
}

void WeaponInventory::selectMarbles() {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].isValid() && slots[i]->getType() == weaponStunMarbles) {
            if (static_cast<std::int32_t>(i) != currentSlot)
                previousSlot = currentSlot;
            currentSlot = static_cast<std::int32_t>(i);
            return;
        }
}

bool WeaponInventory::isMarblesSelected() const {
    const Weapon* w = activeWeapon();
    return w && w->getType() == weaponStunMarbles;
}

void WeaponInventory::dropActiveWeapon(bool intoWorld) {
    (void)intoWorld;
    if (mountedWeapon.isValid()) {
        mountedWeapon = Ref<Weapon>();
        return;
    }
    if (currentSlot >= 0 && currentSlot < static_cast<std::int32_t>(slots.size()))
        slots[static_cast<std::size_t>(currentSlot)] = Ref<Weapon>();
    switchWeapon();
    if (activeWeapon() == nullptr)
        currentSlot = -1;
}

void WeaponInventory::compactSlots(int n) {
    std::vector<Ref<Weapon>> kept;
    Weapon* selected = activeWeapon();
    std::int32_t newSelected = -1;
    for (const Ref<Weapon>& w : slots)
        if (w.isValid()) {
            if (w.get() == selected)
                newSelected = static_cast<std::int32_t>(kept.size());
            kept.push_back(w);
        }
    while (static_cast<int>(kept.size()) < n)
        kept.push_back(Ref<Weapon>());
    slots = kept;
    if (mountedWeapon.isNull())
        currentSlot = newSelected;
}

bool WeaponInventory::useHealthKit() {
    if (healthKits <= 0)
        return false;
    --healthKits;
    return true;
}

void WeaponInventory::clear() {
    for (Ref<Weapon>& w : slots)
        w = Ref<Weapon>();
    mountedWeapon = Ref<Weapon>();
    currentSlot = previousSlot = -1;
    healthKits = 0;
}

bool WeaponInventory::writeState(FileWriteStream& out) const {
    bool ok = writeValue(out, healthKits);
    ok = writeValue(out, currentSlot) && ok;
    ok = writeValue(out, static_cast<std::uint16_t>(slots.size())) && ok;
    for (const Ref<Weapon>& w : slots)
        ok = writeEntry(out, w) && ok;
    ok = writeEntry(out, mountedWeapon) && ok;
    return writeValue(out, previousSlot) && ok;
}

bool WeaponInventory::readState(FileReadStream& in) {
    clear();
    std::int32_t kits = 0, selected = -1, previous = -1;
    std::uint16_t count = 0;
    if (!readValue(in, kits) || !readValue(in, selected) || !readValue(in, count)) {
        errorLog.write("WeaponInventory: ", in.name(), ": saved state cut short\n");
        return false;
    }
    if (count > maxSlots) {
        errorLog.write("WeaponInventory: ", in.name(), ": ", count, " weapon slots is more than a save holds\n");
        return false;
    }
    healthKits = kits;
    slots.assign(count, Ref<Weapon>());
    for (std::uint16_t i = 0; i < count; ++i)
        if (!readEntry(in, slots[i]))
            return false;
    Ref<Weapon> mounted;
    if (!readEntry(in, mounted))
        return false;
    if (mounted.isValid() && mounted->isMounted())
        mountedWeapon = mounted;
    if (!readValue(in, previous)) {
        errorLog.write("WeaponInventory: ", in.name(), ": saved state cut short\n");
        return false;
    }
    previousSlot = previous;
    currentSlot = (selected >= 0 && selected < count && slots[static_cast<std::size_t>(selected)].isValid()) ? selected
                                                                                                          : -1;
    return true;
}

} // namespace zv
