// The player weapon factory: one table of ids, each with the class it builds
// and the icon it registers. Each family's own class answers for its ids;
// the Maxim is the machine gun with heat. Should a family's maker give
// nothing, the id gets a plain weapon, tuned by its gun file and named as
// the id's weapon class is.

#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/Translation.h"
#include "core/LogChannel.h"
#include "weapon/AnimatedWeapon.h"
#include "weapon/ArrowWeapon.h"
#include "weapon/FutureWeapons.h"
#include "weapon/GrenadeWeapon.h"
#include "weapon/MA22Artillery.h"
#include "weapon/MiniGun.h"
#include "weapon/PlayerWeapons.h"
#include "weapon/RaycastWeapon.h"
#include "weapon/ScopeWeapon.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponFactory.h"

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

// The weapons whose shots show a muzzle flash.
bool hasMuzzleFlash(WeaponType type) {
    switch (type) {
    case weaponColtNavy:
    case weaponSpringfield:
    case weaponMorganJames:
    case weaponHenryRifle:
    case weaponLuger:
    case weaponMauserC96:
    case weaponMP34:
    case weaponGewehr98:
    case weaponNagant:
    case weaponAR55:
    case weaponMA22Artillery:
    case weaponShotgun:
    case weaponGewehr98K:
    case weaponM7CombatRifle:
    case weaponAMP60:
    case weaponArtillery:
    case weaponTrenchRocket:
    case weaponSniperRifle:
    case weaponSniperPistol:
    case weaponCannon: return true;
    default: return false;
    }
}

const PlayerWeaponName* namesOf(WeaponType type) {
    return type >= 0 && type < static_cast<WeaponType>(std::size(playerWeaponNames)) ? &playerWeaponNames[type]
                                                                                       : nullptr;
}

const char* nameOf(WeaponType type, const char* fallback) {
    const PlayerWeaponName* names = namesOf(type);
    return names && names->name ? names->name : fallback;
}

const std::u16string& translatedNameOf(WeaponType type, std::u16string& cache) {
    const PlayerWeaponName* names = namesOf(type);
    // An empty text is looked up again next time: a later language may have
    // the key.
    if (names && names->key && cache.empty())
        cache = getTranslation(messageTable, names->key);
    return cache;
}

// The weapons that throw or launch explosives; empty for the others
// (isExplosiveWeaponType names the same ids).
Ref<Weapon> createExplosiveWeapon(WeaponType type) {
    Ref<Weapon> weapon;
    switch (type) {
    case weaponStickGrenade:
        weapon.reset(new OffhandGrenadeWeapon("base/weapon/stickgrenade.gren"));
        break;
    case weaponHandBomb:
        weapon.reset(new GrenadeWeapon("base/weapon/handbomb.gren"));
        break;
    case weaponMA22Artillery:
        weapon.reset(new MA22Artillery);
        break;
    default:
        return {};
    }
    return weapon;
}

} // namespace

const char* PlainWeapon::getName() const {
    return nameOf(mType, Weapon::getName());
}

const std::u16string& PlainWeapon::getDisplayName() {
    return translatedNameOf(mType, displayName);
}

const char* RaycastWeapon::getName() const {
    return nameOf(mType, Weapon::getName());
}

const std::u16string& RaycastWeapon::getDisplayName() {
    return translatedNameOf(mType, displayName);
}

const char* playerWeaponIconPath(WeaponType type) {
    switch (type) {
    case weaponColtNavy: return "base/weapon/coltnavy/icon.tga";
    case weaponSpringfield: return "base/weapon/springfield/icon.tga";
    case weaponMorganJames: return "base/weapon/morganjames/icon.tga";
    case weaponHenryRifle: return "base/weapon/henryrifle/icon.tga";
    case weaponLuger: return "base/weapon/luger/icon.tga";
    case weaponMauserC96: return "base/weapon/c96/icon.tga";
    case weaponMP34: return "base/weapon/mp34/icon.tga";
    case weaponMaxim:
    case weaponZeppelinMaxim: return "base/weapon/maxim/icon.tga";
    case weaponGewehr98: return "base/weapon/gewehr/icon.tga";
    case weaponNagant: return "base/weapon/nagant/icon.tga";
    case weaponAR55: return "base/weapon/ar55/icon.tga";
    case weaponMA22Artillery:
    case weaponArtillery:
    case weaponTrenchRocket: return "base/weapon/ma22artillery/icon.tga";
    case weaponShotgun: return "base/weapon/shotgun/icon.tga";
    case weaponGewehr98K: return "base/weapon/98k/icon.tga";
    case weaponFaceMeltingGun: return "base/weapon/fmg/icon.tga";
    case weaponM7CombatRifle: return "base/weapon/m7rifle/icon.tga";
    case weaponAMP60: return "base/weapon/smg/icon.tga";
    case weaponSniperRifle: return "base/weapon/sniper/icon.tga";
    case weaponSniperPistol: return "base/weapon/futurepistol/icon.tga";
    case weaponCannon: return "base/weapon/cannon/icon.tga";
    // The bow and the marbles have none; the two grenade weapons register
    // the icon their explosive description names.
    default: return nullptr;
    }
}

bool isPlayerWeaponType(WeaponType type) {
    return type >= weaponColtNavy && type <= weaponCannon && type != weaponRailgun;
}

bool isExplosiveWeaponType(WeaponType type) {
    return type == weaponStickGrenade || type == weaponHandBomb || type == weaponMA22Artillery;
}

namespace {

// The weapon of a player weapon id: the family's own class where it answers,
// else the interim weapon of the id. Empty for 0, 21 and the ids of the
// non-player characters' weapons.
Ref<Weapon> buildPlayerWeapon(WeaponType type) {
    if (!isPlayerWeaponType(type))
        return {};
    if (Ref<Weapon> explosive = createExplosiveWeapon(type); explosive.isValid())
        return explosive;
    // The families with classes of their own.
    Ref<Weapon> own;
    switch (type) {
    case weaponBow:
        own = makeArrowWeapon();
        break;
    case weaponStunMarbles:
    case weaponFaceMeltingGun:
        own = makeEnergyWeapon(type);
        break;
    case weaponSniperRifle:
    case weaponSniperPistol:
        own = makeGuidedWeapon(type);
        break;
    default:
        own = makePlayerWeaponClass(type);
        break;
    }
    if (own.isValid())
        return own;
    // The Maxim is a machine gun with heat; its flag for being carried or
    // mounted is its own.
    if (type == weaponMaxim)
        return Ref<Weapon>(new MiniGun);
    Ref<PlainWeapon> weapon(new PlainWeapon(type));
    // Guns that flash at the muzzle smoke there after firing.
    if (hasMuzzleFlash(type))
        weapon->setUpSmoke();
    switch (type) {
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
    return weapon;
}

} // namespace

Ref<Weapon> createWeapon(WeaponType type) {
    static const auto debugVariable = bindConsoleVariable("gun.debug", &gunDebug);
    Ref<Weapon> weapon = buildPlayerWeapon(type);
    if (weapon.isValid()) {
        if (const char* icon = playerWeaponIconPath(type))
            setWeaponIcon(type, icon, std::string());
    } else {
        errorLog.write("failed to create weapon of type ", type, "\n");
    }
    // The gun file is read and cached now (nothing for an id without one);
    // the weapon takes its values when it is upgraded (the inventory does
    // that as it takes the weapon).
    getWeaponDescForType(type);
    return weapon;
}

} // namespace zv
