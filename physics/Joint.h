#pragma once
// Joints between physics nodes.
//
// A Joint ties two PhysicsNodes together with one physics joint. It keeps
// its own copy of the joint description, and makes the physics joint again
// whenever the nodes' actors change: a static node, a disabled node or an
// empty handle is joined as the world, and while neither side is dynamic no
// joint exists at all. Owners call refresh (or rebuild) after they disable,
// enable or rebuild one of the nodes:
//
//     zv::Ref<zv::Joint> hinge = zv::Joint::createWithAnchor(doorDesc, frame, door, anchor, axis);
//     door->setEnabled(false);
//     hinge->refresh();
//
// Frames are Matrix4s whose x, y, z axes and origin give the joint's axes
// and anchor; a description read from a joint file may say which frame axes
// become the joint axis and normal (JointAxes). Main thread only.

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "physics/JointFile.h"
#include "platform/PhysicsSdk.h"

namespace zv {

class PhysicsNode;

class Joint {
public:
    Joint() = default;
    virtual ~Joint();
    Joint(const Joint&) = delete;
    Joint& operator=(const Joint&) = delete;

    // Empty handles when neither node is given or the description's kind is
    // unknown. The description is copied; the caller keeps its own.
    static Ref<Joint> create(const NxJointDesc& desc, const Ref<PhysicsNode>& node0, const Ref<PhysicsNode>& node1);
    // World-space anchor point and axis direction (doors).
    static Ref<Joint> createWithAnchor(const NxJointDesc& desc, const Ref<PhysicsNode>& node0,
                                       const Ref<PhysicsNode>& node1, const Vector3& anchor, const Vector3& axis);
    // Frames in each node's own space (ragdoll bones).
    static Ref<Joint> createWithFrames(const NxJointDesc& desc, const Ref<PhysicsNode>& node0,
                                       const Ref<PhysicsNode>& node1, const Matrix4& frame0, const Matrix4& frame1);

    // False, and nothing changed, when neither handle holds a node.
    bool setNodes(const Ref<PhysicsNode>& node0, const Ref<PhysicsNode>& node1);
    // Makes the physics joint match the nodes' current actors.
    void refresh();
    // Releases the physics joint and makes it again.
    void rebuild();
    // Frames in each node's own space; a side that is not dynamic is joined
    // as the world, so its frame is taken into world space.
    void setLocalFrames(const Matrix4& frame0, const Matrix4& frame1);
    // Frames in world space.
    void setGlobalFrames(const Matrix4& frame0, const Matrix4& frame1);
    void setGlobalAnchorAxis(const Vector3& anchor, const Vector3& axis);
    // The joint's frame on side 0 or 1, as the description holds it.
    Matrix4 getLocalFrame(int side) const;
    // Turns off the springs of revolute, spherical and distance joints.
    void disableSprings();

    const Ref<PhysicsNode>& node(int side) const { return side == 0 ? node0 : node1; }
    Ref<PhysicsNode> getNode(int side) const { return node(side); }
    const Ref<NxJointDesc>& description() const { return desc; }
    NxJoint* physicsJoint() const { return joint; }

private:
    static Ref<Joint> make(const NxJointDesc& desc, const Ref<PhysicsNode>& node0, const Ref<PhysicsNode>& node1);
    void releasePhysicsJoint();

    Ref<PhysicsNode> node0;
    Ref<PhysicsNode> node1;
    Ref<NxJointDesc> desc;
    NxJoint* joint = nullptr;
    // The serials of the actors the physics joint was made for.
    std::uint32_t serials[2] = {0, 0};
};

} // namespace zv
