#pragma once
// Physics nodes.
//
// A PhysicsNode is one physics actor together with the description it was
// built from. Every physical thing in a level (objects, doors, triggers,
// ragdoll bones, characters, projectiles, water) holds its node through a
// counted handle. The node keeps its description current, so the actor can
// be released and made again at any time (disabling, hibernating, switching
// to kinematic, writing a level or a saved game) without losing pose, shapes,
// mass or flags:
//
//     zv::PhysicsNodeDesc desc(1);
//     desc.addBox(0.5f, 0.5f, 0.5f, zv::Matrix4(), 3, false);
//     desc.createActor = true;
//     zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
//     node->setOwner(self, {});
//     node->addForce({{0, 100, 0, 0}, {}, 0, NX_IMPULSE}, false);
//     node->setEnabled(false);     // pose and velocities kept in the description
//     node->setEnabled(true);
//
// A node is disabled (no actor) or enabled. Forces given while the node
// cannot take them wait in a queue until a dynamic, non-kinematic actor
// exists. Setters change the live actor and the description alike.
//
// The actor's user data is the node's ActorUserData: the contact and trigger
// reports and the ray casts find the game side of an actor through it.
//
// Main thread only; never between the physics step and its fetch.

#include <cstdint>
#include <vector>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "physics/BuoyancyPoints.h"
#include "physics/PhysicsNodeDesc.h"
#include "platform/PhysicsSdk.h"

namespace zv {

class Object;
class PhysicsNode;

struct ActorUserData {
    WeakRef<Object> owner;
    // Receives hits on the actor; the owner when none is given.
    WeakRef<Object> hitReceiver;
    // Set by trigger objects on the nodes of their trigger shapes.
    WeakRef<Object> trigger;
    WeakRef<PhysicsNode> node;

    void set(const WeakRef<Object>& owner, const WeakRef<Object>& hitReceiver);
};

// The ActorUserData of an actor; null without one.
inline ActorUserData* getActorUserData(const NxActor* actor) {
    return actor ? static_cast<ActorUserData*>(actor->userData) : nullptr;
}

// A force or torque for a node. Kinds: 0 addForce, 1 addForceAtPos,
// 2 addForceAtLocalPos, 3 addTorque, 4 addLocalForce, 5 addLocalForceAtPos,
// 6 addLocalForceAtLocalPos, 7 addLocalTorque; others do nothing. mode is an
// NxForceMode.
struct ForceCommand {
    Vector4 vector;
    Vector4 position;
    std::uint32_t kind = 0;
    std::uint32_t mode = NX_FORCE;
};

void applyForceCommand(const ForceCommand& command, NxActor& actor);

// Set the actor's pose (or orientation, or kinematic target), then put every
// shape back on it with its pose re-orthonormalised.
void setActorGlobalPose(NxActor& actor, const NxMat34& pose);
void setActorGlobalOrientation(NxActor& actor, const NxMat33& rotation);
void moveActorGlobalPose(NxActor& actor, const NxMat34& pose);

class PhysicsNode {
public:
    // No more buoyancy sample points than this; a denser grid is thinned.
    static constexpr std::uint32_t maxBuoyancyGridSteps = 32;
    static constexpr std::uint32_t maxBuoyancyPoints = 4096;

    PhysicsNode();
    ~PhysicsNode();
    PhysicsNode(const PhysicsNode&) = delete;
    PhysicsNode& operator=(const PhysicsNode&) = delete;

    // Null handles when the node cannot start.
    static Ref<PhysicsNode> create(PhysicsNodeDesc& desc);
    // The same from a description the caller gives up: the shape
    // descriptions only it holds, and its shape lists, take the read-back
    // from the new actor, so the node keeps its description without making
    // new ones. The description is left without shapes.
    static Ref<PhysicsNode> create(PhysicsNodeDesc&& desc);
    static Ref<PhysicsNode> createFromStream(FileReadStream& stream);
    static Ref<PhysicsNode> createFromActor(NxActor* actor);

    // ---- Life cycle ----
    bool init(PhysicsNodeDesc& desc, bool keepDesc);
    bool initFromStream(FileReadStream& stream);
    bool attachActor(NxActor* actor);
    void detachActor();
    // False only when the actor cannot be made.
    bool setEnabled(bool enabled);
    const PhysicsNodeDesc& hibernate();
    bool wake();
    void makeKinematic();
    void releaseShapeData();

    // ---- Queries ----
    NxActor* getActor() const { return mActor; }
    const PhysicsNodeDesc& getDesc() const { return mDesc; }
    PhysicsNodeDesc& getDesc() { return mDesc; }
    ActorUserData& getUserData() const { return mUserData; }
    bool isEnabled() const { return mActor != nullptr; }
    // The node's position with w = 1: its actor's global position, or the
    // stored description's translation while it has no actor.
    Vector4 getPosition() const;
    bool isDynamic() const;
    bool isKinematic() const;
    bool movedThisFrame() const;
    Matrix4 getGlobalPose() const;
    void getGlobalPose(Matrix4& out) const;
    // The pose a record stores: the description's, bit for bit, while the
    // actor has not moved from it (or its pose is not finite); else the
    // actor's.
    Matrix4 getStoredPose() const;
    bool hasBuoyancy() const { return mBuoyancy.isValid(); }
    const Ref<BuoyancyPoints>& getBuoyancy() const { return mBuoyancy; }
    // World centre (w = 1) and radius; radius -1 while it cannot be
    // computed (no actor).
    void getBoundingSphere(Vector4& centre, float& radius);
    // min x, y, z, max x, y, z.
    const float* getBounds();
    const Vector4& getDisplacement() const { return mDisplacement; }
    bool isInWater() const { return mInWater; }
    std::uint32_t getShapeGroup() const { return mShapeGroup; }
    std::size_t queuedForceCount() const { return mForceQueue.size(); }

    // ---- Setters ----
    void setPosition(const Vector4& position);
    void setOrientation(const NxMat33& rotation);
    void setOrientation(const Matrix4& m);
    void setGlobalPose(const NxMat34& pose);
    void setGlobalPose(const Matrix4& m);
    void moveGlobalPosition(const Vector4& position);
    void moveGlobalPose(const NxMat34& pose);
    void moveGlobalPose(const Matrix4& m);
    // Angle in radians; axis 0 x, 1 y, 2 z. Rotations of 0.1 degrees or less,
    // and other axes, are ignored.
    void rotateAboutAxis(int axis, float angle, bool worldFrame);
    // Grows the shapes along the axis by 1 + amount (at least 0.01); sphere
    // and capsule radii stay at 0.5 or more.
    void scaleAlongAxis(int axis, float amount);
    void setGroup(std::uint32_t group);
    void setMaterial(std::uint16_t material);
    void setCollisionEnabled(bool on);
    void setRaycastEnabled(bool on);
    void setFluidCollisionEnabled(bool on);
    void setFrozen(bool on);
    void suspend(bool on);
    void stopMotion();
    void setOwner(const WeakRef<Object>& owner, const WeakRef<Object>& hitReceiver);
    void setTriggerOwner(const WeakRef<Object>& trigger);
    void setSelf(const WeakRef<PhysicsNode>& self);
    void setInWater(bool on) { mInWater = on; }

    // ---- Forces ----
    void addForce(const ForceCommand& command, bool defer);
    void applyQueuedForces();
    void clearQueuedForces() { mForceQueue.clear(); }

    // ---- Per frame and records ----
    // Counts as moved in the current frame.
    void markMoved();
    void trackMovement();
    void updateBuoyancy();
    void storeActorState();
    PhysicsNodeDesc writeToDesc() const;
    void write(FileWriteStream& stream);

private:
    bool init(PhysicsNodeDesc& desc, bool keepDesc, bool spent);
    // The description read back from the live actor; see create. spent,
    // when given, lends its unshared shape descriptions and its lists.
    PhysicsNodeDesc readBack(PhysicsNodeDesc* spent) const;
    void computeBounds();
    void invalidateBounds();
    void releaseActorNow();
    void addShapeReferences();
    void copyBuoyancyFrom(const PhysicsNodeDesc& desc);
    bool canTakeForces() const;

    NxActor* mActor = nullptr;
    PhysicsNodeDesc mDesc;
    // The actor's user data lives as long as the node.
    mutable ActorUserData mUserData;
    WeakRef<PhysicsNode> mSelf;
    std::uint32_t mMovedFrame = 0;
    bool mMoved = false;
    bool mInWater = false;
    std::uint32_t mShapeGroup = 1;
    float mBounds[6];
    Vector4 mSphereCentre{0.0f, 0.0f, 0.0f, 1.0f};
    float mSphereRadius = -1.0f;
    Ref<BuoyancyPoints> mBuoyancy;
    Matrix4 mLastPose;
    Vector4 mDisplacement{0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<ForceCommand> mForceQueue;
    bool mHadActor = false;
};

} // namespace zv
