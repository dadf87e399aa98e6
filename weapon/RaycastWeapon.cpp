/*
 * Fires a shot as a batch of instantly traced bullets and draws tracers for some of them.
 * readParameters and setTracerEffect prepare the state that fireShot later reads. fireShot takes
 * one fire matrix, asks getBulletRay for a ray per bullet, traces it, and may spawn a tracer,
 * before handing over to the base discharge. update and addEffects let the base class go first,
 * then advance the tracer particles and offer them for drawing.
 */
#include "weapon/RaycastWeapon.h"

#include <algorithm>

#include "character/DamageInfo.h"
#include "character/Player.h"
#include "core/Random.h"
#include "effects/PEffect.h"
#include "weapon/BulletAim.h"
#include "weapon/BulletTrace.h"
#include "weapon/WeaponDesc.h"

namespace zv {

namespace {

// A bullet that hits something closer than this bends its tracer from the
// muzzle to the hit.
constexpr float tracerBendDistanceSquared = 400.0f * 400.0f;

} // namespace

RaycastWeapon::RaycastWeapon(WeaponType type) : mType(type) {}

RaycastWeapon::~RaycastWeapon() = default;

void RaycastWeapon::setTracerEffect(const std::string& path) {
    Ref<PEffect> effect = PEffect::get(path, true);
    if (effect.get() != tracerEffect.get())
        tracerEffect = effect;
}

void RaycastWeapon::readParameters(const Ref<WeaponDesc>& desc) {
    AnimatedWeapon::readParameters(desc);
    // The base has already been given the description; without one, the values below keep what
    // they had.
    if (desc.isNull())
        return;
    const WeaponDatumSet& set = desc->merged;
    set.readFloat("range", range);
    // A count of -1 becomes 4294967295 in the cast and is then cut to 1024.
    std::int32_t bullets = 0;
    // The count is unsigned; a huge one would keep a shot tracing for ever.
    if (set.readInt("bulletsPerShot", bullets))
        bulletsPerShot = std::min(static_cast<std::uint32_t>(bullets), maxBulletsPerShot);
    set.readFloat("bulletSpread", bulletSpread);
    set.readFloat("autoAimAngle", autoAimAngle);
    set.readFloat("tracerChance", tracerChance);
}

void RaycastWeapon::update(float dt, bool visible) {
    AnimatedWeapon::update(dt, visible);
    if (tracerEffect.isValid())
        tracerEffect->update(dt);
}

void RaycastWeapon::addEffects(VisibleSet& set) {
    AnimatedWeapon::addEffects(set);
    if (tracerEffect.isValid())
        tracerEffect->collectActiveSystems(set);
}

Matrix4 RaycastWeapon::getFireTransform() const {
    // Works on a copy, so aiming help and spread never alter the weapon's placement. Auto-aim
    // comes first, so that the spread turns around the corrected aim.
    Matrix4 m = transform;
    applyAutoAim(m);
    spreadFireMatrix(m, bloom, ironSightBob && getAimFraction() > 0.99f, swayX, swayY);
    return m;
}

Ray RaycastWeapon::getBulletRay(const Matrix4& fire) const {
    // The origin is taken from the placement, not from the fire matrix, which here supplies the
    // direction.
    return bulletRay(Vector4(transform.M[12], transform.M[13], transform.M[14], transform.M[15]), fire,
                     bulletSpread);
}

bool RaycastWeapon::applyAutoAim(Matrix4& m) const {
    return zv::applyAutoAim(m, autoAimAngle);
}

void RaycastWeapon::fireShot() {
    Player* shooter = Player::current();
    // One record serves the whole shot: the type, attacker and teams stay, while amount, direction
    // and hitPoint are set afresh for each bullet.
    DamageInfo record;
    record.type = static_cast<std::uint32_t>(damageKind);
    record.scaryness = scaryness;
    record.fromPlayer = 1;
    record.attacker = shooter;
    record.attackerTeams = static_cast<std::uint16_t>(currentPlayerTeams() & friendTeamMask);

    // Taken once per shot, outside the loop: the call may draw random numbers, and all pellets
    // must share one bloom turn.
    const Matrix4 fire = getFireTransform();
    const Vector4 muzzle = getMuzzlePosition();
    bool anyPassed = false;
    for (std::uint32_t i = 0; i < bulletsPerShot; ++i) {
        const Ray ray = getBulletRay(fire);
        // Linear between the two damage bounds: 20 and 30 with a roll of 0.25 give 22.5.
        record.amount = damage[0] + (damage[1] - damage[0]) * globalRandom.nextFloat();
        record.direction = Vector4(0.0f, 0.0f, damageForce, 0.0f);
        // Where a bullet that hits nothing is taken to end, far away.
        record.hitPoint = ray.origin + Vector4(9000.0f, 9000.0f, 9000.0f, 0.0f);
        if (traceBullet(ray, record, range, 0, true))
            anyPassed = true;

        Vector4 dir = ray.direction;
        // The bullet starts at the eye but its tracer at the muzzle, and for a near hit the two
        // lines differ visibly. A hit 300 units from the muzzle (90000 < 160000) bends the tracer;
        // one at 500 keeps the bullet's direction.
        Vector4 toHit = record.hitPoint - muzzle;
        toHit.w = 0.0f;
        if (toHit.lengthSquared() < tracerBendDistanceSquared) {
            dir = toHit;
            dir.normalize();
        }
        // The roll is drawn only when there is an effect, so a gun without tracers uses fewer
        // random numbers. With a chance of 0.25, a roll of 0.2 spawns one.
        if (tracerEffect.isValid() && globalRandom.nextFloat() * 100.0f < tracerChance * 100.0f)
            tracerEffect->spawnParticleObjects(tracerMatrix(dir, muzzle, fire.M[15]));
    }
    // Comes after the traces, so the recoil and bloom of this discharge do not disturb its own
    // bullets.
    AnimatedWeapon::fireShot();
    if (!anyPassed)
        blockedShotFade = 1.0f;
}

} // namespace zv
