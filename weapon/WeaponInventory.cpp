/*
 * Keeps a row of carried weapons plus one mounted place, and decides which weapon is shown,
 * advanced, drawn or thrown into the world. Additions pass through setSlot, which applies
 * upgrades, rounds and the view transform before the weapon is selected or drawn. Changes of the
 * selected weapon go through selectSlot, which refuses while a mounted weapon is held, so the
 * mounted place has to be emptied before a carried weapon can come back up. The selected and
 * previous slots are plain indices that can point at an empty place or past a shortened row, so
 * they are range-checked before they index the row.
 */
#include "weapon/WeaponInventory.h"

#include <algorithm>

#include "anim/ArmsMaterial.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "physics/PhysicsNode.h"
#include "render/Material.h"
#include "world/ItemObject.h"
#include "world/Level.h"

namespace zv {

unsigned int playerGunSlots = 2;

namespace {

// A pick-up's two round counts together, without overflow.
std::int32_t roundsSum(std::int32_t a, std::int32_t b) {
    // The sum is formed in 64 bits because a signed 32-bit add would overflow: 2147483647 and 1
    // give 2147483647 here.
    const std::int64_t sum = std::int64_t(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

// The player's view while there is a player in the current level.
const Player* levelPlayer() {
    // The level is tested first, so the player is not asked for without one; callers skip the
    // placing or the throw on null.
    return currentLevelPointer() ? Player::current() : nullptr;
}

} // namespace

WeaponInventory::WeaponInventory() : slots(2) {}

// The mounted place is searched before the slots, and a type already held gets its rounds in one
// sum (8 and 24 arrive as 32) instead of a second weapon. A type that cannot be made yields a null
// handle, which the other overload turns into false.
bool WeaponInventory::addWeapon(WeaponType type, std::int32_t a, std::int32_t b) {
    if (mountedWeapon.isValid() && mountedWeapon->getType() == type)
        return mountedWeapon->addAmmo(roundsSum(a, b));
    const std::int32_t held = findSlot(type);
    if (held >= 0)
        return slots[static_cast<std::size_t>(held)]->addAmmo(roundsSum(a, b));
    return addWeapon(createWeapon(type), a, b);
}

bool WeaponInventory::addWeapon(const Ref<Weapon>& weapon, std::int32_t a, std::int32_t b) {
    if (weapon.isNull())
        return false;
    weapon->setArmMaterial(armsMaterial);
    if (weapon->mounted) {
        // The old mounted weapon is thrown out and its place emptied before setSlot runs, so
        // setSlot finds nothing there to reset.
        if (mountedWeapon.isValid()) {
            dropWeapon(mountedWeapon);
            mountedWeapon = Ref<Weapon>();
        }
        if (!setSlot(-1, weapon, a, b))
            return false;
        drawMountedWeapon();
    } else {
        std::int32_t index = -1;
        for (std::size_t i = 0; i < slots.size() && index < 0; ++i)
            if (slots[i].isNull())
                index = static_cast<std::int32_t>(i);
        if (index < 0) {
            // Full: the selected weapon makes room, thrown into the world.
            if (!isSlot(currentSlot))
                return false;
            // The new weapon takes over the selected index, so the row keeps its length and the
            // other weapons keep their slots.
            index = currentSlot;
            dropWeapon(slots[static_cast<std::size_t>(index)]);
            slots[static_cast<std::size_t>(index)] = Ref<Weapon>();
        }
        if (!setSlot(index, weapon, a, b))
            return false;
        // While a mounted weapon is held this selection is refused; the new weapon still stays in
        // its slot and the call succeeds. If the slot was already the selected one, the weapon is
        // reset and then drawn.
        selectSlot(index);
    }
    weapon->advance(0.0f, false);
    return true;
}

// The index counts for carried weapons alone, which is why a mounted one can be passed with -1. A
// weapon already in the place is reset before its handle is replaced. Upgrades go on before the
// rounds, so setAmmo works on the upgraded weapon.
bool WeaponInventory::setSlot(std::int32_t index, const Ref<Weapon>& weapon, std::int32_t a, std::int32_t b) {
    if (weapon->mounted) {
        if (mountedWeapon.isValid())
            mountedWeapon->resetAndRaise();
        mountedWeapon = weapon;
    } else {
        if (!isSlot(index))
            return false;
        Ref<Weapon>& slot = slots[static_cast<std::size_t>(index)];
        if (slot.isValid())
            slot->resetAndRaise();
        slot = weapon;
    }
    weapon->applyUpgrades(upgradeTable);
    weapon->setAmmo(a, b);
    if (const Player* player = levelPlayer())
        weapon->setTransform(player->getViewMatrix());
    return true;
}

// Makes the item in the world but leaves the weapon in its place; the callers empty that place
// themselves. Without a level nothing is thrown, and the callers still remove the weapon.
void WeaponInventory::dropWeapon(const Ref<Weapon>& weapon) {
    Level* level = currentLevelPointer();
    if (weapon.isNull() || !level)
        return;
    // Bows, marbles, grenades and hand bombs leave nothing behind.
    Ref<ItemObject> item = ItemObject::createForNpcWeapon(weapon->getType());
    if (item.isNull())
        return;
    item->setPosition(weapon->getDropPoint());
    item->setRounds(weapon->getLoadedRounds(), weapon->getReserveRounds());
    item->setPickUpDelay(1.0f);
    item->addToLevel();
    const Ref<PhysicsNode>& node = item->getPhysicsNode();
    if (node.isNull())
        return;
    node->setEnabled(true);
    if (const Player* player = levelPlayer()) {
        // The item gets 15 times the view direction as a change of velocity, which does not depend
        // on its mass. The fourth component is set to zero because this is a direction and not a
        // point.
        const Vector4 throwVelocity = player->getViewDirection() * 15.0f;
        node->addForce({Vector4(throwVelocity.x, throwVelocity.y, throwVelocity.z, 0.0f), Vector4(), 0,
                        static_cast<std::uint32_t>(NX_VELOCITY_CHANGE)},
                       false);
    }
}

void WeaponInventory::removeWeapon(WeaponType type, bool drop) {
    if (mountedWeapon.isValid() && mountedWeapon->getType() == type) {
        if (drop)
            dropWeapon(mountedWeapon);
        // The place has to be empty before selectSlot, which would otherwise refuse to bring up
        // the carried weapon.
        mountedWeapon = Ref<Weapon>();
        // The carried weapon comes back up.
        selectSlot(currentSlot);
        return;
    }
    const std::int32_t slot = findSlot(type);
    if (slot < 0)
        return;
    if (drop)
        dropWeapon(slots[static_cast<std::size_t>(slot)]);
    // The slot is emptied before the switch, so selectSlot has no outgoing weapon to reset. When
    // no other slot qualifies, the selection stays on this empty slot and there is no active
    // weapon.
    slots[static_cast<std::size_t>(slot)] = Ref<Weapon>();
    if (slot == currentSlot)
        switchWeapon();
}

void WeaponInventory::dropActiveWeapon(bool drop) {
    if (mountedWeapon.isValid()) {
        if (drop)
            dropWeapon(mountedWeapon);
        mountedWeapon = Ref<Weapon>();
        selectSlot(currentSlot);
        return;
    }
    if (!isSlot(currentSlot))
        return;
    Ref<Weapon>& slot = slots[static_cast<std::size_t>(currentSlot)];
    if (slot.isNull())
        return;
    if (drop)
        dropWeapon(slot);
    // Here slot is a reference into the row, so this empties the row's own entry, and it has to do
    // so before switchWeapon looks for a successor.
    slot = Ref<Weapon>();
    switchWeapon();
}

// The previous slot, health kits, upgrade table and lowering state are left as they were.
void WeaponInventory::clear() {
    mountedWeapon = Ref<Weapon>();
    for (Ref<Weapon>& weapon : slots)
        weapon = Ref<Weapon>();
    currentSlot = 0;
}

// With four slots holding A, empty, empty, B and n = 2, B moves to slot 1 and the row is cut to A,
// B. The search position only moves forward, since the places behind it are already empty. Weapons
// that find no room are released by the resize without being thrown into the world.
void WeaponInventory::compactSlots(int n) {
    const std::size_t keep = static_cast<std::size_t>(std::max(n, 1));
    if (slots.size() > keep) {
        std::size_t from = keep;
        for (std::size_t i = 0; i < keep; ++i) {
            if (slots[i].isValid())
                continue;
            while (from < slots.size() && slots[from].isNull())
                ++from;
            if (from == slots.size())
                break;
            slots[i] = slots[from];
            slots[from] = Ref<Weapon>();
        }
    }
    resizeSlots(keep);
}

// New places start as null handles and cut ones release their weapon. The selected index is not
// adjusted, so it may lie past the end afterwards.
void WeaponInventory::resizeSlots(std::size_t count) {
    slots.resize(count);
}

Ref<Weapon> WeaponInventory::getActiveWeapon(bool skipMarbles) const {
    if (mountedWeapon.isValid())
        return mountedWeapon;
    if (!isSlot(currentSlot))
        return {};
    const Ref<Weapon>& weapon = slots[static_cast<std::size_t>(currentSlot)];
    if (weapon.isNull() || !skipMarbles || weapon->getType() != weaponStunMarbles)
        return weapon;
    // The slot held before the marbles may have been emptied since, so this can still return a
    // null handle.
    if (isSlot(previousSlot) && previousSlot != currentSlot)
        return slots[static_cast<std::size_t>(previousSlot)];
    return {};
}

Ref<Weapon> WeaponInventory::getSlotWeapon(std::int32_t index) const {
    return isSlot(index) ? slots[static_cast<std::size_t>(index)] : Ref<Weapon>();
}

std::int32_t WeaponInventory::findSlot(WeaponType type) const {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].isValid() && slots[i]->getType() == type)
            return static_cast<std::int32_t>(i);
    return -1;
}

Ref<Weapon> WeaponInventory::findWeapon(WeaponType type) const {
    return getSlotWeapon(findSlot(type));
}

// A row without slots counts as full, because there is no empty place in it.
bool WeaponInventory::isFull() const {
    return std::none_of(slots.begin(), slots.end(), [](const Ref<Weapon>& w) { return w.isNull(); });
}

bool WeaponInventory::isActiveWeaponMounted() const {
    const Ref<Weapon> active = getActiveWeapon(false);
    return active.isValid() && active->mounted;
}

Ref<Weapon> WeaponInventory::getAlternateWeapon() const {
    if (mountedWeapon.isValid())
        return getSlotWeapon(currentSlot);
    // With the marbles selected, the gun held before them counts as the shown one, matching
    // getActiveWeapon with skipMarbles, so it is not offered again as the alternate.
    const std::int32_t shown = isMarblesSelected() ? previousSlot : currentSlot;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].isValid() && slots[i]->getType() != weaponStunMarbles &&
            static_cast<std::int32_t>(i) != shown)
            return slots[i];
    return {};
}

// Without marbles findSlot gives -1, which differs from the valid indices selectSlot stores.
bool WeaponInventory::isMarblesSelected() const {
    return findSlot(weaponStunMarbles) == currentSlot;
}

bool WeaponInventory::selectSlot(std::int32_t index) {
    if (mountedWeapon.isValid() || !isSlot(index) || slots[static_cast<std::size_t>(index)].isNull())
        return false;
    const Ref<Weapon>& chosen = slots[static_cast<std::size_t>(index)];
    if (isSlot(currentSlot) && slots[static_cast<std::size_t>(currentSlot)].isValid()) {
        // This handle is a copy, so the outgoing weapon stays alive through both calls. Choosing
        // the slot already selected resets and redraws the same weapon.
        const Ref<Weapon> old = slots[static_cast<std::size_t>(currentSlot)];
        old->aimOut(false);
        old->resetAndRaise();
        // Recorded only on the way from another weapon to the marbles: going from slot 0 to
        // marbles in slot 1 stores 0, which switchWeapon later returns to.
        if (chosen->getType() == weaponStunMarbles && old->getType() != weaponStunMarbles)
            previousSlot = currentSlot;
    }
    currentSlot = index;
    chosen->startDraw();
    return true;
}

std::int32_t WeaponInventory::nextSlot() const {
    const auto n = static_cast<std::int32_t>(slots.size());
    for (std::int32_t step = 1; step <= n; ++step) {
        // The second remainder keeps the index in range even for a negative selection: in a row of
        // two, -3 % 2 is -1, which becomes 1. An empty row never reaches this line, so there is no
        // division by zero.
        const std::int32_t i = ((currentSlot + step) % n + n) % n;
        const Ref<Weapon>& weapon = slots[static_cast<std::size_t>(i)];
        if (i != currentSlot && weapon.isValid() && weapon->getType() != weaponStunMarbles)
            return i;
    }
    return -1;
}

void WeaponInventory::switchWeapon() {
    const Ref<Weapon> active = getActiveWeapon(false);
    // If the earlier slot is empty by now, selectSlot returns false and the search for the next
    // weapon takes over.
    if (active.isValid() && active->getType() == weaponStunMarbles && currentSlot != previousSlot &&
        selectSlot(previousSlot))
        return;
    const std::int32_t next = nextSlot();
    if (next >= 0)
        selectSlot(next);
}

// Marbles already in hand are left alone, as selecting them again would reset them and restart
// their draw. When none are held, selectSlot refuses the -1.
void WeaponInventory::selectMarbles() {
    if (!isMarblesSelected())
        selectSlot(findSlot(weaponStunMarbles));
}

bool WeaponInventory::drawMountedWeapon() {
    if (mountedWeapon.isNull())
        return false;
    mountedWeapon->resetAndRaise();
    mountedWeapon->startDraw();
    return true;
}

void WeaponInventory::applyUpgrades() {
    if (mountedWeapon.isValid())
        mountedWeapon->applyUpgrades(upgradeTable);
    for (const Ref<Weapon>& weapon : slots)
        if (weapon.isValid())
            weapon->applyUpgrades(upgradeTable);
}

bool WeaponInventory::readUpgradeTable(FileReadStream& in) {
    if (!upgradeTable.read(in))
        return false;
    applyUpgrades();
    return true;
}

bool WeaponInventory::writeUpgradeTable(FileWriteStream& out) const {
    upgradeTable.write(out);
    return true;
}

void WeaponInventory::refreshArmsMaterial() {
    // Kept in the inventory as well, because addWeapon dresses later weapons from it.
    armsMaterial = getArmsMaterial();
    if (mountedWeapon.isValid())
        mountedWeapon->setArmMaterial(armsMaterial);
    for (const Ref<Weapon>& weapon : slots)
        if (weapon.isValid())
            weapon->setArmMaterial(armsMaterial);
}

bool WeaponInventory::useHealthKit() {
    if (healthKits <= 0)
        return false;
    --healthKits;
    return true;
}

void WeaponInventory::update(float dt, const Matrix4& view) {
    // With the marbles selected, lowering acts on the gun held before them. A mounted weapon is
    // not lowered, and the lowered flag then keeps its last value.
    const Ref<Weapon> active = getActiveWeapon(true);
    if (active.isValid() && !active->mounted) {
        if (lowerRequests > 0) {
            if (!active->isLowered()) {
                active->resetAndRaise();
                active->aimOut(false);
                active->lower();
            }
            lowered = true;
        } else {
            if (active->isLowered())
                active->raise();
            lowered = false;
        }
    }
    // Requests last for one update, so whoever wants the weapon kept down has to ask again before
    // the next one.
    lowerRequests = 0;

    // The value last applied is shared by the three inventories: the first
    // one updated after a change (the main one) follows it. A slot row is
    // at least one slot and at most what a saved inventory may hold.
    static const auto gunSlotsVariable = bindConsoleVariable("player.gunslots", &playerGunSlots);
    static unsigned int appliedGunSlots = 2;
    if (playerGunSlots != appliedGunSlots) {
        appliedGunSlots = playerGunSlots;
        playerGunSlots = std::clamp(playerGunSlots, 1u, static_cast<unsigned int>(maxSlots));
        resizeSlots(playerGunSlots);
    }

    if (mountedWeapon.isValid()) {
        mountedWeapon->setTransform(view);
        mountedWeapon->advance(dt, true);
        // Carried weapons are not advanced while a mounted one is held, so their timers wait until
        // it is gone.
        return;
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // The handle keeps the weapon alive should its frame drop it.
        const Ref<Weapon> weapon = slots[i];
        if (weapon.isNull())
            continue;
        weapon->setTransform(view);
        weapon->advance(dt, static_cast<std::int32_t>(i) == currentSlot);
    }
}

void WeaponInventory::addToVisibleSet(VisibleSet& set) {
    const Ref<Weapon> active = getActiveWeapon(true);
    if (active.isValid())
        active->addToVisibleSet(set);
    // A weapon put away keeps smoking.
    if (mountedWeapon.isValid())
        mountedWeapon->addEffects(set);
    for (const Ref<Weapon>& weapon : slots)
        if (weapon.isValid())
            weapon->addEffects(set);
}

} // namespace zv
