// The NPC projectile weapons: the ballistic launch with lead, the bow and
// the grenade launchers.

#include "weapon/NPCProjectileWeapon.h"

#include <cmath>

#include "ai/Receivers.h"
#include "character/Character.h"
#include "character/DamageInfo.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "effects/PEffect.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "sound/SoundEffect.h"
#include "weapon/ArrowWeapon.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/NPCWeaponClasses.h"
#include "weapon/Weapon.h"
#include "world/PhysicsObject.h"

namespace zv {

namespace {

constexpr float muzzleLightLifetime = 0.15f;
// Below this horizontal distance a target counts as straight above or
// below: there is no flight time to solve for.
constexpr float smallestHorizontalDistance = 1e-4f;
// Flight time is distance divided by speed, so fire raises slower projectiles to this before
// solving.
constexpr float slowestProjectile = 1.0f;
// At or below this average step no velocity is derived, which avoids dividing by zero or a tiny
// number.
constexpr float smallestPhysicsStep = 0.001f;
constexpr std::int32_t endlessMagazine = 268435455;

// The target's velocity as the lead sees it.
Vector4 targetVelocity(Object& target) {
    // Characters supply a filtered velocity. Other physical objects get theirs from the physics
    // node's displacement divided by the average step, so 0.5 units in 0.02 seconds count as 25
    // per second. Anything else falls back to a default vector.
    const ObjectKind kind = target.getKind();
    if (kind == npcObjectKind || kind == playerObjectKind) {
        if (const Character* character = dynamic_cast<const Character*>(&target))
            return character->getFilteredVelocity();
        return {};
    }
    if (!target.isPhysical())
        return {};
    const PhysicsObject* physical = dynamic_cast<const PhysicsObject*>(&target);
    if (!physical || physical->getPhysicsNode().isNull())
        return {};
    const float step = getAveragePhysicsStep();
    if (step <= smallestPhysicsStep)
        return {};
    const Vector4 moved = physical->getPhysicsNode()->getDisplacement();
    return Vector4(moved.x / step, moved.y / step, moved.z / step, 0.0f);
}

// The settings shared by the launchers: fire sounds, reload sound and the
// numbers of their table row.
struct LauncherSettings {
    // Null leaves the weapon's muzzle effect as it is.
    const char* muzzle;
    // Has to point at four entries; null ones are skipped.
    const char* const* reports;
    float loudness;
    // Zero or less leaves the volume of the fire sounds alone.
    float volume;
    bool reload;
    Vector4 muzzleOffset;
    std::int32_t clip;
    float interval;
    // Used as both the lower and the upper bound, so the burst length is fixed.
    std::int32_t burst;
    float noiseRadius;
};

// Meant for the constructors, one call per weapon: a second call would add the fire sounds again.
// It runs after the base constructor, so its values replace those set there.
void applyLauncherSettings(NPCGrenadeWeapon& weapon, const LauncherSettings& settings) {
    if (settings.muzzle)
        weapon.setMuzzleEffect(std::string("base/particle/") + settings.muzzle);
    for (int i = 0; i < 4; ++i)
        if (const char* report = settings.reports[i])
            weapon.fireSounds.addFileWith(std::string("base/sound/weapons/") + report, settings.loudness, 1.0f);
    // Has to follow the loading above, since it only reaches sounds already in the list.
    if (settings.volume > 0.0f)
        for (int i = 0; i < weapon.fireSounds.size(); ++i)
            if (weapon.fireSounds.at(i).isValid())
                weapon.fireSounds.at(i)->setVolume(settings.volume);
    if (settings.reload) {
        weapon.reloadSound = loadSoundEffect("base/sound/weapons/luger/reload.wav", false);
        if (weapon.reloadSound.isValid())
            weapon.reloadSound->setLoudness(1000.0f);
    }
    weapon.muzzleOffset = settings.muzzleOffset;
    weapon.setMagazine(settings.clip, settings.clip);
    weapon.fireInterval = settings.interval;
    weapon.burstMin = settings.burst;
    weapon.burstMax = settings.burst;
    weapon.noiseRadius = settings.noiseRadius;
    weapon.aimSpread = 7.0f;
}

const char* const ma22Reports[4] = {"ma22artillery/fire1.wav", "ma22artillery/fire2.wav", "ma22artillery/fire3.wav",
                                    "ma22artillery/fire4.wav"};
const char* const ar55Reports[4] = {"ar55/fire1.wav", "ar55/fire2.wav", "ar55/fire3.wav", nullptr};

} // namespace

// Keeps the horizontal speed at the given value and solves only the vertical part, so the
// resulting velocity is usually faster than asked. The speed must not be 0. When the shot goes
// straight at the point, no lead is added.
Vector4 NPCProjectileWeapon::launchVelocity(const Vector4& d, float speed, float g, const Vector4& u,
                                            const Vector4& leadFactors, float maxLead) {
    const float h = std::sqrt(d.x * d.x + d.z * d.z);
    // Straight above or below there is no flight time to solve for: the
    // shot goes straight at the point, as without gravity.
    if (g == 0.0f || h < smallestHorizontalDistance) {
        const Vector4 dir = d.normalized();
        return Vector4(dir.x * speed, dir.y * speed, dir.z * speed, dir.w);
    }
    // Solves d.y = vy * t + g * t * t / 2 for vy. For d = (30, 5, 40), speed 25 and g = -10, h is
    // 50, t is 2 and vy is 2.5 + 10 = 12.5; after 2 seconds the shot has risen 25 and fallen 20,
    // which is the 5 wanted.
    const float t = h / speed;
    const float vy = d.y / t - g * t * 0.5f;
    const Vector4 n = Vector4(d.x, 0.0f, d.z, d.w).normalized();
    Vector4 v(n.x * speed, vy, n.z * speed, n.w);
    Vector4 lead(leadFactors.x * u.x * t, leadFactors.y * u.y * t, leadFactors.z * u.z * t, leadFactors.w * u.w);
    // Too long a lead is shortened to maxLead but keeps its direction: (30, 0, 40) with a limit of
    // 25 becomes (15, 0, 20). The fourth component is put back because the scaling would change
    // it.
    if (lead.lengthSquared() > maxLead * maxLead) {
        const float w = lead.w;
        lead = lead.normalized() * maxLead;
        lead.w = w;
    }
    return Vector4(v.x + lead.x, v.y + lead.y, v.z + lead.z, v.w + lead.w);
}

// Works out speed and direction, fills the damage record, spends the round with its noise and
// effects, and hands over to the subclass's launch. It does not check the ammunition itself.
void NPCProjectileWeapon::fire(bool sureKill, Object* shooter) {
    (void)shooter;
    DamageInfo record;
    Vector4 muzzle = muzzleOffset;
    muzzle.transformBy(transform);
    // The aim is solved from this point, while the shot starts at the muzzle.
    const Vector4 origin = transform.column(3);
    float speed = projectileSpeed;
    // The weapon's own axis, negated for reverseAim, is the direction used when there is no target
    // or the target sits exactly at the origin.
    Vector4 dir = transform.column(2);
    if (reverseAim) {
        dir.x = -dir.x;
        dir.y = -dir.y;
        dir.z = -dir.z;
    }
    Object* aimed = target.get();
    if (aimed) {
        // The scatter is horizontal only: with a spread of 7 the aim point shifts by up to 7 in x
        // and in z, and its height stays.
        const Vector4 r = globalRandom.rangeVector(Vector4(-aimSpread, 0.0f, -aimSpread, 0.0f),
                                                   Vector4(aimSpread, 0.0f, aimSpread, 0.0f));
        Vector4 aim = aimed->getPosition();
        if (aimed->getKind() == npcObjectKind)
            if (const Character* character = dynamic_cast<const Character*>(aimed)) {
                // NPC targets are aimed at halfway between their position and their eyes: heights
                // 0 and 60 give 30. Other targets, the player included, are aimed at by position
                // alone.
                const Vector4 eye = character->getEyePosition();
                aim = Vector4((eye.x + aim.x) * 0.5f, (eye.y + aim.y) * 0.5f, (eye.z + aim.z) * 0.5f, eye.w + aim.w);
            }
        aim = Vector4(aim.x + r.x, aim.y + r.y, aim.z + r.z, aim.w);
        const Vector4 d = aim - origin;
        // A target at the weapon's own point leaves the shot on its axis.
        if (d.lengthSquared() > 0.0f) {
            speed = projectileSpeed < slowestProjectile ? slowestProjectile : projectileSpeed;
            const Vector4 v = launchVelocity(d, speed, physicsSettings.gravityY, targetVelocity(*aimed), leadFactors,
                                             maxLead);
            // launch takes a unit direction and a speed, so the velocity is split. (15, 12.5, 20)
            // has a length of about 27.95, which replaces the nominal 25 so that the solved arc is
            // kept.
            speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            if (speed > 0.0f)
                dir = Vector4(v.x / speed, v.y / speed, v.z / speed, v.w);
        }
    }
    record.attackerTeams = team;
    record.hitsPlatforms = hurtsPlatforms;
    record.killAtOnce = sureKill ? 1 : 0;
    const Character* npcTarget =
        aimed && aimed->getKind() == npcObjectKind ? dynamic_cast<const Character*>(aimed) : nullptr;
    // A sure kill on an NPC deals exactly its current health. Otherwise the damage is rolled
    // between the two bounds: 110 and 150 with a roll of 0.5 give 130.
    if (sureKill && npcTarget)
        record.amount = npcTarget->getHealth();
    else
        record.amount = damageMin + (damageMax - damageMin) * globalRandom.nextFloat();

    if (makeNoise)
        broadcastNoise(muzzle, noiseRadius, team);
    if (playFireSound && fireSounds.size() > 0)
        fireSounds.restartRandom();
    // The round is spent before launch, so it is gone even if launch then creates nothing.
    setAmmo(getAmmo() - 1);
    if (showMuzzle && muzzleEffect.isValid()) {
        // The light depends on the muzzle effect too: a weapon without a valid effect gives no
        // flash.
        spawnMuzzleLight(muzzle, lightColour, muzzleLightLifetime, lightRadius);
        muzzleEffect->spawnParticleObjects(transform);
    }
    if (showBrass && brassEffect.isValid())
        brassEffect->spawnParticleObjects(transform);
    // Virtual: the bow turns this into an arrow, the grenade launchers into an explosive.
    launch(Ray(muzzle, dir), speed, record);
}

void NPCProjectileWeapon::copyFrom(const NPCWeapon& other) {
    NPCWeapon::copyFrom(other);
    // If the other weapon is of an unrelated kind, only the base's share is copied and the
    // ballistic numbers stay.
    if (const auto* projectile = dynamic_cast<const NPCProjectileWeapon*>(&other)) {
        projectileSpeed = projectile->projectileSpeed;
        aimSpread = projectile->aimSpread;
        leadFactors = projectile->leadFactors;
        maxLead = projectile->maxLead;
    }
}

// ---- The bow

NPCBow::NPCBow() {
    fireSounds.addFileWith("base/sound/weapons/bow/release1.wav", 1500.0f, 1.0f);
    fireSounds.addFileWith("base/sound/weapons/bow/release2.wav", 1500.0f, 1.0f);
    // The volume is set per loaded sound, after both files were added; entries that failed to load
    // are passed over.
    for (int i = 0; i < fireSounds.size(); ++i)
        if (fireSounds.at(i).isValid())
            fireSounds.at(i)->setVolume(0.8f);
    muzzleOffset = Vector4(0.0f, -5.0f, 0.0f, 0.0f);
    setMagazine(1, 1);
    fireInterval = 1.0f;
    burstMin = 1;
    burstMax = 1;
    damageMin = 110.0f;
    damageMax = 150.0f;
    noiseRadius = 200.0f;
    aimSpread = 2.0f;
    projectileSpeed = 75.0f;
    // Less than half of the target's motion goes into the lead, and maxLead caps the result.
    leadFactors = Vector4(0.4f, 0.4f, 0.4f, 1.0f);
    maxLead = 50.0f;
    // One arrow made and dropped loads the arrow's mesh before the first
    // shot.
    Ref<ArrowObject> arrow = ArrowObject::create(DamageInfo());
    if (arrow.isValid())
        arrow.deleteObject();
}

Ref<NPCWeapon> NPCBow::create() {
    return Ref<NPCWeapon>(new NPCBow);
}

// The new weapon first runs the full constructor and is then overwritten with this one's current
// values, so changes made since construction carry over. The other clone methods work the same
// way.
Ref<NPCWeapon> NPCBow::clone() const {
    Ref<NPCWeapon> copy = create();
    copy->copyFrom(*this);
    return copy;
}

void NPCBow::launch(const Ray& ray, float speed, const DamageInfo& record) {
    // The level keeps the arrow.
    ArrowWeapon::spawnArrow(ray, speed, record);
}

// ---- The grenade launchers

NPCGrenadeWeapon::NPCGrenadeWeapon(const std::string& path) {
    // A failed load is logged but the weapon is still built: fire then uses the numbers it already
    // has, and launch creates nothing.
    description = grenadeDescCache.get(path, true);
    if (description.isNull())
        errorLog.write("NPCGrenadeWeapon failed to load grenade descriptor '", path, "'\n");
    hurtsPlatforms = 1;
    if (description.isValid()) {
        // One explosive made and dropped loads its assets before the first
        // shot.
        Ref<ExplosiveObject> test = ExplosiveObject::create(*description, Vector4());
        if (test.isValid())
            test.deleteObject();
    }
}

NPCGrenadeWeapon::~NPCGrenadeWeapon() {
    description.release();
}

// The descriptor's numbers are written over the members before each shot, so setting
// projectileSpeed, leadFactors or maxLead by hand has no effect while a descriptor is loaded. This
// has to happen before the base's fire, which reads them.
void NPCGrenadeWeapon::fire(bool sureKill, Object* shooter) {
    if (description.isValid()) {
        projectileSpeed = description->throwSpeed;
        leadFactors = description->targetLead;
        maxLead = description->maxLead;
    }
    NPCProjectileWeapon::fire(sureKill, shooter);
}

void NPCGrenadeWeapon::copyFrom(const NPCWeapon& other) {
    NPCProjectileWeapon::copyFrom(other);
    // Both weapons then refer to the same descriptor, so a change to it shows in both.
    if (const auto* launcher = dynamic_cast<const NPCGrenadeWeapon*>(&other))
        description = launcher->description;
}

// The damage rolled in fire and its kill flag are not passed on; of the weapon's settings the
// explosive's own record only takes hitsPlatforms.
void NPCGrenadeWeapon::launch(const Ray& ray, float speed, const DamageInfo& record) {
    (void)record;
    if (description.isNull())
        return;
    Ref<ExplosiveObject> explosive = ExplosiveObject::create(*description, Vector4());
    if (explosive.isNull())
        return;
    // The record and the target are set before the launch, so the explosive has both from the
    // start of its flight.
    explosive->getDamageRecord().hitsPlatforms = hurtsPlatforms;
    explosive->setTarget(target);
    launchExplosive(explosive, ray, speed, false);
}

NPCMA22Artillery::NPCMA22Artillery() : NPCGrenadeWeapon("base/weapon/ma22grenade.gren") {
    // The interval is rolled once per gun, not per shot: a roll of 0.5 gives 7.5. Guns made one
    // after the other therefore usually differ.
    applyLauncherSettings(*this, {nullptr, ma22Reports, 7000.0f, 0.0f, true, Vector4(0.0f, 0.0f, -5.0f, 0.0f),
                                  endlessMagazine, 5.0f + 5.0f * globalRandom.nextFloat(), 2, 300.0f});
    // Flips the firing axis, in keeping with the negative z of the muzzle offset; it only matters
    // for shots without a target to solve for.
    reverseAim = 1;
}

Ref<NPCWeapon> NPCMA22Artillery::create() {
    return Ref<NPCWeapon>(new NPCMA22Artillery);
}

Ref<NPCWeapon> NPCMA22Artillery::clone() const {
    Ref<NPCWeapon> copy = create();
    copy->copyFrom(*this);
    return copy;
}

NPCWW1Artillery::NPCWW1Artillery() : NPCGrenadeWeapon("base/weapon/ww1artillery.gren") {
    // Shares the other artillery's reports, but holds a single round and fires along its positive
    // axis.
    applyLauncherSettings(*this, {"muzzle/npcMP34.pfx", ma22Reports, 7000.0f, 0.0f, true,
                                  Vector4(0.0f, 0.0f, 5.0f, 0.0f), 1, 1.0f, 1, 300.0f});
}

Ref<NPCWeapon> NPCWW1Artillery::create() {
    return Ref<NPCWeapon>(new NPCWW1Artillery);
}

Ref<NPCWeapon> NPCWW1Artillery::clone() const {
    Ref<NPCWeapon> copy = create();
    copy->copyFrom(*this);
    return copy;
}

NPCTrenchRocket::NPCTrenchRocket() : NPCGrenadeWeapon("base/weapon/trenchrocket.gren") {
    // Its list has three reports, and the null fourth entry is skipped.
    applyLauncherSettings(*this, {"muzzle/npcTrenchRocket.pfx",
                                  ar55Reports, 3000.0f, 0.8f, true,
                                  Vector4(0.0f, 0.0f, 5.0f, 0.0f), 1, 1.0f, 1, 300.0f});
}

Ref<NPCWeapon> NPCTrenchRocket::create() {
    return Ref<NPCWeapon>(new NPCTrenchRocket);
}

Ref<NPCWeapon> NPCTrenchRocket::clone() const {
    Ref<NPCWeapon> copy = create();
    copy->copyFrom(*this);
    return copy;
}

NPCHeavyGrenade::NPCHeavyGrenade() : NPCGrenadeWeapon("base/weapon/heavygrenade.gren") {
    // The only launcher here without a reload sound. The interval starts at 3 and a roll of 0.5
    // makes it 3.5.
    applyLauncherSettings(*this, {nullptr, ma22Reports, 3000.0f, 0.0f, false, Vector4(0.0f, 0.0f, 1.0f, 0.0f),
                                  2147483647, 3.0f + globalRandom.nextFloat(), 1, 200.0f});
    startSound = loadSoundEffect("base/sound/weapons/heavygun/warningsound.wav", false);
    // The sound may have failed to load, so it is checked before it is adjusted.
    if (startSound.isValid()) {
        startSound->setLoudness(3600.0002f);
        startSound->setVolume(1.3f);
    }
}

Ref<NPCWeapon> NPCHeavyGrenade::create() {
    return Ref<NPCWeapon>(new NPCHeavyGrenade);
}

Ref<NPCWeapon> NPCHeavyGrenade::clone() const {
    Ref<NPCWeapon> copy = create();
    copy->copyFrom(*this);
    return copy;
}

namespace {

// Values other than 0 and 1 count as far. getType splits the range the same way, and the two have
// to stay in step or the type would not match the loaded descriptor. A free function, because it
// is called before the base class is constructed.
const char* lavaBombFile(std::int32_t range) {
    if (range == 0)
        return "base/weapon/lavabomb_near.gren";
    if (range == 1)
        return "base/weapon/lavabomb_medium.gren";
    return "base/weapon/lavabomb_far.gren";
}

} // namespace

// The base is built before the range member exists, so the file is chosen from the parameter.
NPCLavaBomber::NPCLavaBomber(std::int32_t bombRange) : NPCGrenadeWeapon(lavaBombFile(bombRange)), range(bombRange) {
    applyLauncherSettings(*this, {nullptr, ma22Reports, 3000.0f, 0.8f, true, Vector4(0.0f, 0.0f, 5.0f, 0.0f), 1,
                                  1.0f, 1, 300.0f});
}

Ref<NPCWeapon> NPCLavaBomber::create(std::int32_t bombRange) {
    return Ref<NPCWeapon>(new NPCLavaBomber(bombRange));
}

WeaponType NPCLavaBomber::getType() const {
    if (range == 0)
        return weaponLavaBombNear;
    if (range == 1)
        return weaponLavaBombMedium;
    return weaponLavaBombFar;
}

Ref<NPCWeapon> NPCLavaBomber::clone() const {
    // The range goes through the constructor because copyFrom does not carry it, and without it
    // the copy would report the wrong type.
    Ref<NPCWeapon> copy = create(range);
    copy->copyFrom(*this);
    return copy;
}

} // namespace zv
