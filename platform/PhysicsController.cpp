// The box character controller: sweeps of an upright box through the scene.
//
// A move runs three passes, as character controllers commonly do: up (the
// wanted rise plus the step offset when moving sideways), sideways (sliding
// along what it meets) and down (the wanted fall plus the step it rose).
// Every sweep stops the box its skin width short of the surface it meets, so
// the box never rests inside a floor or wall, and a fast move cannot pass a
// thin wall because the whole path is swept.

#include <algorithm>
#include <cmath>

#include "platform/PhysicsSdk_local.h"

namespace {

struct SweepFilter : btCollisionWorld::ConvexResultCallback {
    NxShapesType type;
    std::uint32_t groups;
    const NxActor* ignore;
    btVector3 motion;
    NxSweepQueryHit best;
    bool found = false;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        NxActor* actor = actorOf(object);
        if (!actor || actor == ignore || (object->getUserIndex3() & (kObjectTrigger | kObjectNoCollision)))
            return false;
        const bool moving = object->getUserIndex3() & (kObjectDynamic | kObjectKinematic);
        return (type & (moving ? NX_DYNAMIC_SHAPES : NX_STATIC_SHAPES)) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
        int child = 0;
        if (result.m_localShapeInfo)
            child = result.m_localShapeInfo->m_shapePart == -1 ? result.m_localShapeInfo->m_triangleIndex : -1;
        NxShape* shape = NxSceneImpl::shapeOf(result.m_hitCollisionObject, child);
        if (!shape || shape->isTrigger() || !((groups >> (shape->getGroup() & 31)) & 1u))
            return m_closestHitFraction;
        btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                              : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                    result.m_hitNormalLocal;
        normal.safeNormalize();
        // A surface the box is leaving (or only grazing) does not stop it.
        if (normal.dot(motion) > -1e-6f * motion.length())
            return m_closestHitFraction;
        if (result.m_hitFraction < m_closestHitFraction) {
            m_closestHitFraction = result.m_hitFraction;
            best.t = result.m_hitFraction;
            best.hitShape = shape;
            best.point = fromBt(result.m_hitPointLocal);
            best.normal = fromBt(normal);
            found = true;
        }
        return m_closestHitFraction;
    }
};

float dot(const NxVec3& a, const NxVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float length(const NxVec3& v) {
    return std::sqrt(dot(v, v));
}
NxVec3 scaled(const NxVec3& v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}
NxVec3 minus(const NxVec3& a, const NxVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

} // namespace

NxShape* NxScene::linearSweepBox(const NxVec3& center, const NxVec3& extents, const NxVec3& motion,
                                 NxShapesType type, NxSweepQueryHit& hit, std::uint32_t groups,
                                 const NxActor* ignore) const {
    hit = NxSweepQueryHit();
    if (length(motion) <= 0.0f)
        return nullptr;
    mImpl->settleForQuery();
    btBoxShape box(btVector3(std::max(extents.x, 0.001f), std::max(extents.y, 0.001f), std::max(extents.z, 0.001f)));
    box.setMargin(0.0f);
    SweepFilter filter;
    filter.type = type;
    filter.groups = groups;
    filter.ignore = ignore;
    filter.motion = toBt(motion);
    const btVector3 from = toBt(center);
    btTransform start(btMatrix3x3::getIdentity(), from);
    btTransform end(btMatrix3x3::getIdentity(), from + toBt(motion));
    mImpl->world->convexSweepTest(&box, start, end, filter, 0.0f);
    if (!filter.found)
        return nullptr;
    hit = filter.best;
    return hit.hitShape;
}

NxBoxController* NxControllerManager::createController(NxScene* scene, const NxBoxControllerDesc& desc) {
    if (!scene)
        return nullptr;
    NxBodyDesc body;
    body.flags |= NX_BF_KINEMATIC;
    body.mass = 1.0f;
    NxBoxShapeDesc shape;
    shape.dimensions = desc.extents;
    NxActorDesc actorDesc;
    actorDesc.body = &body;
    actorDesc.shapes.push_back(&shape);
    actorDesc.globalPose.t = NxVec3(static_cast<float>(desc.position.x), static_cast<float>(desc.position.y),
                                    static_cast<float>(desc.position.z));
    NxActor* actor = scene->createActor(actorDesc);
    if (!actor)
        return nullptr;
    auto* controller = new NxBoxController;
    controller->mScene = scene;
    controller->mManager = this;
    controller->mActor = actor;
    controller->mPosition = controller->mFiltered = desc.position;
    controller->mExtents = desc.extents;
    controller->mSlopeLimit = desc.slopeLimit;
    controller->mSkin = desc.skinWidth;
    controller->mStepOffset = desc.stepOffset;
    controller->mCallback = desc.callback;
    controller->mUserData = desc.userData;
    controller->mInteraction = desc.interactionFlag;
    addController(controller);
    return controller;
}

NxBoxController* NxControllerManager::findController(const NxActor* actor) const {
    if (!actor)
        return nullptr;
    for (NxController* controller : mControllers) {
        auto* box = dynamic_cast<NxBoxController*>(controller);
        if (box && box->getActor() == actor)
            return box;
    }
    return nullptr;
}

NxBoxController::~NxBoxController() {
    if (mActor && mScene)
        mScene->releaseActor(*mActor);
}

bool NxBoxController::setPosition(const NxExtendedVec3& position) {
    mPosition = mFiltered = position;
    if (mActor)
        mActor->setGlobalPosition(
            NxVec3(static_cast<float>(position.x), static_cast<float>(position.y), static_cast<float>(position.z)));
    return true;
}

bool NxBoxController::setExtents(const NxVec3& extents) {
    if (!mActor || mActor->getNbShapes() == 0)
        return false;
    NxShape* shape = mActor->getShapes()[0];
    if (shape->getType() != NX_SHAPE_BOX)
        return false;
    shape->setDimensions(extents);
    mExtents = extents;
    return true;
}

NxControllerAction NxBoxController::report(const NxSweepQueryHit& hit, const NxVec3& dir, float len,
                                           NxBoxController** touched) {
    NxBoxController* other = mManager ? mManager->findController(&hit.hitShape->getActor()) : nullptr;
    if (touched)
        *touched = other;
    if (!mCallback)
        return NX_ACTION_NONE;
    if (other) {
        NxControllersHit h;
        h.controller = this;
        h.other = other;
        return mCallback->onControllerHit(h);
    }
    NxControllerShapeHit h;
    h.controller = this;
    h.shape = hit.hitShape;
    h.worldPos = {hit.point.x, hit.point.y, hit.point.z};
    h.worldNormal = hit.normal;
    h.dir = dir;
    h.length = len;
    return mCallback->onShapeHit(h);
}

void NxBoxController::slide(NxVec3 motion, std::uint32_t groups, float minDist, int maxIterations, bool sides,
                            std::uint32_t& flags, NxVec3* lastNormal) {
    const NxVec3 wanted = motion;
    for (int i = 0; i < maxIterations; ++i) {
        const float len = length(motion);
        if (len <= std::max(minDist, 1e-6f))
            return;
        const NxVec3 dir = scaled(motion, 1.0f / len);
        NxVec3 centre(static_cast<float>(mPosition.x), static_cast<float>(mPosition.y),
                      static_cast<float>(mPosition.z));
        NxSweepQueryHit hit;
        // Swept one skin further, so the box stops a skin short of the hit.
        const NxVec3 probe = scaled(dir, len + mSkin);
        if (!mCollision || !mScene->linearSweepBox(centre, mExtents, probe, NX_ALL_SHAPES, hit, groups, mActor)) {
            mPosition.x += motion.x;
            mPosition.y += motion.y;
            mPosition.z += motion.z;
            return;
        }
        const float travel = std::max(0.0f, hit.t * (len + mSkin) - mSkin);
        mPosition.x += dir.x * travel;
        mPosition.y += dir.y * travel;
        mPosition.z += dir.z * travel;
        if (lastNormal) {
            *lastNormal = hit.normal;
            mLastDownHit = hit;
        }
        NxBoxController* touched = nullptr;
        const NxControllerAction action = report(hit, dir, len, &touched);
        if (sides && touched && action == NX_ACTION_PUSH && pushController(*touched, scaled(dir, len - travel), groups)) {
            // The other box moved out of the way: carry on with what is left.
            motion = scaled(dir, len - travel);
            continue;
        }
        if (!sides) {
            flags |= dir.y > 0.0f ? NXCC_COLLISION_UP : NXCC_COLLISION_DOWN;
            return;
        }
        flags |= NXCC_COLLISION_SIDES;
        NxVec3 rest = scaled(dir, len - travel);
        NxVec3 n = hit.normal;
        if (n.y < mSlopeLimit) {
            // A wall (or a slope too steep to walk): slide along it sideways
            // only, never up it.
            n.y = 0.0f;
            const float nl = length(n);
            if (nl < 1e-6f)
                return;
            n = scaled(n, 1.0f / nl);
        }
        rest = minus(rest, scaled(n, dot(rest, n)));
        // Never slide back against the wanted motion.
        if (dot(rest, wanted) <= 0.0f)
            return;
        motion = rest;
    }
}

bool NxBoxController::pushController(NxBoxController& other, NxVec3 push, std::uint32_t groups) {
    // A pushed box is shoved sideways only, and never pushes on in turn:
    // a chain of pushes inside one move could come back to this box.
    static bool pushing = false;
    push.y = 0.0f;
    if (pushing || length(push) <= 1e-6f)
        return false;
    pushing = true;
    const NxExtendedVec3 before = other.mPosition;
    std::uint32_t flags = 0;
    other.move(push, groups, 0.0f, flags, 1.0f);
    pushing = false;
    const double moved = (other.mPosition.x - before.x) * (other.mPosition.x - before.x) +
                         (other.mPosition.z - before.z) * (other.mPosition.z - before.z);
    return moved > 1e-10;
}

bool NxBoxController::walkableUnder(const NxSweepQueryHit& contact, std::uint32_t activeGroups) const {
    NxVec3 inward(-contact.normal.x, 0.0f, -contact.normal.z);
    const float l = length(inward);
    if (l > 1e-6f)
        inward = scaled(inward, 0.05f / l);
    NxRay ray;
    ray.orig = NxVec3(contact.point.x + inward.x, contact.point.y + 0.1f, contact.point.z + inward.z);
    ray.dir = NxVec3(0.0f, -1.0f, 0.0f);
    NxRaycastHit hit;
    if (!mScene->raycastClosestShape(ray, NX_ALL_SHAPES, hit, activeGroups, 0.3f))
        return false;
    return hit.worldNormal.y >= mSlopeLimit;
}

void NxBoxController::move(const NxVec3& disp, std::uint32_t activeGroups, float minDist,
                           std::uint32_t& collisionFlags, float sharpness) {
    collisionFlags = 0;
    const NxExtendedVec3 start = mPosition;
    const NxVec3 side(disp.x, 0.0f, disp.z);
    const bool movesSideways = length(side) > 0.0f;
    const float rise = std::max(disp.y, 0.0f);
    const float fall = std::max(-disp.y, 0.0f);

    for (int attempt = 0; attempt < 2; ++attempt) {
        const float stepOffset = (attempt == 0 && movesSideways) ? mStepOffset : 0.0f;
        mPosition = start;
        std::uint32_t flags = 0;
        // Up: the wanted rise, then the step lift.
        if (rise > 0.0f)
            slide(NxVec3(0.0f, rise, 0.0f), activeGroups, 0.0f, 1, false, flags, nullptr);
        const double beforeLift = mPosition.y;
        if (stepOffset > 0.0f) {
            std::uint32_t liftFlags = 0;
            slide(NxVec3(0.0f, stepOffset, 0.0f), activeGroups, 0.0f, 1, false, liftFlags, nullptr);
        }
        const float lifted = static_cast<float>(mPosition.y - beforeLift);
        // Sideways.
        if (movesSideways)
            slide(side, activeGroups, minDist, 4, true, flags, nullptr);
        // Down: the wanted fall plus whatever the step lift added.
        NxVec3 groundNormal(0.0f, 1.0f, 0.0f);
        std::uint32_t downFlags = 0;
        const float drop = fall + lifted;
        if (drop > 0.0f)
            slide(NxVec3(0.0f, -drop, 0.0f), activeGroups, 0.0f, 1, false, downFlags, &groundNormal);
        // A step that landed on ground too steep to stand on is not taken.
        // Landing on the edge of a step gives the edge's slanted normal, so
        // the face under the contact is asked for its own normal.
        if (stepOffset > 0.0f && (downFlags & NXCC_COLLISION_DOWN) && groundNormal.y < mSlopeLimit &&
            mPosition.y > start.y + 1e-4 && !walkableUnder(mLastDownHit, activeGroups))
            continue;
        collisionFlags = flags | downFlags;
        break;
    }

    mFiltered.x = mPosition.x;
    mFiltered.z = mPosition.z;
    const float s = std::clamp(sharpness, 0.0f, 1.0f);
    mFiltered.y += (mPosition.y - mFiltered.y) * s;
    if (mActor)
        mActor->setGlobalPosition(
            NxVec3(static_cast<float>(mPosition.x), static_cast<float>(mPosition.y), static_cast<float>(mPosition.z)));
}

