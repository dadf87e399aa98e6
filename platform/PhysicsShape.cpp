// Shape geometry and placement changes, groups and flags, saving back to
// descriptions, shape bounds and sphere overlap tests, and the actor's
// local-frame force kinds.

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

#include "platform/PhysicsSdk_local.h"

namespace {

// Closest distance between two convex shapes (negative when they overlap).
bool convexOverlap(const btConvexShape& a, const btTransform& ta, const btConvexShape& b,
                   const btTransform& tb) {
    // The simplex solver and the penetration solver are working memory for this one query. The
    // second takes over when the shapes overlap, where plain GJK can't give a depth.
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver depth;
    btGjkPairDetector gjk(&a, &b, &simplex, &depth);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = ta;
    input.m_transformB = tb;
    btPointCollector result;
    gjk.getClosestPoints(input, result, nullptr);
    // No result counts as apart. A gap of up to 1e-5 counts as touching, so 0.000005 passes and
    // 0.001 does not.
    return result.m_hasResult && result.m_distance <= 1e-5f;
}

// Receives a concave shape's triangles one at a time and remembers whether one of them touched the
// sphere. The triangles arrive in the shape's own frame, so sphereLocal has to be in that frame
// too.
struct SphereTriangleTest : btTriangleCallback {
    const btSphereShape* sphere;
    btTransform sphereLocal;
    bool hit = false;
    void processTriangle(btVector3* triangle, int, int) override {
        // Bullet's triangle callback has no way to end the walk, so after a hit the remaining
        // triangles are passed over without a distance query.
        if (hit)
            return;
        btTriangleShape shape(triangle[0], triangle[1], triangle[2]);
        // A Bullet triangle starts with a nonzero collision margin, which would thicken it and
        // report spheres that are merely close.
        shape.setMargin(0.0f);
        hit = convexOverlap(*sphere, sphereLocal, shape, btTransform::getIdentity());
    }
};

// Whether the sphere (probe at probeAt, of the radius) touches the shape
// placed at where. A compound (a height field is one: its terrain is offset
// inside it) is tested child by child.
bool shapeOverlapsSphere(const btCollisionShape& collision, const btTransform& where, const btSphereShape& probe,
                         const btTransform& probeAt, float radius) {
    if (collision.isConvex())
        return convexOverlap(probe, probeAt, static_cast<const btConvexShape&>(collision), where);
    if (collision.isConcave()) {
        SphereTriangleTest test;
        test.sphere = &probe;
        // Brings the sphere into the mesh's frame rather than moving each triangle into the world.
        // With an unrotated mesh at x = 10 and a sphere at x = 12, the sphere is tested at x = 2.
        test.sphereLocal = where.inverse() * probeAt;
        btVector3 r(radius, radius, radius);
        const btVector3& centre = test.sphereLocal.getOrigin();
        // The box around the sphere just narrows down which triangles are visited; the exact
        // answer comes from the callback. A radius of 1 at x = 2 asks for triangles between x = 1
        // and x = 3.
        static_cast<const btConcaveShape&>(collision).processAllTriangles(&test, centre - r, centre + r);
        return test.hit;
    }
    if (collision.isCompound()) {
        const auto& compound = static_cast<const btCompoundShape&>(collision);
        // Each child's world placement is the parent's followed by the child's own offset. The
        // recursion also handles concave children and nested compounds, and ends at the first
        // child that touches.
        for (int i = 0; i < compound.getNumChildShapes(); ++i)
            if (shapeOverlapsSphere(*compound.getChildShape(i), where * compound.getChildTransform(i), probe, probeAt,
                                    radius))
                return true;
    }
    // Reached by a compound with no touching child, an empty one included, and by a shape of none
    // of the three kinds.
    return false;
}

// Every triangle of a mesh that touches a box (in the mesh's frame),
// handed on in batches until the report says stop.
struct BoxTriangleTest : btTriangleCallback {
    const btBoxShape* box;
    btTransform boxLocal;
    NxUserEntityReport<std::uint32_t>* report;
    std::uint32_t batch[32];
    std::uint32_t count = 0;
    bool stopped = false;

    // The unnamed number is the mesh part, which is dropped; what gets reported is the triangle's
    // index.
    void processTriangle(btVector3* triangle, int, int index) override {
        if (stopped)
            return;
        btTriangleShape shape(triangle[0], triangle[1], triangle[2]);
        shape.setMargin(0.0f);
        if (!convexOverlap(*box, boxLocal, shape, btTransform::getIdentity()))
            return;
        batch[count++] = static_cast<std::uint32_t>(index);
        // Emptying the batch as soon as it is full keeps the next write inside the array. 70
        // touching triangles are reported as 32, 32 and then 6, the last by the caller's closing
        // flush.
        if (count == 32)
            flush();
    }
    void flush() {
        // A false answer from the report sets stopped for good, so later triangles are skipped and
        // the closing flush sends nothing more.
        if (count > 0 && !stopped)
            stopped = !report->onEvent(count, batch);
        count = 0;
    }
};

// Compares element by element with an absolute tolerance of 1e-5, so a pose that went through a
// matrix product and back still counts as the same.
bool nearlyEqual(const NxMat34& a, const NxMat34& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(a.M.m[r][c] - b.M.m[r][c]) > 1e-5f)
                return false;
    return std::fabs(a.t.x - b.t.x) <= 1e-5f && std::fabs(a.t.y - b.t.y) <= 1e-5f &&
           std::fabs(a.t.z - b.t.z) <= 1e-5f;
}

} // namespace

// The Bullet shape that stands for an NxShape and where it is in the world.
struct ShapeAccess {
    // The order of the tests matters: a trigger has a collision object of its own even when its
    // actor's solids form a compound, so it must be recognised before mChildIndex is used.
    static btCollisionShape* collisionShape(const NxShape& shape, NxActorImpl& impl) {
        if (shape.mTriggerObject)
            return shape.mTriggerObject->getCollisionShape();
        if (impl.compound)
            return impl.compound->getChildShape(shape.mChildIndex);
        return impl.shape;
    }
    static btTransform worldTransform(const NxShape& shape, NxActorImpl& impl) {
        if (shape.mTriggerObject)
            return shape.mTriggerObject->getWorldTransform();
        // A child's transform is relative to the body. A trigger's object, handled above, already
        // holds its full world transform.
        if (impl.compound)
            return impl.body->getWorldTransform() * impl.compound->getChildTransform(shape.mChildIndex);
        return impl.body->getWorldTransform();
    }
    // After a geometry or placement change: the broad phase and the
    // compound's bounds follow.
    static void refresh(NxShape& shape, NxActorImpl& impl) {
        btDiscreteDynamicsWorld& world = *shape.mActor->mScene->mImpl->world;
        if (shape.mTriggerObject) {
            world.updateSingleAabb(shape.mTriggerObject);
            return;
        }
        // Writes the child's transform back unchanged. The point is the last argument, which makes
        // the compound recompute its local bounds after the child changed size. It has to come
        // before the body's broad phase box is updated from those bounds.
        if (impl.compound)
            impl.compound->updateChildTransform(shape.mChildIndex,
                                                impl.compound->getChildTransform(shape.mChildIndex), true);
        world.updateSingleAabb(impl.body);
    }
    // The ratio is new size over current size and is multiplied onto the scaling already there, so
    // successive changes build up. Callers must store the new size in the description each time,
    // or the next ratio starts from the wrong size. Mass and inertia are not touched here.
    static void rescale(NxShape& shape, const btVector3& ratio) {
        NxActorImpl& impl = *shape.mActor->mImpl;
        btCollisionShape* collision = collisionShape(shape, impl);
        collision->setLocalScaling(collision->getLocalScaling() * ratio);
        refresh(shape, impl);
    }
};

void NxShape::getWorldBounds(NxBounds3& bounds) const {
    NxActorImpl& impl = *mActor->mImpl;
    btVector3 min, max;
    // Bullet's box encloses the shape but need not be tight: a rotated mesh gets the box around
    // its turned local bounds.
    ShapeAccess::collisionShape(*this, impl)->getAabb(ShapeAccess::worldTransform(*this, impl), min, max);
    bounds.min = fromBt(min);
    bounds.max = fromBt(max);
}

// The result says whether the query applies to this shape, not whether something was found. It is
// false for triggers and for shapes without a concave mesh, and true even if no triangle touched
// or the report stopped early.
bool NxShape::overlapAABBTriangles(const NxBounds3& worldBounds, NxUserEntityReport<std::uint32_t>& report) const {
    if (getType() != NX_SHAPE_MESH || mTriggerObject)
        return false;
    NxActorImpl& impl = *mActor->mImpl;
    const btCollisionShape* collision = ShapeAccess::collisionShape(*this, impl);
    if (!collision || !collision->isConcave())
        return false;
    const btVector3 lo = toBt(worldBounds.min), hi = toBt(worldBounds.max);
    // Written as a negated test so that a NaN bound is caught along with an inverted box. Such a
    // box touches nothing, so the query succeeds without a report.
    if (!(lo.x() <= hi.x() && lo.y() <= hi.y() && lo.z() <= hi.z()))
        return true;
    // Bullet boxes are centred on their origin, so the bounds are split into half extents and a
    // centre. Bounds from (0,0,0) to (4,2,2) give half extents (2,1,1) placed at (2,1,1).
    const btVector3 half = (hi - lo) * 0.5f;
    btBoxShape probe(half);
    probe.setMargin(0.0f);
    BoxTriangleTest test;
    test.box = &probe;
    // In the frame of a rotated mesh the world-aligned box is itself turned. The walk below
    // therefore uses the larger box around it, and the callback tests the turned box exactly.
    test.boxLocal = ShapeAccess::worldTransform(*this, impl).inverse() *
                    btTransform(btMatrix3x3::getIdentity(), (lo + hi) * 0.5f);
    test.report = &report;
    btVector3 localMin, localMax;
    probe.getAabb(test.boxLocal, localMin, localMax);
    static_cast<const btConcaveShape*>(collision)->processAllTriangles(&test, localMin, localMax);
    // Hands on the last batch of fewer than 32, which would otherwise be lost.
    test.flush();
    return true;
}

bool NxShape::checkOverlapSphere(const NxSphere& sphere) const {
    NxActorImpl& impl = *mActor->mImpl;
    btCollisionShape* collision = ShapeAccess::collisionShape(*this, impl);
    btTransform where = ShapeAccess::worldTransform(*this, impl);
    // A negative radius is taken as 0, which leaves a test of the centre point.
    btSphereShape probe(std::max(sphere.radius, 0.0f));
    btTransform probeAt(btMatrix3x3::getIdentity(), toBt(sphere.center));
    return shapeOverlapsSphere(*collision, where, probe, probeAt, std::max(sphere.radius, 0.0f));
}

bool NxShape::raycast(const NxRay& worldRay, float maxDist, std::uint32_t, NxRaycastHit& hit, bool) const {
    const btVector3 dir = toBt(worldRay.dir);
    const btScalar dirLength = dir.length();
    // The negated comparisons also reject NaN. A zero direction has to be refused before the
    // division by its length.
    if (!(dirLength > 0.0f) || !std::isfinite(dirLength) || !(maxDist > 0.0f))
        return false;
    // The broad phase is not asked, but the cast is still walked in floats:
    // rays longer than a million units are cut as the scene's casts are.
    const float length = std::min(maxDist, 1.0e6f);
    const btVector3 from = toBt(worldRay.orig);
    // The direction need not be of unit length: direction (0,0,2) with a distance of 10 ends 10
    // units away, not 20.
    const btVector3 to = from + dir * (length / dirLength);
    NxActorImpl& impl = *mActor->mImpl;
    btCollisionShape* collision = ShapeAccess::collisionShape(*this, impl);
    // A temporary object carries just this shape at its own world placement. The actor's body
    // would bring in the whole compound.
    btCollisionObject probe;
    probe.setCollisionShape(collision);
    probe.setWorldTransform(ShapeAccess::worldTransform(*this, impl));
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), from),
                                    btTransform(btMatrix3x3::getIdentity(), to), &probe, collision,
                                    probe.getWorldTransform(), result);
    if (!result.hasHit())
        return false;
    // Filled in after a confirmed hit, so on a miss the caller's structure keeps its contents.
    hit = NxRaycastHit();
    hit.shape = const_cast<NxShape*>(this);
    // The fraction runs along the shortened ray, so it is scaled by length and not by maxDist. A
    // fraction of 0.25 on a ray of 10 gives 2.5.
    hit.distance = result.m_closestHitFraction * length;
    hit.worldImpact = fromBt(result.m_hitPointWorld);
    hit.worldNormal = fromBt(result.m_hitNormalWorld.normalized());
    hit.materialIndex = getMaterial();
    return true;
}

void NxShape::setLocalPose(const NxMat34& pose) {
    NxActorImpl& impl = *mActor->mImpl;
    if (mTriggerObject) {
        for (std::size_t i = 0; i < impl.triggers.size(); ++i)
            if (impl.triggers[i] == this) {
                // The pose is given in the actor's frame, while Bullet's body has its own;
                // massFrameInverse leads from the first to the second. The offset is stored at the
                // trigger's index, as triggers and triggerOffsets run in parallel, and the object
                // is moved at once.
                impl.triggerOffsets[i] = impl.massFrameInverse * toBt(pose);
                mTriggerObject->setWorldTransform(impl.body->getWorldTransform() * impl.triggerOffsets[i]);
            }
    } else if (impl.compound) {
        impl.compound->updateChildTransform(mChildIndex, impl.massFrameInverse * toBt(pose), true);
    } else if (!nearlyEqual(pose, mDesc->localPose)) {
        // A lone solid is the body's shape itself, with no child transform to move, so a different
        // pose is reported and refused. A pose equal within the tolerance is accepted silently.
        mActor->mScene->getPhysicsSDK().report(NXE_INVALID_OPERATION,
                                               "the actor's only shape stays at the actor's frame");
        return;
    } else {
        return;
    }
    // Stored in the actor's frame, without the mass frame, because getGlobalPose and
    // setLocalPosition read it back that way.
    mDesc->localPose = pose;
    ShapeAccess::refresh(*this, impl);
}

void NxShape::setLocalPosition(const NxVec3& position) {
    NxMat34 pose = mDesc->localPose;
    pose.t = position;
    setLocalPose(pose);
}

void NxShape::setGlobalPose(const NxMat34& pose) {
    // Solves actor * local = pose for local. With an unrotated actor at x = 5 and a wanted x = 7,
    // the local x is 2. A lone solid is still refused by setLocalPose.
    btTransform local = toBt(mActor->getGlobalPose()).inverse() * toBt(pose);
    setLocalPose(fromBt(local));
}

void NxShape::setRadius(float radius) {
    if (auto* sphere = dynamic_cast<NxSphereShapeDesc*>(mDesc)) {
        if (sphere->radius <= 0.0f || radius <= 0.0f)
            return;
        // Going from 0.5 to 0.75 scales by 1.5. A later change to 1.5 scales by 2, for 3 in total,
        // which matches 1.5 / 0.5 because the description was updated in between.
        float ratio = radius / sphere->radius;
        sphere->radius = radius;
        ShapeAccess::rescale(*this, btVector3(ratio, ratio, ratio));
    } else if (auto* capsule = dynamic_cast<NxCapsuleShapeDesc*>(mDesc)) {
        if (capsule->radius <= 0.0f || radius <= 0.0f)
            return;
        float ratio = radius / capsule->radius;
        capsule->radius = radius;
        // The capsule stands along Y, so X and Z take the radius and Y stays at 1 to keep the
        // height.
        ShapeAccess::rescale(*this, btVector3(ratio, 1.0f, ratio));
    }
}

void NxShape::setHeight(float height) {
    auto* capsule = dynamic_cast<NxCapsuleShapeDesc*>(mDesc);
    // Sizes of zero or less are ignored: the old one is the divisor, and the new one would
    // collapse the shape.
    if (!capsule || capsule->height <= 0.0f || height <= 0.0f)
        return;
    float ratio = height / capsule->height;
    capsule->height = height;
    ShapeAccess::rescale(*this, btVector3(1.0f, ratio, 1.0f));
}

void NxShape::setDimensions(const NxVec3& half) {
    auto* box = dynamic_cast<NxBoxShapeDesc*>(mDesc);
    if (!box)
        return;
    const NxVec3& old = box->dimensions;
    if (old.x <= 0.0f || old.y <= 0.0f || old.z <= 0.0f || half.x <= 0.0f || half.y <= 0.0f || half.z <= 0.0f)
        return;
    // The variable old refers to the description's own field, so the ratio has to be worked out
    // before the next line overwrites it; afterwards it would be 1 on each axis.
    btVector3 ratio(half.x / old.x, half.y / old.y, half.z / old.z);
    box->dimensions = half;
    ShapeAccess::rescale(*this, ratio);
}

// ---- Local-frame forces ----

void NxActor::addForceAtLocalPos(const NxVec3& force, const NxVec3& position, NxForceMode mode, bool wake) {
    // The force is already in world axes here; the position alone is local and takes the full
    // pose, translation included.
    addForceAtPos(force, fromBt(toBt(getGlobalPose()) * toBt(position)), mode, wake);
}

void NxActor::addLocalForce(const NxVec3& force, NxForceMode mode, bool wake) {
    // A force is a direction, so it takes the rotation without the translation. On an actor turned
    // 90 degrees about Z, local (1,0,0) pushes along world (0,1,0).
    addForce(fromBt(toBt(getGlobalPose()).getBasis() * toBt(force)), mode, wake);
}

void NxActor::addLocalForceAtPos(const NxVec3& force, const NxVec3& position, NxForceMode mode, bool wake) {
    // The reverse mix of addForceAtLocalPos: the force is turned into world axes and the position
    // is passed on as a world point.
    addForceAtPos(fromBt(toBt(getGlobalPose()).getBasis() * toBt(force)), position, mode, wake);
}

void NxActor::addLocalForceAtLocalPos(const NxVec3& force, const NxVec3& position, NxForceMode mode,
                                      bool wake) {
    btTransform pose = toBt(getGlobalPose());
    addForceAtPos(fromBt(pose.getBasis() * toBt(force)), fromBt(pose * toBt(position)), mode, wake);
}

void NxActor::addLocalTorque(const NxVec3& torque, NxForceMode mode, bool wake) {
    addTorque(fromBt(toBt(getGlobalPose()).getBasis() * toBt(torque)), mode, wake);
}

void NxActor::setGlobalOrientation(const NxMat33& rotation) {
    NxMat34 pose = getGlobalPose();
    pose.M = rotation;
    setGlobalPose(pose);
}

void NxActor::setLinearMomentum(const NxVec3& momentum) {
    if (!mBody || mBody->mass <= 0.0f)
        return;
    // Velocity is momentum over mass: a momentum of 10 on a mass of 4 gives 2.5. An actor without
    // a body or a positive mass was turned away above.
    float inverse = 1.0f / mBody->mass;
    setLinearVelocity(NxVec3(momentum.x * inverse, momentum.y * inverse, momentum.z * inverse));
}

void NxActor::setAngularMomentum(const NxVec3& momentum) {
    if (!mBody)
        return;
    // The inverse inertia is taken in world axes, so the momentum must be in world axes as well.
    setAngularVelocity(fromBt(mImpl->body->getInvInertiaTensorWorld() * toBt(momentum)));
}

// ---- Shapes ----

NxMat34 NxShape::getGlobalPose() const {
    // Built from the stored description, not from Bullet's transforms, so the result is free of
    // the mass frame offset.
    btTransform actor = toBt(mActor->getGlobalPose());
    return fromBt(actor * toBt(mDesc->localPose));
}

void NxShape::setGroup(std::uint16_t group) {
    mDesc->group = group;
    NxSceneImpl::noteRayGroups(*mActor);
    NxSceneImpl& scene = *mActor->mScene->mImpl;
    // The broadphase is asked again only when the group really changes:
    // a refresh takes the object out and puts it back, which over a level's
    // worth of freshly made actors doubles the cost of building them.
    btCollisionObject* object = mTriggerObject ? mTriggerObject : (mChildIndex == 0 ? mActor->mImpl->body : nullptr);
    // User index 2 holds the object's group. A body has room for one group, and its shape with
    // child index 0 sets it; for another solid the object is null and just the description
    // changes.
    if (object && object->getUserIndex2() != group) {
        object->setUserIndex2(group);
        scene.refreshObject(object);
    }
}

void NxShape::setFlag(NxShapeFlag flag, bool value) {
    bool wasTrigger = isTrigger();
    // Kept so that a refused change can be undone in full.
    std::uint32_t before = mDesc->shapeFlags;
    if (value)
        mDesc->shapeFlags |= flag;
    else
        mDesc->shapeFlags &= ~static_cast<std::uint32_t>(flag);
    if (isTrigger() != wasTrigger) {
        // A solid shape cannot become a trigger in place (nor back).
        mDesc->shapeFlags = before;
        mActor->mScene->getPhysicsSDK().report(NXE_INVALID_OPERATION,
                                               "a shape cannot change between trigger and solid");
        return;
    }
    if (flag == NX_SF_DISABLE_RAYCASTING)
        NxSceneImpl::noteRayGroups(*mActor);
    if (flag != NX_SF_DISABLE_COLLISION)
        return;
    NxSceneImpl& scene = *mActor->mScene->mImpl;
    btCollisionObject* object = mTriggerObject;
    bool disabled = value;
    if (!object) {
        object = mActor->mImpl->body;
        // The solids share one body, so its no-collision bit is set when all of them are disabled.
        // With two solids and one disabled, the body still collides.
        disabled = true;
        for (NxShape* shape : mActor->mImpl->solids)
            disabled &= shape->getFlag(NX_SF_DISABLE_COLLISION);
    }
    // The actor's own flag overrides the shapes: while it is set, enabling a shape does not bring
    // collision back.
    disabled |= mActor->readActorFlag(NX_AF_DISABLE_COLLISION);
    // Changes the single bit and keeps whatever else user index 3 holds. The refresh comes after
    // it, so the object is put back with the new value.
    object->setUserIndex3(disabled ? (object->getUserIndex3() | kObjectNoCollision)
                                   : (object->getUserIndex3() & ~kObjectNoCollision));
    scene.refreshObject(object);
}

bool NxShape::saveToDesc(NxShapeDesc& desc) const {
    // This check is what makes the casts below valid. On a mismatch the caller's description is
    // left untouched.
    if (desc.getType() != mDesc->getType())
        return false;
    switch (desc.getType()) {
    case NX_SHAPE_SPHERE:
        static_cast<NxSphereShapeDesc&>(desc) = static_cast<const NxSphereShapeDesc&>(*mDesc);
        break;
    case NX_SHAPE_BOX:
        static_cast<NxBoxShapeDesc&>(desc) = static_cast<const NxBoxShapeDesc&>(*mDesc);
        break;
    case NX_SHAPE_CAPSULE:
        static_cast<NxCapsuleShapeDesc&>(desc) = static_cast<const NxCapsuleShapeDesc&>(*mDesc);
        break;
    case NX_SHAPE_CONVEX:
        static_cast<NxConvexShapeDesc&>(desc) = static_cast<const NxConvexShapeDesc&>(*mDesc);
        break;
    case NX_SHAPE_MESH:
        static_cast<NxTriangleMeshShapeDesc&>(desc) = static_cast<const NxTriangleMeshShapeDesc&>(*mDesc);
        break;
    case NX_SHAPE_HEIGHTFIELD:
        static_cast<NxHeightFieldShapeDesc&>(desc) = static_cast<const NxHeightFieldShapeDesc&>(*mDesc);
        break;
    default:
        return false;
    }
    // The copy above brought the description's userData along; the shape's own current value
    // replaces it.
    desc.userData = userData;
    return true;
}

// Returns a view of the shape's own description, or null for another type. It is not a copy, so a
// later setDimensions shows through it.
const NxBoxShapeDesc* NxShape::isBox() const {
    return getType() == NX_SHAPE_BOX ? static_cast<const NxBoxShapeDesc*>(mDesc) : nullptr;
}
const NxSphereShapeDesc* NxShape::isSphere() const {
    return getType() == NX_SHAPE_SPHERE ? static_cast<const NxSphereShapeDesc*>(mDesc) : nullptr;
}
const NxCapsuleShapeDesc* NxShape::isCapsule() const {
    return getType() == NX_SHAPE_CAPSULE ? static_cast<const NxCapsuleShapeDesc*>(mDesc) : nullptr;
}
