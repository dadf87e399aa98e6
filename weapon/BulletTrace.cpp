// The bullet trace: the straight and the drooping segment through the
// physics scene, the hit on whatever owns the shape, the splash of water
// crossed on the way, and the notice to the brains near the line of fire.

#include "weapon/BulletTrace.h"

#include <algorithm>
#include <cmath>

#include "ai/AiEntity.h"
#include "ai/Receivers.h"
#include "character/DamageInfo.h"
#include "core/ConsoleVariable.h"
#include "effects/Impacts.h"
#include "nature/Underbrush.h"
#include "physics/PhysicsNode.h"
#include "physics/Raycast.h"
#include "weapon/Weapon.h"
#include "world/Level.h"
#include "world/Object.h"

namespace zv {

namespace {

// What the solid cast reports: shape, impact, distance, face normal and
// material; the water cast leaves the material out.
constexpr std::uint32_t solidHints = 211u;
constexpr std::uint32_t waterHints = 83u;
constexpr float waterPush = 50.0f;

struct DropSettings {
    float weight = 2.0f; // "gun.drop"
    float scale = 4.0f;  // "gun.drop.scale"
};

const DropSettings& dropSettings() {
    static DropSettings settings;
    static const auto weight = bindConsoleVariable("gun.drop", &settings.weight);
    static const auto scale = bindConsoleVariable("gun.drop.scale", &settings.scale);
    return settings;
}

bool finite3(const Vector4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vector4 impactPoint(const NxRaycastHit& hit) {
    return Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f);
}

Vector4 impactNormal(const NxRaycastHit& hit) {
    return Vector4(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z, 0.0f);
}

// The object behind a shape; none when the shape has no owner or its owner
// is gone or about to be deleted. The link is weak: a freed object reads as
// none, never as a dangling pointer.
Ref<Object> ownerOf(const NxShape& shape) {
    const ActorUserData* data = getActorUserData(&shape.getActor());
    Ref<Object> owner = data ? data->owner.lock() : Ref<Object>();
    if (owner.isValid() && owner->isDeleteFlagged())
        return Ref<Object>();
    return owner;
}

// A player's bullet stops harmlessly at an NPC of the shooter's teams,
// unless friendly fire is on. An NPC without an agent counts as every team.
bool sparesFriend(const Object& target, const DamageInfo& damage) {
    if (target.getKind() != npcObjectKind || !damage.fromPlayer)
        return false;
    const std::uint16_t teams = target.getAiEntity().isValid() ? target.getAiEntity()->getTeam() : 0xFFFFu;
    return (teams & damage.attackerTeams) != 0 && !playerFriendlyFire;
}

} // namespace

float bulletElevation(const Vector4& d) {
    Vector4 raised(d.x, 0.93f * std::sqrt(d.x * d.x + d.z * d.z), d.z, 0.0f);
    raised.normalize();
    return std::clamp(raised.x * d.x + raised.y * d.y + raised.z * d.z, 0.0f, 1.0f);
}

Vector4 bulletDropDirection(const Vector4& d, float k) {
    const float weight = dropSettings().weight;
    const float down = d.y > 0.0f ? -d.y : d.y;
    return Vector4(d.x * k * weight, down * k * weight - (1.0f - k), d.z * k * weight, d.w);
}

bool traceBullet(const Ray& ray, DamageInfo& damage, float range, std::uint32_t excludedGroups, bool drop) {
    Vector4 d = ray.direction;
    // A ray without a heading (or with a broken one) traces nothing.
    if (!finite3(ray.origin) || !finite3(d) || !(d.lengthSquared() > 0.0f) || std::isnan(range))
        return true;
    // An endless range is the unlimited one.
    if (std::isinf(range))
        range = 0.0f;
    d.normalize();
    Vector4 o = ray.origin;

    std::uint32_t groups = damage.killAtOnce ? restrictedBulletGroups : bulletGroups;
    groups &= ~excludedGroups;
    if (damage.fromPlayer)
        groups &= ~(1u << 4);

    const float k = bulletElevation(d);
    if (drop)
        range *= k * dropSettings().scale + (1.0f - k);

    NxRaycastHit solid;
    NxRaycastHit water;
    bool solidHit = false;
    bool waterHit = false;
    if (range <= 0.0f) {
        solidHit = raycastClosestShapeWithin(solid, Ray(o, d), unlimitedBulletRange, groups, solidHints, NX_ALL_SHAPES);
        waterHit = raycastClosestShapeWithin(water, Ray(o, d), unlimitedBulletRange, waterGroups, waterHints,
                                             NX_STATIC_SHAPES);
    } else {
        solidHit = raycastClosestShapeWithin(solid, Ray(o, d), range, groups, solidHints, NX_ALL_SHAPES);
        if (solidHit) {
            waterHit = raycastClosestShapeWithin(water, Ray(o, d), unlimitedBulletRange, waterGroups, waterHints,
                                                 NX_STATIC_SHAPES);
        } else if (drop) {
            // The bullet has flown its range and falls from there.
            o = Vector4(o.x + d.x * range, o.y + d.y * range, o.z + d.z * range, o.w + d.w);
            d = bulletDropDirection(d, k);
            d.normalize();
            solidHit = raycastClosestShapeWithin(solid, Ray(o, d), unlimitedBulletRange, groups, solidHints,
                                                 NX_ALL_SHAPES);
            waterHit = raycastClosestShapeWithin(water, Ray(o, d), unlimitedBulletRange, waterGroups, waterHints,
                                                 NX_STATIC_SHAPES);
        }
    }

    if (solidHit && solid.shape) {
        const float h = solid.distance;
        const float push = damage.direction.length();
        damage.sourcePosition = ray.origin;
        damage.hitPoint = impactPoint(solid);
        damage.hitNormal = impactNormal(solid);
        damage.hitShape = solid.shape;
        damage.direction = ray.direction * push;
        if (range <= 0.0f || h < range) {
            Ref<Object> target = ownerOf(*solid.shape);
            const std::uint16_t material = solid.materialIndex != 0 ? solid.materialIndex : solid.shape->getMaterial();
            const bool moving = solid.shape->getActor().isDynamic();
            if (target.isValid() && sparesFriend(*target, damage))
                return false;
            if (target.isValid()) {
                DamageResult result{material, 0};
                target->applyDamage(damage, &result);
            }
            pmaterial::handleBulletHit(damage, target, material, ray.direction, damage.hitPoint, damage.hitNormal,
                                       moving);
        }
        if (waterHit && water.shape && water.distance < h) {
            damage.sourcePosition = ray.origin;
            damage.hitPoint = impactPoint(water);
            damage.hitNormal = impactNormal(water);
            damage.direction = ray.direction * waterPush;
            damage.hitShape = water.shape;
            if (Ref<Object> pond = ownerOf(*water.shape); pond.isValid()) {
                DamageResult result{0, 0};
                pond->applyDamage(damage, &result);
            }
            pmaterial::handleBulletHit(damage, Ref<Object>(), pmaterial::Water, ray.direction, damage.hitPoint,
                                       damage.hitNormal, false);
        }
    }

    // The player's bullets stir the ground cover along their last leg, up to
    // the impact or as far as they flew.
    if (damage.fromPlayer)
        if (Level* level = currentLevelPointer()) {
            const float travelled = solidHit ? solid.distance : (range > 0.0f ? range : unlimitedBulletRange);
            for (const Ref<Underbrush>& field : level->underbrush)
                if (field.isValid())
                    field->hitByShot(Ray(o, d), travelled);
        }
    notifyBulletPass({ray, bulletNoticeRange, &damage});
    return true;
}

} // namespace zv
