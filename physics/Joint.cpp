/*
 * Turns a private joint description and two nodes into a physics joint, and replaces that joint
 * when the actors or the frames change. The create functions clone the description, attach the
 * nodes through setNodes and then write the anchor or frames, if given. The physics joint is made
 * in refresh, which compares the nodes' current actors with those recorded in the description and
 * the serials. Setters that change frames or springs edit the description and end in rebuild,
 * because refresh alone returns early while the actors are unchanged.
 */
#include "physics/Joint.h"

#include <cmath>

#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"

namespace zv {

namespace {

// Null stands for the world in a joint description, so an empty handle and a node that is not
// dynamic both come out as the world.
NxActor* jointActor(const Ref<PhysicsNode>& node) {
    return node.isValid() && node->isDynamic() ? node->getActor() : nullptr;
}

// x times column 0 plus y times column 1 plus z times column 2 plus w times
// column 3: directions (w 0) turn, points (w 1) also move.
Vector4 transform(const Matrix4& m, const Vector4& v) {
    Vector4 r;
    // With an unrotated matrix whose M[12] is 10, the point (1, 0, 0, 1) gives x = 11, while the
    // direction (1, 0, 0, 0) keeps x = 1.
    r.x = v.x * m.M[0] + v.y * m.M[4] + v.z * m.M[8] + v.w * m.M[12];
    r.y = v.x * m.M[1] + v.y * m.M[5] + v.z * m.M[9] + v.w * m.M[13];
    r.z = v.x * m.M[2] + v.y * m.M[6] + v.z * m.M[10] + v.w * m.M[14];
    r.w = v.x * m.M[3] + v.y * m.M[7] + v.z * m.M[11] + v.w * m.M[15];
    return r;
}

NxVec3 toNx(const Vector4& v) { return {v.x, v.y, v.z}; }
Vector4 fromNx(const NxVec3& v, float w) { return {v.x, v.y, v.z, w}; }

Matrix4 inverseOf(const Matrix4& m) {
    Matrix4 inverse = m;
    inverse.invertAffine();
    return inverse;
}

} // namespace

// The physics joint is released first, while the nodes whose actors it ties together are still
// held.
Joint::~Joint() {
    releasePhysicsJoint();
    // The description frees its own axes record with its last holder.
    desc = Ref<NxJointDesc>();
    node0 = Ref<PhysicsNode>();
    node1 = Ref<PhysicsNode>();
}

void Joint::releasePhysicsJoint() {
    if (joint)
        releaseJoint(joint);
    // Null tells refresh that a joint has to be made, and makes a second release do nothing.
    joint = nullptr;
}

// On either failure the caller gets an empty handle, and a Joint already allocated goes with its
// local handle. On success setNodes has already made the physics joint if a side is dynamic;
// createWithAnchor and createWithFrames then make it again with their frames.
Ref<Joint> Joint::make(const NxJointDesc& source, const Ref<PhysicsNode>& n0, const Ref<PhysicsNode>& n1) {
    Ref<NxJointDesc> copy = cloneJointDesc(source);
    if (copy.isNull())
        return {};
    Ref<Joint> handle(new Joint);
    handle->desc = copy;
    if (!handle->setNodes(n0, n1))
        return {};
    return handle;
}

Ref<Joint> Joint::create(const NxJointDesc& source, const Ref<PhysicsNode>& n0, const Ref<PhysicsNode>& n1) {
    return make(source, n0, n1);
}

Ref<Joint> Joint::createWithAnchor(const NxJointDesc& source, const Ref<PhysicsNode>& n0,
                                   const Ref<PhysicsNode>& n1, const Vector3& anchor, const Vector3& axis) {
    Ref<Joint> handle = make(source, n0, n1);
    if (handle.isValid())
        handle->setGlobalAnchorAxis(anchor, axis);
    return handle;
}

Ref<Joint> Joint::createWithFrames(const NxJointDesc& source, const Ref<PhysicsNode>& n0,
                                   const Ref<PhysicsNode>& n1, const Matrix4& frame0, const Matrix4& frame1) {
    Ref<Joint> handle = make(source, n0, n1);
    if (handle.isValid())
        handle->setLocalFrames(frame0, frame1);
    return handle;
}

bool Joint::setNodes(const Ref<PhysicsNode>& n0, const Ref<PhysicsNode>& n1) {
    if (n0.isNull() && n1.isNull())
        return false;
    // These are the nodes' actors whether dynamic or not; refresh then puts null in place of one
    // that is not dynamic.
    desc->actor[0] = n0.isValid() ? n0->getActor() : nullptr;
    desc->actor[1] = n1.isValid() ? n1->getActor() : nullptr;
    node0 = n0;
    node1 = n1;
    refresh();
    return true;
}

void Joint::refresh() {
    NxActor* a0 = jointActor(node0);
    NxActor* a1 = jointActor(node1);
    // An address can be reused by a new actor, so the serial is compared as well. 0 stands for no
    // actor.
    const std::uint32_t s0 = a0 ? a0->getSerial() : 0;
    const std::uint32_t s1 = a1 ? a1->getSerial() : 0;
    const bool samePlaces = a0 == desc->actor[0] && a1 == desc->actor[1];
    if (samePlaces && s0 == serials[0] && s1 == serials[1]) {
        // Without a joint but with at least one dynamic side the code carries on and makes one;
        // rebuild relies on this after its release.
        if (joint || (!a0 && !a1))
            return;
    } else if (samePlaces) {
        // An actor was released and made again at the same address (a door
        // disabled and enabled again): the released actor took the physics
        // joint with it, so there is nothing left to release.
        joint = nullptr;
    } else {
        releasePhysicsJoint();
    }
    desc->actor[0] = a0;
    desc->actor[1] = a1;
    serials[0] = s0;
    serials[1] = s1;
    // Two null actors would tie the world to itself, so no joint is made until a side becomes
    // dynamic.
    joint = (a0 || a1) ? createJoint(*desc) : nullptr;
}

void Joint::rebuild() {
    releasePhysicsJoint();
    refresh();
}

void Joint::setLocalFrames(const Matrix4& frame0, const Matrix4& frame1) {
    const Matrix4* frames[2] = {&frame0, &frame1};
    const Ref<PhysicsNode>* nodes[2] = {&node0, &node1};
    const JointAxes* axes = getJointAxes(*desc);
    for (int i = 0; i < 2; ++i) {
        const Matrix4& f = *frames[i];
        Vector4 axis, normal;
        // Both indices have to name one of the frame's three axis columns, otherwise the defaults
        // below apply. An axisIndex of 1 with an axisSign of -1, for example, makes the joint axis
        // the reverse of the frame's y axis.
        if (axes && axes->axisIndex >= 0 && axes->axisIndex < 3 && axes->normalIndex >= 0 &&
            axes->normalIndex < 3) {
            axis = f.column(axes->axisIndex) * static_cast<float>(axes->axisSign);
            normal = f.column(axes->normalIndex) * static_cast<float>(axes->normalSign);
        } else if (desc->type == NX_JOINT_D6) {
            axis = f.column(0);
            normal = f.column(1);
        } else {
            axis = f.column(2);
            normal = f.column(0);
        }
        Vector4 anchor = f.column(3);
        // A side that is not dynamic is joined as the world: its frame goes
        // from the node's space into world space.
        const Ref<PhysicsNode>& node = *nodes[i];
        // The pose is read once, here: refresh does not repeat this step, so a static node that
        // moves later leaves the stored frame where it was. An empty handle has no pose, and its
        // frame is taken as world space already.
        if (node.isValid() && !node->isDynamic()) {
            Matrix4 pose = node->getGlobalPose();
            axis = transform(pose, axis);
            normal = transform(pose, normal);
            anchor = transform(pose, anchor);
        }
        desc->localAxis[i] = toNx(axis);
        desc->localNormal[i] = toNx(normal);
        desc->localAnchor[i] = toNx(anchor);
    }
    // The actors have not changed, so refresh by itself would keep the joint with the old frames.
    rebuild();
}

// For a node at x = 10, a world frame at x = 12 becomes 2 in the node's space. If the node is
// static, setLocalFrames adds the 10 again and stores 12. A side without a node keeps its world
// frame.
void Joint::setGlobalFrames(const Matrix4& frame0, const Matrix4& frame1) {
    Matrix4 frames[2] = {frame0, frame1};
    const Ref<PhysicsNode>* nodes[2] = {&node0, &node1};
    for (int i = 0; i < 2; ++i) {
        const Ref<PhysicsNode>& node = *nodes[i];
        // Every side with a node gets its frame in the node's space:
        // setLocalFrames takes a static node's frame back to world space.
        if (node.isValid())
            Matrix4::multiply(frames[i], inverseOf(node->getGlobalPose()), frames[i]);
    }
    setLocalFrames(frames[0], frames[1]);
}

void Joint::setGlobalAnchorAxis(const Vector3& anchor, const Vector3& axis) {
    // A normal at right angles to the axis, from whichever world axis lies
    // further from it.
    Vector4 a{axis.x, axis.y, axis.z, 0.0f};
    // The 0.9 limit presumes an axis of unit length. An axis along y would give a zero cross
    // product with the y helper, so the x axis is used there; for the axis (0, 0, 1) the y helper
    // gives the normal (1, 0, 0).
    Vector4 helper = std::fabs(axis.y) < 0.9f ? Vector4{0.0f, 1.0f, 0.0f, 0.0f} : Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    Vector4 normal = Vector4::cross(helper, a);
    float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // The product is shorter than 1 unless helper and axis are at right angles: a unit axis with y
    // = 0.8 gives 0.6, which is scaled up to 1. A zero axis leaves a zero normal instead of
    // dividing by zero.
    if (length > 0.0f)
        normal = normal * (1.0f / length);
    const Ref<PhysicsNode>* nodes[2] = {&node0, &node1};
    for (int i = 0; i < 2; ++i) {
        Vector4 localAnchor{anchor.x, anchor.y, anchor.z, 1.0f};
        Vector4 localAxis = a;
        Vector4 localNormal = normal;
        const Ref<PhysicsNode>& node = *nodes[i];
        // refresh left null here for a side that is joined as the world, and such a side keeps its
        // world-space values. For the others, w = 1 makes the anchor move with the inverse pose,
        // while axis and normal only turn.
        if (desc->actor[i] && node.isValid()) {
            Matrix4 inverse = inverseOf(node->getGlobalPose());
            localAnchor = transform(inverse, localAnchor);
            localAxis = transform(inverse, localAxis);
            localNormal = transform(inverse, localNormal);
        }
        desc->localAnchor[i] = toNx(localAnchor);
        desc->localAxis[i] = toNx(localAxis);
        desc->localNormal[i] = toNx(localNormal);
    }
    rebuild();
}

Matrix4 Joint::getLocalFrame(int side) const {
    // Any side other than 0 reads side 1.
    int i = side == 0 ? 0 : 1;
    Vector4 axis = fromNx(desc->localAxis[i], 0.0f);
    Vector4 normal = fromNx(desc->localNormal[i], 0.0f);
    Vector3 anchor{desc->localAnchor[i].x, desc->localAnchor[i].y, desc->localAnchor[i].z};
    Matrix4 frame;
    if (desc->type == NX_JOINT_D6)
        frame.setAxes(axis, normal, Vector4::cross(axis, normal), anchor);
    else
        frame.setAxes(normal, Vector4::cross(normal, axis), axis, anchor);
    return frame;
}

void Joint::disableSprings() {
    // The flags are touched only when both the class and the type value agree. Only the spring
    // bits are cleared, so the other flags of the joint stay as they were.
    if (auto* revolute = dynamic_cast<NxRevoluteJointDesc*>(desc.get()); revolute && desc->type == NX_JOINT_REVOLUTE)
        revolute->flags &= ~NX_RJF_SPRING_ENABLED;
    else if (auto* spherical = dynamic_cast<NxSphericalJointDesc*>(desc.get());
             spherical && desc->type == NX_JOINT_SPHERICAL)
        spherical->flags &=
            ~(NX_SJF_TWIST_SPRING_ENABLED | NX_SJF_SWING_SPRING_ENABLED | NX_SJF_JOINT_SPRING_ENABLED);
    else
        return;
    // The existing physics joint was made from the old flags, so it has to be made again for the
    // change to count.
    rebuild();
}

} // namespace zv
