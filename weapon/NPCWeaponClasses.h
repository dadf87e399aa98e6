#pragma once
// The hit-scan NPC weapons, one small class each: its constructor gives the
// weapon its effects, report and reload sounds, magazine, rate, burst,
// damage and aim. Only the heavy gun adds behaviour (its burst sound at the
// start of each fire action). NPCWeapon::create picks the class by weapon
// type; NPCMaxim::create also arms the mounted machine gun.
//
// The riflemen's Gewehr and Nagant deal stick grenades: the first, fourth,
// seventh ... rifle of each class made carries one or two, the others none.
// The MP-34 and the 98k carry the grenade description without grenades.
//
// The projectile weapons (bow, launchers) are in NPCProjectileWeapon.h.

#include <cstdint>

#include "core/Ref.h"
#include "weapon/NPCWeapon.h"

namespace zv {

class SoundEffect;

// One class's numbers and files. Paths are below "base/particle/" (effects)
// and "base/sound/weapons/" (sounds); null leaves the item out.
struct NPCWeaponSettings {
    const char* muzzle;
    const char* tracer;
    const char* brass;
    const char* reports[5];
    float loudness;
    // Every report sound's volume after loading; 0 keeps 1.0.
    float volume;
    const char* reload;
    Vector4 muzzleOffset;
    std::int32_t clip;
    float interval;
    std::int32_t burstMin;
    std::int32_t burstMax;
    float damageMin;
    float damageMax;
};

// Fills the weapon's fields from the settings.
void applyNPCWeaponSettings(NPCWeapon& weapon, const NPCWeaponSettings& settings);

// The muzzle of a hit-scan class in its weapon's own frame (where its shots
// leave from, before the holder's hand places it); zero for a type without
// a hit-scan class. The meshes held in the hand are drawn to it.
Vector4 npcMuzzleOffset(WeaponType type);

// The type, and a clone made through the class's own create function that
// copies the shared state (NPCWeapon::copyFrom).
template <class Self, WeaponType Id> class NPCWeaponOf : public NPCWeapon {
public:
    WeaponType getType() const override { return Id; }
    Ref<NPCWeapon> clone() const override {
        Ref<NPCWeapon> copy = Self::createForClone();
        copy->copyFrom(*this);
        return copy;
    }
    static Ref<NPCWeapon> createForClone() { return Self::create(); }
};

class NPCColtNavy : public NPCWeaponOf<NPCColtNavy, weaponColtNavy> {
public:
    NPCColtNavy();
    static Ref<NPCWeapon> create();
};

class NPCSpringfield : public NPCWeaponOf<NPCSpringfield, weaponSpringfield> {
public:
    NPCSpringfield();
    static Ref<NPCWeapon> create();
};

class NPCMorganJames : public NPCWeaponOf<NPCMorganJames, weaponMorganJames> {
public:
    NPCMorganJames();
    static Ref<NPCWeapon> create();
};

// Its clone keeps the constructor's numbers and takes only the grenades.
class NPCHenryRifle : public NPCWeaponOf<NPCHenryRifle, weaponHenryRifle> {
public:
    NPCHenryRifle();
    static Ref<NPCWeapon> create();
    Ref<NPCWeapon> clone() const override;
};

class NPCLuger : public NPCWeaponOf<NPCLuger, weaponLuger> {
public:
    NPCLuger();
    static Ref<NPCWeapon> create();
};

class NPCMauserC96 : public NPCWeaponOf<NPCMauserC96, weaponMauserC96> {
public:
    NPCMauserC96();
    static Ref<NPCWeapon> create();
};

class NPCMP34 : public NPCWeaponOf<NPCMP34, weaponMP34> {
public:
    explicit NPCMP34(bool loadGrenadeNow);
    static Ref<NPCWeapon> create(bool loadGrenadeNow);
    static Ref<NPCWeapon> createForClone() { return create(true); }
};

// Its clone keeps the constructor's numbers and takes only the grenades.
class NPCMaxim : public NPCWeaponOf<NPCMaxim, weaponMaxim> {
public:
    NPCMaxim();
    static Ref<NPCWeapon> create();
    Ref<NPCWeapon> clone() const override;
};

class NPCGewehr : public NPCWeaponOf<NPCGewehr, weaponGewehr98> {
public:
    explicit NPCGewehr(bool loadGrenadeNow);
    static Ref<NPCWeapon> create(bool loadGrenadeNow);
    static Ref<NPCWeapon> createForClone() { return create(true); }
    // Rifles made so far, modulo 3: the one made at 0 gets grenades.
    static inline int grenadeTurn = 0;
};

class NPCNagant : public NPCWeaponOf<NPCNagant, weaponNagant> {
public:
    explicit NPCNagant(bool loadGrenadeNow);
    static Ref<NPCWeapon> create(bool loadGrenadeNow);
    static Ref<NPCWeapon> createForClone() { return create(true); }
    static inline int grenadeTurn = 0;
};

class NPCAR55 : public NPCWeaponOf<NPCAR55, weaponAR55> {
public:
    NPCAR55();
    static Ref<NPCWeapon> create();
};

class NPCShotgun : public NPCWeaponOf<NPCShotgun, weaponShotgun> {
public:
    NPCShotgun();
    static Ref<NPCWeapon> create();
};

class NPC98k : public NPCWeaponOf<NPC98k, weaponGewehr98K> {
public:
    explicit NPC98k(bool loadGrenadeNow);
    static Ref<NPCWeapon> create(bool loadGrenadeNow);
    static Ref<NPCWeapon> createForClone() { return create(true); }
};

class NPCM7 : public NPCWeaponOf<NPCM7, weaponM7CombatRifle> {
public:
    NPCM7();
    static Ref<NPCWeapon> create();
};

class NPCRailgun : public NPCWeaponOf<NPCRailgun, weaponRailgun> {
public:
    NPCRailgun();
    static Ref<NPCWeapon> create();
};

class NPCAMP60 : public NPCWeaponOf<NPCAMP60, weaponAMP60> {
public:
    NPCAMP60();
    static Ref<NPCWeapon> create();
};

class NPCDNGrPistol : public NPCWeaponOf<NPCDNGrPistol, weaponSniperPistol> {
public:
    NPCDNGrPistol();
    static Ref<NPCWeapon> create();
};

// No report per shot: one long burst sound from the first shot of each fire
// action.
class NPCHeavyGun : public NPCWeaponOf<NPCHeavyGun, weaponHeavyGun> {
public:
    NPCHeavyGun();
    ~NPCHeavyGun() override;
    static Ref<NPCWeapon> create();
    void beginBurst() override;

    Ref<SoundEffect> burstSound;
};

} // namespace zv
