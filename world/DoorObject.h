#pragma once
// Doors: mesh objects whose dynamic body is hinged to the world by a
// revolute joint through the door's origin, along the door's own up axis.
// Doors are not scripted open or shut: they swing when pushed, above all by
// the player's use action, which pushes the door where the player aims.
//
// How hinges behave (limit, motor, spring) is set for all doors at once by
// the "door.*" console variables, read whenever a door builds its joint; the
// limit angles count from the pose the door had then. With the defaults the
// hinge is limited to no swing at all (low = high = 0).
//
// Level record (kind 16): exactly a mesh object's record.
//
// Main thread only.

#include "physics/Joint.h"
#include "world/MeshObject.h"

namespace zv {

// The hinge settings the console variables are bound to.
struct DoorSettings {
    bool limit = true;
    bool motor = false;
    bool spring = false;
    float openForce = 3000.0f;
};
DoorSettings& doorSettings();
// The shared description every door's joint is copied from.
NxRevoluteJointDesc& doorJointDesc();

class DoorObject : public MeshObject {
public:
    static constexpr ObjectKind kind = 16;

    DoorObject();
    ~DoorObject() override;

    static Ref<DoorObject> createFromLevel(FileReadStream& in);

    // An interaction pushes the door at the aimed point, away from the user.
    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    // Queued forces, then the joint follows an actor that was made again.
    void update(float dt) override;
    const char* getTypeName() const override { return "Door"; }
    bool isSavable() const override { return true; }
    bool init(FileReadStream& in) override;
    bool init(const std::string& meshName, std::uint16_t shapeKind, PhysicsNodeDesc& desc) override;
    using PhysicsObject::init;

    // False when no joint could be made (a body that is not dynamic).
    bool createJoint();
    const Ref<Joint>& getJoint() const { return mJoint; }

private:
    Ref<Joint> mJoint;
};

} // namespace zv
