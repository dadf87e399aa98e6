// The player's gun classes that add little of their own to their bases:
// each fills its view model, effects, sounds and handling values, and
// answers its own type and names. The Henry rifle (weapon/HenryRifle.h) and
// the AMP-60 (weapon/AMP60.h) have behaviour of their own besides.
//
// A gun file applied after construction overrides every value here that is
// also one of its keys (aimOffset, flareOffset, the recoil ...). A sound,
// effect or picture that does not load is reported by its loader and left
// out: the gun is built without it. A view model that cannot be set up is
// reported on the error channel ("failed to init ... animations!") and the
// gun works without it.
//
//     zv::Ref<zv::Weapon> gun = zv::makePlayerWeaponClass(zv::weaponLuger);
#pragma once

#include <string>

#include "core/Ref.h"
#include "weapon/MiniGun.h"
#include "weapon/MountedArtillery.h"
#include "weapon/RaycastWeapon.h"
#include "weapon/ScopeWeapon.h"
#include "weapon/WeaponType.h"

namespace zv {

class Weapon;

// A new gun of the id's own class; empty for an id none of these classes
// answers (the factory then builds it another way; the Maxim, id 8, is one).
Ref<Weapon> makePlayerWeaponClass(WeaponType type);

// The translated name of the key, fetched into the cache while the cache is
// empty (a key the language lacks is looked up again next time).
const std::u16string& cachedWeaponName(std::u16string& cache, const char* key);

// The Colt Navy revolver.
class ColtNavy : public RaycastWeapon {
public:
    ColtNavy();
    ~ColtNavy() override;
    WeaponType getType() const override;
    const char* getName() const override;
    const std::u16string& getDisplayName() override;
};

// The Springfield musket; its blow is a lunge.
class Springfield : public RaycastWeapon {
public:
    Springfield();
    ~Springfield() override;
    WeaponType getType() const override;
    const char* getName() const override;
    const std::u16string& getDisplayName() override;
};

// The Morgan James rifle and its scope.
class MorganJamesRifle : public ScopeWeapon {
public:
    MorganJamesRifle();
    ~MorganJamesRifle() override;
    WeaponType getType() const override;
    const char* getName() const override;
    const std::u16string& getDisplayName() override;
};

// The Luger pistol.
class Luger : public RaycastWeapon {
public:
    Luger();
    ~Luger() override;
    WeaponType getType() const override;
    const char* getName() const override;
    const std::u16string& getDisplayName() override;
};

// The Mauser C96 pistol.
class MauserC96 : public RaycastWeapon {
public:
    MauserC96();
    ~MauserC96() override;
    WeaponType getType() const override;
    const char* getName() const override;
    const std::u16string& getDisplayName() override;
};

// The MP-34 submachine gun.
class MP34 : public RaycastWeapon {
public:
    MP34();
    ~MP34() override;
    WeaponType getType() const override;
    const char* getName() const override;
    const std::u16string& getDisplayName() override;
};

// The Gewehr 98 rifle.
class Gewehr98 : public RaycastWeapon {
public:
    Gewehr98();
    ~Gewehr98() override;
    WeaponType getType() const override;
    const char* getName() const override;
    const std::u16string& getDisplayName() override;
};

// The Nagant rifle.
class Nagant : public RaycastWeapon {
public:
    Nagant();
    ~Nagant() override;
    WeaponType getType() const override;
    const char* getName() const override;
    const std::u16string& getDisplayName() override;
};

// The AR-55 assault rifle.
class AR55 : public RaycastWeapon {
public:
    AR55();
    ~AR55() override;
    WeaponType getType() const override;
    const char* getName() const override;
    const std::u16string& getDisplayName() override;
};

// The shotgun.
class Shotgun : public RaycastWeapon {
public:
    Shotgun();
    ~Shotgun() override;
    WeaponType getType() const override;
    const char* getName() const override;
    const std::u16string& getDisplayName() override;
};

// The scoped Gewehr 98k: the Gewehr 98's flash, brass and sounds.
class G98k : public ScopeWeapon {
public:
    G98k();
    ~G98k() override;
    WeaponType getType() const override;
    const char* getName() const override;
    const std::u16string& getDisplayName() override;
};

// The M7 rifle and its scope.
class M7CombatRifle : public ScopeWeapon {
public:
    M7CombatRifle();
    ~M7CombatRifle() override;
    WeaponType getType() const override;
    const char* getName() const override;
    const std::u16string& getDisplayName() override;
};


// The Zeppelin's Maxim: the machine gun with a higher heat limit (22) and
// a free aim (89 degrees either way).
class ZepMaxim : public MiniGun {
public:
    ZepMaxim();
    ~ZepMaxim() override;
    WeaponType getType() const override { return weaponZeppelinMaxim; }
    const char* getName() const override { return "ZEP MAXIM MACHINE GUN"; }
    const std::u16string& getDisplayName() override;
};

// The mounted guns: a static model on the mount, their shells and sounds.
// They keep the base's display name (none of them has a translation).
class Cannon : public MountedArtillery {
public:
    Cannon();
    WeaponType getType() const override { return weaponCannon; }
    const char* getName() const override { return "10-LB PARROT RIFLE"; }
};

class WW1Artillery : public MountedArtillery {
public:
    WW1Artillery();
    WeaponType getType() const override { return weaponArtillery; }
    const char* getName() const override { return "HOWITZER"; }
};

class TrenchRocketLauncher : public MountedArtillery {
public:
    TrenchRocketLauncher();
    WeaponType getType() const override { return weaponTrenchRocket; }
    const char* getName() const override { return "TRENCH ROCKET"; }
};

} // namespace zv
