// Scene queries: ray casts and box overlaps.

#include <algorithm>
#include <cmath>

#include "platform/PhysicsSdk_local.h"

namespace {

// Rays longer than this are cut: the broadphase walks them in floats.
constexpr float longestRay = 1.0e6f;

bool kindSelected(const btCollisionObject* object, NxShapesType type) {
    bool moving = object->getUserIndex3() & (kObjectDynamic | kObjectKinematic);
    return (type & (moving ? NX_DYNAMIC_SHAPES : NX_STATIC_SHAPES)) != 0;
}

// A trigger shape stops a ray like any other unless its ray casting is off,
// as a trigger volume turns it off: water keeps it on, so that the rays of
// its group find the surface.
bool shapeSelected(const NxShape* shape, std::uint32_t groups) {
    return shape && !shape->getFlag(NX_SF_DISABLE_RAYCASTING) && ((groups >> (shape->getGroup() & 31)) & 1u);
}

// The child of a compound hit (or the triangle of a mesh).
int childOf(const btCollisionWorld::LocalRayResult& result) {
    const btCollisionWorld::LocalShapeInfo* info = result.m_localShapeInfo;
    if (!info)
        return 0;
    return info->m_shapePart == -1 ? info->m_triangleIndex : -1;
}

struct RayFilter : btCollisionWorld::RayResultCallback {
    NxShapesType type;
    std::uint32_t groups;
    btVector3 from, to;
    float length;
    NxUserRaycastReport* report = nullptr;
    NxRaycastHit closest;
    std::uint32_t hits = 0;
    bool stopped = false;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (stopped)
            return false;
        auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Turning collision off, or making a shape a trigger, leaves it to
        // ray casts: only the ray-casting flag takes it out of them. An
        // object none of whose shapes a ray of these groups could report is
        // left out here, before the exact test against its shape and without
        // a look at its actor, so that a ray through a crowd of bodies it
        // ignores costs little more than one through empty space.
        if (!actorOf(object))
            return false;
        return kindSelected(object, type) && (rayGroupsOf(object) & groups) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        int child = childOf(result);
        NxShape* shape = NxSceneImpl::shapeOf(result.m_collisionObject, child);
        if (!shapeSelected(shape, groups))
            return m_closestHitFraction;
        NxRaycastHit hit;
        hit.shape = shape;
        hit.distance = result.m_hitFraction * length;
        hit.worldImpact = fromBt(from.lerp(to, result.m_hitFraction));
        btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                              : result.m_collisionObject->getWorldTransform().getBasis() *
                                                    result.m_hitNormalLocal;
        hit.worldNormal = fromBt(normal.normalized());
        hit.materialIndex = shape->getMaterial();
        if (shape->getType() == NX_SHAPE_HEIGHTFIELD)
            hit.materialIndex = NxSceneImpl::heightFieldMaterialAt(*shape, hit.worldImpact);
        if (result.m_localShapeInfo && result.m_localShapeInfo->m_shapePart != -1) {
            hit.faceID = static_cast<std::uint32_t>(result.m_localShapeInfo->m_triangleIndex);
            if (shape->getType() == NX_SHAPE_MESH) {
                NxTriangleMeshShapeDesc mesh;
                shape->saveToDesc(mesh);
                if (mesh.meshData && mesh.meshData->getTriangleMaterial(hit.faceID) != 0)
                    hit.materialIndex = mesh.meshData->getTriangleMaterial(hit.faceID);
            }
        }
        ++hits;
        if (report) {
            if (!report->onHit(hit))
                stopped = true;
            return stopped ? 0.0f : 1.0f; // keep collecting every hit
        }
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        closest = hit;
        return result.m_hitFraction;
    }
};

bool prepareRay(const NxRay& ray, float maxDist, btVector3& from, btVector3& to, float& length) {
    btVector3 dir = toBt(ray.dir);
    btScalar dirLength = dir.length();
    if (!(dirLength > 0.0f) || !std::isfinite(dirLength) || !(maxDist > 0.0f))
        return false;
    length = std::min(maxDist, longestRay);
    from = toBt(ray.orig);
    to = from + dir * (length / dirLength);
    return true;
}

} // namespace

NxShape* NxScene::raycastClosestShape(const NxRay& ray, NxShapesType type, NxRaycastHit& hit,
                                      std::uint32_t groups, float maxDist, std::uint32_t) const {
    RayFilter filter;
    filter.type = type;
    filter.groups = groups;
    if (!prepareRay(ray, maxDist, filter.from, filter.to, filter.length))
        return nullptr;
    mImpl->settleForQuery();
    mImpl->world->rayTest(filter.from, filter.to, filter);
    if (!filter.closest.shape)
        return nullptr;
    hit = filter.closest;
    return hit.shape;
}

std::uint32_t NxScene::raycastAllShapes(const NxRay& ray, NxUserRaycastReport& report, NxShapesType type,
                                        std::uint32_t groups, float maxDist, std::uint32_t) const {
    RayFilter filter;
    filter.type = type;
    filter.groups = groups;
    filter.report = &report;
    if (!prepareRay(ray, maxDist, filter.from, filter.to, filter.length))
        return 0;
    mImpl->settleForQuery();
    mImpl->world->rayTest(filter.from, filter.to, filter);
    return filter.hits;
}

std::uint32_t NxScene::overlapOBBShapes(const NxBox& box, NxShapesType type, std::uint32_t capacity,
                                        NxShape** shapes, std::uint32_t groups) const {
    mImpl->settleForQuery();
    btBoxShape boxShape(btVector3(std::max(box.extents.x, 0.0f), std::max(box.extents.y, 0.0f),
                                  std::max(box.extents.z, 0.0f)));
    boxShape.setMargin(0.0f);
    btCollisionObject probe;
    probe.setCollisionShape(&boxShape);
    NxMat34 pose;
    pose.M = box.rot;
    pose.t = box.center;
    probe.setWorldTransform(toBt(pose));

    struct Collector : btCollisionWorld::ContactResultCallback {
        NxShapesType type;
        std::uint32_t groups;
        std::vector<NxShape*> found;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (!actorOf(object) || (object->getUserIndex3() & (kObjectTrigger | kObjectNoCollision)))
                return false;
            return kindSelected(object, type);
        }
        btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int index0,
                                 const btCollisionObjectWrapper* w1, int, int index1) override {
            bool probeFirst = actorOf(w0->getCollisionObject()) == nullptr;
            const btCollisionObjectWrapper* other = probeFirst ? w1 : w0;
            int child = probeFirst ? index1 : index0;
            // The compound child is the wrapper just below the object's own.
            const btCollisionObjectWrapper* below = nullptr;
            for (const btCollisionObjectWrapper* w = other; w->m_parent; w = w->m_parent)
                below = w;
            if (below)
                child = below->m_index;
            NxShape* shape = NxSceneImpl::shapeOf(other->getCollisionObject(), child);
            if (shape && !shape->isTrigger() && ((groups >> (shape->getGroup() & 31)) & 1u) &&
                std::find(found.begin(), found.end(), shape) == found.end())
                found.push_back(shape);
            return 0.0f;
        }
    } collector;
    collector.type = type;
    collector.groups = groups;
    mImpl->world->contactTest(&probe, collector);
    std::uint32_t count = std::min(capacity, static_cast<std::uint32_t>(collector.found.size()));
    for (std::uint32_t i = 0; i < count && shapes; ++i)
        shapes[i] = collector.found[i];
    return shapes ? count : static_cast<std::uint32_t>(collector.found.size());
}
