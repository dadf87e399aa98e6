// The physics world: start-up, stepping, fetching, shutdown, materials,
// collision groups and compartments.

#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsFixture.h"
#include "anim/Mesh.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "physics/PhysicsServices.h"
#include "physics/PhysicsWorld.h"
#include "tests/support/LogCapture.h"

namespace {

using zv::test::LogCapture;

// Tests the world from the outside, resetting physics before and after each test so that settings
// and a half-finished start do not leak. Unlike the node fixture it starts nothing: start-up is
// itself under test, so a test calls initPhysics when it needs a world, after setting the options
// that start-up reads.
struct World : ::testing::Test {
    void SetUp() override {
        zv::test::resetPhysics();
        zv::apexLevel = 0;
    }
    void TearDown() override { zv::test::resetPhysics(); }

    // The actor description holds pointers to the local shape and body, so it is good just for the
    // createActor call made here. A dynamic box gets density 1 and so a mass equal to its volume,
    // 8 times the product of the half extents; without a body the actor is static.
    static NxActor* box(NxVec3 position, NxVec3 half, bool dynamic) {
        NxBoxShapeDesc shape;
        shape.dimensions = half;
        NxBodyDesc body;
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.globalPose.t = position;
        if (dynamic) {
            desc.body = &body;
            desc.density = 1.0f;
        }
        return zv::createActor(desc);
    }

    static void frame(float dt) {
        zv::stepPhysics(dt);
        zv::fetchPhysicsResults();
    }
};

TEST_F(World, StepsWithoutAWorldOnlyRecordTheirLengths) {
    // initPhysics is deliberately not called. The length must still be recorded, and nothing may
    // be left pending for the fetch.
    frame(0.02f);
    EXPECT_FLOAT_EQ(zv::getLastPhysicsStep(), 0.02f);
    EXPECT_FALSE(zv::isPhysicsSimulationPending());
}

TEST_F(World, StepLengthsAverageOverTheLastTenAndIgnoreEmptySteps) {
    ASSERT_TRUE(zv::initPhysics());
    for (int i = 0; i < 3; ++i)
        frame(0.02f);
    // The sum is divided by ten even when fewer steps have been taken: 3 * 0.02 / 10 = 0.006.
    EXPECT_NEAR(zv::getAveragePhysicsStep(), 0.006f, 1e-7f);
    EXPECT_FLOAT_EQ(zv::getLastPhysicsStep(), 0.02f);
    // Steps of zero or negative length neither enter the average nor replace the last length.
    frame(0.0f);
    frame(-1.0f);
    EXPECT_NEAR(zv::getAveragePhysicsStep(), 0.006f, 1e-7f);
    EXPECT_FLOAT_EQ(zv::getLastPhysicsStep(), 0.02f);
    // Twelve steps are more than the ten remembered, so the earlier 0.02 entries are pushed out
    // and the average is 0.05.
    for (int i = 0; i < 12; ++i)
        frame(0.05f);
    EXPECT_NEAR(zv::getAveragePhysicsStep(), 0.05f, 1e-6f);
}

TEST_F(World, WithUpdateOffStepsRecordButNothingMovesAndTheDebugSwitchIsStillNoticed) {
    ASSERT_TRUE(zv::initPhysics());
    NxActor* crate = box({0, 10, 0}, {0.5f, 0.5f, 0.5f}, true);
    ASSERT_NE(crate, nullptr);
    zv::physicsSettings.update = false;
    // The step and the fetch are called apart, so the test can look at the pending state and flip
    // the debug switch between them.
    zv::stepPhysics(0.1f);
    EXPECT_FALSE(zv::isPhysicsSimulationPending());
    zv::physicsSettings.debug = true;
    zv::fetchPhysicsResults();
    EXPECT_FLOAT_EQ(zv::getLastPhysicsStep(), 0.1f);
    EXPECT_FLOAT_EQ(crate->getGlobalPosition().y, 10.0f);
    EXPECT_EQ(zv::physicsSdk()->getParameter(NX_VISUALIZATION_SCALE), 1.0f);
    zv::physicsSettings.update = true;
    // With updates on again the same length moves the crate, which shows that it was the switch
    // that held it still.
    frame(0.1f);
    EXPECT_LT(crate->getGlobalPosition().y, 10.0f);
}

TEST_F(World, TestRaysDrawThreeNumbersEachFromThePlayerEvenWithUpdateOff) {
    ASSERT_TRUE(zv::initPhysics());
    zv::physicsServices.playerPosition = [](zv::Vector4& p) {
        p = zv::Vector4(0, 0, 0, 1);
        return true;
    };
    zv::physicsSettings.rayTest = 2;
    zv::physicsSettings.update = false;
    // A copy of the global generator is advanced 2 rays * 3 numbers = 6 times. Equal states
    // afterwards show both that the rays were drawn and that nothing else used the generator.
    zv::RandomGenerator expected = zv::globalRandom;
    for (int i = 0; i < 6; ++i)
        expected.step();
    zv::stepPhysics(0.02f);
    EXPECT_EQ(zv::globalRandom.state, expected.state);
    // Without a player nothing is drawn.
    zv::physicsServices.playerPosition = nullptr;
    // Two test rays are still requested here, so the unchanged state comes from the missing player
    // position alone.
    zv::stepPhysics(0.02f);
    EXPECT_EQ(zv::globalRandom.state, expected.state);
}

TEST_F(World, ASecondStartCreatesNothing) {
    ASSERT_TRUE(zv::initPhysics());
    NxPhysicsSDK* sdk = zv::physicsSdk();
    NxScene* scene = zv::physicsScene();
    NxControllerManager* controllers = zv::physicsControllerManager();
    ASSERT_TRUE(zv::initPhysics());
    EXPECT_EQ(zv::physicsSdk(), sdk);
    EXPECT_EQ(zv::physicsScene(), scene);
    EXPECT_EQ(zv::physicsControllerManager(), controllers);
    // Comparing pointers would miss a second scene that was created and then forgotten, so the
    // SDK's own count is checked as well.
    EXPECT_EQ(sdk->getNbScenes(), 1u);
    EXPECT_NE(zv::physicsCooking(), nullptr);
}

TEST_F(World, AFreedMeshReleasesItsCookedMeshesToTheSdk) {
    ASSERT_TRUE(zv::initPhysics());
    NxPhysicsSDK& sdk = *zv::physicsSdk();
    // The bits of i choose the signs, which gives the eight corners of a cube: i = 5 has bits 0
    // and 2 set and yields (1, -1, 1).
    NxConvexMeshDesc cloud;
    for (int i = 0; i < 8; ++i)
        cloud.points.insert(cloud.points.end(),
                            {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(NxCookConvexMesh(cloud, bytes));
    {
        zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
        // The mesh takes over the cooked mesh, so the test does not release it. The count must
        // fall back to 0 when the reference goes out of scope.
        mesh->setCookedConvexMesh(sdk.createConvexMesh(bytes.data(), bytes.size()));
        ASSERT_NE(mesh->getCookedConvexMesh(), nullptr);
        EXPECT_EQ(sdk.getNbConvexMeshes(), 1u);
    }
    EXPECT_EQ(sdk.getNbConvexMeshes(), 0u);
}

TEST_F(World, AStartUpThatFailedPartWayIsNotReportedAsSuccessLater) {
    LogCapture errors(zv::errorLog);
    // A wrong cooking version makes start-up fail late, after the SDK and the scene have been
    // made, which is the half-ready state this test needs.
    zv::physicsCookingHeaderVersion = 0x01000000;
    EXPECT_FALSE(zv::initPhysics());
    EXPECT_TRUE(errors.contains("cooking failed to initialize\n"));
    NxScene* scene = zv::physicsScene();
    ASSERT_NE(scene, nullptr);
    // SDK and scene exist, cooking does not: still not ready.
    EXPECT_FALSE(zv::initPhysics());
    // With the version put right, a further call has to finish the missing part and keep the
    // existing scene, so pointers taken earlier stay valid.
    zv::physicsCookingHeaderVersion = NX_PHYSICS_SDK_VERSION;
    EXPECT_TRUE(zv::initPhysics());
    EXPECT_EQ(zv::physicsScene(), scene); // continued, not made again
    EXPECT_NE(zv::physicsCooking(), nullptr);
}

TEST_F(World, AFailedSdkCreationNamesTheVersions) {
    LogCapture errors(zv::errorLog);
    zv::physicsSdkHeaderVersion = 0x02070000;
    EXPECT_FALSE(zv::initPhysics());
    // The SDK's version is printed with dots but the header's as a plain decimal: 0x02070000 is 2
    // * 16777216 + 7 * 65536 = 34013184.
    EXPECT_TRUE(errors.contains("Physics SDK creation failed, wrong DLL version?\n"
                                "Physics SDK version: 2.8.1\n"
                                "Physics header version: 34013184\n"))
        << errors.text();
    EXPECT_EQ(zv::physicsScene(), nullptr);
}

TEST_F(World, ShutdownWhileAStepIsPendingFetchesFirst) {
    // Counts updates and its own destruction through pointers to the test's locals, because the
    // object is gone by the time the counts are read.
    struct Counting : NxController {
        int* updates;
        int* destroyed;
        Counting(int* u, int* d) : updates(u), destroyed(d) {}
        ~Counting() override { ++*destroyed; }
        void reportSceneChanged() override {}
        void update() override { ++*updates; }
    };
    for (bool threaded : {true, false}) {
        zv::physxOptions.threaded = threaded;
        ASSERT_TRUE(zv::initPhysics());
        int updates = 0, destroyed = 0;
        // The manager owns the controller from here on; the test deletes nothing and expects
        // exactly one destruction during shutdown.
        zv::physicsControllerManager()->addController(new Counting(&updates, &destroyed));
        ASSERT_NE(box({0, 5, 0}, {0.5f, 0.5f, 0.5f}, true), nullptr);
        zv::stepPhysics(0.05f);
        EXPECT_TRUE(zv::isPhysicsSimulationPending());
        // While a step is pending the scene cannot be written to, which is why shutdown has to
        // fetch before it tears anything down.
        EXPECT_FALSE(zv::physicsScene()->isWritable());
        zv::shutdownPhysics();
        // The one update proves that the pending step was fetched, since the test itself makes no
        // fetch call.
        EXPECT_EQ(updates, 1);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(zv::physicsScene(), nullptr);
        EXPECT_EQ(zv::physicsSdk(), nullptr);
    }
}

TEST_F(World, ADynamicBoxFallsUnderGravityAtTheFixedStepAndRestsOnAStaticBox) {
    ASSERT_TRUE(zv::initPhysics());
    float step = 0.0f;
    std::uint32_t iterations = 0;
    NxTimeStepMethod method;
    zv::physicsScene()->getTiming(step, iterations, method);
    EXPECT_FLOAT_EQ(step, 1.0f / 35.0f);
    EXPECT_EQ(iterations, 2u);
    EXPECT_EQ(method, NX_TIMESTEP_FIXED);

    // The ground's centre is at -1 with half height 1, so its top is at y = 0 and the crate comes
    // to rest with its centre at 0.5.
    NxActor* ground = box({0, -1, 0}, {5, 1, 5}, false);
    NxActor* crate = box({0, 10, 0}, {0.5f, 0.5f, 0.5f}, true);
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(crate, nullptr);
    // This frame is exactly one fixed step long, so the speed is gravity times the step: 32.15 /
    // 35, about 0.92 downwards.
    frame(1.0f / 35.0f);
    EXPECT_NEAR(crate->getLinearVelocity().y, -32.15f / 35.0f, 1e-3f);
    // Two fixed steps at most per frame: a long frame does not catch up.
    frame(1.0f);
    // A second would hold 35 fixed steps, but two are run. With the one before that makes three,
    // so the speed is 3 * 32.15 / 35, about 2.76.
    EXPECT_NEAR(crate->getLinearVelocity().y, -3.0f * 32.15f / 35.0f, 1e-3f);
    for (int i = 0; i < 300; ++i)
        frame(1.0f / 35.0f);
    EXPECT_NEAR(crate->getGlobalPosition().y, 0.5f, 0.05f);
    EXPECT_NEAR(crate->getLinearVelocity().y, 0.0f, 0.05f);

    NxRaycastHit hit;
    // The ray starts above both boxes and points down, so the closest hit has to be the crate and
    // not the ground beneath it.
    NxShape* shape = zv::physicsScene()->raycastClosestShape({{0, 20, 0}, {0, -1, 0}}, NX_ALL_SHAPES, hit);
    EXPECT_EQ(shape, crate->getShapes()[0]);
}

TEST_F(World, SettingTheTimingTakesTheConsoleValues) {
    ASSERT_TRUE(zv::initPhysics());
    // The options are changed after start-up, so the scene takes them over through the explicit
    // setPhysicsTiming call; a frequency of 60 becomes a step of 1/60.
    zv::physxOptions.maxFrequency = 60.0f;
    zv::physxOptions.maxIterations = 4;
    zv::setPhysicsTiming();
    float step = 0.0f;
    std::uint32_t iterations = 0;
    NxTimeStepMethod method;
    zv::physicsScene()->getTiming(step, iterations, method);
    EXPECT_FLOAT_EQ(step, 1.0f / 60.0f);
    EXPECT_EQ(iterations, 4u);
}

TEST_F(World, MaterialDampingTable) {
    // Types 0, -1 and 13 lie outside the table's 1 to 12 and must get the fallback 0.1 and 0. The
    // lookup works without a started world.
    struct Row {
        std::int16_t type;
        float linear, angular;
    } rows[] = {{0, 0.1f, 0.0f}, {-1, 0.1f, 0.0f}, {13, 0.1f, 0.0f}, {1, 0.6f, 8.0f},  {2, 0.0f, 0.01f},
                {3, 0.3f, 3.0f}, {4, 0.3f, 5.0f},  {5, 1.0f, 0.01f}, {6, 0.0f, 6.0f},  {7, 0.0f, 0.01f},
                {8, 1.3f, 5.0f}, {9, 0.1f, 0.0f},  {10, 0.3f, 5.0f}, {11, 0.1f, 0.0f}, {12, 0.3f, 5.0f}};
    for (const Row& row : rows) {
        EXPECT_FLOAT_EQ(zv::getMaterialLinearDamping(row.type), row.linear) << row.type;
        EXPECT_FLOAT_EQ(zv::getMaterialAngularDamping(row.type), row.angular) << row.type;
    }
}

TEST_F(World, SceneMaterialsByPhysicalMaterialType) {
    ASSERT_TRUE(zv::initPhysics());
    struct Row {
        int type;
        float dynamicFriction, staticFriction, restitution;
        NxCombineMode friction, restitutionMode;
    } rows[] = {
        {1, 1.0f, 3.0f, 0.15f, NX_CM_MAX, NX_CM_MIN},
        {2, 0.1f, 0.1f, 0.75f, NX_CM_AVERAGE, NX_CM_AVERAGE},
        {3, 1.0f, 3.0f, 0.5f, NX_CM_AVERAGE, NX_CM_AVERAGE},
        {4, 1.0f, 10.0f, 0.25f, NX_CM_AVERAGE, NX_CM_AVERAGE},
        {5, 1.0f, 20.0f, 0.0f, NX_CM_MAX, NX_CM_MIN},
        {6, 0.6f, 0.6f, 0.5f, NX_CM_AVERAGE, NX_CM_AVERAGE},
        {7, 0.1f, 0.1f, 0.75f, NX_CM_AVERAGE, NX_CM_AVERAGE},
        {8, 1.0f, 6.0f, 0.25f, NX_CM_AVERAGE, NX_CM_AVERAGE},
        {9, 1.0f, 3.0f, 0.15f, NX_CM_MAX, NX_CM_MIN},
        {10, 1.0f, 10.0f, 0.25f, NX_CM_AVERAGE, NX_CM_AVERAGE},
        {11, 1.0f, 8.0f, 0.95f, NX_CM_AVERAGE, NX_CM_MAX},
        {12, 1.0f, 3.0f, 0.5f, NX_CM_AVERAGE, NX_CM_AVERAGE},
    };
    for (const Row& row : rows) {
        NxMaterial* material = zv::physicsMaterial(row.type);
        ASSERT_NE(material, nullptr);
        // A material's index in the scene equals its type number, so a shape can name its material
        // by type and the scene finds the same object.
        EXPECT_EQ(material->getMaterialIndex(), row.type);
        EXPECT_EQ(zv::physicsScene()->getMaterialFromIndex(static_cast<std::uint16_t>(row.type)), material);
        EXPECT_FLOAT_EQ(material->getDynamicFriction(), row.dynamicFriction) << row.type;
        EXPECT_FLOAT_EQ(material->getStaticFriction(), row.staticFriction) << row.type;
        EXPECT_FLOAT_EQ(material->getRestitution(), row.restitution) << row.type;
        EXPECT_EQ(material->getFrictionCombineMode(), row.friction) << row.type;
        EXPECT_EQ(material->getRestitutionCombineMode(), row.restitutionMode) << row.type;
    }
    // Index 0 is the scene's own default material, which start-up adjusts but does not create;
    // that is why it survives the release below.
    NxMaterial* none = zv::physicsMaterial(0);
    EXPECT_FLOAT_EQ(none->getRestitution(), 0.1f);
    EXPECT_FLOAT_EQ(none->getStaticFriction(), 0.5f);
    EXPECT_FLOAT_EQ(none->getDynamicFriction(), 0.75f);
    zv::releasePhysicsMaterials();
    EXPECT_EQ(zv::physicsMaterial(3), nullptr);
    EXPECT_EQ(zv::physicsScene()->getMaterialFromIndex(3), nullptr);
    EXPECT_NE(zv::physicsScene()->getMaterialFromIndex(0), nullptr); // the scene's own stays
}

TEST_F(World, CollisionGroupPairsWithAndWithoutApex) {
    // The SDK is used directly instead of through initPhysics, so the group setup can be run on
    // bare scenes at both levels.
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr);
    struct Pair {
        std::uint16_t a, b;
        bool withoutApex, withApex;
    } pairs[] = {
        {19, 14, false, false}, {19, 19, false, false}, {9, 4, false, false},  {4, 9, false, false},
        {1, 18, false, false},  {10, 12, false, false}, {10, 5, false, false}, {21, 21, false, false},
        {21, 9, false, false},  {5, 12, false, false},  {4, 22, false, false}, {12, 15, false, false},
        {1, 1, true, true},     {4, 5, true, true},     {1, 4, true, true},    {2, 4, true, true},
        {9, 9, false, false},   {10, 10, true, true},   {3, 19, true, true},   {28, 19, true, false},
        {28, 28, true, true},   {23, 23, true, false},  {29, 4, true, false},  {24, 17, true, false},
        {25, 28, true, false},  {26, 12, true, false},  {25, 23, true, true},  {26, 23, true, true},
        {26, 24, true, true},   {27, 23, true, true},   {27, 0, true, false},  {27, 27, true, false},
        {31, 27, true, false},  {29, 29, true, true},
    };
    for (std::uint32_t apex : {0u, 2u}) {
        // A fresh scene per level keeps the pairs switched off for one level from showing up in
        // the other.
        NxScene* scene = sdk->createScene(NxSceneDesc());
        zv::setupCollisionGroups(*scene, apex);
        for (const Pair& p : pairs) {
            bool expected = apex ? p.withApex : p.withoutApex;
            EXPECT_EQ(scene->getGroupCollisionFlag(p.a, p.b), expected)
                << p.a << "," << p.b << " apex " << apex;
            // The flag has to hold in both orders. Groups 28 and 19, for instance, collide at
            // level 0 and do not at level 2, whichever is named first.
            EXPECT_EQ(scene->getGroupCollisionFlag(p.b, p.a), expected)
                << p.b << "," << p.a << " apex " << apex;
        }
        sdk->releaseScene(*scene);
    }
    sdk->release();
}

TEST_F(World, TheApexLevelStartsTheDestructionLayerAndItsGroupPairs) {
    ASSERT_TRUE(zv::initPhysics());
    EXPECT_TRUE(zv::physicsScene()->getGroupCollisionFlag(28, 19));
    zv::shutdownPhysics();
    // The level is set while physics is down, because the group pairs are chosen during start-up.
    zv::apexLevel = 2;
    ASSERT_TRUE(zv::initPhysics());
    // Start-up must leave the requested level as it was; a changed value here would mean that the
    // layer did not start.
    EXPECT_EQ(zv::apexLevel, 2u);
    EXPECT_FALSE(zv::physicsScene()->getGroupCollisionFlag(28, 19));
    zv::shutdownPhysics();
    zv::apexLevel = 0;
}

TEST_F(World, DynamicActorsAlternateBetweenCompartments) {
    // The compartment options are set before initPhysics so that the compartment exists when the
    // first actor is made.
    zv::physxOptions.cpuCompartment = true;
    zv::physxOptions.dynamicsCompartment = 4;
    ASSERT_TRUE(zv::initPhysics());
    NxCompartment* software = zv::physicsCompartment(1);
    ASSERT_NE(software, nullptr);
    EXPECT_EQ(zv::physicsCompartment(0), nullptr);
    EXPECT_EQ(zv::physicsCompartment(2), nullptr);
    // Creations take turns: the first goes to the compartment, the second to the main scene, shown
    // as null. The static box uses up the next compartment turn, so the third dynamic box lands in
    // the main scene and the fourth in the compartment.
    NxActor* first = box({0, 0, 0}, {1, 1, 1}, true);
    NxActor* second = box({3, 0, 0}, {1, 1, 1}, true);
    box({6, 0, 0}, {1, 1, 1}, false); // flips the alternation too
    NxActor* third = box({9, 0, 0}, {1, 1, 1}, true);
    NxActor* fourth = box({12, 0, 0}, {1, 1, 1}, true);
    EXPECT_EQ(first->getCompartment(), software);
    EXPECT_EQ(second->getCompartment(), nullptr);
    EXPECT_EQ(third->getCompartment(), nullptr);
    EXPECT_EQ(fourth->getCompartment(), software);
}

TEST_F(World, CreationFailuresAreLogged) {
    LogCapture errors(zv::errorLog);
    NxActorDesc desc;
    EXPECT_EQ(zv::createActor(desc), nullptr);
    EXPECT_EQ(zv::createJoint(NxJointDesc()), nullptr);
    // The scene is checked before the descriptions, so both calls log the same line and nothing
    // about the descriptions being empty.
    EXPECT_EQ(errors.text(), "Physics: scene not valid\nPhysics: scene not valid\n");
    errors.clear();

    ASSERT_TRUE(zv::initPhysics());
    NxBodyDesc body;
    // A solver count of 0 makes the body invalid, which in turn makes the actor description
    // invalid. The messages come in that order, from the inner cause outwards, ahead of the
    // general failure.
    body.solverIterationCount = 0;
    desc.body = &body;
    EXPECT_EQ(zv::createActor(desc), nullptr);
    std::string text = errors.text();
    EXPECT_EQ(text.find(" - body descriptor is invalid\n - actor descriptor is invalid\n"), 0u) << text;
    EXPECT_NE(text.find("Physics: actor creation failed!\n"), std::string::npos) << text;
    errors.clear();
    NxJointDesc joint;
    EXPECT_EQ(zv::createJoint(joint), nullptr);
    EXPECT_TRUE(errors.contains("Physics: joint creation failed!\n"));
}

TEST_F(World, ReleasingAnActorTellsTheControllers) {
    struct Counting : NxController {
        int* changes;
        explicit Counting(int* c) : changes(c) {}
        void reportSceneChanged() override { ++*changes; }
    };
    ASSERT_TRUE(zv::initPhysics());
    int changes = 0;
    zv::physicsControllerManager()->addController(new Counting(&changes));
    zv::physicsControllerManager()->addController(new Counting(&changes));
    NxActor* crate = box({0, 0, 0}, {1, 1, 1}, true);
    zv::releaseActor(crate);
    // One release reaches both controllers once. The total of 2 also shows that creating the
    // crate, done after they were added, reported no change.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(zv::physicsScene()->getNbActors(), 0u);
}

} // namespace
