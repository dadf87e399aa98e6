#include "weapon/ArrowWeapon.h"

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "physics/PhysicsNode.h"
#include "weapon/BulletAim.h"

namespace zv {

namespace {

// How far ahead of the eye an arrow starts, clear of the player's body.
constexpr float arrowStartDistance = 4.0f;
float playerArrowSpeed = 80.0f;

} // namespace

ArrowWeapon::ArrowWeapon() : RaycastWeapon(weaponBow) {
    // One arrow made and dropped loads the arrow's mesh before the first
    // shot; it never enters the level.
    Ref<ArrowObject> arrow = ArrowObject::create(DamageInfo());
    if (arrow.isValid())
        arrow.deleteObject();
}

Ref<ArrowObject> ArrowWeapon::spawnArrow(const Ray& ray, float speed, const DamageInfo& record) {
    Ref<ArrowObject> arrow = ArrowObject::create(record);
    if (arrow.isNull())
        return {};
    // Laid along the shot before its first step: an arrow is longer than
    // a man is tall, and one left standing upright would strike the ground
    // below a level shot.
    arrow->orient(Vector4(ray.direction.x, ray.direction.y, ray.direction.z, 0.0f));
    arrow->localMatrix.M[12] = ray.origin.x;
    arrow->localMatrix.M[13] = ray.origin.y;
    arrow->localMatrix.M[14] = ray.origin.z;
    arrow->setTransform(arrow->localMatrix);
    arrow->addToLevel();
    const Ref<PhysicsNode>& node = arrow->getPhysicsNode();
    if (node.isValid()) {
        node->setEnabled(true);
        const Vector4 v = ray.direction * speed;
        node->addForce({Vector4(v.x, v.y, v.z, ray.direction.w), Vector4(), 0, NX_VELOCITY_CHANGE}, false);
    }
    return arrow;
}

void ArrowWeapon::fireShot() {
    static const auto speedVariable = bindConsoleVariable("arrow.speed", &playerArrowSpeed);
    DamageInfo record;
    record.fromPlayer = 1;
    record.attackerTeams = currentPlayerTeams();
    record.amount = damage[0] + (damage[1] - damage[0]) * globalRandom.nextFloat();
    const Matrix4 fire = getFireTransform();
    bool anyArrow = false;
    for (std::uint32_t i = 0; i < bulletsPerShot; ++i) {
        Ray ray = getBulletRay(fire);
        const Vector4 ahead = ray.direction.normalized();
        ray.origin = Vector4(ray.origin.x + ahead.x * arrowStartDistance, ray.origin.y + ahead.y * arrowStartDistance,
                             ray.origin.z + ahead.z * arrowStartDistance, ray.origin.w + ray.direction.w);
        record.amount = damage[0] + (damage[1] - damage[0]) * globalRandom.nextFloat();
        if (spawnArrow(ray, playerArrowSpeed, record).isValid())
            anyArrow = true;
    }
    if (anyArrow)
        Weapon::fireShot();
    else
        stopFireAnimation();
}

Ref<Weapon> makeArrowWeapon() {
    Ref<ArrowWeapon> bow(new ArrowWeapon);
    // The bow is held with the revolver's rig until it has a view model of
    // its own.
    if (!bow->setup("base/weapon/coltnavy/player_coltnavy.mesh", "base/weapon/coltnavy/animation/player_coltnavy.skel",
                    "base/weapon/coltnavy/animation/coltnavy.alogic", "Camera_jt", "muzzle_jt", "hammer_jt", ""))
        errorLog.write("failed to init ", bow->getName(), " animations!\n");
    return bow;
}

} // namespace zv
