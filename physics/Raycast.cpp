/*
 * Puts the program's rays and boxes to the one physics scene in the SDK's own types. The four
 * casts end in a single SDK call: the normalising forms adjust their copy of the ray and pass it
 * on, the unlimited form supplies a distance, and the bounded form checks the switch and the scene
 * before asking.
 */
#include "physics/Raycast.h"

#include "physics/PhysicsNodeDesc.h"
#include "physics/PhysicsWorld.h"

namespace zv {

bool raycastClosestShapeWithin(NxRaycastHit& hit, const Ray& ray, float maxDistance, std::uint32_t groups,
                               std::uint32_t hintFlags, NxShapesType shapeTypes) {
    NxScene* scene = physicsScene();
    if (!physicsSettings.raytracing || !scene)
        return false;
    NxRay nxRay;
    nxRay.orig = NxVec3(ray.origin.x, ray.origin.y, ray.origin.z);
    nxRay.dir = NxVec3(ray.direction.x, ray.direction.y, ray.direction.z);
    return scene->raycastClosestShape(nxRay, shapeTypes, hit, groups, maxDistance, hintFlags) != nullptr;
}

bool raycastClosestShape(NxRaycastHit& hit, const Ray& ray, std::uint32_t groups, std::uint32_t hintFlags,
                         NxShapesType shapeTypes) {
    // The largest finite float serves as "no limit".
    return raycastClosestShapeWithin(hit, ray, 3.4028235e38f, groups, hintFlags, shapeTypes);
}

bool raycastClosestShapeNormalizing(NxRaycastHit& hit, Ray ray, std::uint32_t groups, std::uint32_t hintFlags,
                                    NxShapesType shapeTypes) {
    // Tested here too, so a switched-off cast skips the normalising; a missing scene is left to
    // the bounded form.
    if (!physicsSettings.raytracing)
        return false;
    ray.direction.normalize();
    return raycastClosestShape(hit, ray, groups, hintFlags, shapeTypes);
}

bool raycastClosestShapeWithinNormalizing(NxRaycastHit& hit, Ray ray, float maxDistance, std::uint32_t groups,
                                          std::uint32_t hintFlags, NxShapesType shapeTypes) {
    if (!physicsSettings.raytracing)
        return false;
    ray.direction.normalize();
    return raycastClosestShapeWithin(hit, ray, maxDistance, groups, hintFlags, shapeTypes);
}

std::uint32_t overlapBoxShapes(const NxBox& box, NxShape** shapes, std::uint32_t capacity,
                               std::uint32_t groups, NxShapesType shapeTypes) {
    // The ray-cast switch is not consulted, so overlaps still answer while it is off.
    NxScene* scene = physicsScene();
    if (!scene || !shapes)
        return 0;
    return scene->overlapOBBShapes(box, shapeTypes, capacity, shapes, groups);
}

NxBox& makeOrientedBox(NxBox& box, const Vector4& halfExtents, const Matrix4& pose) {
    // Half extents of (1, 2, 3) give a box 2 by 4 by 6, turned and moved by the pose; their w is
    // ignored.
    NxMat34 placed = toPhysicsPose(pose);
    box.center = placed.t;
    box.extents = NxVec3(halfExtents.x, halfExtents.y, halfExtents.z);
    box.rot = placed.M;
    return box;
}

} // namespace zv
