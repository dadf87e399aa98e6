#pragma once
// Weapons of non-player characters and of automatic turrets.
//
// An NPC weapon has no view model, animation or gun file: a placement matrix
// its owner gives it each frame (rows X, Y up, Z forward, translation), the
// object it aims at, and a fixed set of numbers (damage, accuracy, rate,
// magazine, burst, effects, sounds) set by the constructor of its class. Its
// owner drives it: characters place it and their AI decides when to fire,
// reload and cock; a turret fires it on its own timer:
//
//     zv::Ref<zv::NPCWeapon> gun = zv::NPCWeapon::create(zv::weaponMP34, true);
//     if (gun) {
//         gun->setTransform(placement);
//         gun->setTarget(target);
//         gun->fire(false, shooter);        // one trigger pull
//     }
//
// A shot traces its bullets through the world with a random aiming error and
// a chance to miss that grows with distance: a missed bullet passes through
// characters and can only strike walls and objects near the target. A shot
// also makes a report sound, a muzzle flash and light, a tracer, a casing
// and a noise the AI hears, as the weapon's switches allow. The console
// variables "npc.gunparticles" and "npc.gunlights" switch the shots'
// particles and lights off for every NPC weapon.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "sound/SoundPool.h"
#include "weapon/WeaponType.h"

namespace zv {

class ExplosiveObject;
class NPCWeaponSlot;
class Object;
class PEffect;
class SoundEffect;
struct VisibleSet;

// The distance from which a shot hits only with the weapon's accuracy;
// nearer targets are hit more often.
inline constexpr float npcAccuracyFadeDistance = 40.0f;
// The collision groups a missed bullet passes through: the player (4) and
// the other characters (5).
inline constexpr std::uint32_t npcMissExcludedGroups = 0x30;

// "npc.gunparticles": off, NPC shots spawn no tracer, flash or casing and
// skip the tracer's ray. "npc.gunlights": off, they make no muzzle light.
extern bool npcGunParticles;
extern bool npcGunLights;

class NPCWeapon {
public:
    NPCWeapon();
    virtual ~NPCWeapon();
    NPCWeapon(const NPCWeapon&) = delete;
    NPCWeapon& operator=(const NPCWeapon&) = delete;

    // A new weapon of the class for the id; null for ids without an NPC
    // weapon. loadGrenadeNow reaches the rifles that carry stick grenades.
    static Ref<NPCWeapon> create(WeaponType type, bool loadGrenadeNow);

    virtual WeaponType getType() const = 0;
    virtual Ref<NPCWeapon> clone() const = 0;
    // One trigger pull: bulletsPerShot bullets towards the target (or along
    // the Z axis without one). sureKill makes every bullet hit and kill a
    // targeted NPC; shooter (null from a turret) goes into every record.
    virtual void fire(bool sureKill, Object* shooter);
    virtual void beginBurst() {}
    virtual void endBurst() {}
    // A 45-degree lob of a grenade at the target from the placement (the
    // grenade hand); grenades drops by one, thrown or not.
    virtual void throwGrenade(const Matrix4& placement);
    // True when a grenade is made ready, not yet thrown, and one is left.
    virtual bool prepareGrenade();
    // A full magazine (or none, -1), and the reload sound.
    virtual void reload();
    virtual void cock();
    // The machine guns' sweep of the fire direction.
    virtual void update(float dt);
    virtual void addToVisibleSet(VisibleSet& set) { (void)set; }
    // Copies the shared state of another weapon (see the table in
    // NPCWeapon.cpp); effects, sounds and per-class numbers stay.
    virtual void copyFrom(const NPCWeapon& other);
    // A new armed grenade of grenadePath with a fuse of 3.8 to 4.5 s; empty
    // without a path or when it cannot be made.
    virtual Ref<ExplosiveObject> createGrenade();

    // The throw of throwGrenade; without a placement the grenade leaves three
    // units up and three forward of the weapon.
    void throwGrenadeFrom(const Matrix4* placement);
    // The grenades' description. Loaded now, the path is kept only when an
    // explosive can be built from it.
    void setGrenade(const std::string& path, bool load);
    // The launch velocity of the lob: horizontal speed towards the target
    // and the same vertical speed, whose range on level ground under
    // gravity g (negative) is the horizontal distance d.
    static Vector4 lobVelocity(const Vector4& d, float g);

    // The hit-chance factor of a moving character target: 1 for anything
    // else; down to 0.6 for one crossing the line of fire at 20 units a
    // second or faster.
    static float crossingFactor(const Object* target, const Vector4& muzzle);
    // The chance that one bullet is allowed to hit characters, before the
    // crossing and earthquake factors: full near, accuracy from 40 units on.
    static float hitChance(float distance, float accuracy, float damageFactor);

    // Places the weapon and moves its sounds to the placement's translation,
    // and the light of its last shot, while it burns, to the muzzle: the
    // hands go on moving in the frame the shot was fired.
    void setTransform(const Matrix4& transform);
    void setTarget(const Ref<Object>& target);
    void setAccuracy(float value);
    Ref<SoundEffect> getStartSound() const;
    void setMuzzleEffect(const std::string& path);
    void setTracerEffect(const std::string& path);

    float getShotInterval() const { return fireInterval; }
    std::int32_t getBurstMin() const { return burstMin; }
    std::int32_t getBurstMax() const { return burstMax; }
    // The magazine: clipSize rounds when full, -1 for a weapon that has none
    // and never runs dry; ammo the rounds left in it. Every change goes
    // through the weapon, which tells the slots holding it
    // (weapon/NPCWeaponSlot.h).
    std::int32_t getClipSize() const { return clipSize; }
    std::int32_t getAmmo() const { return ammo; }
    void setMagazine(std::int32_t size, std::int32_t rounds);
    void setAmmo(std::int32_t rounds);
    bool isMagazineEmpty() const { return clipSize >= 0 && ammo <= 0; }
    bool needsRecock() const { return cockPending != 0 && !isMagazineEmpty(); }
    float getMuzzleFlashOdds() const { return lightChance; }
    void setMuzzleFlashOdds(float odds) { lightChance = odds; }
    void removeGrenades() { grenades = 0; }
    const Ref<Object>& getTarget() const { return target; }
    const Matrix4& getTransform() const { return transform; }

    // Fields, in the order the weapon keeps them.
    Vector4 muzzleOffset;
    Vector4 auxPoint;
    Ref<Object> target;
    Matrix4 transform;
    std::uint16_t team = 0;
    float lethalRange = 0.0f;
    float damageMin = 100.0f;
    float damageMax = 100.0f;
    float accuracy = 0.3f;
    float scatterXZ = 0.7f;
    float scatterY = 2.5f;
    float noiseRadius = 100.0f;
    Ref<PEffect> brassEffect;
    Ref<PEffect> muzzleEffect;
    Ref<PEffect> tracerEffect;
    float classFactor = 0.5f;
    SoundPool fireSounds;
    Ref<SoundEffect> reloadSound;
    Ref<SoundEffect> cockSound;
    Ref<SoundEffect> startSound;
    Vector4 lightColour{0.9f, 0.3f, 0.1f, 1.0f};
    float lightRadius = 30.0f;
    float lightChance = 1.0f;
    float npcDamageFactor = 1.0f;
    float playerDamageFactor = 1.0f;
    float idleSpread = 0.0f;
    float fireInterval = 0.2f;
    std::int32_t burstMin = 1;
    std::int32_t burstMax = 1;
    std::int16_t bulletsPerShot = 1;
    std::uint8_t needsCocking = 0;
    std::uint8_t cockPending = 0;
    std::uint8_t hurtsPlatforms = 0;
    std::uint8_t exact = 0;
    std::uint8_t reverseAim = 0;
    std::uint8_t sweep = 0;
    float sweepTime = 0.0f;
    float sweepYawMin = -25.0f;
    float sweepYawMax = 25.0f;
    float sweepPitchMin = -10.0f;
    float sweepPitchMax = 10.0f;
    float sweepYawPeriod = 1.0f;
    float sweepPitchPeriod = 1.0f;
    float spareA = 0.0f;
    float spareB = 0.0f;
    Matrix4 sweepMatrix;
    std::int32_t grenades = 0;
    Ref<ExplosiveObject> preparedGrenade;
    std::string grenadePath;
    std::uint8_t showTracer = 1;
    std::uint8_t playFireSound = 1;
    std::uint8_t showBrass = 1;
    std::uint8_t showMuzzle = 1;
    std::uint8_t makeNoise = 1;

private:
    friend class NPCWeaponSlot;

    void keepFlashAtMuzzle(Ref<Object> light, float lifetime);
    // Hands the magazine's state to every slot holding the weapon.
    void magazineChanged();

    std::int32_t clipSize = -1;
    std::int32_t ammo = -1;
    std::vector<NPCWeaponSlot*> slots; // the slots holding the weapon

    Ref<Object> flashLight;  // the last shot's light while it burns
    float flashTimeLeft = 0.0f;
};

// A weapon with the base numbers and no effects or sounds, reporting the id
// it was made for: a stand-in for tests that need a weapon of no class.
class NPCPlainWeapon : public NPCWeapon {
public:
    explicit NPCPlainWeapon(WeaponType type) : mType(type) {}
    static Ref<NPCWeapon> create(WeaponType type);

    WeaponType getType() const override { return mType; }
    Ref<NPCWeapon> clone() const override;

private:
    WeaponType mType;
};

} // namespace zv
