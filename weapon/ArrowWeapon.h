#pragma once
// The bow: a hit-scan weapon in its aim (the same fire matrix and cone of
// spread per projectile) whose shot launches physical arrows
// (weapon/ArrowObject.h) instead of tracing bullets. The NPC bow launches
// the same arrows through spawnArrow.
//
// A shot that made no arrow (the arrow's mesh is missing) spends no round:
// it only stops the fire animation.

#include "core/Ref.h"
#include "weapon/ArrowObject.h"
#include "weapon/RaycastWeapon.h"

namespace zv {

struct DamageInfo;
struct Ray;

class ArrowWeapon : public RaycastWeapon {
public:
    ArrowWeapon();

    void fireShot() override;

    // A new arrow in the level at the ray's origin, flying along the ray at
    // the speed; empty when no arrow could be made.
    static Ref<ArrowObject> spawnArrow(const Ray& ray, float speed, const DamageInfo& record);
};

// A new bow for the player.
Ref<Weapon> makeArrowWeapon();

} // namespace zv
