#pragma once
// The player's weapons, as far as the player needs them before the guns
// themselves exist: a weapon is its type and its two round counts, and every
// action on it (trigger, reload, aim, melee, lowering) is accepted and does
// nothing. The real guns derive from this class and fill the actions in.
//
// Main thread only.

#include <cstdint>

#include "core/Ref.h"

namespace zv {

class FileReadStream;
class FileWriteStream;
class UpgradeTable;
class Object;

// The weapon types the player's own code tells apart.
enum WeaponType : std::int32_t {
    weaponSpringfield = 2,
    weaponMaxim = 8,
    weaponZeppelinMaxim = 12,
    weaponStunMarbles = 14,
    weaponStickGrenade = 15,
    weaponHandBomb = 22,
    weaponArtillery = 24,
    weaponTrenchRocket = 25,
    weaponSniperRifle = 26,
    weaponSniperPistol = 27,
    weaponCannon = 28,
};

class Weapon {
public:
    explicit Weapon(std::int32_t type) : mType(type) {}
    virtual ~Weapon() = default;

    std::int32_t getType() const { return mType; }
    // The guns that stand on a mount (the Maxims, the artillery, the rocket
    // and the cannon).
    bool isMounted() const;

    virtual bool isReloading() const { return false; }
    virtual bool isJammed() const { return false; }
    virtual bool isFiring() const { return false; }
    virtual bool isEmpty() const { return false; }
    virtual bool isAmmoFull() const { return true; }
    virtual bool isDroppable() const { return true; }
    // The lowering has run past 93% of its duration.
    virtual bool isFullyLowered() const { return true; }
    virtual void reload() {}
    virtual void pullTrigger() {}
    virtual void onTriggerReleased() {}
    virtual void melee() {}
    virtual void meleeCharge() {}
    virtual void aimIn() {}
    virtual void aimOut(bool immediate) { (void)immediate; }
    virtual void addBloom(float amount) { (void)amount; }
    virtual float getZoom() const { return 1.0f; }
    virtual float getAimAmount() const { return 0.0f; }
    // The guns read their class's row of the table; this plain weapon has no
    // upgrades.
    virtual void applyUpgrades(const UpgradeTable& table) { (void)table; }
    // 0 for a weapon without a magazine or carried limit (no cap).
    virtual std::int32_t getMagazineSize() const { return 0; }
    virtual std::int32_t getMaxCarried() const { return 0; }
    // The magazine is capped at its size and the excess carried; the carried
    // rounds are capped at their maximum.
    void setRounds(std::int32_t loaded, std::int32_t reserve);
    // The view turned by these degrees.
    virtual void look(float pitchChange, float yawChange) {
        (void)pitchChange;
        (void)yawChange;
    }
    // A mounted gun turns at most this far from its mount's facing, and
    // tilts at most this far up or down (degrees).
    virtual float getMountYawLimit() const { return 180.0f; }
    virtual float getMountPitchLimit() const { return 89.0f; }
    // A machine gun taken over from its mount carries on with the heat the
    // mount kept.
    virtual void takeHeat(float heat, bool overheated) {
        (void)heat;
        (void)overheated;
    }
    // Artillery pieces aim with the mount they stand on.
    virtual void followItem(Object* item) { (void)item; }

    std::int32_t roundsLoaded = 0;
    std::int32_t roundsCarried = 0;

private:
    std::int32_t mType;
};

// A weapon of the type; empty for a type no weapon has (0 and below, or past
// the last type).
Ref<Weapon> createWeapon(std::int32_t type);

} // namespace zv
