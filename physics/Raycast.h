#pragma once
// Ray casts and box overlaps against the physics scene.
//
// Weapons, characters, the player, the AI, sound and effects ask the scene
// what lies along a line:
//
//     NxRaycastHit hit;
//     zv::Ray ray(eye, forward);               // forward of unit length
//     if (zv::raycastClosestShape(hit, ray, groupMask, NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT,
//                                 NX_ALL_SHAPES)) {
//         zv::ActorUserData* data = zv::getActorUserData(&hit.shape->getActor());
//         ...
//     }
//
// Every cast answers false at once, with the hit untouched, while
// "phys.raytracing" is off, and without a started world. The normalising
// forms normalise their own copy of the direction first (a zero direction
// stays zero). Main thread only, never between the step and the fetch.

#include <cstdint>

#include "core/Matrix.h"
#include "platform/PhysicsSdk.h"

namespace zv {

bool raycastClosestShape(NxRaycastHit& hit, const Ray& ray, std::uint32_t groups, std::uint32_t hintFlags,
                         NxShapesType shapeTypes);
bool raycastClosestShapeWithin(NxRaycastHit& hit, const Ray& ray, float maxDistance, std::uint32_t groups,
                               std::uint32_t hintFlags, NxShapesType shapeTypes);
bool raycastClosestShapeNormalizing(NxRaycastHit& hit, Ray ray, std::uint32_t groups, std::uint32_t hintFlags,
                                    NxShapesType shapeTypes);
bool raycastClosestShapeWithinNormalizing(NxRaycastHit& hit, Ray ray, float maxDistance, std::uint32_t groups,
                                          std::uint32_t hintFlags, NxShapesType shapeTypes);

// The shapes touching the box, at most capacity of them; the number written.
std::uint32_t overlapBoxShapes(const NxBox& box, NxShape** shapes, std::uint32_t capacity,
                               std::uint32_t groups, NxShapesType shapeTypes);
// The box from -half to +half on each axis, placed by the pose.
NxBox& makeOrientedBox(NxBox& box, const Vector4& halfExtents, const Matrix4& pose);

} // namespace zv
