// The NPC weapon's construction and destruction, factory, sweep, magazine,
// reload, cocking and copying.

#include "weapon/NPCWeapon.h"

#include <cmath>

#include "core/ConsoleVariable.h"
#include "effects/PEffect.h"
#include "sound/SoundEffect.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/NPCProjectileWeapon.h"
#include "weapon/NPCWeaponClasses.h"
#include "weapon/NPCWeaponSlot.h"
#include "world/Object.h"

namespace zv {

// Builds NPC weapons from their ids and keeps the state that outlasts a single shot: placement,
// magazine, cocking, the last shot's light and the sweep. An owner gets a weapon from create,
// places it with setTransform and passes the frame time to update. Changes to the magazine end in
// magazineChanged, which writes the empty state into the slots holding the weapon, and copyFrom
// takes the same path. The destructor frees those slots first, then settles what becomes of a
// prepared grenade.
bool npcGunParticles = true;
bool npcGunLights = true;

namespace {

// Seconds a prepared grenade already in the world stays after its weapon
// goes.
constexpr float orphanGrenadeLifetime = 60.0f;
constexpr float twoPi = 6.2831855f;

// The sweep angle of one axis: from the maximum at time 0 down to the
// minimum half a period later and back.
float sweepAngle(float time, float period, float low, float high) {
    // The cosine runs from 1 to -1 and is mapped to 1 to 0 before scaling. With limits -4 and 4
    // and a period of 1 s, time 0 gives 4, 0.25 gives 0 and 0.5 gives -4. The period is a divisor,
    // so callers must pass one above zero.
    return low + (std::cos(time * twoPi / period) * 0.5f + 0.5f) * (high - low);
}

} // namespace

NPCWeapon::NPCWeapon() {
    // Function statics, so the variables are bound once, when the first weapon is constructed. The
    // binding takes the flags' addresses, which is why they are globals and not members.
    static const auto particlesVariable = bindConsoleVariable("npc.gunparticles", &npcGunParticles);
    static const auto lightsVariable = bindConsoleVariable("npc.gunlights", &npcGunLights);
}

NPCWeapon::~NPCWeapon() {
    // Deleted while still held (through its handle's deleteObject): the
    // slots hold no weapon from now on.
    for (NPCWeaponSlot* slot : slots) {
        // The list holds plain pointers, so a slot has to leave it before the slot itself is
        // destroyed.
        slot->held = false;
        slot->magazineEmpty = false;
    }
    // A grenade not yet in the level is deleted along with the weapon that prepared it; one
    // already there gets a limited lifetime instead.
    if (preparedGrenade.isValid()) {
        if (preparedGrenade->isInLevel())
            preparedGrenade->setLifetime(orphanGrenadeLifetime);
        else
            preparedGrenade.deleteObject();
    }
    grenadePath.clear();
    preparedGrenade.release();
    startSound.release();
    cockSound.release();
    reloadSound.release();
    fireSounds = SoundPool();
    tracerEffect.release();
    muzzleEffect.release();
    brassEffect.release();
    flashLight.release();
    target.release();
}

// A new weapon id needs a case here, or create returns an empty handle for it.
Ref<NPCWeapon> NPCWeapon::create(WeaponType type, bool loadGrenadeNow) {
    switch (type) {
    case weaponColtNavy:
        return NPCColtNavy::create();
    case weaponSpringfield:
        return NPCSpringfield::create();
    case weaponMorganJames:
        return NPCMorganJames::create();
    case weaponHenryRifle:
        return NPCHenryRifle::create();
    case weaponLuger:
        return NPCLuger::create();
    case weaponMauserC96:
        return NPCMauserC96::create();
    case weaponMP34:
        return NPCMP34::create(loadGrenadeNow);
    case weaponMaxim:
        return NPCMaxim::create();
    case weaponGewehr98:
        return NPCGewehr::create(loadGrenadeNow);
    case weaponNagant:
        return NPCNagant::create(loadGrenadeNow);
    case weaponAR55:
        return NPCAR55::create();
    case weaponBow:
        return NPCBow::create();
    case weaponMA22Artillery:
        return NPCMA22Artillery::create();
    case weaponShotgun:
        return NPCShotgun::create();
    case weaponGewehr98K:
        return NPC98k::create(loadGrenadeNow);
    case weaponM7CombatRifle:
        return NPCM7::create();
    case weaponRailgun:
        return NPCRailgun::create();
    case weaponAMP60:
        return NPCAMP60::create();
    case weaponArtillery:
        return NPCWW1Artillery::create();
    case weaponTrenchRocket:
        return NPCTrenchRocket::create();
    case weaponSniperPistol:
        return NPCDNGrPistol::create();
    case weaponHeavyGun:
        return NPCHeavyGun::create();
    case weaponHeavyGrenade:
        return NPCHeavyGrenade::create();
    // The three lava bomb ids share one class and differ in the range passed on.
    case weaponLavaBombNear:
        return NPCLavaBomber::create(0);
    case weaponLavaBombMedium:
        return NPCLavaBomber::create(1);
    case weaponLavaBombFar:
        return NPCLavaBomber::create(2);
    default:
        return {};
    }
}

Ref<NPCWeapon> NPCPlainWeapon::create(WeaponType type) {
    return Ref<NPCWeapon>(new NPCPlainWeapon(type));
}

// The id goes in through create because copyFrom does not carry it. No slot holds the copy yet,
// and a prepared grenade stays with the original.
Ref<NPCWeapon> NPCPlainWeapon::clone() const {
    Ref<NPCWeapon> copy = create(mType);
    copy->copyFrom(*this);
    return copy;
}

void NPCWeapon::setTransform(const Matrix4& placement) {
    transform = placement;
    // The muzzle offset is in the weapon's own axes, so the placement has to turn it into a world
    // position first.
    if (flashLight.isValid()) {
        Vector4 muzzle = muzzleOffset;
        muzzle.transformBy(placement);
        flashLight->setPosition(muzzle);
    }
    const Vector4 at = placement.column(3);
    if (reloadSound.isValid())
        reloadSound->setPosition(at);
    if (cockSound.isValid())
        cockSound->setPosition(at);
    for (int i = 0; i < fireSounds.size(); ++i)
        if (fireSounds.at(i).isValid())
            fireSounds.at(i)->setPosition(at);
}

void NPCWeapon::setTarget(const Ref<Object>& object) {
    target = object;
}

// -0.2 becomes 0 and 1.5 becomes 1. Constructors and copyFrom write the field directly and bypass
// this limit.
void NPCWeapon::setAccuracy(float value) {
    accuracy = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

Ref<SoundEffect> NPCWeapon::getStartSound() const {
    return startSound;
}

void NPCWeapon::setMuzzleEffect(const std::string& path) {
    muzzleEffect = PEffect::get(path, true);
}

void NPCWeapon::setTracerEffect(const std::string& path) {
    tracerEffect = PEffect::get(path, true);
}

// Both numbers are stored before the slots are told, since isMagazineEmpty reads both: size 6 with
// 0 rounds is empty, size -1 is not, whatever the rounds.
void NPCWeapon::setMagazine(std::int32_t size, std::int32_t rounds) {
    clipSize = size;
    ammo = rounds;
    magazineChanged();
}

void NPCWeapon::setAmmo(std::int32_t rounds) {
    ammo = rounds;
    magazineChanged();
}

void NPCWeapon::magazineChanged() {
    const bool empty = isMagazineEmpty();
    for (NPCWeaponSlot* slot : slots)
        slot->magazineEmpty = empty;
}

// Without a magazine clipSize is -1, so ammo becomes -1 too and the weapon still does not count as
// empty. A pending cocking is left as it is.
void NPCWeapon::reload() {
    setAmmo(clipSize);
    if (reloadSound.isValid())
        reloadSound->restart();
}

// Clearing cockPending makes needsRecock false, whether or not there is a sound to play.
void NPCWeapon::cock() {
    cockPending = 0;
    if (cockSound.isValid())
        cockSound->restart();
}

void NPCWeapon::keepFlashAtMuzzle(Ref<Object> light, float lifetime) {
    flashLight = std::move(light);
    flashTimeLeft = lifetime;
}

void NPCWeapon::update(float dt) {
    // Done before the sweep test, so that weapons without a sweep let go of their light too.
    if (flashLight.isValid()) {
        flashTimeLeft -= dt;
        if (flashTimeLeft <= 0.0f)
            flashLight.release();
    }
    if (!sweep)
        return;
    sweepTime += dt;
    // Starting from identity makes the angles depend on sweepTime alone, not on a sum of earlier
    // rotations. A period of 0 leaves its axis still and keeps the division by it from happening.
    sweepMatrix.setIdentity();
    if (sweepPitchPeriod > 0.0f)
        sweepMatrix.rotateAboutAxis(sweepAngle(sweepTime, sweepPitchPeriod, sweepPitchMin, sweepPitchMax), 0);
    if (sweepYawPeriod > 0.0f)
        sweepMatrix.rotateAboutAxis(sweepAngle(sweepTime, sweepYawPeriod, sweepYawMin, sweepYawMax), 1);
}

// bulletsPerShot, lethalRange, idleSpread and reverseAim are among the fields left alone, so the
// receiving weapon keeps its own.
void NPCWeapon::copyFrom(const NPCWeapon& other) {
    muzzleOffset = other.muzzleOffset;
    target = other.target;
    transform = other.transform;
    team = other.team;
    damageMin = other.damageMin;
    damageMax = other.damageMax;
    accuracy = other.accuracy;
    noiseRadius = other.noiseRadius;
    classFactor = other.classFactor;
    lightColour = other.lightColour;
    needsCocking = other.needsCocking;
    cockPending = other.cockPending;
    // Not a plain assignment, so that the slots holding this weapon learn of its new magazine.
    setMagazine(other.clipSize, other.ammo);
    fireInterval = other.fireInterval;
    burstMin = other.burstMin;
    burstMax = other.burstMax;
    sweep = other.sweep;
    // Taken along with the limits, so the copy goes on from the same point of the swing.
    sweepTime = other.sweepTime;
    sweepYawMin = other.sweepYawMin;
    sweepYawMax = other.sweepYawMax;
    sweepPitchMin = other.sweepPitchMin;
    sweepPitchMax = other.sweepPitchMax;
    sweepYawPeriod = other.sweepYawPeriod;
    sweepPitchPeriod = other.sweepPitchPeriod;
    spareA = other.spareA;
    spareB = other.spareB;
    sweepMatrix = other.sweepMatrix;
    // The count and the path are taken, but not preparedGrenade, which stays with the other
    // weapon.
    grenades = other.grenades;
    grenadePath = other.grenadePath;
    makeNoise = other.makeNoise;
    showTracer = other.showTracer;
    playFireSound = other.playFireSound;
    showMuzzle = other.showMuzzle;
    showBrass = other.showBrass;
    hurtsPlatforms = other.hurtsPlatforms;
    exact = other.exact;
    scatterXZ = other.scatterXZ;
    scatterY = other.scatterY;
}

} // namespace zv
