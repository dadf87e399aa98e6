// Physics nodes: life cycle, forces, geometry, bounds, buoyancy, movement
// and their records.

#include "physics/PhysicsNode.h"

#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsFixture.h"
#include "core/LogChannel.h"
#include "core/PerfHUD.h"
#include "core/Settings.h"
#include "physics/PhysicsServices.h"
#include "physics/PhysicsWorld.h"
#include "tests/support/LogCapture.h"

namespace {

using zv::test::LogCapture;

// Checks physics nodes by one pattern: build a description, create a node from it, change the
// node, then compare what the live actor reports with what the node's description keeps. The two
// have to agree because a node can lose its actor when disabled and gets one again, from the
// description, when enabled. getActor() is null in between, so code that reads velocities or
// shapes through it needs an enabled node.
struct Node : zv::test::StartedPhysics {

    // A box of the given half extents; kind 0 static, 1 dynamic, 2 kinematic.
    static zv::PhysicsNodeDesc boxDesc(int kind, zv::Vector4 position = {0, 10, 0, 1}, bool create = true,
                                       float half = 0.5f) {
        // With the default half of 0.5 this is a unit cube. When create is false the node starts
        // without an actor, and setEnabled(true) makes it later.
        zv::PhysicsNodeDesc desc(kind);
        desc.addBox(half, half, half, zv::Matrix4(), 3, false);
        desc.setPosition(position);
        desc.createActor = create;
        return desc;
    }

    // The step leaves its results pending until the fetch, so a test that reads a pose or velocity
    // after simulating needs both calls, in this order.
    static void frame(float dt = 1.0f / 60.0f) {
        zv::stepPhysics(dt);
        zv::fetchPhysicsResults();
    }

    static float speedY(const zv::PhysicsNode& node) { return node.getActor()->getLinearVelocity().y; }
};

// The tolerance is absolute and applied per axis, so a failure names the axis that differs. Near
// 1000 neighbouring floats are already about 6e-5 apart, so larger coordinates need a larger eps.
void expectNear(const NxVec3& a, const NxVec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

} // namespace

TEST_F(Node, DisablingAndEnablingRestoresPoseAndVelocities) {
    zv::PhysicsNodeDesc desc = boxDesc(1, {1, 2, 3, 1});
    zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
    ASSERT_TRUE(node.isValid());
    ASSERT_NE(node->getActor(), nullptr);
    // The link runs both ways: the actor points at the node's user data, which points back at the
    // node. That is how an actor met in the scene leads to its node.
    EXPECT_EQ(node->getActor()->userData, &node->getUserData());
    EXPECT_EQ(node->getUserData().node.get(), node.get());

    zv::Matrix4 pose;
    // The angle is in degrees, followed by the axis. Rotation and translation are both changed
    // from the description's values, so a rebuild from the old description would show in either
    // part.
    pose.rotate(30.0f, 0.0f, 1.0f, 0.0f);
    pose.M[12] = 4.0f;
    node->setGlobalPose(pose);
    node->getActor()->setLinearVelocity({1, 2, 3});
    node->getActor()->setAngularVelocity({0, 1, 0});
    // The pose is copied by value, because the actor it comes from is gone after the next call.
    NxMat34 before = node->getActor()->getGlobalPose();

    ASSERT_TRUE(node->setEnabled(false));
    EXPECT_EQ(node->getActor(), nullptr);
    EXPECT_TRUE(node->isDynamic()); // from the description's body
    // The velocity has to be saved into the description's body before the actor goes, since
    // nothing else could hand it to the next actor.
    expectNear(node->getDesc().body->linearVelocity, {1, 2, 3});
    ASSERT_TRUE(node->setEnabled(true));
    ASSERT_NE(node->getActor(), nullptr);
    expectNear(node->getActor()->getGlobalPose().t, before.t);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(node->getActor()->getGlobalPose().M.m[r][c], before.M.m[r][c], 1e-5f);
    expectNear(node->getActor()->getLinearVelocity(), {1, 2, 3});
    expectNear(node->getActor()->getAngularVelocity(), {0, 1, 0});
    // Enabling has to set the back link on the actor again, not just pose and motion.
    EXPECT_EQ(node->getActor()->userData, &node->getUserData());
}

TEST_F(Node, QueuedForcesWaitForADynamicActor) {
    // An impulse changes velocity at once by impulse / mass, so the checks below need no
    // simulation step: 10 along y on a body at rest gives 10 / mass.
    const zv::ForceCommand impulse{{0, 10, 0, 0}, {}, 0, NX_IMPULSE};

    // Dynamic, made disabled: queued, then applied exactly once on enabling.
    zv::PhysicsNodeDesc desc = boxDesc(1, {0, 10, 0, 1}, false);
    zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
    ASSERT_TRUE(node.isValid());
    EXPECT_EQ(node->getActor(), nullptr);
    // The second argument is false, so the force is not deferred by request; it queues because
    // there is no actor to take it.
    node->addForce(impulse, false);
    EXPECT_EQ(node->queuedForceCount(), 1u);
    ASSERT_TRUE(node->setEnabled(true));
    EXPECT_EQ(node->queuedForceCount(), 0u);
    float mass = node->getActor()->getMass();
    ASSERT_GT(mass, 0.0f);
    EXPECT_NEAR(speedY(*node), 10.0f / mass, 1e-4f);
    // The cycle carries the velocity through the description, so 10 / mass must come back
    // unchanged. A queue that was not emptied the first time would give 20 / mass here.
    node->setEnabled(false);
    node->setEnabled(true);
    EXPECT_NEAR(speedY(*node), 10.0f / mass, 1e-4f); // not applied a second time

    // Deferred forces queue even for an awake dynamic actor.
    node->addForce(impulse, true);
    EXPECT_EQ(node->queuedForceCount(), 1u);
    // The deferred impulse adds to the motion already there: 10 / mass + 10 / mass = 20 / mass.
    node->applyQueuedForces();
    EXPECT_EQ(node->queuedForceCount(), 0u);
    EXPECT_NEAR(speedY(*node), 20.0f / mass, 1e-4f);

    // Static and kinematic nodes drop their queue when enabled.
    for (int kind : {0, 2}) {
        SCOPED_TRACE(kind);
        zv::PhysicsNodeDesc other = boxDesc(kind, {5, 0, 0, 1});
        zv::Ref<zv::PhysicsNode> n = zv::PhysicsNode::create(other);
        ASSERT_TRUE(n.isValid());
        // An actor exists here, but a static or kinematic one cannot take the impulse, so the
        // force is queued even though it was not deferred.
        n->addForce(impulse, false);
        EXPECT_EQ(n->queuedForceCount(), 1u);
        n->applyQueuedForces();
        EXPECT_EQ(n->queuedForceCount(), 1u); // kept while nothing can take it
        // The node starts enabled, so it has to be disabled first for the next call to be a real
        // enabling, which is where the queue is dropped.
        n->setEnabled(false);
        n->setEnabled(true);
        EXPECT_EQ(n->queuedForceCount(), 0u);
    }
}

TEST_F(Node, ForceKindsActInTheActorsFrame) {
    zv::PhysicsNodeDesc desc = boxDesc(1);
    zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
    zv::Matrix4 pose;
    pose.rotate(90.0f, 0.0f, 0.0f, 1.0f); // local x points along world y
    pose.M[13] = 10.0f;
    node->setGlobalPose(pose);
    float mass = node->getActor()->getMass();
    node->addForce({{1, 0, 0, 0}, {}, 4, NX_IMPULSE}, false); // local force
    // Local (1, 0, 0) becomes world (0, 1, 0), so the whole 1 / mass shows up in y and none in x.
    // A force taken in world space would give the opposite result.
    EXPECT_NEAR(speedY(*node), 1.0f / mass, 1e-4f);
    EXPECT_NEAR(node->getActor()->getLinearVelocity().x, 0.0f, 1e-4f);
    node->addForce({{0, 1, 0, 0}, {}, 9, NX_IMPULSE}, false); // unknown kind: nothing
    // The speed is still that of the previous impulse. Had kind 9 been treated as a plain world
    // force, y would now read 2 / mass.
    EXPECT_NEAR(speedY(*node), 1.0f / mass, 1e-4f);
}

TEST_F(Node, DeferredCreationKeepsTheDescriptionAndGroups) {
    zv::PhysicsNodeDesc desc = boxDesc(1, {0, 3, 0, 1}, false);
    // The group is set after addBox has already made the shape, so creation must copy it into the
    // shape's description, which is checked below.
    desc.shapeGroup = 7;
    zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
    ASSERT_TRUE(node.isValid());
    EXPECT_FALSE(node->isEnabled());
    EXPECT_EQ(node->getShapeGroup(), 7u);
    EXPECT_EQ(node->getDesc().shapes[0]->group, 7);
    // The stored actor description already carries the link to the node, ready for the actor that
    // is made later.
    EXPECT_EQ(node->getDesc().actorDesc.userData, &node->getUserData());
    // Without an actor the sphere is the description's position, radius -1.
    zv::Vector4 centre;
    // Starting from 0 proves that the call itself writes the -1.
    float radius = 0.0f;
    node->getBoundingSphere(centre, radius);
    EXPECT_FLOAT_EQ(centre.y, 3.0f);
    EXPECT_FLOAT_EQ(radius, -1.0f);
    ASSERT_TRUE(node->setEnabled(true));
    EXPECT_EQ(node->getActor()->getShapes()[0]->getGroup(), 7);
}

TEST_F(Node, HibernateAndWakeRestoreTheEnabledState) {
    zv::PhysicsNodeDesc off = boxDesc(1, {0, 0, 0, 1}, false);
    zv::Ref<zv::PhysicsNode> disabled = zv::PhysicsNode::create(off);
    // Hibernating remembers whether the node was enabled, and waking restores that state rather
    // than forcing an actor into being. Waking a node that was disabled therefore reports success
    // and leaves it disabled.
    disabled->hibernate();
    EXPECT_TRUE(disabled->wake());
    EXPECT_FALSE(disabled->isEnabled());

    zv::PhysicsNodeDesc on = boxDesc(1, {0, 5, 0, 1});
    zv::Ref<zv::PhysicsNode> enabled = zv::PhysicsNode::create(on);
    enabled->hibernate();
    EXPECT_FALSE(enabled->isEnabled());
    EXPECT_TRUE(enabled->wake());
    EXPECT_TRUE(enabled->isEnabled());
    // No frame has run since creation, so the height must be exactly what the description held,
    // carried through the loss of the actor.
    EXPECT_NEAR(enabled->getActor()->getGlobalPosition().y, 5.0f, 1e-5f);

    // The node stays enabled through the change, and the flag has to be on the live actor, not
    // just in the node's own state.
    enabled->makeKinematic();
    EXPECT_TRUE(enabled->isKinematic());
    ASSERT_TRUE(enabled->isEnabled());
    EXPECT_TRUE(enabled->getActor()->readBodyFlag(NX_BF_KINEMATIC));
}

TEST_F(Node, AWrittenDescriptionReadsBackAsADisabledNode) {
    zv::PhysicsNodeDesc desc = boxDesc(1, {2, 4, 6, 1});
    zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
    ASSERT_TRUE(node.isValid());
    // boxDesc asked for an actor, yet the stored description has the request cleared. The copy
    // read back below accordingly starts disabled and needs setEnabled(true).
    EXPECT_FALSE(node->getDesc().createActor);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    node->write(out);

    zv::MemReadStream in(&bytes);
    in.setVersion(105);
    // The capture covers both reads: its text explains a failed enabling of the copy, and later it
    // must hold the message about the short record.
    LogCapture errors(zv::errorLog);
    zv::Ref<zv::PhysicsNode> copy = zv::PhysicsNode::createFromStream(in);
    ASSERT_TRUE(copy.isValid());
    EXPECT_FALSE(copy->isEnabled());
    ASSERT_TRUE(copy->setEnabled(true)) << errors.text();
    expectNear(copy->getActor()->getGlobalPosition(), {2, 4, 6});
    ASSERT_EQ(copy->getActor()->getNbShapes(), 1u);
    EXPECT_EQ(copy->getActor()->getShapes()[0]->getType(), NX_SHAPE_BOX);
    EXPECT_TRUE(copy->getActor()->isDynamic());

    // A record cut short makes no node.
    bytes.resize(bytes.size() - 8);
    // A second reader is built after the resize, so it sees the shortened array from its start.
    // Its version is set before reading, as for the first one.
    zv::MemReadStream cut(&bytes);
    cut.setVersion(105);
    EXPECT_TRUE(zv::PhysicsNode::createFromStream(cut).isNull());
    EXPECT_TRUE(errors.contains("cut short"));
}

TEST_F(Node, TinyRotationsChangeNothing) {
    zv::PhysicsNodeDesc desc = boxDesc(0, {0, 0, 0, 1});
    zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
    NxMat34 before = node->getActor()->getGlobalPose();
    // The angle is in radians here, unlike Matrix4::rotate. The pose is compared with ==, so even
    // a rounding change from such a small turn would fail.
    node->rotateAboutAxis(1, 0.001f, false);
    EXPECT_EQ(node->getActor()->getGlobalPose(), before);
    // An angle of 1 is large enough to turn the node, so it must be the axis number 5 that makes
    // this call do nothing.
    node->rotateAboutAxis(5, 1.0f, false);
    EXPECT_EQ(node->getActor()->getGlobalPose(), before);
    node->rotateAboutAxis(1, 3.1415927f / 2.0f, true);
    zv::Matrix4 after = node->getGlobalPose();
    // The x axis turned onto -z about world y.
    EXPECT_NEAR(after.M[0], 0.0f, 1e-5f);
    EXPECT_NEAR(after.M[2], -1.0f, 1e-5f);
    // The description has to turn with the actor, or the next disabling and enabling could bring
    // back the old orientation.
    EXPECT_NEAR(node->getDesc().getGlobalPose().M[2], -1.0f, 1e-5f);
}

TEST_F(Node, ScalingClampsFactorsAndRadii) {
    struct Case {
        const char* what;
        bool sphere;
        int axis;
        float amount;
        NxVec3 expected; // box half extents, or (radius, 0, 0)
    };
    // The factor is 1 + amount. For the first box 1 - 5 = -4 is raised to 0.01, giving 2 * 0.01 =
    // 0.02. On axis 4 the y extent becomes 2 * 2 = 4. A sphere scales its radius whatever the
    // axis: 2 * 0.1 = 0.2 is raised to 0.5, and 2 * 1.5 = 3.
    const Case cases[] = {
        {"box shrinks by at most a hundredth", false, 0, -5.0f, {0.02f, 2.0f, 2.0f}},
        {"axis 4 is axis 1", false, 4, 1.0f, {2.0f, 4.0f, 2.0f}},
        {"sphere radius stops at 0.5", true, 0, -0.9f, {0.5f, 0, 0}},
        {"sphere grows", true, 2, 0.5f, {3.0f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zv::PhysicsNodeDesc desc(1);
        if (c.sphere)
            desc.addSphere(2.0f, {0, 0, 0, 1}, 0, false);
        else
            desc.addBox(2.0f, 2.0f, 2.0f, zv::Matrix4(), 0, false);
        desc.createActor = true;
        zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
        ASSERT_TRUE(node.isValid());
        node->scaleAlongAxis(c.axis, c.amount);
        NxShape* shape = node->getActor()->getShapes()[0];
        if (c.sphere) {
            EXPECT_NEAR(shape->isSphere()->radius, c.expected.x, 1e-5f);
            // The cast holds because in this branch addSphere made the shape. The stored radius
            // must match the live one so that a rebuilt actor keeps its size.
            EXPECT_NEAR(static_cast<NxSphereShapeDesc&>(*node->getDesc().shapes[0]).radius, c.expected.x,
                        1e-5f);
        } else {
            expectNear(shape->isBox()->dimensions, c.expected);
        }
        // The collision geometry follows.
        NxBounds3 bounds;
        shape->getWorldBounds(bounds);
        // The actor sits unrotated at the origin, so the top of its bounds equals the y half
        // extent or the radius. For the first box that is the untouched 2, not the shrunken x.
        float extent = c.sphere ? c.expected.x : c.expected.y;
        EXPECT_NEAR(bounds.max.y, extent, 0.05f);
    }
}

TEST_F(Node, BoundingSphereLivesInTheActorFrame) {
    zv::PhysicsNodeDesc desc(0);
    desc.addBox(1.0f, 2.0f, 2.0f, zv::Matrix4(), 0, false);
    desc.setPosition({5, 0, 0, 1});
    desc.createActor = true;
    zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
    zv::Vector4 centre;
    float radius = 0.0f;
    node->getBoundingSphere(centre, radius);
    EXPECT_NEAR(centre.x, 5.0f, 1e-4f);
    // Half extents 1, 2, 2 have the diagonal sqrt(1 + 4 + 4) = 3, which is the radius expected
    // around the box's centre.
    EXPECT_NEAR(radius, 3.0f, 0.1f);
    const float* bounds = node->getBounds();
    // Index 0 is the lowest x, 5 - 1 = 4, and index 4 the highest y, 0 + 2 = 2, so these are world
    // bounds.
    EXPECT_NEAR(bounds[0], 4.0f, 0.05f);
    EXPECT_NEAR(bounds[4], 2.0f, 0.05f);
    // Moving keeps the cached sphere, which follows the pose.
    node->setPosition({0, 7, 0, 1});
    // No frame runs between the move and this call, so the centre has to be derived from the
    // current pose.
    node->getBoundingSphere(centre, radius);
    EXPECT_NEAR(centre.x, 0.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 7.0f, 1e-4f);
}

TEST_F(Node, BuoyancySamplingHandlesBadDensities) {
    // Builds a dynamic cube of half extent 1 with empty buoyancy points. The points are made later
    // by updateBuoyancy, so a bad density shows up there and not at creation.
    auto buoyant = [](float density) {
        zv::PhysicsNodeDesc desc = boxDesc(1, {0, 0, 0, 1}, true, 1.0f);
        desc.buoyancy.reset(new zv::BuoyancyPoints);
        desc.buoyancy->sampleDensity = density;
        return zv::PhysicsNode::create(desc);
    };

    {
        zv::Ref<zv::PhysicsNode> node = buoyant(0.0f);
        ASSERT_TRUE(node->hasBuoyancy());
        LogCapture errors(zv::errorLog);
        node->updateBuoyancy();
        EXPECT_TRUE(errors.contains("failed to generate buoyant points, sample density must be positive.\n"));
        // A density that can give no points removes the buoyancy data altogether.
        EXPECT_FALSE(node->hasBuoyancy());
    }
    {
        zv::Ref<zv::PhysicsNode> node = buoyant(4.0f);
        node->updateBuoyancy();
        const zv::BuoyancyPoints& b = *node->getBuoyancy();
        ASSERT_FALSE(b.points.empty());
        // The bound is density + 1 points per axis: (4 + 1) cubed is 125. The same rule gives 9
        // cubed for density 8 below.
        EXPECT_LE(b.points.size(), 125u);
        float sum = 0.0f;
        for (const zv::BuoyancyPoint& p : b.points) {
            sum += p.weight;
            EXPECT_EQ(p.localPoint.w, 1.0f);
        }
        // The number of points is bounded but not fixed, so the check is on the total weight,
        // which has to come to mass / 24.
        EXPECT_NEAR(sum, node->getActor()->getMass() / 24.0f, 1e-3f);
    }
    {
        // Far from the origin a small step no longer moves a float
        // coordinate; sampling still ends.
        zv::PhysicsNodeDesc desc = boxDesc(1, {3.0e7f, 0, 0, 1}, true, 1.0f);
        desc.buoyancy.reset(new zv::BuoyancyPoints);
        // Near 3.0e7 neighbouring floats are 2 apart, so adding a step smaller than 1 rounds back
        // to the same coordinate. A loop that advanced x by such a step would never reach the far
        // side of the box.
        desc.buoyancy->sampleDensity = 8.0f;
        zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
        node->updateBuoyancy();
        EXPECT_LE(node->getBuoyancy()->points.size(), 9u * 9u * 9u);
    }
    {
        // A box of no size has no sphere to sample: the step is skipped
        // instead of never advancing.
        zv::PhysicsNodeDesc desc = boxDesc(1, {0, 0, 0, 1}, true, 0.0f);
        desc.buoyancy.reset(new zv::BuoyancyPoints);
        zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
        ASSERT_TRUE(node.isValid());
        zv::Vector4 centre;
        // The start value -1 is also what a node without an actor reports, so the 0 checked below
        // must come from the actor's empty box.
        float radius = -1.0f;
        node->getBoundingSphere(centre, radius);
        ASSERT_EQ(radius, 0.0f);
        LogCapture errors(zv::errorLog);
        node->updateBuoyancy();
        EXPECT_TRUE(errors.contains("failed to generate buoyant points, the node has no extent.\n"));
        // Unlike a density of zero, a missing extent keeps the buoyancy data and just leaves its
        // list empty.
        EXPECT_TRUE(node->getBuoyancy()->points.empty());
    }
    {
        // An absurd density finishes with a thinned grid and says so.
        zv::Ref<zv::PhysicsNode> node = buoyant(1e9f);
        LogCapture warnings(zv::warningLog);
        node->updateBuoyancy();
        EXPECT_TRUE(warnings.contains("too high"));
        // The cap must hold, yet the thinned grid may not come out empty: the density is reduced,
        // not refused, and the message goes to the warning log.
        EXPECT_LE(node->getBuoyancy()->points.size(), zv::PhysicsNode::maxBuoyancyPoints);
        EXPECT_FALSE(node->getBuoyancy()->points.empty());
    }
}

TEST_F(Node, MovementIsTrackedPerFrame) {
    zv::PhysicsNodeDesc desc = boxDesc(1, {0, 10, 0, 1});
    zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
    EXPECT_TRUE(node->movedThisFrame()); // creation moves it
    // The moved state belongs to one frame, so advancing the frame counter clears it without any
    // call on the node.
    zv::FrameVariable::advance();
    EXPECT_FALSE(node->movedThisFrame());
    node->trackMovement(); // from the identity pose to y = 10
    EXPECT_TRUE(node->movedThisFrame());
    EXPECT_NEAR(node->getDisplacement().y, 10.0f, 1e-4f);
    // 0.05 is longer than the fixed step of 1/35 s, about 0.029, that the world tests read back,
    // so gravity gets to act. The default 1/60 s is shorter than one such step.
    frame(0.05f);
    node->trackMovement();
    EXPECT_LT(node->getDisplacement().y, 0.0f); // falling
    zv::FrameVariable::advance();
    EXPECT_FALSE(node->movedThisFrame());

    // Static actors are never tracked.
    zv::PhysicsNodeDesc still = boxDesc(0, {0, 0, 0, 1});
    zv::Ref<zv::PhysicsNode> ground = zv::PhysicsNode::create(still);
    // Advancing first drops whatever creation may have recorded, so the check concerns
    // trackMovement alone.
    zv::FrameVariable::advance();
    ground->trackMovement();
    EXPECT_FALSE(ground->movedThisFrame());
}

TEST_F(Node, SettersReachActorAndDescription) {
    zv::PhysicsNodeDesc desc = boxDesc(1);
    zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
    // The setters have to write both to the live shape and to the description. A value missing
    // from the description would be lost when the actor is next rebuilt from it.
    node->setGroup(5);
    node->setMaterial(2);
    node->setCollisionEnabled(false);
    node->setRaycastEnabled(false);
    NxShape* shape = node->getActor()->getShapes()[0];
    EXPECT_EQ(shape->getGroup(), 5);
    EXPECT_EQ(shape->getMaterial(), 2);
    // The engine's switches are positive and the SDK's flags negative, so passing false sets a
    // flag. Collision is also switched off on the actor as a whole.
    EXPECT_TRUE(shape->getFlag(NX_SF_DISABLE_COLLISION));
    EXPECT_TRUE(shape->getFlag(NX_SF_DISABLE_RAYCASTING));
    EXPECT_TRUE(node->getActor()->readActorFlag(NX_AF_DISABLE_COLLISION));
    const NxShapeDesc& shapeDesc = *node->getDesc().shapes[0];
    EXPECT_EQ(shapeDesc.materialIndex, 2);
    EXPECT_TRUE(shapeDesc.shapeFlags & NX_SF_DISABLE_COLLISION);
    EXPECT_TRUE(shapeDesc.shapeFlags & NX_SF_DISABLE_RAYCASTING);

    node->getActor()->setLinearVelocity({3, 0, 0});
    node->stopMotion();
    expectNear(node->getActor()->getLinearVelocity(), {0, 0, 0});
    // Freezing must cover position and rotation, so one flag of either sort is sampled, and a
    // third one after unfreezing.
    node->setFrozen(true);
    EXPECT_TRUE(node->getActor()->readBodyFlag(NX_BF_FROZEN_POS_X));
    EXPECT_TRUE(node->getActor()->readBodyFlag(NX_BF_FROZEN_ROT_Z));
    node->setFrozen(false);
    EXPECT_FALSE(node->getActor()->readBodyFlag(NX_BF_FROZEN_POS_Y));
}

TEST_F(Node, PoseChangesLeaveTheShapesWhereTheyAreOnTheActor) {
    zv::PhysicsNodeDesc desc(1);
    zv::Matrix4 left, right;
    left.M[12] = -1.5f;
    right.rotate(20.0f, 1.0f, 0.0f, 0.0f);
    right.M[12] = 1.5f;
    desc.addBox(0.5f, 0.5f, 0.5f, left, 0, false);
    desc.addBox(0.5f, 0.5f, 0.5f, right, 0, false);
    desc.createActor = true;
    zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
    ASSERT_TRUE(node.isValid());
    // This pointer is used again after the loop, so the test also relies on setGlobalPose keeping
    // the same actor and shapes.
    NxShape* const* shapes = node->getActor()->getShapes();
    NxMat34 before[2] = {shapes[0]->getLocalPose(), shapes[1]->getLocalPose()};
    LogCapture errors(zv::errorLog);
    zv::Matrix4 pose;
    // Near 12345 floats are about 0.001 apart. Shape offsets worked out again from world positions
    // on each call would pick up errors of that size, so the offsets are compared exactly and the
    // rotation within 1e-6.
    for (int i = 0; i < 200; ++i) {
        pose.rotate(7.0f, 0.3f, 1.0f, 0.2f);
        pose.M[12] = 12345.0f + static_cast<float>(i);
        node->setGlobalPose(pose);
    }
    EXPECT_EQ(shapes[0]->getLocalPose(), before[0]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(shapes[1]->getLocalPose().M.m[r][c], before[1].M.m[r][c], 1e-6f);
    EXPECT_EQ(shapes[1]->getLocalPose().t, before[1].t);
    EXPECT_EQ(errors.text(), "");

    // The switch has to reach the actor, its shapes and the stored shape descriptions alike; the
    // checks sample both shapes between them.
    node->setFluidCollisionEnabled(false);
    EXPECT_TRUE(node->getActor()->readActorFlag(NX_AF_FLUID_DISABLE_COLLISION));
    EXPECT_TRUE(shapes[0]->getFlag(NX_SF_FLUID_DISABLE_COLLISION));
    EXPECT_TRUE(node->getDesc().shapes[1]->shapeFlags & NX_SF_FLUID_DISABLE_COLLISION);
    node->setFluidCollisionEnabled(true);
    EXPECT_FALSE(shapes[1]->getFlag(NX_SF_FLUID_DISABLE_COLLISION));
}

TEST_F(Node, AttachAndDetachLeaveTheActorToItsOwner) {
    EXPECT_TRUE(zv::PhysicsNode::createFromActor(nullptr).isNull());
    zv::PhysicsNodeDesc desc = boxDesc(1, {0, 1, 0, 1});
    // The actor is made directly, without a node, so the test owns it and has to release it at the
    // end.
    NxActor* actor = zv::createActor(desc.actorDesc);
    ASSERT_NE(actor, nullptr);
    zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::createFromActor(actor);
    ASSERT_TRUE(node.isValid());
    EXPECT_EQ(node->getActor(), actor);
    // Nobody handed this node a description, so it must be filled in from the actor: one shape,
    // and kind 1 for a dynamic body.
    EXPECT_EQ(node->getDesc().shapes.size(), 1u);
    EXPECT_EQ(node->getDesc().getBodyKind(), 1);
    std::uint32_t actors = zv::physicsScene()->getNbActors();
    // The actor is detached before the node's reference is dropped, and the scene's count must not
    // change across both steps.
    node->detachActor();
    EXPECT_EQ(node->getActor(), nullptr);
    node.release();
    EXPECT_EQ(zv::physicsScene()->getNbActors(), actors); // still the scene's
    zv::releaseActor(actor);
}

TEST_F(Node, ShutdownDetachesTheNodes) {
    zv::PhysicsNodeDesc desc = boxDesc(1);
    zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
    // The node's reference outlives the scene. Its actor pointer has to be cleared by the
    // shutdown, or the node would be left pointing at a destroyed actor.
    zv::shutdownPhysics();
    EXPECT_EQ(node->getActor(), nullptr);
}

// The position comes from the actor while there is one, and from the stored
// description otherwise; w is 1 either way.
TEST_F(Node, PositionFromTheActorOrTheDescription) {
    zv::PhysicsNodeDesc desc = boxDesc(1, {1, 2, 3, 1});
    zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
    ASSERT_TRUE(node.isValid());
    zv::Matrix4 pose;
    pose.M[12] = 4.0f, pose.M[13] = 5.0f, pose.M[14] = 6.0f;
    // The new position differs from the description's first one in x, y and z, so a stale value
    // would show on whichever axis is read.
    node->setGlobalPose(pose);
    zv::Vector4 p = node->getPosition();
    EXPECT_NEAR(p.x, 4.0f, 1e-5f);
    EXPECT_NEAR(p.y, 5.0f, 1e-5f);
    EXPECT_NEAR(p.z, 6.0f, 1e-5f);
    EXPECT_EQ(p.w, 1.0f);

    ASSERT_TRUE(node->setEnabled(false));
    p = node->getPosition();
    EXPECT_NEAR(p.x, 4.0f, 1e-5f); // the description kept the pose
    EXPECT_NEAR(p.z, 6.0f, 1e-5f);
    EXPECT_EQ(p.w, 1.0f);
}
