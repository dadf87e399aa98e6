// The player weapon factory: for now a plain weapon of the id, tuned by its
// gun file and named as the id's weapon class is.

#include "character/Player.h"
#include "core/Translation.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponDesc.h"

namespace zv {

namespace {

struct PlayerWeaponName {
    // The class's own name, a plain constant; null: the display name.
    const char* name;
    // Its translated name's key; null: none (the cache stays empty).
    const char* key;
};

// By weapon type; the marbles and the two grenades keep the grenade
// weapon's naming, which is the type's display name.
const PlayerWeaponName playerWeaponNames[29] = {
    {nullptr, nullptr},
    {"COLT REVOLVER", "weapon_name_coltrevolver"},
    {"SPRINGFIELD MUSKET", "weapon_name_springfieldmusket"},
    {"MORGAN JAMES RIFLE", "weapon_name_morganjamesrifle"},
    {"HENRY RIFLE", "weapon_name_henryrifle"},
    {"LUGER", "weapon_name_luger"},
    {"MAUSER C96", "weapon_name_mauserc96"},
    {"MP 34", "weapon_name_mp34"},
    {"MASCHINENGEWEHR", "weapon_name_maschinengewehr"},
    {"GEWEHR 98", "weapon_name_gewehr98"},
    {"NAGANT", "weapon_name_nagant"},
    {"AR 55", "weapon_name_ar55"},
    {"ZEP MAXIM MACHINE GUN", "weapon_name_maschinengewehr"},
    {"Bow", "weapon_name_bow"},
    {nullptr, "weapon_name_chasers"},
    {nullptr, nullptr},
    {"MA22 ARTILLERY LAUNCHER", nullptr},
    {"SHOTGUN", "weapon_name_shotgun"},
    {"GEWER 98K", "weapon_name_gewehr98k"},
    {"FMG Experiment", "weapon_name_fmg"},
    {"M7 RIFLE", "weapon_name_m7rifle"},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"AMP 60", "weapon_name_amp60"},
    {"HOWITZER", nullptr},
    {"TRENCH ROCKET", nullptr},
    {"DNGr SNIPER SYSTEM", "weapon_name_dngrsnipersystem"},
    {"DNGr Sidearm", "weapon_name_dngr_pistol"},
    {"10-LB PARROT RIFLE", nullptr},
};

const PlayerWeaponName* namesOf(WeaponType type) {
    return type >= 0 && type < static_cast<WeaponType>(std::size(playerWeaponNames)) ? &playerWeaponNames[type]
                                                                                       : nullptr;
}

} // namespace

const char* PlainWeapon::getName() const {
    const PlayerWeaponName* names = namesOf(mType);
    return names && names->name ? names->name : Weapon::getName();
}

const std::u16string& PlainWeapon::getDisplayName() {
    const PlayerWeaponName* names = namesOf(mType);
    // An empty text is looked up again next time: a later language may have
    // the key.
    if (names && names->key && displayName.empty())
        displayName = getTranslation(messageTable, names->key);
    return displayName;
}

Ref<Weapon> createWeapon(WeaponType type) {
    if (type < weaponColtNavy || type > weaponCannon || type == weaponRailgun)
        return {};
    Ref<PlainWeapon> weapon(new PlainWeapon(type));
    switch (type) {
    case weaponMaxim:
    case weaponZeppelinMaxim:
        // Machine guns handed out with the carried weapons are carried.
        if (makeWeaponsUnmounted)
            weapon->droppable = false;
        else
            weapon->mounted = true;
        break;
    case weaponArtillery:
    case weaponTrenchRocket:
    case weaponSniperRifle:
    case weaponCannon:
        weapon->mounted = true;
        break;
    default:
        break;
    }
    // The gun file is read and cached now; the weapon takes its values when
    // it is upgraded (the inventory does that as it takes the weapon).
    getWeaponDescForType(type);
    return weapon;
}

} // namespace zv
