/*
 * Answers questions about weapon ids from one constant table whose row number is the id. The
 * getters check the id's range before they index, and weaponTypeOfName searches the same rows in
 * the other direction, from short name to id. The highlighted set is a switch apart from the
 * table, so a new id has to be considered in both places.
 */
#include "weapon/WeaponType.h"

#include "core/FilePath.h"

namespace zv {

namespace {

struct WeaponTypeRow {
    const char* displayName;
    const char* shortName;
    // Null for a type without a gun file, so a caller has to test the path before opening it; the
    // two names are set in every row.
    const char* gunFile;
};

// Rows have to stay in the order of the enum in the header, since nothing in a row repeats its id.
// A row inserted in the middle would shift the names and paths of those after it.
const WeaponTypeRow weaponTypeRows[weaponTypeCount] = {
    {"None", "none", nullptr},
    {"Colt Navy", "coltnavy", "base/weapon/coltnavy.gun"},
    {"Springfield", "springfield", "base/weapon/springfield.gun"},
    {"Morgan James", "morganjames", "base/weapon/morganjames.gun"},
    {"Henry Rifle", "henry", "base/weapon/henry.gun"},
    {"Luger", "luger", "base/weapon/luger.gun"},
    {"Mauser C96", "c96", "base/weapon/mauserc96.gun"},
    {"MP-34", "mp34", "base/weapon/mp34.gun"},
    {"Maxim", "maxim", "base/weapon/maxim.gun"},
    {"Gewehr 98", "gewehr98", "base/weapon/gewehr98.gun"},
    {"Nagant", "nagant", "base/weapon/nagant.gun"},
    {"AR-55", "ar55", "base/weapon/ar55.gun"},
    {"Zeppelin Maxim", "zepmaxim", "base/weapon/zepmaxim.gun"},
    {"Bow", "bow", "base/weapon/bow.gun"},
    {"Stun Marbles", "stunmarbles", "base/weapon/stunmarbles.gun"},
    {"Stick Grenade", "grenade", "base/weapon/stickgrenade.gun"},
    {"MA-22 Artillery", "ma22", "base/weapon/ma22artillery.gun"},
    {"Shotgun", "shotgun", "base/weapon/shotgun.gun"},
    {"Gewehr 98K", "gewehr98k", "base/weapon/98k.gun"},
    {"Face Melting Gun", "fmg", "base/weapon/fmg.gun"},
    {"M-7 Combat Rifle", "m7", "base/weapon/m7rifle.gun"},
    {"Railgun", "railgun", nullptr},
    {"Hand Bomb", "handbomb", "base/weapon/handbomb.gun"},
    {"AMP-60", "amp60", "base/weapon/amp60.gun"},
    {"WW1 Artillery", "ww1artillery", "base/weapon/howitzer.gun"},
    {"Trench Rocket", "trenchrocket", "base/weapon/trenchrocket.gun"},
    {"DNGr Sniper Rifle", "dngrsniper", "base/weapon/dngrsniper.gun"},
    {"DNGr Pistol", "dngrpistol", "base/weapon/dngrpistol.gun"},
    {"Cannon", "cannon", "base/weapon/cannon.gun"},
    {"Heavy Chain Gun", "heavygun", nullptr},
    {"Heavy Grenade", "heavygrenade", nullptr},
    {"Lava Bomb Near", "lavabombnear", nullptr},
    {"Lava Bomb Medium", "lavabombmedium", nullptr},
    {"Lava Bomb Far", "lavabombfar", nullptr},
};

} // namespace

const char* getWeaponDisplayName(WeaponType type) {
    return isValidWeaponType(type) ? weaponTypeRows[type].displayName : "";
}

const char* getWeaponShortName(WeaponType type) {
    return isValidWeaponType(type) ? weaponTypeRows[type].shortName : "";
}

WeaponType weaponTypeOfName(const std::string& name) {
    // The search starts at row 0, so "none" gives 0, while an unknown name gives -1. On equal
    // short names the lower id would win.
    for (WeaponType type = 0; type < weaponTypeCount; ++type)
        if (pathEquals(name, weaponTypeRows[type].shortName))
            return type;
    return -1;
}

const char* getGunFilePath(WeaponType type) {
    return isValidWeaponType(type) ? weaponTypeRows[type].gunFile : nullptr;
}

// Ids outside the table need no range check here, as they fall to the default.
bool isHighlightedWeaponType(WeaponType type) {
    switch (type) {
    case weaponAR55:
    case weaponStunMarbles:
    case weaponMA22Artillery:
    case weaponShotgun:
    case weaponFaceMeltingGun:
    case weaponM7CombatRifle:
    case weaponAMP60:
    case weaponSniperRifle:
    case weaponSniperPistol:
        return true;
    default:
        return false;
    }
}

} // namespace zv
