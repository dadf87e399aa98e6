#pragma once
// Weapon type ids: one number names at once the class of the weapon the
// player holds, the weapon a non-player character carries, the gun file, the
// icon, the pick-up's weapon, the inventory entry and the saved weapon
// records. 0 is no weapon; 1 to 28 are the player's weapons except 21 (a
// railgun only non-player characters carry); 29 to 33 exist only as weapons
// of non-player characters.
//
// Every table here answers an id outside 0..33 with nothing: an empty name,
// a null gun path, false.

#include <cstdint>
#include <string>

namespace zv {

using WeaponType = std::int32_t;

constexpr WeaponType weaponTypeCount = 34;

enum : WeaponType {
    weaponNone = 0,
    weaponColtNavy = 1,
    weaponSpringfield = 2,
    weaponMorganJames = 3,
    weaponHenryRifle = 4,
    weaponLuger = 5,
    weaponMauserC96 = 6,
    weaponMP34 = 7,
    weaponMaxim = 8,
    weaponGewehr98 = 9,
    weaponNagant = 10,
    weaponAR55 = 11,
    weaponZeppelinMaxim = 12,
    weaponBow = 13,
    weaponStunMarbles = 14,
    weaponStickGrenade = 15,
    weaponMA22Artillery = 16,
    weaponShotgun = 17,
    weaponGewehr98K = 18,
    weaponFaceMeltingGun = 19,
    weaponM7CombatRifle = 20,
    weaponRailgun = 21,
    weaponHandBomb = 22,
    weaponAMP60 = 23,
    weaponArtillery = 24,
    weaponTrenchRocket = 25,
    weaponSniperRifle = 26,
    weaponSniperPistol = 27,
    weaponCannon = 28,
    weaponHeavyGun = 29,
    weaponHeavyGrenade = 30,
    weaponLavaBombNear = 31,
    weaponLavaBombMedium = 32,
    weaponLavaBombFar = 33,
};

inline bool isValidWeaponType(WeaponType type) {
    return type >= 0 && type < weaponTypeCount;
}

// "Colt Navy", "Gewehr 98K" ...; "" outside the table.
const char* getWeaponDisplayName(WeaponType type);
// The id's lower-case identifier ("coltnavy", "gewehr98k" ...); "" outside
// the table.
const char* getWeaponShortName(WeaponType type);
// The id whose short name equals the name without regard to letter case or
// slash kind; -1 when none does. The "-makegun" start option, the console's
// weapon commands and chapter imports name weapons this way.
WeaponType weaponTypeOfName(const std::string& name);
// The gun file under base/weapon/ that holds the type's tuning values; null
// for the types without one (0, 21, 29 to 33, and ids outside the table).
// Six files are not named after the short name, so paths come only from here.
const char* getGunFilePath(WeaponType type);
// The pick-ups the heads-up display lists: AR-55, Stun Marbles, MA-22
// Artillery, Shotgun, Face Melting Gun, M-7 Combat Rifle, AMP-60, DNGr
// Sniper Rifle and DNGr Pistol.
bool isHighlightedWeaponType(WeaponType type);

} // namespace zv
