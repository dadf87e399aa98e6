/*
 * Keeps one simulated body in two forms: a live NxActor while enabled, and a description, mDesc,
 * from which createActor can make it again. Poses, materials and shape flags set on a node go to
 * the actor, if there is one, and to the description. setEnabled and makeKinematic call
 * storeActorState before releasing the actor; without that order its latest state would be lost.
 * Cooked meshes are counted through the shapes' userData, so gaining an actor goes with
 * addShapeReferences and losing it with releaseShapeData. Forces that cannot be applied wait in
 * mForceQueue.
 */
#include "physics/PhysicsNode.h"

#include <algorithm>
#include <cmath>

#include "core/LogChannel.h"
#include "core/PerfHUD.h"
#include "physics/CookedMesh.h"
#include "physics/PhysicsWorld.h"

namespace zv {

namespace {

// The largest finite float. Bounds start as an inside-out box, minimum at +largest and maximum at
// -largest, so the first shape measured replaces both ends wherever it lies.
constexpr float largest = 3.4028235e38f;

NxVec3 nodeToNx(const Vector4& v) {
    return {v.x, v.y, v.z};
}

// The second pass works on the first one's rounded result, which brings the axes closer to unit
// length and right angles than one pass does.
NxMat34 orthonormalized(const NxMat34& pose) {
    Matrix4 m = fromPhysicsPose(pose);
    m.orthonormalize();
    m.orthonormalize();
    return toPhysicsPose(m);
}

// Rotation entries may differ by up to 1e-6, but the translations must be equal. refreshShapePoses
// uses this to tell a rotation that has drifted from one that is still good.
bool samePose(const NxMat34& a, const NxMat34& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(a.M.m[r][c] - b.M.m[r][c]) > 1e-6f)
                return false;
    return a.t == b.t;
}

// After the actor moves, each shape's rotation is re-orthonormalised so that
// rounding never builds up in it. The shapes hold their poses in the actor's
// frame, so that is where it is done: a round trip through the world frame
// would add the rounding of the actor's position to every shape at every move.
void refreshShapePoses(NxActor& actor) {
    NxShape* const* shapes = actor.getShapes();
    for (std::uint32_t i = 0; i < actor.getNbShapes(); ++i) {
        NxMat34 local = shapes[i]->getLocalPose();
        NxMat34 cleaned = orthonormalized(local);
        // A shape is written back only when cleaning changed it, so a move that leaves the local
        // poses sound sets nothing on the shapes.
        if (!samePose(local, cleaned))
            shapes[i]->setLocalPose(cleaned);
    }
}

void setFlag(std::uint32_t& word, std::uint32_t flag, bool on) {
    if (on)
        word |= flag;
    else
        word &= ~flag;
}

} // namespace

// Without a valid hit receiver the owner takes that part, so code that reads hitReceiver need not
// fall back to the owner itself.
void ActorUserData::set(const WeakRef<Object>& newOwner, const WeakRef<Object>& newHitReceiver) {
    owner = newOwner;
    hitReceiver = newHitReceiver.isValid() ? newHitReceiver : newOwner;
}

// Kinds 0 to 3 take the vector in world axes and 4 to 7 in the body's own axes. The position is
// used by kinds 1, 2, 5 and 6 alone; 2 and 6 read it in the body's frame. The last argument wakes
// a sleeping body, and an unknown kind does nothing.
void applyForceCommand(const ForceCommand& c, NxActor& actor) {
    NxVec3 v = nodeToNx(c.vector);
    NxVec3 p = nodeToNx(c.position);
    auto mode = static_cast<NxForceMode>(c.mode);
    switch (c.kind) {
    case 0:
        actor.addForce(v, mode, true);
        break;
    case 1:
        actor.addForceAtPos(v, p, mode, true);
        break;
    case 2:
        actor.addForceAtLocalPos(v, p, mode, true);
        break;
    case 3:
        actor.addTorque(v, mode, true);
        break;
    case 4:
        actor.addLocalForce(v, mode, true);
        break;
    case 5:
        actor.addLocalForceAtPos(v, p, mode, true);
        break;
    case 6:
        actor.addLocalForceAtLocalPos(v, p, mode, true);
        break;
    case 7:
        actor.addLocalTorque(v, mode, true);
        break;
    default:
        break;
    }
}

// Places the actor at once, then cleans the shapes' local rotations. The node's pose setters go
// through these helpers rather than call the actor directly, or the cleaning would be missed.
void setActorGlobalPose(NxActor& actor, const NxMat34& pose) {
    actor.setGlobalPose(pose);
    refreshShapePoses(actor);
}

void setActorGlobalOrientation(NxActor& actor, const NxMat33& rotation) {
    actor.setGlobalOrientation(rotation);
    refreshShapePoses(actor);
}

// Unlike setGlobalPose, moveGlobalPose gives a kinematic body a target, which it reaches in the
// simulation step rather than at the call.
void moveActorGlobalPose(NxActor& actor, const NxMat34& pose) {
    actor.moveGlobalPose(pose);
    refreshShapePoses(actor);
}

// ---- Construction ----

PhysicsNode::PhysicsNode() {
    mMovedFrame = FrameVariable::counter;
    invalidateBounds();
}

// The actor's userData can point at this node's mUserData, so it is cleared before the node goes.
// The mesh references come next, as they are found through the actor's shapes, and the actor
// itself is released last.
PhysicsNode::~PhysicsNode() {
    if (mActor) {
        mActor->userData = nullptr;
        releaseShapeData();
        releaseActor(mActor);
        mActor = nullptr;
    }
}

Ref<PhysicsNode> PhysicsNode::create(PhysicsNodeDesc& desc) {
    Ref<PhysicsNode> node(new PhysicsNode);
    if (!node->init(desc, false))
        return {};
    // The node can hold a weak reference to itself only once a Ref owns it, so this is done here
    // and not in the constructor. A node whose init fails is destroyed with the Ref.
    node->setSelf(node.weak());
    return node;
}

// For a caller that is finished with its description: the third argument lets readBack take over
// the shape descriptions instead of making new ones. The caller's shape list is left empty on
// success.
Ref<PhysicsNode> PhysicsNode::create(PhysicsNodeDesc&& desc) {
    Ref<PhysicsNode> node(new PhysicsNode);
    if (!node->init(desc, false, true))
        return {};
    node->setSelf(node.weak());
    return node;
}

Ref<PhysicsNode> PhysicsNode::createFromStream(FileReadStream& stream) {
    Ref<PhysicsNode> node(new PhysicsNode);
    if (!node->initFromStream(stream))
        return {};
    node->setSelf(node.weak());
    return node;
}

Ref<PhysicsNode> PhysicsNode::createFromActor(NxActor* actor) {
    Ref<PhysicsNode> node(new PhysicsNode);
    if (!node->attachActor(actor))
        return {};
    node->setSelf(node.weak());
    return node;
}

// ---- Life cycle ----

void PhysicsNode::copyBuoyancyFrom(const PhysicsNodeDesc& desc) {
    if (desc.buoyancy.isNull())
        return;
    if (mBuoyancy.isNull())
        mBuoyancy.reset(new BuoyancyPoints);
    // The two may be the same object when a description read back from this node is given to it
    // again; there is nothing to copy then.
    if (mBuoyancy.get() != desc.buoyancy.get())
        *mBuoyancy = *desc.buoyancy;
}

// Takes one reference for each shape that carries a cooked mesh, so a mesh used by three shapes
// gains three. releaseShapeData gives back the same number. Call it once for each actor taken on,
// or the counts no longer balance.
void PhysicsNode::addShapeReferences() {
    NxShape* const* shapes = mActor->getShapes();
    for (std::uint32_t i = 0; i < mActor->getNbShapes(); ++i)
        if (shapes[i]->userData)
            static_cast<CookedMesh*>(shapes[i]->userData)->addRef();
}

void PhysicsNode::releaseShapeData() {
    if (!mActor)
        return;
    NxShape* const* shapes = mActor->getShapes();
    for (std::uint32_t i = 0; i < mActor->getNbShapes(); ++i) {
        if (!shapes[i]->userData)
            continue;
        auto* mesh = static_cast<CookedMesh*>(shapes[i]->userData);
        CookedMesh::release(mesh);
        // Clearing the pointer makes a second call on the same actor harmless, and leaves no shape
        // pointing at a mesh that may be gone.
        shapes[i]->userData = nullptr;
    }
}

void PhysicsNode::releaseActorNow() {
    releaseShapeData();
    releaseActor(mActor);
    mActor = nullptr;
}

bool PhysicsNode::init(PhysicsNodeDesc& desc, bool keepDesc) {
    return init(desc, keepDesc, false);
}

// Builds the actor at once or, with createActor off, just stores the description for a later
// setEnabled(true). With keepDesc the given description is kept as it is; otherwise mDesc is read
// back from the new actor, using the given shape descriptions again when spent is set.
bool PhysicsNode::init(PhysicsNodeDesc& desc, bool keepDesc, bool spent) {
    if (desc.body.isValid())
        desc.checkMass();
    if (desc.createActor) {
        // The shapes are made in the node's group, so that the broadphase
        // files each body once, not once more when the group is set.
        for (NxShapeDesc* shape : desc.actorDesc.shapes)
            if (shape)
                shape->group = static_cast<std::uint16_t>(desc.shapeGroup);
        // The new actor is made before the old one is released, so a failure here leaves the node
        // with the body it had.
        NxActor* actor = createActor(desc.actorDesc);
        if (!actor) {
            errorLog.write("PhysicsNode::init() createActor() failed\n");
            return false;
        }
        if (mActor)
            releaseActorNow();
        mActor = actor;
        // The actor keeps the address of a member of this node, so the node must stay where it is
        // and clear the pointer before it goes.
        mActor->userData = &mUserData;
        mSphereRadius = -1.0f;
        // The buoyancy and the group are set before the read-back below, which copies both from
        // the node into mDesc.
        copyBuoyancyFrom(desc);
        setGroup(desc.shapeGroup);
        addShapeReferences();
        if (keepDesc)
            mDesc = desc;
        else
            mDesc = readBack(spent ? &desc : nullptr);
        // The assignment above replaced the whole description, userData included, so the pointer
        // to this node's data is put in again.
        mDesc.actorDesc.userData = &mUserData;
        markMoved();
        return true;
    }
    mDesc = desc;
    mDesc.actorDesc.userData = &mUserData;
    mSphereRadius = -1.0f;
    mShapeGroup = desc.shapeGroup;
    copyBuoyancyFrom(desc);
    // The description shares the node's own copy of the points from here on, not the caller's.
    if (mBuoyancy.isValid())
        mDesc.buoyancy = mBuoyancy;
    for (const Ref<NxShapeDesc>& shape : mDesc.shapes)
        shape->group = static_cast<std::uint16_t>(mShapeGroup);
    return true;
}

bool PhysicsNode::initFromStream(FileReadStream& stream) {
    // A record that cannot be read (logged by the reader) makes no node.
    PhysicsNodeDesc desc;
    if (!desc.read(stream))
        return false;
    return init(desc, true);
}

// Takes over an actor made elsewhere and describes it by reading it back. Buoyancy points worked
// out for an earlier body are dropped, as they do not fit the new one's shapes.
bool PhysicsNode::attachActor(NxActor* actor) {
    if (!actor)
        return false;
    if (mActor)
        releaseActorNow();
    mActor = actor;
    addShapeReferences();
    mSphereRadius = -1.0f;
    if (mBuoyancy.isValid())
        mBuoyancy->points.clear();
    mDesc = writeToDesc();
    markMoved();
    return true;
}

// Gives the actor up without releasing it: it stays in the scene, but with no link to this node
// and no cooked-mesh pointers on its shapes. Its state is not stored in the description first.
void PhysicsNode::detachActor() {
    if (!mActor)
        return;
    releaseShapeData();
    mActor->userData = nullptr;
    mActor = nullptr;
}

// Disabling saves the actor's state and releases it; enabling makes a new actor from that state.
// Asking for the state the node is already in succeeds and changes nothing.
bool PhysicsNode::setEnabled(bool enabled) {
    if (mActor) {
        if (enabled)
            return true;
        // This must come before the release, as mDesc is all that the next setEnabled(true) has to
        // build from.
        storeActorState();
        mActor->userData = nullptr;
        releaseActorNow();
        return true;
    }
    if (!enabled)
        return true;
    NxActor* actor = createActor(mDesc.actorDesc);
    if (!actor) {
        errorLog.write("PhysicsNode::setEnabled() createActor() failed\n");
        return false;
    }
    mActor = actor;
    mActor->userData = &mUserData;
    addShapeReferences();
    // Forces that arrived while there was no actor are applied in the order they came. The queue
    // is emptied either way, so a static or kinematic body does not carry them further. If
    // createActor fails, the queue is kept.
    if (canTakeForces())
        for (const ForceCommand& command : mForceQueue)
            applyForceCommand(command, *mActor);
    mForceQueue.clear();
    return true;
}

// Remembers whether there was an actor, so that wake restores just that: a node that was disabled
// before hibernate stays disabled after it. The returned description is the node's own and changes
// with it.
const PhysicsNodeDesc& PhysicsNode::hibernate() {
    mHadActor = mActor != nullptr;
    if (mActor)
        setEnabled(false);
    return mDesc;
}

bool PhysicsNode::wake() {
    return setEnabled(mHadActor);
}

// The kind belongs to the description, so a live actor is stored, released and made again from the
// changed description. A node without an actor has its description changed and stays without one.
void PhysicsNode::makeKinematic() {
    bool hadActor = mActor != nullptr;
    if (hadActor) {
        storeActorState();
        mActor->userData = nullptr;
        releaseActorNow();
    }
    mDesc.setBodyKind(2);
    if (hadActor)
        setEnabled(true);
}

// ---- Queries ----

bool PhysicsNode::isDynamic() const {
    return mActor ? mActor->isDynamic() : mDesc.body.isValid();
}

// Read from the description even when an actor exists, so the description's body flags have to
// stay in step with the actor's.
bool PhysicsNode::isKinematic() const {
    return mDesc.body.isValid() && (mDesc.body->flags & NX_BF_KINEMATIC);
}

bool PhysicsNode::canTakeForces() const {
    return mActor && mActor->isDynamic() && !isKinematic();
}

// Both parts are needed: mMoved keeps its value on frames where trackMovement returns early, for
// example while the body sleeps, and the frame stamp makes such an old value count as no movement.
bool PhysicsNode::movedThisFrame() const {
    return mMovedFrame == FrameVariable::counter && mMoved;
}

Matrix4 PhysicsNode::getGlobalPose() const {
    return fromPhysicsPose(mActor ? mActor->getGlobalPose() : mDesc.actorDesc.globalPose);
}

void PhysicsNode::getGlobalPose(Matrix4& out) const {
    out = getGlobalPose();
}

// Returns the stored pose bit for bit while the live one differs from it by rounding alone, so
// saving a body that has not moved does not alter its record. The stored pose also stands in when
// the live one is not finite.
Matrix4 PhysicsNode::getStoredPose() const {
    const NxMat34& stored = mDesc.actorDesc.globalPose;
    if (!mActor)
        return fromPhysicsPose(stored);
    const NxMat34 live = mActor->getGlobalPose();
    return fromPhysicsPose(!live.isFinite() || isSamePoseWithinRounding(stored, live) ? stored : live);
}

// A negative radius marks the bounds as stale; getBoundingSphere and getBounds then compute them
// again on the next request.
void PhysicsNode::invalidateBounds() {
    mSphereRadius = -1.0f;
    for (int i = 0; i < 3; ++i) {
        mBounds[i] = largest;
        mBounds[i + 3] = -largest;
    }
}

// Joins the shapes' world boxes, then puts a sphere round the result. A box from (-1, -2, -2) to
// (1, 2, 2) has half sizes (1, 2, 2), so the radius is sqrt(1 + 4 + 4) = 3. Without an actor
// nothing changes.
void PhysicsNode::computeBounds() {
    if (!mActor)
        return;
    for (int i = 0; i < 3; ++i) {
        mBounds[i] = largest;
        mBounds[i + 3] = -largest;
    }
    NxShape* const* shapes = mActor->getShapes();
    for (std::uint32_t i = 0; i < mActor->getNbShapes(); ++i) {
        NxBounds3 b;
        shapes[i]->getWorldBounds(b);
        mBounds[0] = std::min(mBounds[0], b.min.x);
        mBounds[1] = std::min(mBounds[1], b.min.y);
        mBounds[2] = std::min(mBounds[2], b.min.z);
        mBounds[3] = std::max(mBounds[3], b.max.x);
        mBounds[4] = std::max(mBounds[4], b.max.y);
        mBounds[5] = std::max(mBounds[5], b.max.z);
    }
    Vector4 centre((mBounds[0] + mBounds[3]) * 0.5f, (mBounds[1] + mBounds[4]) * 0.5f,
                   (mBounds[2] + mBounds[5]) * 0.5f, 1.0f);
    Vector4 half((mBounds[3] - mBounds[0]) * 0.5f, (mBounds[4] - mBounds[1]) * 0.5f,
                 (mBounds[5] - mBounds[2]) * 0.5f, 0.0f);
    // The sphere's centre is kept in the body's frame, so getBoundingSphere can place it with the
    // current pose after a move without measuring the shapes again.
    Matrix4 inverse = getGlobalPose();
    inverse.invertAffine();
    centre.transform(inverse);
    mSphereCentre = centre;
    mSphereRadius = half.length();
}

// The radius comes back negative when there is no actor to measure and no earlier result, so
// callers have to check it; updateBuoyancy does.
void PhysicsNode::getBoundingSphere(Vector4& centre, float& radius) {
    if (mSphereRadius < 0.0f)
        computeBounds();
    centre = Vector4::transformed(getGlobalPose(), mSphereCentre);
    radius = mSphereRadius;
}

// Six floats, the minimum x, y, z and then the maximum. The pointer is into the node, so the
// values change with the next computation and it is valid no longer than the node.
const float* PhysicsNode::getBounds() {
    if (mSphereRadius < 0.0f)
        computeBounds();
    return mBounds;
}

// ---- Setters ----

void PhysicsNode::markMoved() {
    mMoved = true;
    mMovedFrame = FrameVariable::counter;
}

void PhysicsNode::setPosition(const Vector4& position) {
    if (mActor)
        mActor->setGlobalPosition(nodeToNx(position));
    mDesc.setPosition(position);
    markMoved();
}

void PhysicsNode::setOrientation(const NxMat33& rotation) {
    if (mActor)
        setActorGlobalOrientation(*mActor, rotation);
    mDesc.actorDesc.globalPose.M = rotation;
    markMoved();
}

// Poses given as matrices are settled: orthonormalised twice unless they
// already are to within rounding, when they are taken bit for bit, so that
// placing a body where a record put it leaves the record's pose unchanged.
void PhysicsNode::setOrientation(const Matrix4& m) {
    const Matrix4 r = settledPose(m);
    setOrientation(toPhysicsPose(r).M);
}

// The description is written whether or not there is an actor, so a disabled node can be placed
// and will appear there once enabled.
void PhysicsNode::setGlobalPose(const NxMat34& pose) {
    if (mActor)
        setActorGlobalPose(*mActor, pose);
    mDesc.actorDesc.globalPose = pose;
    markMoved();
}

void PhysicsNode::setGlobalPose(const Matrix4& m) {
    const Matrix4 r = settledPose(m);
    setGlobalPose(toPhysicsPose(r));
}

// The description takes the target at once, while getPosition and getGlobalPose go on reading the
// live actor. The two can differ until the simulation has made the move.
void PhysicsNode::moveGlobalPosition(const Vector4& position) {
    if (mActor)
        mActor->moveGlobalPosition(nodeToNx(position));
    mDesc.setPosition(position);
    markMoved();
}

void PhysicsNode::moveGlobalPose(const NxMat34& pose) {
    if (mActor)
        moveActorGlobalPose(*mActor, pose);
    mDesc.actorDesc.globalPose = pose;
    markMoved();
}

void PhysicsNode::moveGlobalPose(const Matrix4& m) {
    const Matrix4 r = settledPose(m);
    moveGlobalPose(toPhysicsPose(r));
}

void PhysicsNode::rotateAboutAxis(int axis, float angle, bool worldFrame) {
    float degrees = angle * 180.0f / 3.1415927f;
    // Only the three axes name a rotation (another index would scale).
    if (!(std::fabs(degrees) > 0.1f) || axis < 0 || axis > 2)
        return;
    Vector4 unit(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f, 0.0f);
    Matrix4 rotation;
    rotation.rotate(degrees, unit);
    Matrix4 pose = getGlobalPose();
    Matrix4 product;
    if (worldFrame)
        Matrix4::multiply(product, rotation, pose);
    else
        Matrix4::multiply(product, pose, rotation);
    // Just the 3x3 rotation is taken from the product, so the body turns about its own origin and
    // keeps its position, even when the axis is a world one.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            pose.M[4 * c + r] = product.M[4 * c + r];
    setGlobalPose(pose);
    invalidateBounds();
    markMoved();
}

// The amount is a change in size, not a factor: 0.5 makes the body 1.5 times as large, and
// anything below -0.99 is held there, leaving a factor of 0.01 and not zero or a mirrored shape.
// It works on the live shapes, so without an actor it does nothing.
void PhysicsNode::scaleAlongAxis(int axis, float amount) {
    if (!mActor)
        return;
    // Wraps any index onto 0 to 2, negative ones too: 4 gives 1, and -1 gives (-1 + 3) % 3 = 2.
    axis = ((axis % 3) + 3) % 3;
    float factor = std::max(amount, -0.99f) + 1.0f;
    NxShape* const* shapes = mActor->getShapes();
    for (std::uint32_t i = 0; i < mActor->getNbShapes(); ++i) {
        NxShape& shape = *shapes[i];
        if (const NxSphereShapeDesc* sphere = shape.isSphere()) {
            // A sphere has no separate axes, so it grows as a whole whichever axis is given.
            // Sphere and capsule radii do not go below 0.5.
            shape.setRadius(std::max(sphere->radius * factor, 0.5f));
        } else if (const NxBoxShapeDesc* box = shape.isBox()) {
            NxVec3 d = box->dimensions;
            (axis == 0 ? d.x : axis == 1 ? d.y : d.z) *= factor;
            shape.setDimensions(d);
        } else if (const NxCapsuleShapeDesc* capsule = shape.isCapsule()) {
            // The capsule's length lies along axis 1; the other two axes change its radius.
            if (axis == 1)
                shape.setHeight(capsule->height * factor);
            else
                shape.setRadius(std::max(capsule->radius * factor, 0.5f));
        }
        // The offset from the body's origin is scaled with the size, so the shapes of a compound
        // body keep their arrangement along the axis. Shapes of other types are moved but not
        // resized.
        NxVec3 position = shape.getLocalPose().t;
        (axis == 0 ? position.x : axis == 1 ? position.y : position.z) *= factor;
        shape.setLocalPosition(position);
        invalidateBounds();
    }
    markMoved();
    // The shapes were changed on the actor alone, so the description is read back; otherwise the
    // next disable and enable would bring back the old sizes.
    mDesc = writeToDesc();
}

void PhysicsNode::setGroup(std::uint32_t group) {
    mShapeGroup = group;
    mDesc.shapeGroup = group;
    if (!mActor)
        return;
    NxShape* const* shapes = mActor->getShapes();
    for (std::uint32_t i = 0; i < mActor->getNbShapes(); ++i)
        shapes[i]->setGroup(static_cast<std::uint16_t>(group));
}

// Goes to the live shapes and to their descriptions, since an actor made again later takes its
// materials from the descriptions.
void PhysicsNode::setMaterial(std::uint16_t material) {
    if (mActor) {
        NxShape* const* shapes = mActor->getShapes();
        for (std::uint32_t i = 0; i < mActor->getNbShapes(); ++i)
            shapes[i]->setMaterial(material);
    }
    for (const Ref<NxShapeDesc>& shape : mDesc.shapes)
        shape->materialIndex = material;
}

void PhysicsNode::setCollisionEnabled(bool on) {
    if (mActor) {
        if (on)
            mActor->clearActorFlag(NX_AF_DISABLE_COLLISION);
        else
            mActor->raiseActorFlag(NX_AF_DISABLE_COLLISION);
        NxShape* const* shapes = mActor->getShapes();
        for (std::uint32_t i = 0; i < mActor->getNbShapes(); ++i)
            shapes[i]->setFlag(NX_SF_DISABLE_COLLISION, !on);
    }
    for (const Ref<NxShapeDesc>& shape : mDesc.shapes)
        setFlag(shape->shapeFlags, NX_SF_DISABLE_COLLISION, !on);
}

void PhysicsNode::setRaycastEnabled(bool on) {
    if (mActor) {
        NxShape* const* shapes = mActor->getShapes();
        for (std::uint32_t i = 0; i < mActor->getNbShapes(); ++i)
            shapes[i]->setFlag(NX_SF_DISABLE_RAYCASTING, !on);
    }
    for (const Ref<NxShapeDesc>& shape : mDesc.shapes)
        setFlag(shape->shapeFlags, NX_SF_DISABLE_RAYCASTING, !on);
}

void PhysicsNode::setFluidCollisionEnabled(bool on) {
    setFlag(mDesc.actorDesc.flags, NX_AF_FLUID_DISABLE_COLLISION, !on);
    for (const Ref<NxShapeDesc>& shape : mDesc.shapes)
        setFlag(shape->shapeFlags, NX_SF_FLUID_DISABLE_COLLISION, !on);
    if (mActor) {
        if (on)
            mActor->clearActorFlag(NX_AF_FLUID_DISABLE_COLLISION);
        else
            mActor->raiseActorFlag(NX_AF_FLUID_DISABLE_COLLISION);
        NxShape* const* shapes = mActor->getShapes();
        for (std::uint32_t i = 0; i < mActor->getNbShapes(); ++i)
            shapes[i]->setFlag(NX_SF_FLUID_DISABLE_COLLISION, !on);
    }
}

// 126 is 2 + 4 + 8 + 16 + 32 + 64, so the loop sets or clears those six body flags one at a time
// and leaves flag 1 and those above 64 as they are.
void PhysicsNode::setFrozen(bool on) {
    if (!mActor || !mActor->isDynamic())
        return;
    constexpr std::uint32_t frozen = 126;
    for (std::uint32_t bit = 2; bit <= 64; bit <<= 1)
        if (frozen & bit) {
            if (on)
                mActor->raiseBodyFlag(static_cast<NxBodyFlag>(bit));
            else
                mActor->clearBodyFlag(static_cast<NxBodyFlag>(bit));
        }
}

// Freezes the body and takes it out of collision and raycasts together; suspend(false) undoes all
// three, even if one of them had been set separately before.
void PhysicsNode::suspend(bool on) {
    setFrozen(on);
    setCollisionEnabled(!on);
    setRaycastEnabled(!on);
}

// Momentum is cleared along with velocity on a live body. Without an actor the stored velocities
// are cleared, so the body starts at rest when it is enabled. Static and kinematic bodies are left
// alone.
void PhysicsNode::stopMotion() {
    if (!isDynamic() || isKinematic())
        return;
    if (mActor) {
        mActor->setLinearVelocity(NxVec3());
        mActor->setAngularVelocity(NxVec3());
        mActor->setLinearMomentum(NxVec3());
        mActor->setAngularMomentum(NxVec3());
    } else if (mDesc.body.isValid()) {
        mDesc.body->linearVelocity = NxVec3();
        mDesc.body->angularVelocity = NxVec3();
    }
}

void PhysicsNode::setOwner(const WeakRef<Object>& owner, const WeakRef<Object>& hitReceiver) {
    mDesc.actorDesc.userData = &mUserData;
    // attachActor does not set the actor's userData, so for a node made from an existing actor
    // this is where the link back to the node is made.
    if (mActor)
        mActor->userData = &mUserData;
    mUserData.set(owner, hitReceiver);
}

void PhysicsNode::setTriggerOwner(const WeakRef<Object>& trigger) {
    if (mUserData.trigger.get() != trigger.get())
        mUserData.trigger = trigger;
}

void PhysicsNode::setSelf(const WeakRef<PhysicsNode>& self) {
    mSelf = self;
    mUserData.node = self;
}

// ---- Forces ----

void PhysicsNode::addForce(const ForceCommand& command, bool defer) {
    if (!defer && canTakeForces())
        applyForceCommand(command, *mActor);
    else
        mForceQueue.push_back(command);
}

void PhysicsNode::applyQueuedForces() {
    if (mForceQueue.empty() || !canTakeForces())
        return;
    for (const ForceCommand& command : mForceQueue)
        applyForceCommand(command, *mActor);
    mForceQueue.clear();
}

// ---- Per frame and records ----

void PhysicsNode::trackMovement() {
    if (!mActor || !mActor->isDynamic() || mActor->isSleeping())
        return;
    Matrix4 pose = getGlobalPose();
    mDisplacement = Vector4(pose.M[12] - mLastPose.M[12], pose.M[13] - mLastPose.M[13],
                            pose.M[14] - mLastPose.M[14], 0.0f);
    bool same = mDisplacement.x == 0.0f && mDisplacement.y == 0.0f && mDisplacement.z == 0.0f;
    for (int i = 0; same && i < 16; ++i)
        same = pose.M[i] == mLastPose.M[i];
    mMoved = !same;
    mMovedFrame = FrameVariable::counter;
    mLastPose = pose;
}

// Lays a cubic grid over the bounding sphere's box and keeps a point, in the body's frame, where a
// small sphere touches a shape. The body's mass, divided by massDivisor, is then shared equally
// among the points.
void PhysicsNode::updateBuoyancy() {
    if (!mActor || mBuoyancy.isNull())
        return;
    // Written as a negated comparison so that a NaN density is refused too. The buoyancy is
    // dropped altogether, so the error is not logged again on later calls.
    if (!(mBuoyancy->sampleDensity >= 0.00001f)) {
        mBuoyancy.release();
        errorLog.write("failed to generate buoyant points, sample density must be positive.\n");
        return;
    }
    BuoyancyPoints& buoyancy = *mBuoyancy;
    buoyancy.points.clear();
    Vector4 c;
    float r = 0.0f;
    getBoundingSphere(c, r);
    // The density is the number of steps across the diameter: with r = 1 and a density of 4, the
    // step is 0.5 and the count below is 5, at -1, -0.5, 0, 0.5 and 1 from the centre.
    float step = 2.0f * r / buoyancy.sampleDensity;
    if (!(r > 0.0f) || !(step > 0.0f) || !std::isfinite(step) || !std::isfinite(c.x + c.y + c.z)) {
        errorLog.write("failed to generate buoyant points, the node has no extent.\n");
        return;
    }
    // The grid positions along one axis: from c - r up to c + r in steps.
    std::uint32_t count = static_cast<std::uint32_t>(std::floor(2.0f * r / step + 1e-4f)) + 1;
    if (count > maxBuoyancyGridSteps) {
        warningLog.write("buoyant points: sample density ", buoyancy.sampleDensity, " too high, using ",
                         maxBuoyancyGridSteps - 1, "\n");
        count = maxBuoyancyGridSteps;
        // The step is widened to match the reduced count, so the grid still reaches from one side
        // of the sphere to the other.
        step = 2.0f * r / static_cast<float>(count - 1);
    }
    float base = mActor->getMass() / buoyancy.massDivisor;
    Matrix4 inverse = getGlobalPose();
    inverse.inverse();
    NxShape* const* shapes = mActor->getShapes();
    const std::uint32_t shapeCount = mActor->getNbShapes();
    bool capped = false;
    for (std::uint32_t ix = 0; ix < count && !capped; ++ix) {
        float x = c.x - r + step * static_cast<float>(ix);
        for (std::uint32_t iy = 0; iy < count && !capped; ++iy) {
            float y = c.y - r + step * static_cast<float>(iy);
            for (std::uint32_t iz = 0; iz < count && !capped; ++iz) {
                float z = c.z - r + step * static_cast<float>(iz);
                NxSphere probe{NxVec3(x, y, z), step};
                // Each shape is tested separately, so a grid position touched by two overlapping
                // shapes gives two points and that region carries more of the weight.
                for (std::uint32_t s = 0; s < shapeCount; ++s) {
                    if (!shapes[s]->checkOverlapSphere(probe))
                        continue;
                    if (buoyancy.points.size() >= maxBuoyancyPoints) {
                        capped = true;
                        break;
                    }
                    BuoyancyPoint& point = buoyancy.points.emplace_back();
                    point.weight = 1.0f;
                    point.localPoint = Vector4::transformed(inverse, Vector4(x, y, z, 1.0f));
                }
            }
        }
    }
    if (capped)
        warningLog.write("buoyant points: capped at ", maxBuoyancyPoints, "\n");
    // Points start with weight 1 and get their share once the number is known: a base of 100 over
    // 50 points gives 2 each, so the total does not depend on the grid.
    if (!buoyancy.points.empty()) {
        float weight = base / static_cast<float>(buoyancy.points.size());
        for (BuoyancyPoint& point : buoyancy.points)
            point.weight = weight;
    }
}

// Copies the actor's pose, flags, group and body state into mDesc. The shape descriptions are not
// touched here, so changes made to live shapes have to reach them in other ways, as setMaterial
// and scaleAlongAxis see to.
void PhysicsNode::storeActorState() {
    if (!mActor)
        return;
    NxActorDesc saved;
    mActor->saveToDesc(saved);
    mDesc.updateGlobalPose(saved.globalPose);
    mDesc.actorDesc.density = saved.density;
    mDesc.actorDesc.flags = saved.flags;
    mDesc.actorDesc.group = saved.group;
    mDesc.actorDesc.userData = &mUserData;
    NxMat34 givenMassFrame;
    if (mActor->isDynamic()) {
        if (mDesc.body.isNull())
            mDesc.setBodyKind(1);
        // Saved first because saveBodyToDesc below may overwrite it; it is put back at the end
        // when the mass comes from a density.
        givenMassFrame = mDesc.body->massLocalPose;
        mActor->saveBodyToDesc(*mDesc.body);
        mDesc.actorDesc.body = mDesc.body.get();
    }
    mDesc.checkMass();
    // With the mass from the density the body works its mass frame out from
    // its shapes whenever it is made: the description keeps the frame it
    // was given, as it keeps no mass or inertia.
    if (mDesc.body.isValid() && mDesc.actorDesc.density > 0.0f)
        mDesc.body->massLocalPose = givenMassFrame;
}

PhysicsNodeDesc PhysicsNode::writeToDesc() const {
    if (!mActor)
        return mDesc;
    return readBack(nullptr);
}

namespace {

// A new, empty description of the shape's type; null for a type the read-back
// does not know (logged).
NxShapeDesc* newShapeDesc(NxShapeType type) {
    switch (type) {
    case NX_SHAPE_SPHERE:
        return new NxSphereShapeDesc;
    case NX_SHAPE_BOX:
        return new NxBoxShapeDesc;
    case NX_SHAPE_CAPSULE:
        return new NxCapsuleShapeDesc;
    case NX_SHAPE_CONVEX:
        return new NxConvexShapeDesc;
    case NX_SHAPE_MESH:
        return new NxTriangleMeshShapeDesc;
    case NX_SHAPE_HEIGHTFIELD:
        return new NxHeightFieldShapeDesc;
    default:
        errorLog.write("NxShapeType #", static_cast<unsigned>(type),
                       " not handled in PhysicsNode::writeToDesc, ignoring\n");
        return nullptr;
    }
}

// Drops the cooked-mesh reference a description's shape holds, as the
// description's own release does.
void dropCookedMesh(const Ref<NxShapeDesc>& shape) {
    if (shape.isValid() && shape->userData) {
        auto* mesh = static_cast<CookedMesh*>(shape->userData);
        CookedMesh::release(mesh);
        shape->userData = mesh;
    }
}

} // namespace

// Builds a full description from the live actor, which must exist. Kind 0 is static, 1 dynamic and
// 2 kinematic. With a spent description its shape entries are filled again where they fit, which
// saves allocations; without one, every entry is made new.
PhysicsNodeDesc PhysicsNode::readBack(PhysicsNodeDesc* spent) const {
    std::int32_t kind = !mActor->isDynamic() ? 0 : mActor->readBodyFlag(NX_BF_KINEMATIC) ? 2 : 1;
    PhysicsNodeDesc out(kind);
    out.buoyancy = mBuoyancy;
    out.carriedWord = mDesc.carriedWord;
    out.shapeGroup = mShapeGroup;
    out.createActor = false;
    mActor->saveToDesc(out.actorDesc);
    // Set after saveToDesc, so that the description points at its own body whatever the call left
    // there.
    out.actorDesc.body = out.body.get();
    out.clearShapes();
    // The list the read-back fills: the spent description's, whose entry i
    // is the description the actor's shape i was made from.
    std::vector<Ref<NxShapeDesc>> list;
    std::vector<NxShapeDesc*> pointers;
    if (spent) {
        list.swap(spent->shapes);
        pointers.swap(spent->actorDesc.shapes);
    }
    const std::size_t given = list.size();
    std::size_t filled = 0;
    NxShape* const* shapes = mActor->getShapes();
    for (std::uint32_t i = 0; i < mActor->getNbShapes(); ++i) {
        NxShape& shape = *shapes[i];
        Ref<NxShapeDesc> desc;
        if (i < given)
            desc = std::move(list[i]);
        // A spent description nobody else holds, of the shape's type, is
        // overwritten whole by the read-back; any other is let go.
        if (desc.isValid() && (desc.useCount() != 1 || desc->getType() != shape.getType())) {
            dropCookedMesh(desc);
            desc.release();
        }
        if (desc.isNull()) {
            NxShapeDesc* made = newShapeDesc(shape.getType());
            if (!made)
                continue;
            desc.reset(made);
        }
        // The description ends up holding one reference on the shape's
        // cooked mesh: taken before the one it held is dropped, as the two
        // are the same record when it was made from this mesh.
        auto* held = static_cast<CookedMesh*>(desc->userData);
        shape.saveToDesc(*desc);
        if (desc->userData)
            static_cast<CookedMesh*>(desc->userData)->addRef();
        CookedMesh::release(held);
        // A shape of unknown type is skipped, so filled can fall behind i but never passes it. The
        // slot written here has therefore been emptied already, and no entry still to be read is
        // overwritten.
        if (filled < list.size())
            list[filled] = std::move(desc);
        else
            list.push_back(std::move(desc));
        ++filled;
    }
    // Entries beyond the last one filled may still hold a mesh reference, which is given back
    // before the resize drops them. Those already moved out are null and are passed over.
    for (std::size_t i = filled; i < list.size(); ++i)
        dropCookedMesh(list[i]);
    list.resize(filled);
    // The raw pointers are built again from the finished list. They own nothing and hold good only
    // while out.shapes keeps the descriptions alive.
    pointers.clear();
    for (const Ref<NxShapeDesc>& shape : list)
        pointers.push_back(shape.get());
    // As adding the shapes one by one leaves it: the last shape's material
    // is the description's, and a body's damping follows it.
    if (!list.empty()) {
        out.materialType = list.back()->materialIndex;
        if (out.body.isValid()) {
            out.body->linearDamping = getMaterialLinearDamping(static_cast<std::int16_t>(out.materialType));
            out.body->angularDamping = getMaterialAngularDamping(static_cast<std::int16_t>(out.materialType));
        }
    }
    out.shapes = std::move(list);
    out.actorDesc.shapes = std::move(pointers);
    if (mActor->isDynamic() && out.body.isValid())
        mActor->saveBodyToDesc(*out.body);
    out.checkMass();
    return out;
}

// Brings the description up to date with the live actor before writing. A disabled node writes
// what was stored when it was disabled, plus any later changes to the description.
void PhysicsNode::write(FileWriteStream& stream) {
    storeActorState();
    mDesc.write(stream);
}

Vector4 PhysicsNode::getPosition() const {
    if (!mActor)
        return mDesc.getPosition();
    const NxVec3 p = mActor->getGlobalPosition();
    return Vector4(p.x, p.y, p.z, 1.0f);
}

} // namespace zv
