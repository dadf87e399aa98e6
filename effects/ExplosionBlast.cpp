// The explosion blast and the world-effects effect.

#include "effects/ExplosionBlast.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "character/DamageInfo.h"
#include "character/Player.h"
#include "core/Random.h"
#include "effects/ExplosionBlast_push.h"
#include "effects/PEffect.h"
#include "nature/UnderBrushObject.h"
#include "nature/Underbrush.h"
#include "physics/Raycast.h"
#include "scene/VisibleSet.h"
#include "sound/SoundPool.h"
#include "weapon/BulletTrace.h"
#include "world/Level.h"
#include "world/MeshObject.h"
#include "world/WorldDraw.h"

namespace zv {

namespace {

constexpr ObjectKind underbrushKind = 32;
constexpr std::uint32_t burningDamageType = 11;
// Shapes that shield the player from a close blast: world geometry,
// buildings, props and bodies.
constexpr std::uint32_t blastShieldGroups = 0x8148Au;
// Within this squared distance a blast that reaches the player's eye kills
// him outright when the caller allows it.
constexpr float killDistanceSquared = 225.0f;
// How many objects ahead of the one it works on the blast asks for the
// next objects' memory.
constexpr std::uint32_t lookAhead = 4;

Ref<PEffect>& worldEffectsHandle() {
    static Ref<PEffect> effect;
    return effect;
}

// Shakes, deafens and kicks the player by the blast's nearness; true when
// the blast killed him outright.
bool shakePlayer(Player& player, const Vector4& centre, const Vector4& offset, float q, float r,
                 const DamageInfo& damage, bool killPlayer) {
    const float twoRR = 2.0f * r * r;
    if (q < twoRR) {
        const float f = 1.0f - std::sqrt(q / twoRR);
        if (f > 0.75f) {
            startSoundFade(0.2f, 0.5f, 10.0f * f); // deafened: the sound ducks and comes back
            player.playVoice("EarRing", false, false, 0.0f, false);
        }
        player.viewSway.addRattle(30.0f * std::sqrt(f));
        const Matrix4 eye = player.getEyeMatrix();
        const float side = eye.M[0] * offset.x + eye.M[1] * offset.y + eye.M[2] * offset.z;
        if (side < 0.0f)
            player.kickView(-25.0f * f, -5.0f * f, 5.0f * f, 5.0f * f);
        else
            player.kickView(5.0f * f, -5.0f * f, 25.0f * f, 5.0f * f);
    }
    if (!killPlayer || q >= killDistanceSquared)
        return false;
    // Unlimited reach: anything on the whole line through the eye shields.
    NxRaycastHit hit;
    const Vector4 toEye = player.getEyePosition() - centre;
    if (raycastClosestShapeNormalizing(hit, Ray(centre, Vector4(toEye.x, toEye.y, toEye.z, 0.0f)),
                                       blastShieldGroups, NX_RAYCAST_SHAPE, NX_ALL_SHAPES))
        return false;
    DamageInfo kill = damage;
    kill.type = damageCockPunch;
    kill.amount = 2.0f * (player.description.maxHealth + 0.1f);
    kill.attacker = nullptr;
    DamageResult result;
    player.applyDamage(kill, &result);
    return true;
}

void startBlastSoundAndEffect(const Vector4& centre) {
    Ref<PEffect>& effect = worldEffectsHandle();
    if (effect.isNull()) {
        SoundPool& sounds = explosionSounds();
        for (int i = 1; i <= 4; ++i)
            sounds.addFileWith(std::string(explosionSoundFolder) + "explosion" + std::to_string(i) + ".WAV",
                               7000.0f, 1.0f);
        effect = PEffect::get(worldEffectsFile, true);
    }
    if (effect.isNull())
        return;
    if (Ref<SoundEffect> sound = explosionSounds().pick(); sound.isValid()) {
        sound->setPosition(centre);
        sound->restart();
    }
    Matrix4 at;
    at.M[12] = centre.x;
    at.M[13] = centre.y;
    at.M[14] = centre.z;
    effect->createInstance(at);
}

// The plain mesh objects the blast meets, waiting in a row with their
// bodies' push records: the formula runs over the row's lanes together,
// then the bodies in reach take their pushes in one batch (whose bodies are
// asked for ahead of time). The row is carried out before the blast calls
// anything else, so every body takes its pushes in the objects' order and
// no actor is made or released while they wait; the damage record then
// holds the last one's hit, as if each had been hit in turn.
class PushRow {
public:
    explicit PushRow(const blastpush::Blast& blast) : mBlast(blast) {}

    // Adds the objects from index i on that are plain mesh objects with a
    // body able to take the push, up to the first other object; answers
    // that object's index (the count when none is left). Nothing is added
    // to the level meanwhile: only full rows are carried out.
    std::uint32_t gather(const Array<Ref<Object>>& objects, std::uint32_t i, DamageInfo& damage) {
        const std::uint32_t count = objects.count;
        std::size_t n = mCount;
        for (; i < count; ++i) {
            // The handles' count blocks and the objects lie scattered on
            // the heap: each is asked for a few objects ahead, the block
            // first, so that its loads overlap the work on the objects
            // before it.
            if (i + 2 * lookAhead < count)
                __builtin_prefetch(objects[i + 2 * lookAhead].block());
            if (i + lookAhead < count)
                if (const Object* ahead = objects[i + lookAhead].get())
                    __builtin_prefetch(&ahead->centre);
            // No handle is taken: most objects of a level are out of
            // reach, and a handle costs two count changes.
            const Object* object = objects[i].get();
            if (!object)
                continue;
            if (object->getKind() != MeshObject::kind)
                break;
            const NxPushRecord* record = static_cast<const MeshObject*>(object)->findPushRecord();
            if (!record)
                break;
            if (n == blastpush::Lanes::capacity) {
                mCount = n;
                carryOut(damage);
                n = 0;
            }
            mLanes.x[n] = object->centre.x;
            mLanes.y[n] = object->centre.y;
            mLanes.z[n] = object->centre.z;
            mLanes.radius[n] = object->radius;
            mLanes.mass[n] = record->mass;
            mW[n] = object->centre.w;
            mRecords[n] = record;
            ++n;
        }
        mCount = n;
        return i;
    }
    void carryOut(DamageInfo& damage) {
        if (mCount == 0)
            return;
        const std::uint64_t reached = blastpush::computeHits(mBlast, mLanes, mCount);
        mCount = 0;
        if (reached == 0)
            return;
        const NxVec3 at =
            NxPushRowAtPositions(mRecords, mLanes.impulseX, mLanes.impulseY, mLanes.impulseZ, reached);
        const std::size_t last = 63 - static_cast<std::size_t>(__builtin_clzll(reached));
        const Vector4& centre = mBlast.centre;
        const Vector4 offset(mLanes.x[last] - centre.x, mLanes.y[last] - centre.y, mLanes.z[last] - centre.z,
                             mW[last] - centre.w);
        const blastpush::Hit hit = blastpush::hitOf(mBlast, offset, mLanes.radius[last], mLanes.mass[last]);
        damage.amount = hit.amount;
        damage.hitPoint = Vector4(at.x, at.y, at.z, 1.0f);
        damage.sourcePosition = centre;
        damage.direction = hit.direction;
        damage.hitNormal = Vector4(0.0f, 1.0f, 0.0f, 0.0f);
        damage.type = damageExplosive;
    }

private:
    blastpush::Blast mBlast;
    blastpush::Lanes mLanes;
    float mW[blastpush::Lanes::capacity];
    const NxPushRecord* mRecords[blastpush::Lanes::capacity];
    std::size_t mCount = 0;
};

} // namespace

void ExplosionBlast(const Vector4& centre, float radius, DamageInfo& damage, bool soundAndEffect,
                    float impulseScale, bool killPlayer) {
    Level* level = currentLevelPointer();
    if (!level)
        return;
    const float full = damage.amount;
    const float rr = radius * radius;
    blastpush::Blast blast;
    blast.centre = centre;
    blast.radius = radius;
    blast.full = full;
    blast.impulseScale = impulseScale;
    PushRow pending(blast);
    // The count is read every time: objects the blast adds are visited too.
    for (std::uint32_t i = 0; i < level->allObjects.count; ++i) {
        // A plain mesh object's push waits with the others in a row; every
        // other object takes the hit through applyDamage, after them.
        i = pending.gather(level->allObjects, i, damage);
        if (i >= level->allObjects.count)
            break;
        Object* object = level->allObjects[i].get();
        const ObjectKind kind = object->getKind();
        const Vector4 offset = object->centre - centre;
        float d = offset.length() - object->radius;
        if (d < 0.0f)
            d = 0.0f;
        const float q = d * d;
        if (kind == underbrushKind) {
            pending.carryOut(damage);
            // Ground cover is pressed flat around the centre, never damaged.
            if (auto* cover = dynamic_cast<UnderBrushObject*>(object))
                if (cover->getField().isValid())
                    cover->getField()->flattenAt(centre, radius);
            continue;
        }
        const bool isPlayer = kind == playerKind;
        if (isPlayer) {
            pending.carryOut(damage);
            const Ref<Object> held = level->allObjects[i];
            if (auto* player = dynamic_cast<Player*>(object))
                if (shakePlayer(*player, centre, offset, q, radius, damage, killPlayer))
                    continue;
        }
        if (!(q < rr))
            continue;
        pending.carryOut(damage);
        const float falloff = 1.0f - 0.7f * d / radius;
        float amount = full * falloff * falloff;
        if (isPlayer)
            amount *= 0.3f;
        damage.amount = amount;
        damage.hitPoint = object->getPosition();
        damage.sourcePosition = centre;
        if (q < 0.00001f) {
            damage.direction = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        } else {
            const Vector4 n = offset.normalized();
            const float push = 1.3f * amount * impulseScale;
            damage.direction = Vector4(push * n.x, push * n.y, push * n.z, n.w);
        }
        damage.hitNormal = Vector4(0.0f, 1.0f, 0.0f, 0.0f);
        damage.type = damageExplosive;
        DamageResult result;
        // Held while it takes the hit, which may end it.
        const Ref<Object> held = level->allObjects[i];
        held->applyDamage(damage, &result);
    }
    pending.carryOut(damage);
    if (soundAndEffect)
        startBlastSoundAndEffect(centre);
}

void scatterBurnRays(const Vector4& origin, float distance, DamageInfo& damage, std::uint32_t count) {
    const Vector4 lo(-1.0f, -0.25f, -1.0f, 0.0f);
    const Vector4 hi(1.0f, 0.25f, 1.0f, 0.0f);
    for (std::uint32_t i = 0; i < count; ++i) {
        Vector4 direction = globalRandom.rangeVector(lo, hi);
        direction.w = 0.0f;
        direction.normalize();
        damage.type = burningDamageType;
        traceBullet(Ray(origin, direction), damage, distance, 0, false);
    }
}

void updateWorldEffects(float stepTime) {
    if (PEffect* effect = worldEffects())
        effect->update(stepTime);
}

void collectWorldEffectSystems(VisibleSet& set) {
    if (PEffect* effect = worldEffects())
        effect->collectActiveSystems(set);
}

PEffect* worldEffects() {
    return worldEffectsHandle().get();
}

SoundPool& explosionSounds() {
    static SoundPool sounds;
    return sounds;
}

void releaseWorldEffects() {
    worldEffectsHandle().release();
    explosionSounds() = SoundPool();
}

} // namespace zv
