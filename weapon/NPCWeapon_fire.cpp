// The NPC weapon's trigger pull: bullets with aiming error and a chance to
// miss, tracer, report, muzzle flash and light, casing and noise.
//
// A bullet's hit chance is full at the muzzle and falls with the square of
// the distance to the weapon's accuracy at 40 units; a target the weapon
// treats gently (a damage factor below 1) is also missed more often near by.
// A miss is a bullet that passes through characters: it still strikes the
// walls and objects around the target.

#include <cmath>
#include <limits>

#include "ai/Receivers.h"
#include "character/Character.h"
#include "character/DamageInfo.h"
#include "character/Player.h"
#include "core/Random.h"
#include "effects/Impacts.h"
#include "effects/PEffect.h"
#include "physics/Raycast.h"
#include "weapon/BulletTrace.h"
#include "weapon/NPCWeapon.h"
#include "weapon/Weapon.h"
#include "world/Object.h"

namespace zv {

namespace {

constexpr float impulsePerDamage = 3.0f;
constexpr float earthquakeFactor = 0.25f;
// Collision groups the tracer's ray stops at.
constexpr std::uint32_t tracerRayGroups = 0x816BA;
constexpr std::uint32_t tracerRayHints = 23;
constexpr float fireMuzzleLightLifetime = 0.15f;
constexpr float flybyBox = 10.0f;

Character* asCharacter(Object* object) {
    if (!object)
        return nullptr;
    const ObjectKind kind = object->getKind();
    if (kind != npcObjectKind && kind != playerObjectKind)
        return nullptr;
    return dynamic_cast<Character*>(object);
}

// The tracer's frame: Z against the bullet's flight, X level across it.
Matrix4 tracerMatrix(const Matrix4& placement, const Vector4& muzzle, const Vector4& dir) {
    Matrix4 t = placement;
    const Vector4 x(dir.z, 0.0f, -dir.x, 0.0f);
    const Vector4 y = Vector4::cross(x, dir);
    const float rows[3][4] = {{x.x, x.y, x.z, 0.0f}, {y.x, y.y, y.z, 0.0f}, {-dir.x, -dir.y, -dir.z, dir.w}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            t.M[4 * r + c] = rows[r][c];
    t.M[12] = muzzle.x;
    t.M[13] = muzzle.y;
    t.M[14] = muzzle.z;
    return t;
}

} // namespace

float NPCWeapon::hitChance(float distance, float accuracy, float damageFactor) {
    if (distance >= npcAccuracyFadeDistance)
        return accuracy;
    const float t = (distance / npcAccuracyFadeDistance) * (distance / npcAccuracyFadeDistance);
    return (1.0f - t * (1.0f - accuracy)) * (0.5f * damageFactor + 0.5f);
}

float NPCWeapon::crossingFactor(const Object* target, const Vector4& muzzle) {
    const Character* character = asCharacter(const_cast<Object*>(target));
    if (!character)
        return 1.0f;
    Vector4 v = character->getVelocity();
    v.y = 0.0f;
    v.normalize();
    Vector4 d = character->getPosition() - muzzle;
    d.y = 0.0f;
    d.normalize();
    const float side = 1.0f - std::fabs(v.x * d.x + v.y * d.y + v.z * d.z);
    float s = character->horizontalSpeed / 20.0f;
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    return 1.0f - side * 0.4f * s;
}

void NPCWeapon::fire(bool sureKill, Object* shooter) {
    Vector4 muzzle = muzzleOffset;
    muzzle.transformBy(transform);
    for (int bullet = 0; bullet < bulletsPerShot; ++bullet) {
        Object* aimed = target.get();
        float dist = std::numeric_limits<float>::infinity();
        Vector4 dir;
        bool aimedAtTarget = false;
        if (aimed) {
            Vector4 aim = aimed->getPosition();
            if (!sureKill && !exact)
                aim += Random::pointInBox(Vector4(-scatterXZ, -scatterY, -scatterXZ, 0.0f),
                                          Vector4(scatterXZ, scatterY, scatterXZ, 0.0f));
            const Vector4 d = aim - muzzle;
            dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // A target at the muzzle itself gives no direction: the shot
            // leaves along the weapon's own axis instead of a NaN one.
            if (dist > 0.0f) {
                dir = Vector4(d.x / dist, d.y / dist, d.z / dist, d.w);
                aimedAtTarget = true;
            }
            if (aimedAtTarget && sweep) {
                const float* s = sweepMatrix.M;
                dir = Vector4(dir.x * s[0] + dir.y * s[4] + dir.z * s[8], dir.x * s[1] + dir.y * s[5] + dir.z * s[9],
                              dir.x * s[2] + dir.y * s[6] + dir.z * s[10], dir.w);
            }
        }
        if (!aimedAtTarget) {
            dir = transform.column(2);
            if (reverseAim) {
                dir.x = -dir.x;
                dir.y = -dir.y;
                dir.z = -dir.z;
            }
            if (!exact) {
                const Vector4 r = Random::pointInBox(Vector4(-1, -1, -1, 0), Vector4(1, 1, 1, 0));
                dir.x += idleSpread * r.x;
                dir.y += idleSpread * r.y;
                dir.z += idleSpread * r.z;
            }
            dir.normalize();
        }
        float factor = 1.0f;
        if (aimed)
            factor = aimed->getKind() == playerObjectKind ? playerDamageFactor : npcDamageFactor;

        DamageInfo record;
        record.sourcePosition = muzzle;
        record.attacker = shooter;
        record.killAtOnce = sureKill ? 1 : 0;
        record.hitsPlatforms = hurtsPlatforms;
        record.lethal = lethalRange > dist ? 1 : 0;
        record.attackerTeams = team;
        Character* npcTarget =
            aimed && aimed->getKind() == npcObjectKind ? dynamic_cast<Character*>(aimed) : nullptr;
        if (sureKill && npcTarget)
            record.amount = npcTarget->getHealth();
        else
            record.amount = (damageMin + (damageMax - damageMin) * globalRandom.nextFloat()) * factor;
        record.direction = Vector4(0.0f, 0.0f, impulsePerDamage * record.amount, 0.0f);

        float p = hitChance(dist, accuracy, factor) * crossingFactor(aimed, muzzle);
        if (const Player* player = Player::current(); player && player->isQuaking())
            p *= earthquakeFactor;
        std::uint32_t excluded = 0;
        if (!exact && !sureKill && p < globalRandom.nextFloat())
            excluded = npcMissExcludedGroups;

        traceBullet(Ray(muzzle, dir), record, -1.0f, excluded, true);
        // The trace may leave a sure kill's target standing (it struck
        // something first): the weapon finishes the job itself.
        if (sureKill && npcTarget && npcTarget->getHealth() > 0.0f) {
            DamageResult result;
            npcTarget->applyDamage(record, &result);
        }

        if (npcGunParticles && showTracer && tracerEffect.isValid()) {
            NxRaycastHit hit;
            if (raycastClosestShapeNormalizing(hit, Ray(muzzle, dir), tracerRayGroups, tracerRayHints, NX_ALL_SHAPES))
                tracerEffect->setMaxDistance(hit.distance);
            tracerEffect->spawnParticleObjects(tracerMatrix(transform, muzzle, dir));
        }

        if (excluded != 0 && aimed && aimed->getKind() == playerObjectKind) {
            if ((globalRandom.draw() & 0x100) != 0)
                pmaterial::playFlyby(aimed->getPosition() + Random::pointInBox(Vector4(-flybyBox, -flybyBox, -flybyBox, 0),
                                                                               Vector4(flybyBox, flybyBox, flybyBox, 0)));
        }
        setAmmo(ammo - 1);
    }
    if (makeNoise)
        broadcastNoise(muzzle, noiseRadius, team);
    if (playFireSound && fireSounds.size() > 0)
        fireSounds.restartRandom();
    if (showMuzzle && muzzleEffect.isValid()) {
        if (npcGunLights && globalRandom.nextFloat() <= lightChance)
            keepFlashAtMuzzle(spawnMuzzleLight(muzzle, lightColour, fireMuzzleLightLifetime, lightRadius),
                              fireMuzzleLightLifetime);
        if (npcGunParticles)
            muzzleEffect->spawnParticleObjects(transform);
    }
    if (npcGunParticles && showBrass && brassEffect.isValid())
        brassEffect->spawnParticleObjects(transform);
    if (needsCocking)
        cockPending = 1;
}

} // namespace zv
