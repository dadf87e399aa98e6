/*
 * Forwards placement, velocity and force calls to the object's PhysicsNode and carries the result
 * of each physics step back into the object. The node may lack an actor, so code that needs one
 * asks for it at the time of use. updateFromPhysics refreshes the bounding sphere, and updateLod
 * measures that sphere against the camera to give up or regain the actor. The node is linked to
 * the object's handle by either adoptNode or setHandle, whichever finds both present. Water
 * reports come in pairs around one flag, so each entry or exit acts once.
 */
#include "world/PhysicsObject.h"

#include <utility>

#include "ai/AiEntity.h"
#include "anim/Mesh.h"
#include "core/LogChannel.h"
#include "nature/WaterObject.h"
#include "physics/PhysicsServices.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "world/RoomObject.h"

namespace zv {

namespace {

// The contact report reaches the objects behind the actors through these.
int kindOfObject(Object& object) {
    return object.getKind();
}

// Receivers that are not physics objects are passed over: the cast gives null and nothing is
// called.
void contactOfObject(Object& receiver, NxContactPair& pair, std::uint32_t events) {
    if (auto* physical = dynamic_cast<PhysicsObject*>(&receiver))
        physical->onContact(pair, events);
}

// Mesh shapes of stored descriptions name their mesh file.
Ref<PhysicsMesh> loadMeshForPhysics(const std::string& name) {
    return Mesh::load(name, true, true, false, 1.0f);
}

// The order matters: validity comes before the node is used and the actor check before
// isDynamic(), because a culled object has a node but no actor.
bool takesVelocity(const Ref<PhysicsNode>& node) {
    return node.isValid() && node->getActor() && node->getActor()->isDynamic() && !node->isKinematic();
}

NxVec3 toNx(const Vector4& v) {
    return {v.x, v.y, v.z};
}

} // namespace

// The first physics object made fills the empty service hooks. A hook that is already set stays,
// so a replacement must be installed before then or written over the hook directly.
PhysicsObject::PhysicsObject() {
    if (!physicsServices.objectKind)
        physicsServices.objectKind = &kindOfObject;
    if (!physicsServices.objectContact)
        physicsServices.objectContact = &contactOfObject;
    if (!physicsServices.loadMesh)
        physicsServices.loadMesh = &loadMeshForPhysics;
    makeUniqueName();
}

PhysicsObject::~PhysicsObject() {
    // The node goes with its object: handles to it held elsewhere read empty.
    if (mNode.isValid())
        mNode.deleteObject();
}

// The node reacts before the base class gets the event. The event must be read before the last
// line, which moves the reference away.
bool PhysicsObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (mNode.isValid()) {
        if (type == eventActivate) {
            mNode->setFrozen(false);
            mNode->setEnabled(true);
            // The actor is fetched after setEnabled(true), since a culled node has none until it
            // is enabled.
            if (NxActor* actor = mNode->getActor(); actor && actor->isDynamic())
                actor->wakeUp(0.39999998f);
        } else if (type == eventDeactivate) {
            mNode->setFrozen(true);
        } else if (type == eventForce) {
            if (const auto* push = dynamic_cast<const ForceEvent*>(event.get())) {
                ForceCommand command;
                // Only the direction of the vector counts, its length is divided out: (0, 0, 4)
                // with magnitude 50 pushes with (0, 0, 50).
                command.vector = push->direction.normalized() * push->magnitude;
                command.vector.w = 0.0f;
                command.position = push->position;
                command.kind = static_cast<std::uint32_t>(push->frame);
                command.mode = static_cast<std::uint32_t>(push->mode);
                mNode->addForce(command, false);
            }
        }
    }
    return Object::handleEvent(std::move(event), type);
}

Vector4 PhysicsObject::getPosition() const {
    return mNode->getPosition();
}

void PhysicsObject::setPosition(const Vector4& position) {
    mNode->setPosition(position);
}

void PhysicsObject::rotateAboutAxis(int axis, float angle, bool worldAxes) {
    mNode->rotateAboutAxis(axis, angle, worldAxes);
}

void PhysicsObject::scaleAlongAxis(int axis, float amount) {
    mNode->scaleAlongAxis(axis, amount);
}

void PhysicsObject::setTransform(const Matrix4& transform) {
    mNode->setGlobalPose(transform);
}

Matrix4 PhysicsObject::getTransform() const {
    return mNode->getGlobalPose();
}

Matrix4 PhysicsObject::storedPose() const {
    return mNode.isValid() ? mNode->getStoredPose() : Matrix4();
}

// The velocity is dropped, not kept for later, when the object is culled, static or kinematic.
void PhysicsObject::setVelocity(const Vector4& velocity) {
    if (takesVelocity(mNode))
        mNode->getActor()->setLinearVelocity(toNx(velocity));
}

void PhysicsObject::setAngularVelocity(const Vector4& velocity) {
    if (takesVelocity(mNode))
        mNode->getActor()->setAngularVelocity(toNx(velocity));
}

void PhysicsObject::setPhysicsPosition(const Vector4& position) {
    mNode->moveGlobalPosition(position);
}

void PhysicsObject::setPhysicsTransform(const Matrix4& transform) {
    mNode->moveGlobalPose(transform);
}

// Turning culling off must bring the actor back at once, because updateLod returns early from then
// on and would never restore one already given up.
void PhysicsObject::setDistanceCulling(bool on) {
    mDistanceCulling = on;
    if (!on && mNode.isValid())
        mNode->setEnabled(true);
}

void PhysicsObject::updateLod() {
    if (!mDistanceCulling || mNode.isNull())
        return;
    const Vector4* eye = getCameraPosition();
    const Vector4 offset(centre.x - eye->x, centre.y - eye->y, centre.z - eye->z, 0.0f);
    // Distance from the camera to the sphere's surface: a centre 30 away with radius 2 gives 28,
    // and a camera inside the sphere gives a negative value.
    const float d = offset.length() - radius;
    // Not scaled with the level-of-detail scale: the simulation does not
    // depend on the view.
    const float limit = levelOfDetail.physicsCull;
    // The node is switched only when its state has to change. At exactly the limit neither branch
    // acts, so the object stays as it is.
    if (mNode->getActor()) {
        if (d > limit)
            mNode->setEnabled(false);
    } else if (d < limit) {
        mNode->setEnabled(true);
    }
}

void PhysicsObject::update(float dt) {
    (void)dt;
    mNode->applyQueuedForces();
}

void PhysicsObject::updateFromPhysics() {
    // A body with a navigation agent hands it its placement every frame.
    if (mNode.isNull()) {
        if (getAiEntity().isValid())
            pushTransformToAgent();
        return;
    }
    // Movement is tracked before movedThisFrame() is asked, and the combined answer is stored as
    // the awake state for this frame.
    mNode->trackMovement();
    const bool awake = isAwake() || mNode->movedThisFrame();
    setAwake(awake);
    if (awake) {
        Vector4 sphereCentre;
        float sphereRadius = -1.0f;
        mNode->getBoundingSphere(sphereCentre, sphereRadius);
        // A node without an actor has no extent to measure: the sphere stays.
        if (sphereRadius >= 0.0f) {
            centre = sphereCentre;
            radius = sphereRadius;
        }
    }
    // An object with an agent passes on its placement even at rest. The sphere above is measured
    // for awake objects only, so a resting one keeps its last sphere.
    if (awake || getAiEntity().isValid())
        pushTransformToAgent();
}

// No actor is requested here. With culling on, updateLod enables the node once the camera is near
// enough.
void PhysicsObject::addToLevel() {
    mNode->markMoved();
    onAddedToLevel();
    Object::addToLevel();
}

void PhysicsObject::removeFromLevel() {
    // The actor is given up before the hook and the base class run, so neither can count on a live
    // actor.
    mNode->setEnabled(false);
    onRemovedFromLevel();
    Object::removeFromLevel();
}

Vector4 PhysicsObject::splashPoint() const {
    NxActor* actor = mNode.isValid() ? mNode->getActor() : nullptr;
    if (actor && actor->isDynamic()) {
        const NxVec3 local = actor->getCMassLocalPose().t;
        // The centre of mass is stored in the actor's own space; w = 1 lets the translation apply.
        // A local (0, -1, 0) on an unrotated actor at (5, 10, 5) gives (5, 9, 5).
        return Vector4::transformed(fromPhysicsPose(actor->getGlobalPose()),
                                    Vector4(local.x, local.y, local.z, 1.0f));
    }
    return centre;
}

void PhysicsObject::enterWater(Ref<Object> water) {
    if (mInWater)
        return;
    // The flag is set before the checks below, so an entry that makes no splash still counts and a
    // later leaveWater is accepted.
    mInWater = true;
    WaterSurface* surface = water.isValid() ? waterSurfaceOf(*water) : nullptr;
    if (findRoomAt(getPosition(), false).isNull() || !surface)
        return;
    const Vector4 at = splashPoint();
    NxActor* actor = mNode->getActor();
    float strength = 10.0f;
    if (actor && actor->isDynamic()) {
        const NxVec3 v = actor->getLinearVelocity();
        // A dynamic body splashes with its speed, so a velocity of (3, -4, 0) gives 5. Other
        // bodies use the fixed 10.
        strength = Vector4(v.x, v.y, v.z, 0.0f).length();
    }
    surface->addSplash(at.x, at.z, 6.0f, strength, true);
}

void PhysicsObject::leaveWater(Ref<Object> water) {
    if (!mInWater)
        return;
    if (WaterSurface* surface = water.isValid() ? waterSurfaceOf(*water) : nullptr) {
        const Vector4 at = splashPoint();
        surface->addSplash(at.x, at.z, 7.0f, 0.0f, false);
    }
    mInWater = false;
}

// The head goes out before the node record, the same order in which init reads them back.
bool PhysicsObject::writeLevel(FileWriteStream& out) {
    const bool ok = Object::writeLevel(out);
    mNode->write(out);
    return ok;
}

void PhysicsObject::adoptNode(Ref<PhysicsNode> node, const char* what) {
    mNode = std::move(node);
    // An object that has no handle yet cannot own the node here; setHandle makes the link later.
    if (mSelf.isValid())
        mNode->setOwner(mSelf.weak(), {});
    if (!mNode->getDesc().actorDesc.isValid())
        errorLog.write(getName(), ": PhysicsObject::init(", what, ") invalid physics node created!\a\n");
}

bool PhysicsObject::init(PhysicsNodeDesc& desc) {
    // The new node stays in a local until it is complete, so a failed create leaves the current
    // node in place.
    Ref<PhysicsNode> node = PhysicsNode::create(desc);
    if (node.isNull())
        return false;
    if (node->isDynamic() && node->hasBuoyancy())
        node->updateBuoyancy();
    adoptNode(std::move(node), "pnd");
    return true;
}

bool PhysicsObject::init(FileReadStream& in) {
    if (!Object::init(in))
        return false;
    Ref<PhysicsNode> node = PhysicsNode::createFromStream(in);
    if (node.isNull())
        return false;
    if (node->getDesc().poseRepaired)
        warnRepairedPose(in);
    adoptNode(std::move(node), "file");
    return true;
}

// Completes the ownership link for a node that was adopted before the handle existed.
void PhysicsObject::setHandle(const Ref<Object>& self) {
    Object::setHandle(self);
    if (mNode.isValid())
        mNode->setOwner(self.weak(), {});
}

} // namespace zv
