/*
 * Hinges a mesh object's body to the world and pushes it when it is used. One settings struct and
 * one joint description are shared by all doors; createJoint completes the description from the
 * settings and the door's pose, then builds the joint from it. After that, handleEvent turns an
 * interaction into a force on the body, and update keeps the joint refreshed.
 */
#include "world/DoorObject.h"

#include <utility>

#include "core/ConsoleVariable.h"
#include "world/Event.h"

namespace zv {

DoorSettings& doorSettings() {
    static DoorSettings settings;
    return settings;
}

// The first call binds the console variables to the shared settings and description; later calls
// only return it. The bindings point into statics, so the addresses stay good for the whole run.
NxRevoluteJointDesc& doorJointDesc() {
    static NxRevoluteJointDesc desc;
    static bool bound = false;
    if (!bound) {
        bound = true;
        // Unbreakable; the limits, motor and spring values start at the
        // description's own defaults, which the float variables take as
        // theirs.
        desc.maxForce = 3.4028235e38f;
        desc.maxTorque = 3.4028235e38f;
        DoorSettings& settings = doorSettings();
        static auto limitVar = bindConsoleVariable("door.limit", &settings.limit);
        static auto motorVar = bindConsoleVariable("door.motor", &settings.motor);
        static auto springVar = bindConsoleVariable("door.spring", &settings.spring);
        static auto lowVar = bindConsoleVariable("door.limit.low", &desc.limit.low.value);
        static auto highVar = bindConsoleVariable("door.limit.high", &desc.limit.high.value);
        static auto lowHardVar = bindConsoleVariable("door.limit.low.hardness", &desc.limit.low.hardness);
        static auto highHardVar = bindConsoleVariable("door.limit.high.hardness", &desc.limit.high.hardness);
        static auto maxForceVar = bindConsoleVariable("door.motor.maxForce", &desc.motor.maxForce);
        static auto velVar = bindConsoleVariable("door.motor.velTarget", &desc.motor.velTarget);
        static auto damperVar = bindConsoleVariable("door.spring.damper", &desc.spring.damper);
        static auto spinVar = bindConsoleVariable("door.spring.freeSpin", &desc.spring.targetValue);
        static auto forceVar = bindConsoleVariable("door.open-force", &settings.openForce);
    }
    return desc;
}

DoorObject::DoorObject() {
    makeUniqueName();
}

DoorObject::~DoorObject() {
    mJoint.release();
}

Ref<DoorObject> DoorObject::createFromLevel(FileReadStream& in) {
    Ref<DoorObject> door(new DoorObject);
    if (!door->init(in))
        return {};
    door->setHandle(door);
    return door;
}

// A door from a level fails to load when its joint cannot be made, while the init below reports
// only whether the mesh was made.
bool DoorObject::init(FileReadStream& in) {
    return MeshObject::init(in) && createJoint();
}

bool DoorObject::init(const std::string& meshName, std::uint16_t shapeKind, PhysicsNodeDesc& desc) {
    const bool made = MeshObject::init(meshName, shapeKind, desc);
    if (made)
        createJoint();
    return made;
}

bool DoorObject::createJoint() {
    NxRevoluteJointDesc& desc = doorJointDesc();
    if (mNode.isNull())
        return false;
    mNode->setEnabled(true);
    const DoorSettings& settings = doorSettings();
    // Worked out again for each door, so a changed variable affects joints built later. With the
    // default settings only the limit flag is set.
    desc.flags = (settings.limit ? NX_RJF_LIMIT_ENABLED : 0u) | (settings.motor ? NX_RJF_MOTOR_ENABLED : 0u) |
                 (settings.spring ? NX_RJF_SPRING_ENABLED : 0u);
    const Vector4 position = getPosition();
    const Matrix4 transform = getTransform();
    const Vector3 anchor(position.x, position.y, position.z);
    // Elements 4 to 6 are the matrix's second column, the door's up axis in world space: (0, 1, 0)
    // for an unrotated door.
    const Vector3 axis(transform.M[4], transform.M[5], transform.M[6]);
    mJoint = Joint::createWithAnchor(desc, mNode, Ref<PhysicsNode>(), anchor, axis);
    mNode->setEnabled(false);
    return mJoint.isValid();
}

void DoorObject::update(float dt) {
    PhysicsObject::update(dt);
    if (mJoint.isValid())
        mJoint->refresh();
}

bool DoorObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    // Called for its side effect: the variables must be bound before openForce is read.
    doorJointDesc();
    if (type == eventInteract && mNode.isValid() && mNode->getActor()) {
        if (const auto* use = dynamic_cast<const InteractEvent*>(event.get())) {
            const float force = doorSettings().openForce;
            const Vector4& n = use->hitNormal;
            const Vector4& p = use->hitPoint;
            // The force runs against the surface normal: normal (0, 0, 1) with the default 3000
            // gives (0, 0, -3000). Applied at the hit point, it turns the door more the farther
            // that point is from the hinge. The last argument wakes a sleeping body.
            mNode->getActor()->addForceAtPos(NxVec3{-n.x * force, -n.y * force, -n.z * force},
                                             NxVec3{p.x, p.y, p.z}, NX_FORCE, true);
        }
    }
    return PhysicsObject::handleEvent(std::move(event), type);
}

} // namespace zv
