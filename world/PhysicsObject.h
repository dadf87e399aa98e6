#pragma once
// Physics objects: level objects whose place in the world is one physics
// actor, held by a PhysicsNode (physics/PhysicsNode.h).
//
// The node keeps the actor's description, so the actor can be released and
// made again at will: beyond "lod.physicscull" from the camera the object
// gives up its actor and takes it back when the camera comes nearer, and a
// removed object keeps its pose and velocities in the description. The
// transform operations of zv::Object go to the node; after every physics
// step the bounding sphere is taken from the node. Meshes, characters,
// triggers, doors, rooms and the physical objects of other subsystems all
// derive from it.
//
// A physics object answers the generic events: activate (unfreeze and wake
// the actor), deactivate (freeze it) and force (push it). It splashes when a
// water volume reports it entering or leaving.
//
// Level record: the object head, then one PhysicsNodeDesc record; derived
// classes append their own fields. Nothing is added to the saved state.
//
// Main thread only.

#include <cstdint>

#include "core/Ref.h"
#include "physics/PhysicsNode.h"
#include "world/Object.h"

namespace zv {

class PhysicsObject : public Object {
public:
    PhysicsObject();
    ~PhysicsObject() override;

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;

    ObjectKind getKind() const override = 0;
    Vector4 getPosition() const override;
    // A teleport of the actor.
    void setPosition(const Vector4& position) override;
    // Angles of 0.1 degree or less are ignored.
    void rotateAboutAxis(int axis, float angle, bool worldAxes) override;
    void scaleAlongAxis(int axis, float amount) override;
    void setTransform(const Matrix4& transform) override;
    Matrix4 getTransform() const override;
    // Only a live, dynamic, non-kinematic actor takes a velocity.
    void setVelocity(const Vector4& velocity) override;
    bool isPhysical() const override { return true; }
    void updateLod() override;
    bool hasLevelOfDetail() const override { return true; }
    void update(float dt) override;
    void updateFromPhysics() override;
    void addToLevel() override;
    void onRemovedFromLevel() override {}
    void removeFromLevel() override;
    void enterWater(Ref<Object> water) override;
    void leaveWater(Ref<Object> water) override;
    bool writeLevel(FileWriteStream& out) override;
    const char* getTypeName() const override { return "PhysicsObject"; }
    bool isSavable() const override { return false; }
    // The object head, then a node from its description record; true only
    // when both were read.
    bool init(FileReadStream& in) override;
    void setHandle(const Ref<Object>& self) override;

    // Kinematic moves of the actor.
    virtual void setPhysicsPosition(const Vector4& position);
    virtual void setPhysicsTransform(const Matrix4& transform);
    virtual void setAngularVelocity(const Vector4& velocity);
    // Called by the contact report for each actor of a touching pair.
    virtual void onContact(NxContactPair& pair, std::uint32_t events) {
        (void)pair;
        (void)events;
    }
    // Builds a new node from the description; false keeps the current one.
    virtual bool init(PhysicsNodeDesc& desc);

    // Weapons take what they throw or carry out of culling: such an object
    // always has an actor.
    void setDistanceCulling(bool on);
    bool isDistanceCulled() const { return mDistanceCulling; }
    const Ref<PhysicsNode>& getPhysicsNode() const { return mNode; }

protected:
    // The pose a record stores: the one the object was placed with, bit for
    // bit, until its actor moves (the physics engine's form of a pose loses
    // the sign of zeros and may round the last bit); identity without a node.
    Matrix4 storedPose() const;

    // Replaces the node and logs when its actor description breaks the
    // physics rules (the node is used all the same).
    void adoptNode(Ref<PhysicsNode> node, const char* what);

    Ref<PhysicsNode> mNode;
    bool mDistanceCulling = true;

private:
    // Where splashes are made: the actor's centre of mass for a dynamic
    // actor, else the bounding-sphere centre.
    Vector4 splashPoint() const;
};

} // namespace zv
