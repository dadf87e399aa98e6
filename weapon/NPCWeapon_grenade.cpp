// The NPC weapon's hand grenades: the description, the grenade made ready
// and the 45-degree lob at the target.

#include <cmath>

#include "core/Random.h"
#include "physics/PhysicsWorld.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/GrenadeDesc.h"
#include "weapon/NPCWeapon.h"
#include "world/Object.h"

namespace zv {

namespace {

// A grenade's fuse from the throw: 3.8 s plus up to 0.7 s.
constexpr float grenadeFuseBase = 3.8f;
constexpr float grenadeFuseVariation = 0.7f;
// Units up and forward of the weapon a grenade leaves without a hand.
constexpr float throwOffset = 3.0f;
// The spin of a thrown grenade: 60 times a random 0.4 to 1 per axis.
constexpr float throwSpin = 60.0f;

} // namespace

void NPCWeapon::setGrenade(const std::string& path, bool load) {
    if (!load) {
        grenadePath = path;
        return;
    }
    Ref<GrenadeDesc> description = grenadeDescCache.get(path, true);
    if (description.isNull())
        return;
    // A test explosive loads the grenade's mesh, effects and sounds now.
    Ref<ExplosiveObject> test = ExplosiveObject::create(*description, Vector4());
    if (test.isNull())
        return;
    test.deleteObject();
    grenadePath = path;
}

Ref<ExplosiveObject> NPCWeapon::createGrenade() {
    if (grenadePath.empty())
        return {};
    Ref<ExplosiveObject> grenade = createExplosive(grenadePath, Vector4(), true);
    if (grenade.isNull())
        return {};
    grenade->desc.fuse = grenadeFuseBase + grenadeFuseVariation * globalRandom.nextFloat();
    grenade->arm(true);
    return grenade;
}

bool NPCWeapon::prepareGrenade() {
    if (grenades > 0 && preparedGrenade.isNull())
        preparedGrenade = createGrenade();
    return preparedGrenade.isValid() && !preparedGrenade->isInLevel() && grenades > 0;
}

Vector4 NPCWeapon::lobVelocity(const Vector4& d, float g) {
    const float h = std::sqrt(d.x * d.x + d.z * d.z);
    const float squared = h * g * -0.5f;
    // Gravity pulling upwards (or none) has no lob: the grenade is dropped.
    const float v = squared > 0.0f ? std::sqrt(squared) : 0.0f;
    const Vector4 n = Vector4(d.x, 0.0f, d.z, d.w).normalized();
    return Vector4(n.x * v, n.y * v + v, n.z * v, n.w);
}

void NPCWeapon::throwGrenade(const Matrix4& placement) {
    throwGrenadeFrom(&placement);
}

void NPCWeapon::throwGrenadeFrom(const Matrix4* placement) {
    if (preparedGrenade.isNull())
        preparedGrenade = createGrenade();
    if (preparedGrenade.isValid() && target.isValid()) {
        ExplosiveObject& grenade = *preparedGrenade;
        if (grenade.getPhysicsNode().isValid())
            grenade.getPhysicsNode()->setEnabled(true);
        const Vector4 t = transform.column(3);
        if (placement) {
            grenade.setTransform(*placement);
        } else {
            const Vector4 y = transform.column(1);
            const Vector4 z = transform.column(2);
            grenade.setPosition(Vector4(t.x + throwOffset * (y.x + z.x), t.y + throwOffset * (y.y + z.y),
                                        t.z + throwOffset * (y.z + z.z), t.w + y.w + z.w));
        }
        grenade.addToLevel();
        grenade.updateLod();
        Vector4 d = target->getPosition() - t;
        d.y = 0.0f;
        grenade.setVelocity(lobVelocity(d, physicsSettings.gravityY));
        if (grenade.getPhysicsNode().isValid() && grenade.getPhysicsNode()->getActor()) {
            const float a = globalRandom.range(0.4f, 1.0f);
            const float b = globalRandom.range(0.4f, 1.0f);
            const float c = globalRandom.range(0.4f, 1.0f);
            grenade.setAngularVelocity(Vector4(throwSpin * a, throwSpin * b, throwSpin * c, 0.0f));
        }
        preparedGrenade.release();
    }
    grenades = grenades > 0 ? grenades - 1 : 0;
}

} // namespace zv
