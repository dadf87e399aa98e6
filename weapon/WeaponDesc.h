#pragma once
// Gun files and weapon descriptions.
//
// Every player weapon type has a gun file under base/weapon/ (the path comes
// from getGunFilePath): the weapon's tuning keys and, per upgrade and level,
// the values that hold when the player owns that level. The grammar:
//
//     // comments and /* comments */ stand only before a statement
//     class rifle                  sidearm, rifle (the default), grenade, uber
//     fireTime 1.0                 any of the 58 keys of WeaponDatumSet
//     upgrade firerate 2           firerate, reload, clipsize, accuracy, melee;
//     fireTime 0.8                   levels 1 to 3; the values that then hold
//     upgrade base                 back to the base values (so does a level
//                                    of 0 or above 3)
//
// A description is cached by path until the level unload or "guns.reload"
// empties the cache; weapons merge the owned levels into one set
// (WeaponDesc::applyUpgrades) and read their values from it.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "weapon/WeaponDatum.h"
#include "weapon/WeaponType.h"

namespace zv {

class UpgradeTable;

enum WeaponClass : std::int32_t {
    weaponClassSidearm = 0,
    weaponClassRifle = 1,
    weaponClassGrenade = 2,
    weaponClassUber = 3,
};

class WeaponDesc {
public:
    // Six upgrades per class, three levels each; the sixth has no name, so
    // no file fills it.
    static constexpr int upgradeCount = 6;
    static constexpr int levelCount = 3;

    // Parses the gun file into the base and upgrade sets; the merged set is
    // not touched. False when the file cannot be opened or an upgrade line
    // names no upgrade (what was read before stays).
    bool load(const std::string& path);
    // The merged set rebuilt from the base set and the levels the table
    // gives this class (row = class, column = upgrade).
    void applyUpgrades(const UpgradeTable& table);
    // The description as a gun file: the class, the base keys given, then
    // each upgrade level that gives keys. Reading it back gives the same
    // sets.
    std::string toText() const;

    // The set of upgrade u (0..5) at level 1..3.
    WeaponDatumSet& upgradeSet(int upgrade, int level) { return upgrades[3 * upgrade + (level - 1)]; }

    WeaponDatumSet merged;
    std::int32_t weaponClass = weaponClassRifle;
    WeaponDatumSet base;
    WeaponDatumSet upgrades[upgradeCount * levelCount];
};

// The index of an upgrade name ("firerate" 0 ... "melee" 4) in any letter
// case; -1 for another word.
int findWeaponUpgrade(const std::string& name);
const char* getWeaponUpgradeName(int upgrade);
const char* getWeaponClassName(std::int32_t weaponClass);
// The given keys of a set, one "key<tab>values" line each, in key order.
std::string givenKeysText(const WeaponDatumSet& set);

// The cached description of a gun file, loaded on first request; a file
// that fails to load is cached too, with what was read of it.
Ref<WeaponDesc> getWeaponDesc(const std::string& path);
// Empty for a type without a gun file.
Ref<WeaponDesc> getWeaponDescForType(WeaponType type);
// The next request reads each file again; weapons keep the descriptions
// they hold.
void clearWeaponDescCache();

} // namespace zv
