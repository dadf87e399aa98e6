// Joints between physics nodes: when a physics joint exists, frames and
// axes, description copies and springs.

#include "physics/Joint.h"

#include <gtest/gtest.h>

#include <sstream>

#include "PhysicsFixture.h"
#include "physics/JointFile.h"
#include "physics/PhysicsNode.h"

namespace {

// Kind 0 gives a static node and kind 1 a dynamic one. With create false the node has no actor
// until setEnabled(true), which lets a test build a joint before its body exists.
struct JointTest : zv::test::StartedPhysics {
    static zv::Ref<zv::PhysicsNode> box(int kind, zv::Vector4 position = {0, 10, 0, 1}, bool create = true) {
        zv::PhysicsNodeDesc desc(kind);
        desc.addBox(0.5f, 0.5f, 0.5f, zv::Matrix4(), 3, false);
        desc.setPosition(position);
        desc.createActor = create;
        return zv::PhysicsNode::create(desc);
    }
};

zv::Matrix4 frameAt(float x, float y, float z) {
    zv::Matrix4 m;
    // x -> y, y -> -x, z stays: a quarter turn about z.
    m.setAxes({0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {x, y, z});
    return m;
}

void expectVec(const NxVec3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

// The result of parse is not checked here, so a text that fails to parse shows up only through
// what find returns. The file object dies on return, so the returned Ref has to keep the
// description alive by itself.
zv::Ref<NxJointDesc> fromFile(const std::string& text, const std::string& name) {
    zv::JointConstraintFile file;
    std::istringstream in(text);
    file.parse(in, "test.joint");
    return file.find(name);
}

} // namespace

// A Joint object and its NxJoint have separate lifetimes: create succeeds between two static
// nodes, but an NxJoint appears only once a side has a dynamic actor, and only when refresh is
// called. The test walks both ways through this, static to dynamic and enabled to disabled.
TEST_F(JointTest, PhysicsJointExistsOnlyWhileASideIsDynamic) {
    NxSphericalJointDesc desc;
    auto ground = box(0, {0, 0, 0, 1});
    auto wall = box(0, {5, 0, 0, 1});
    auto both = zv::Joint::create(desc, ground, wall);
    ASSERT_TRUE(both.isValid());
    EXPECT_EQ(both->physicsJoint(), nullptr);
    both->refresh();
    EXPECT_EQ(both->physicsJoint(), nullptr);
    // The wall turns dynamic: the next refresh joins it to the world.
    ASSERT_TRUE(wall->setEnabled(false));
    zv::PhysicsNodeDesc moving(1);
    moving.addBox(0.5f, 0.5f, 0.5f, zv::Matrix4(), 3, false);
    moving.setPosition({5, 0, 0, 1});
    // The description is swapped while the node is disabled; enabling it again builds the actor
    // from the new one, which makes the wall dynamic.
    wall->getDesc() = moving;
    ASSERT_TRUE(wall->setEnabled(true));
    ASSERT_TRUE(wall->isDynamic());
    // Enabling a node does not reach the joints that use it, so the pointer stays null until
    // refresh.
    EXPECT_EQ(both->physicsJoint(), nullptr);
    both->refresh();
    ASSERT_NE(both->physicsJoint(), nullptr);
    EXPECT_EQ(both->description()->actor[0], nullptr);
    EXPECT_EQ(both->description()->actor[1], wall->getActor());
    // Dropping the last reference has to take the NxJoint out of the scene as well, hence the
    // count of zero.
    both = zv::Ref<zv::Joint>();
    EXPECT_EQ(zv::physicsScene()->getNbJoints(), 0u);

    // The body is of a dynamic kind but has no actor yet, so the joint is valid and still without
    // an NxJoint.
    auto body = box(1, {0, 10, 0, 1}, false);
    auto hinge = zv::Joint::create(desc, body, ground);
    ASSERT_TRUE(hinge.isValid());
    EXPECT_EQ(hinge->physicsJoint(), nullptr);
    ASSERT_TRUE(body->setEnabled(true));
    hinge->refresh();
    ASSERT_NE(hinge->physicsJoint(), nullptr);
    EXPECT_EQ(hinge->description()->actor[0], body->getActor());
    // The static side is the world.
    EXPECT_EQ(hinge->description()->actor[1], nullptr);
    // A refresh with nothing changed must keep the same NxJoint instead of building a new one.
    NxJoint* first = hinge->physicsJoint();
    hinge->refresh();
    EXPECT_EQ(hinge->physicsJoint(), first);

    // The scene count shows that refresh released the joint, not just that the wrapper forgot its
    // pointer.
    body->setEnabled(false);
    hinge->refresh();
    EXPECT_EQ(hinge->physicsJoint(), nullptr);
    EXPECT_EQ(zv::physicsScene()->getNbJoints(), 0u);
    body->setEnabled(true);
    hinge->refresh();
    EXPECT_NE(hinge->physicsJoint(), nullptr);
    hinge = zv::Ref<zv::Joint>();
    EXPECT_EQ(zv::physicsScene()->getNbJoints(), 0u);
}

TEST_F(JointTest, FactoriesRefuseMissingNodesAndUnknownKinds) {
    NxRevoluteJointDesc revolute;
    EXPECT_TRUE(zv::Joint::create(revolute, {}, {}).isNull());
    NxJointDesc prismatic;
    prismatic.type = NX_JOINT_PRISMATIC;
    EXPECT_TRUE(zv::Joint::create(prismatic, box(1), {}).isNull());
    // One missing node is accepted, even as the first side. The box is a temporary, so the test
    // holds no reference of its own when it looks at the NxJoint.
    auto one = zv::Joint::create(revolute, {}, box(1));
    ASSERT_TRUE(one.isValid());
    EXPECT_NE(one->physicsJoint(), nullptr);
}

// Axes numbers count from one and carry a sign. "Axes -3 1" takes the third frame axis negated,
// (0, 0, -1), as joint axis and the first, world y or (0, 1, 0), as normal. Without a record the
// joint kind chooses.
TEST_F(JointTest, LocalFramesChooseAxisAndNormalByKindAndAxesRecord) {
    struct Case {
        const char* name;
        zv::Ref<NxJointDesc> desc;
        NxVec3 axis, normal;
    };
    // The frame's x axis is world y, its y axis world -x, its z axis z.
    const Case cases[] = {
        {"revolute: z and x", fromFile("RevoluteJoint R { }", "R"), {0, 0, 1}, {0, 1, 0}},
        {"D6: x and y", fromFile("Joint D { }", "D"), {0, 1, 0}, {-1, 0, 0}},
        {"axes -3 1: -z and x", fromFile("SphericalJoint S { Axes -3 1 }", "S"), {0, 0, -1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = box(1, {0, 10, 0, 1});
        auto b = box(1, {0, 12, 0, 1});
        auto joint = zv::Joint::createWithFrames(*c.desc, a, b, frameAt(1, 2, 3), frameAt(4, 5, 6));
        ASSERT_TRUE(joint.isValid());
        const NxJointDesc& d = *joint->description();
        for (int i = 0; i < 2; ++i) {
            expectVec(d.localAxis[i], c.axis.x, c.axis.y, c.axis.z);
            expectVec(d.localNormal[i], c.normal.x, c.normal.y, c.normal.z);
        }
        expectVec(d.localAnchor[0], 1, 2, 3);
        expectVec(d.localAnchor[1], 4, 5, 6);
        EXPECT_NE(joint->physicsJoint(), nullptr);
        // The frame read back has the same anchor and axis.
        zv::Matrix4 back = joint->getLocalFrame(1);
        EXPECT_NEAR(back.M[12], 4.0f, 1e-5f);
        // Axes lie four floats apart in M, so column 2 starts at M[8]. For "Axes -3 1" M[10] reads
        // back as -1 where the frame passed in had 1: the sign is already applied.
        int axisColumn = d.type == NX_JOINT_D6 ? 0 : 2;
        EXPECT_NEAR(back.M[4 * axisColumn], c.axis.x, 1e-5f);
        EXPECT_NEAR(back.M[4 * axisColumn + 2], c.axis.z, 1e-5f);
    }
}

TEST_F(JointTest, StaticSideFramesGoToWorldSpace) {
    auto body = box(1, {0, 10, 0, 1});
    auto post = box(0, {5, 0, 0, 1});
    NxRevoluteJointDesc desc;
    auto joint = zv::Joint::createWithFrames(desc, body, post, frameAt(1, 0, 0), frameAt(1, 0, 0));
    ASSERT_TRUE(joint.isValid());
    // This reference is read again after each setter below, so the joint must update its
    // description in place.
    const NxJointDesc& d = *joint->description();
    expectVec(d.localAnchor[0], 1, 0, 0);
    // The post stands at x = 5 and its local anchor is at x = 1, so the world anchor is 5 + 1 = 6.
    // The body's anchor stays local.
    expectVec(d.localAnchor[1], 6, 0, 0);

    // World frames: the dynamic side is taken into the body's space.
    joint->setGlobalFrames(frameAt(0, 11, 0), frameAt(5, 1, 0));
    expectVec(d.localAnchor[0], 0, 1, 0);
    expectVec(d.localAnchor[1], 5, 1, 0);
    EXPECT_NE(joint->physicsJoint(), nullptr);

    joint->setGlobalAnchorAxis({0, 12, 0}, {0, 0, 1});
    // The body is at y = 10, so world y = 12 becomes 2 on its side, while the static side keeps
    // 12.
    expectVec(d.localAnchor[0], 0, 2, 0);
    expectVec(d.localAnchor[1], 0, 12, 0);
    expectVec(d.localAxis[0], 0, 0, 1);
    // The caller gives no normal here; the one chosen must be perpendicular to the z axis, so its
    // z is zero.
    EXPECT_NEAR(d.localNormal[0].z, 0.0f, 1e-6f);
    EXPECT_NE(joint->physicsJoint(), nullptr);
}

TEST_F(JointTest, EachCopyOwnsItsAxesRecord) {
    zv::Ref<NxJointDesc> source = fromFile("RevoluteJoint K { Axes 3 -1 Spring 5 }", "K");
    const zv::JointAxes* axes = zv::getJointAxes(*source);
    ASSERT_NE(axes, nullptr);
    {
        // The joint lives only in this block, so the checks after it show that destroying the copy
        // leaves the source's record intact.
        auto joint = zv::Joint::create(*source, box(1), {});
        ASSERT_TRUE(joint.isValid());
        const zv::JointAxes* copy = zv::getJointAxes(*joint->description());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, axes);
        EXPECT_EQ(joint->description()->userData, copy);
        // The file's "Axes 3 -1" is stored with a zero-based index, 3 becoming 2, and the sign of
        // the normal apart from it.
        EXPECT_EQ(copy->axisIndex, 2);
        EXPECT_EQ(copy->normalSign, -1);
        joint->disableSprings();
        EXPECT_EQ(static_cast<const NxRevoluteJointDesc&>(*joint->description()).flags, 0u);
        EXPECT_NE(joint->physicsJoint(), nullptr);
    }
    EXPECT_EQ(zv::getJointAxes(*source), axes);
    EXPECT_EQ(axes->axisIndex, 2);
    EXPECT_EQ(static_cast<const NxRevoluteJointDesc&>(*source).flags, NX_RJF_SPRING_ENABLED);

    NxSphericalJointDesc spherical;
    spherical.flags = NX_SJF_SWING_LIMIT_ENABLED | NX_SJF_TWIST_SPRING_ENABLED | NX_SJF_JOINT_SPRING_ENABLED;
    auto ball = zv::Joint::create(spherical, box(1), {});
    ball->disableSprings();
    // Both spring bits are cleared and the swing limit, which is no spring, stays.
    EXPECT_EQ(static_cast<const NxSphericalJointDesc&>(*ball->description()).flags, NX_SJF_SWING_LIMIT_ENABLED);
}
