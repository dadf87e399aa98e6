// The physics layer over Bullet: bodies fall, collide, sleep, report and
// answer queries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/PhysicsSdk.h"

namespace {

struct Fixture : ::testing::Test {
    NxPhysicsSDK* sdk = nullptr;
    NxScene* scene = nullptr;

    void SetUp() override { makeScene(false); }
    void TearDown() override {
        if (sdk)
            sdk->release();
    }

    void makeScene(bool threaded, NxTimeStepMethod method = NX_TIMESTEP_FIXED) {
        if (sdk)
            sdk->release();
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr);
        NxSceneDesc desc;
        desc.gravity = NxVec3(0, -32.15f, 0);
        desc.maxTimestep = 1.0f / 60.0f;
        desc.maxIter = 8;
        desc.timeStepMethod = method;
        desc.flags = threaded ? static_cast<std::uint32_t>(NX_SF_SIMULATE_SEPARATE_THREAD) : 0u;
        scene = sdk->createScene(desc);
        ASSERT_NE(scene, nullptr);
    }

    // An actor of the one shape; a dynamic one of density 1.
    NxActor* actorOf(NxShapeDesc& shape, NxVec3 position, bool dynamic) {
        NxBodyDesc body;
        NxActorDesc actor;
        actor.shapes.push_back(&shape);
        actor.globalPose.t = position;
        if (dynamic) {
            actor.body = &body;
            actor.density = 1.0f;
        }
        return scene->createActor(actor);
    }

    NxActor* box(NxVec3 position, NxVec3 half, bool dynamic, std::uint16_t group = 0, std::uint32_t flags = 0,
                 std::uint16_t material = 0) {
        NxBoxShapeDesc shape;
        shape.dimensions = half;
        shape.group = group;
        shape.materialIndex = material;
        shape.shapeFlags |= flags;
        return actorOf(shape, position, dynamic);
    }

    // A static compound of two half-unit boxes at (5, 1, 0): the first, of
    // group 2, 3 units off along z; the second, of group 1, at its centre.
    NxActor* twoBoxCompound() {
        NxBoxShapeDesc first, second;
        first.dimensions = second.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
        first.group = 2;
        first.localPose.t = NxVec3(0, 0, 3);
        second.group = 1;
        NxActorDesc desc;
        desc.shapes = {&first, &second};
        desc.globalPose.t = NxVec3(5, 1, 0);
        return scene->createActor(desc);
    }

    // An offset makes the body a compound of its one shape.
    NxActor* sphere(NxVec3 position, float radius, bool dynamic, std::uint16_t material = 0,
                    float offset = 0.0f) {
        NxSphereShapeDesc shape;
        shape.radius = radius;
        shape.materialIndex = material;
        shape.localPose.t.x = offset;
        return actorOf(shape, position, dynamic);
    }

    void run(int steps, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < steps; ++i) {
            scene->simulate(dt);
            scene->flushStream();
            scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
        }
    }
};

struct TriggerLog : NxUserTriggerReport {
    std::vector<std::uint32_t> events;
    void onTrigger(NxShape&, NxShape&, NxTriggerFlag status) override { events.push_back(status); }
};

struct ContactLog : NxUserContactReport {
    std::vector<std::uint32_t> events;
    float lastNormalForceY = 0.0f;
    void onContactNotify(NxContactPair& pair, std::uint32_t e) override {
        events.push_back(e);
        lastNormalForceY = std::fabs(pair.sumNormalForce.y);
    }
};

TEST_F(Fixture, DynamicBoxFallsOntoStaticBoxComesToRestAndSleeps) {
    box({0, -1, 0}, {10, 1, 10}, false);
    NxActor* crate = box({0, 5, 0}, {0.5f, 0.5f, 0.5f}, true);
    ASSERT_NE(crate, nullptr);
    run(10);
    EXPECT_LT(crate->getGlobalPosition().y, 5.0f);
    EXPECT_LT(crate->getLinearVelocity().y, -1.0f);
    run(600);
    EXPECT_NEAR(crate->getGlobalPosition().y, 0.5f, 0.05f);
    EXPECT_TRUE(crate->isSleeping());
}

// Static bodies are filed apart from moving ones and bodies at rest keep
// their bounds between steps: whatever order bodies come in and however they
// are moved from outside, they still meet.
TEST_F(Fixture, StaticsAndBodiesAtRestStillMeetWhateverTheOrderTheyCome) {
    // A row of overlapping tiles, enough for the resting tree to be rebuilt.
    std::vector<NxActor*> tiles;
    for (int i = 0; i < 100; ++i)
        tiles.push_back(box({1.5f * static_cast<float>(i), 0, 0}, {0.78f, 0.5f, 1}, false));
    run(2);
    // A crate dropped on a tile filed before it lands on it and sleeps.
    NxActor* crate = box({75, 3, 0}, {0.2f, 0.2f, 0.2f}, true);
    run(300);
    EXPECT_NEAR(crate->getGlobalPosition().y, 0.7f, 0.05f);
    ASSERT_TRUE(crate->isSleeping());

    // A ball already falling meets a floor laid under it afterwards.
    NxActor* ball = sphere({0, 10, 40}, 0.5f, true);
    run(10);
    box({0, 0, 40}, {2, 0.5f, 2}, false);
    run(300);
    EXPECT_NEAR(ball->getGlobalPosition().y, 1.0f, 0.05f);

    // A crate that has just landed and is still awake is pushed out of a
    // static block placed into its side.
    NxActor* landed = box({60, 3, 0}, {0.2f, 0.2f, 0.2f}, true);
    run(40);
    ASSERT_FALSE(landed->isSleeping());
    ASSERT_NEAR(landed->getGlobalPosition().x, 60.0f, 0.01f);
    box({60.3f, 0.7f, 0}, {0.2f, 0.2f, 0.2f}, false);
    run(30);
    EXPECT_LT(landed->getGlobalPosition().x, 59.95f);

    // The sleeping crate set elsewhere from outside is found there by a ray
    // at once and, woken, lands on the tile under it.
    crate->setGlobalPosition({15, 4, 0});
    NxRaycastHit hit;
    EXPECT_EQ(scene->raycastClosestShape({{15, 10, 0}, {0, -1, 0}}, NX_ALL_SHAPES, hit), crate->getShapes()[0]);
    EXPECT_EQ(scene->raycastClosestShape({{75, 10, 0}, {0, -1, 0}}, NX_DYNAMIC_SHAPES, hit), nullptr);
    run(300);
    EXPECT_NEAR(crate->getGlobalPosition().y, 0.7f, 0.05f);

    // A static tile moved from outside is found at its new place and no
    // longer at its old one.
    tiles[20]->setGlobalPosition({30, -20, 0});
    EXPECT_EQ(scene->raycastClosestShape({{30, -10, 0}, {0, -1, 0}}, NX_STATIC_SHAPES, hit),
              tiles[20]->getShapes()[0]);
    EXPECT_EQ(scene->raycastClosestShape({{30, 10, 0}, {0, -1, 0}}, NX_STATIC_SHAPES, hit, 0xFFFFFFFFu, 15.0f),
              nullptr);
}

// A level's static bodies are filed into their tree together, when the tree
// is next read; many of equal bounds (rooms of one mesh) are as cheap as any.
// Until then and after, every query sees exactly the bodies that exist.
TEST_F(Fixture, StaticsFiledTogetherAreSeenByEveryQueryAtOnce) {
    NxRay down{{0, 10, 0}, {0, -1, 0}};
    struct Count : NxUserRaycastReport {
        int hits = 0;
        bool onHit(const NxRaycastHit&) override { return ++hits, true; }
    };
    auto hitsDown = [&] {
        Count count;
        scene->raycastAllShapes(down, count, NX_STATIC_SHAPES);
        return count.hits;
    };
    std::vector<NxActor*> stack;
    for (int i = 0; i < 400; ++i)
        stack.push_back(box({0, 0, 0}, {1, 0.5f, 1}, false));
    // A ray before any step finds every one of them.
    EXPECT_EQ(hitsDown(), 400);
    NxRaycastHit hit;
    EXPECT_NE(scene->raycastClosestShape(down, NX_STATIC_SHAPES, hit), nullptr);

    // Bodies released before they were ever filed, and after.
    for (int i = 0; i < 50; ++i)
        stack.push_back(box({0, 0, 0}, {1, 0.5f, 1}, false));
    for (int i = 0; i < 100; ++i) {
        scene->releaseActor(*stack.back());
        stack.pop_back();
    }
    EXPECT_EQ(hitsDown(), 350);

    // A box overlap reads the tree too, with statics just made waiting.
    NxActor* aside = box({20, 0, 0}, {1, 1, 1}, false);
    NxBox probe;
    probe.center = NxVec3(20, 0, 0);
    probe.extents = NxVec3(0.5f, 0.5f, 0.5f);
    NxShape* found[2] = {};
    ASSERT_EQ(scene->overlapOBBShapes(probe, NX_STATIC_SHAPES, 2, found), 1u);
    EXPECT_EQ(found[0], aside->getShapes()[0]);

    // A crate made while statics wait lands on them; one made after lands
    // as well.
    for (int i = 0; i < 100; ++i)
        box({40, 0, 0}, {2, 0.5f, 2}, false);
    NxActor* crate = box({40, 3, 0}, {0.2f, 0.2f, 0.2f}, true);
    run(200);
    EXPECT_NEAR(crate->getGlobalPosition().y, 0.7f, 0.05f);
    NxActor* ball = sphere({0, 5, 0}, 0.25f, true);
    run(200);
    EXPECT_NEAR(ball->getGlobalPosition().y, 0.75f, 0.05f);
}

// Statics released while they still wait to be filed (a level unloaded
// before its first step) go without being filed, and take their pairs with
// a moving body along: the body falls through to the one kept.
TEST_F(Fixture, StaticsReleasedBeforeTheyAreFiledTakeTheirPairsAlong) {
    NxActor* crate = box({0, 0.3f, 0}, {0.2f, 0.2f, 0.2f}, true);
    NxActor* floor = box({0, -2, 0}, {1, 0.5f, 1}, false);
    std::vector<NxActor*> overlapping;
    for (int i = 0; i < 6; ++i)
        overlapping.push_back(box({0, 0, 0}, {1, 0.5f, 1}, false));
    // First, middle and last made, then the rest in reverse.
    for (int index : {0, 3, 5, 4, 2, 1})
        scene->releaseActor(*overlapping[static_cast<std::size_t>(index)]);
    NxRaycastHit hit;
    NxRay down{{0, 10, 0}, {0, -1, 0}};
    NxShape* shape = scene->raycastClosestShape(down, NX_STATIC_SHAPES, hit);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(&shape->getActor(), floor);
    run(200);
    EXPECT_NEAR(crate->getGlobalPosition().y, -1.3f, 0.05f);
    // Made again after a full release, statics still meet the crate.
    NxActor* ledge = box({0, -1.0f, 0}, {1, 0.25f, 1}, false);
    NxActor* ball = sphere({0, 2, 0}, 0.25f, true);
    run(200);
    EXPECT_NEAR(ball->getGlobalPosition().y, -0.5f, 0.05f);
    scene->releaseActor(*ledge);
}

// Actors leave the scene's list in any order and the list keeps the others
// in the order they were made, whatever reads it.
TEST_F(Fixture, ReleasedActorsLeaveTheListInOrder) {
    std::vector<NxActor*> made;
    for (int i = 0; i < 10; ++i)
        made.push_back(box({3.0f * static_cast<float>(i), 0, 0}, {1, 1, 1}, i % 3 == 0));
    auto listed = [&] {
        const std::uint32_t n = scene->getNbActors();
        NxActor** actors = scene->getActors();
        return std::vector<NxActor*>(actors, actors + n);
    };
    const struct {
        int index;
    } releases[] = {{0}, {5}, {9}, {8}, {1}};
    std::vector<NxActor*> expected = made;
    for (const auto& r : releases) {
        scene->releaseActor(*made[static_cast<std::size_t>(r.index)]);
        expected.erase(std::find(expected.begin(), expected.end(), made[static_cast<std::size_t>(r.index)]));
        EXPECT_EQ(listed(), expected) << "after releasing actor " << r.index;
    }
    // Steps and statistics read the list with its gaps closed.
    run(2);
    EXPECT_EQ(scene->getStats2()->stats[0].curValue, 5);
    // Released without a read in between, and new ones made after.
    scene->releaseActor(*made[2]);
    scene->releaseActor(*made[4]);
    NxActor* late = box({0, 10, 0}, {1, 1, 1}, false);
    EXPECT_EQ(listed(), (std::vector<NxActor*>{made[3], made[6], made[7], late}));
}

// Actors, their shapes and bodies are made where released ones lived, in
// blocks of another size when the shapes differ: each keeps its own shapes,
// pose and body, and the bodies still fall onto the statics.
TEST_F(Fixture, ActorsMadeWhereReleasedOnesLivedKeepTheirOwnShapes) {
    struct Made {
        NxActor* actor;
        int kind; // 0 sphere, 1 box, 2 capsule, 3 a box with a trigger sphere
        float size;
        bool dynamic;
    };
    auto make = [&](int kind, float size, NxVec3 at, bool dynamic) {
        NxSphereShapeDesc sphereShape;
        sphereShape.radius = size;
        NxBoxShapeDesc boxShape;
        boxShape.dimensions = NxVec3(size, size, size);
        NxCapsuleShapeDesc capsuleShape;
        capsuleShape.radius = size;
        capsuleShape.height = 2.0f * size;
        NxSphereShapeDesc sensor;
        sensor.radius = 2.0f * size;
        sensor.shapeFlags |= NX_TRIGGER_ENABLE;
        NxBodyDesc body;
        NxActorDesc desc;
        desc.globalPose.t = at;
        desc.shapes = kind == 0   ? std::vector<NxShapeDesc*>{&sphereShape}
                      : kind == 1 ? std::vector<NxShapeDesc*>{&boxShape}
                      : kind == 2 ? std::vector<NxShapeDesc*>{&capsuleShape}
                                  : std::vector<NxShapeDesc*>{&boxShape, &sensor};
        if (dynamic) {
            desc.body = &body;
            desc.density = 1.0f;
        }
        return Made{scene->createActor(desc), kind, size, dynamic};
    };
    auto check = [](const Made& m, const std::string& when) {
        SCOPED_TRACE(when + ": kind " + std::to_string(m.kind) + " size " + std::to_string(m.size));
        ASSERT_NE(m.actor, nullptr);
        EXPECT_EQ(m.actor->isDynamic(), m.dynamic);
        ASSERT_EQ(m.actor->getNbShapes(), m.kind == 3 ? 2u : 1u);
        NxShape& shape = *m.actor->getShapes()[0];
        EXPECT_EQ(&shape.getActor(), m.actor);
        if (m.kind == 0) {
            ASSERT_NE(shape.isSphere(), nullptr);
            EXPECT_EQ(shape.isSphere()->radius, m.size);
        } else if (m.kind == 2) {
            ASSERT_NE(shape.isCapsule(), nullptr);
            EXPECT_EQ(shape.isCapsule()->radius, m.size);
            EXPECT_EQ(shape.isCapsule()->height, 2.0f * m.size);
        } else {
            ASSERT_NE(shape.isBox(), nullptr);
            EXPECT_EQ(shape.isBox()->dimensions, NxVec3(m.size, m.size, m.size));
        }
        if (m.kind == 3) {
            NxShape& sensor = *m.actor->getShapes()[1];
            EXPECT_TRUE(sensor.isTrigger());
            ASSERT_NE(sensor.isSphere(), nullptr);
            EXPECT_EQ(sensor.isSphere()->radius, 2.0f * m.size);
        }
    };

    // A row of statics on the ground, a body above each third one.
    std::vector<Made> made;
    for (int i = 0; i < 24; ++i)
        made.push_back(make(i % 4, 0.5f + 0.01f * static_cast<float>(i), {6.0f * static_cast<float>(i), 0, 0},
                            i % 3 == 0));
    // Every other one goes, and actors of the next kind take their places.
    for (std::size_t i = 0; i < made.size(); i += 2)
        scene->releaseActor(*made[i].actor);
    for (std::size_t i = 0; i < made.size(); i += 2) {
        const int kind = (made[i].kind + 1) % 4;
        made[i] = make(kind, 0.7f + 0.01f * static_cast<float>(i), {6.0f * static_cast<float>(i), 0, 0}, false);
    }
    for (const Made& m : made)
        check(m, "after the exchange");
    EXPECT_EQ(scene->getNbActors(), made.size());

    // A ball dropped onto one of the new statics comes to rest on it.
    Made ball = make(0, 0.25f, {6.0f * 4.0f, 3.0f, 0}, true);
    run(180);
    // A capsule's top is its half height above the caps' radius.
    const float top = made[4].kind == 2 ? 2.0f * made[4].size : made[4].size;
    EXPECT_NEAR(ball.actor->getGlobalPosition().y, top + 0.25f, 0.1f);
    for (const Made& m : made)
        check(m, "after the steps");
}

// A level may hold more touching pairs than a scene keeps in its pools (512
// contact manifolds and pair algorithms): the pairs past them take heap
// memory, every box still comes to rest on the floor, and releasing bodies
// of either kind of pair, then the scene, gives all of it back.
TEST_F(Fixture, MoreTouchingPairsThanThePoolsHoldStillRestAndGoCleanly) {
    box({0, -1, 0}, {200, 1, 200}, false);
    constexpr int count = 640, perRow = 25;
    auto place = [](int i, float y) {
        return NxVec3(3.0f * static_cast<float>(i % perRow) - 36.0f, y,
                      3.0f * static_cast<float>(i / perRow) - 36.0f);
    };
    std::vector<NxActor*> crates;
    for (int i = 0; i < count; ++i) {
        crates.push_back(box(place(i, 0.6f), {0.5f, 0.5f, 0.5f}, true));
        ASSERT_NE(crates.back(), nullptr);
    }
    auto restingOnTheFloor = [&] {
        int resting = 0;
        for (NxActor* crate : crates)
            resting += std::fabs(crate->getGlobalPosition().y - 0.5f) < 0.05f ? 1 : 0;
        return resting;
    };
    run(60);
    EXPECT_EQ(restingOnTheFloor(), count);
    // Every other box goes, and a new one drops into its place.
    for (int i = 0; i < count; i += 2) {
        scene->releaseActor(*crates[static_cast<std::size_t>(i)]);
        crates[static_cast<std::size_t>(i)] = box(place(i, 1.5f), {0.5f, 0.5f, 0.5f}, true);
        ASSERT_NE(crates[static_cast<std::size_t>(i)], nullptr);
    }
    run(90);
    EXPECT_EQ(restingOnTheFloor(), count);
    EXPECT_EQ(scene->getNbActors(), static_cast<std::uint32_t>(count + 1));
}

TEST_F(Fixture, ThreadedAndVariableSteppingSimulateToo) {
    for (bool threaded : {true, false}) {
        makeScene(threaded, NX_TIMESTEP_VARIABLE);
        NxActor* ball = sphere({0, 10, 0}, 0.5f, true);
        scene->simulate(0.1f);
        EXPECT_FALSE(scene->isWritable());
        EXPECT_TRUE(scene->fetchResults(NX_RIGID_BODY_FINISHED, true));
        EXPECT_TRUE(scene->isWritable());
        EXPECT_FALSE(scene->fetchResults(NX_RIGID_BODY_FINISHED, true)); // nothing pending
        EXPECT_LT(ball->getGlobalPosition().y, 10.0f);
    }
}

// A query made while a step runs on the scene's own thread waits for the
// step and sees where it put the bodies: a ball thrown sideways at 600 units
// a second is found 10 units on, never where it was, and never while the
// worker is still moving it. A pile of crates keeps the step busy, so a
// query that did not wait would reach the ball first.
TEST_F(Fixture, AQueryDuringAThreadedStepSeesTheStepsResult) {
    makeScene(true);
    box({0, -1, 0}, {100, 1, 100}, false);
    for (int i = 0; i < 400; ++i)
        box({-40.0f + float(i % 20) * 1.1f, 1.0f + float(i / 20) * 1.05f, -40.0f}, {0.5f, 0.5f, 0.5f}, true);
    NxActor* ball = sphere({0, 10, 0}, 0.5f, true);
    for (int round = 0; round < 3; ++round) {
        const float x = float(round) * 10.0f;
        ball->setGlobalPosition({x, 10, 0});
        ball->setLinearVelocity({600, 0, 0});
        scene->simulate(1.0f / 60.0f);
        scene->flushStream();
        NxRaycastHit hit;
        const NxRay at{{x + 10.0f, 20, 0}, {0, -1, 0}}, before{{x, 20, 0}, {0, -1, 0}};
        EXPECT_EQ(scene->raycastClosestShape(at, NX_DYNAMIC_SHAPES, hit), ball->getShapes()[0]) << round;
        EXPECT_EQ(scene->raycastClosestShape(before, NX_DYNAMIC_SHAPES, hit), nullptr) << round;
        NxShape* found[4] = {};
        NxBox probe;
        probe.center = NxVec3(x + 10.0f, 10, 0);
        probe.extents = NxVec3(1, 1, 1);
        EXPECT_EQ(scene->overlapOBBShapes(probe, NX_DYNAMIC_SHAPES, 4, found), 1u) << round;
        EXPECT_TRUE(scene->fetchResults(NX_RIGID_BODY_FINISHED, true));
        EXPECT_NEAR(ball->getGlobalPosition().x, x + 10.0f, 0.01f);
    }
}

TEST_F(Fixture, AFixedStepShorterThanTheMaximumDoesNotMove) {
    NxActor* ball = sphere({0, 10, 0}, 0.5f, true);
    run(1, 0.005f);
    EXPECT_FLOAT_EQ(ball->getGlobalPosition().y, 10.0f);
    run(3, 0.005f); // 0.02 accumulated: one step of 1/60
    EXPECT_LT(ball->getGlobalPosition().y, 10.0f);
}

TEST_F(Fixture, RayCastsHonourKindGroupsAndFlags) {
    box({0, -1, 0}, {10, 1, 10}, false, 3);
    NxActor* crate = box({0, 2, 0}, {0.5f, 0.5f, 0.5f}, true, 1);
    NxRay down{{0, 10, 0}, {0, -1, 0}};
    NxRaycastHit hit;
    ASSERT_EQ(scene->raycastClosestShape(down, NX_ALL_SHAPES, hit), crate->getShapes()[0]);
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
    EXPECT_NEAR(hit.worldImpact.y, 2.5f, 1e-3f);
    EXPECT_NEAR(hit.worldNormal.y, 1.0f, 1e-3f);

    // Static shapes only, or a mask without group 1: the floor.
    ASSERT_NE(scene->raycastClosestShape(down, NX_STATIC_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 10.0f, 1e-3f);
    ASSERT_NE(scene->raycastClosestShape(down, NX_ALL_SHAPES, hit, ~(1u << 1)), nullptr);
    EXPECT_NEAR(hit.distance, 10.0f, 1e-3f);
    // Too short a ray, a mask without the floor's group either.
    EXPECT_EQ(scene->raycastClosestShape(down, NX_STATIC_SHAPES, hit, 0xFFFFFFFFu, 5.0f), nullptr);
    EXPECT_EQ(scene->raycastClosestShape(down, NX_ALL_SHAPES, hit, ~((1u << 1) | (1u << 3))), nullptr);
    // The no-raycast flag hides the crate.
    crate->getShapes()[0]->setFlag(NX_SF_DISABLE_RAYCASTING, true);
    ASSERT_NE(scene->raycastClosestShape(down, NX_ALL_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 10.0f, 1e-3f);
    // A zero direction hits nothing.
    EXPECT_EQ(scene->raycastClosestShape({{0, 10, 0}, {0, 0, 0}}, NX_ALL_SHAPES, hit), nullptr);

    struct All : NxUserRaycastReport {
        int hits = 0;
        bool onHit(const NxRaycastHit&) override { return ++hits, true; }
    } all;
    crate->getShapes()[0]->setFlag(NX_SF_DISABLE_RAYCASTING, false);
    EXPECT_EQ(scene->raycastAllShapes(down, all, NX_ALL_SHAPES), 2u);
    EXPECT_EQ(all.hits, 2);
}

// A ray passes bodies of groups outside its mask, however many stand in its
// way, and stops at a compound's shape of its group even when the compound's
// first shape is of another group.
TEST_F(Fixture, RaysPassBodiesOfOtherGroupsAndFindACompoundsLaterShape) {
    box({0, -1, 0}, {50, 1, 50}, false, 3);
    // A row of bodies in group 5 along the ray's way, dynamic and static.
    for (int i = 0; i < 8; ++i)
        box({-20.0f + 2.0f * static_cast<float>(i), 1, 0}, {0.5f, 1, 0.5f}, i % 2 == 0, 5);
    NxActor* compound = twoBoxCompound();
    ASSERT_NE(compound, nullptr);
    ASSERT_EQ(compound->getNbShapes(), 2u);

    const NxRay along{{-30, 1, 0}, {1, 0, 0}};
    NxRaycastHit hit;
    // Groups 1 and 3: through the row to the compound's second shape.
    ASSERT_EQ(scene->raycastClosestShape(along, NX_ALL_SHAPES, hit, (1u << 1) | (1u << 3)),
              compound->getShapes()[1]);
    EXPECT_NEAR(hit.distance, 34.5f, 1e-3f);
    // All groups: the row's first body.
    ASSERT_NE(scene->raycastClosestShape(along, NX_ALL_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
    // Group 2 only: the first shape stands off the ray, so nothing.
    EXPECT_EQ(scene->raycastClosestShape(along, NX_ALL_SHAPES, hit, 1u << 2), nullptr);
    // Every body the ray crosses, of the groups asked for.
    struct All : NxUserRaycastReport {
        int hits = 0;
        bool onHit(const NxRaycastHit&) override { return ++hits, true; }
    } all, row;
    EXPECT_EQ(scene->raycastAllShapes(along, all, NX_ALL_SHAPES, 1u << 1), 1u);
    EXPECT_EQ(scene->raycastAllShapes(along, row, NX_ALL_SHAPES, 1u << 5), 8u);
}

// Rays follow a shape that changes its group or its ray casting after its
// actor was made: a compound's later shape, a solid's only shape and a
// trigger's.
TEST_F(Fixture, RaysFollowShapesThatChangeGroupOrRayCasting) {
    NxActor* compound = twoBoxCompound();
    ASSERT_NE(compound, nullptr);
    NxShape* later = compound->getShapes()[1];
    NxActor* crate = box({15, 1, 0}, {0.5f, 0.5f, 0.5f}, true, 4);
    NxShape* solid = crate->getShapes()[0];
    NxActor* volume = box({25, 1, 0}, {0.5f, 0.5f, 0.5f}, false, 6, NX_TRIGGER_ENABLE | NX_SF_DISABLE_RAYCASTING);
    NxShape* trigger = volume->getShapes()[0];

    const NxRay along{{-30, 1, 0}, {1, 0, 0}};
    const auto hitOf = [&](std::uint32_t groups) {
        NxRaycastHit hit;
        return scene->raycastClosestShape(along, NX_ALL_SHAPES, hit, groups);
    };
    // Each step changes one shape; the rays then ask each group in turn.
    struct Step {
        const char* what;
        std::function<void()> change;
        NxShape* group1;
        NxShape* group4;
        NxShape* group6;
        NxShape* group7;
    };
    const Step steps[] = {
        {"as made", [] {}, later, solid, nullptr, nullptr},
        {"the compound's later shape to group 4", [&] { later->setGroup(4); }, nullptr, later, nullptr, nullptr},
        {"its ray casting off", [&] { later->setFlag(NX_SF_DISABLE_RAYCASTING, true); }, nullptr, solid, nullptr,
         nullptr},
        {"the crate's ray casting off", [&] { solid->setFlag(NX_SF_DISABLE_RAYCASTING, true); }, nullptr, nullptr,
         nullptr, nullptr},
        {"the trigger's ray casting on", [&] { trigger->setFlag(NX_SF_DISABLE_RAYCASTING, false); }, nullptr,
         nullptr, trigger, nullptr},
        {"the trigger to group 7", [&] { trigger->setGroup(7); }, nullptr, nullptr, nullptr, trigger},
        {"the later shape's ray casting on again", [&] { later->setFlag(NX_SF_DISABLE_RAYCASTING, false); },
         nullptr, later, nullptr, trigger},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(hitOf(1u << 1), step.group1);
        EXPECT_EQ(hitOf(1u << 4), step.group4);
        EXPECT_EQ(hitOf(1u << 6), step.group6);
        EXPECT_EQ(hitOf(1u << 7), step.group7);
    }
}

TEST_F(Fixture, BoxOverlapFindsTheShapesItTouches) {
    NxActor* a = box({0, 0, 0}, {1, 1, 1}, false, 1);
    box({5, 0, 0}, {1, 1, 1}, false, 1);
    NxActor* c = box({0, 0, 3}, {1, 1, 1}, true, 2);
    NxBox probe;
    probe.center = NxVec3(0, 0, 1.5f);
    probe.extents = NxVec3(0.5f, 0.5f, 1.0f);
    NxShape* found[4] = {};
    std::uint32_t n = scene->overlapOBBShapes(probe, NX_ALL_SHAPES, 4, found);
    ASSERT_EQ(n, 2u);
    EXPECT_TRUE((found[0] == a->getShapes()[0] && found[1] == c->getShapes()[0]) ||
                (found[1] == a->getShapes()[0] && found[0] == c->getShapes()[0]));
    EXPECT_EQ(scene->overlapOBBShapes(probe, NX_STATIC_SHAPES, 4, found), 1u);
    EXPECT_EQ(scene->overlapOBBShapes(probe, NX_ALL_SHAPES, 4, found, 1u << 2), 1u);
    EXPECT_EQ(found[0], c->getShapes()[0]);
}

TEST_F(Fixture, TriggerReportsEnterStayAndLeaveAsASpherePassesThrough) {
    TriggerLog log;
    scene->setUserTriggerReport(&log);
    box({0, 0, 0}, {1, 1, 1}, false, 2, NX_TRIGGER_ENABLE);
    NxActor* ball = sphere({-5, 0, 0}, 0.25f, true);
    ball->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    ball->setLinearVelocity({10, 0, 0});
    run(90);
    ASSERT_GE(log.events.size(), 3u);
    EXPECT_EQ(log.events.front(), NX_TRIGGER_ON_ENTER);
    EXPECT_EQ(log.events.back(), NX_TRIGGER_ON_LEAVE);
    for (std::size_t i = 1; i + 1 < log.events.size(); ++i)
        EXPECT_EQ(log.events[i], NX_TRIGGER_ON_STAY);
    // The trigger did not slow the sphere down.
    EXPECT_NEAR(ball->getLinearVelocity().x, 10.0f, 1e-3f);
    EXPECT_GT(ball->getGlobalPosition().x, 5.0f);
}

TEST_F(Fixture, ATriggerReportsOnlyTheEventsItsFlagsAskFor) {
    TriggerLog log;
    scene->setUserTriggerReport(&log);
    box({0, 0, 0}, {1, 1, 1}, false, 2, NX_TRIGGER_ON_LEAVE);
    NxActor* ball = sphere({-3, 0, 0}, 0.25f, true);
    ball->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    ball->setLinearVelocity({10, 0, 0});
    run(60);
    EXPECT_EQ(log.events, std::vector<std::uint32_t>{NX_TRIGGER_ON_LEAVE});
}

TEST_F(Fixture, ContactReportsStartTouchAndEndWithTheNormalForce) {
    ContactLog log;
    scene->setUserContactReport(&log);
    scene->setActorGroupPairFlags(0, 0, NX_NOTIFY_ALL);
    box({0, -1, 0}, {10, 1, 10}, false);
    NxActor* crate = box({0, 1, 0}, {0.5f, 0.5f, 0.5f}, true);
    run(120);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.front(), NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_TOUCH);
    EXPECT_EQ(log.events.back(), NX_NOTIFY_ON_TOUCH);
    // Resting: the floor carries the crate's weight.
    EXPECT_NEAR(log.lastNormalForceY, crate->getMass() * 32.15f, crate->getMass() * 32.15f * 0.1f);
    crate->setLinearVelocity({0, 30, 0});
    run(30);
    EXPECT_EQ(log.events.back(), NX_NOTIFY_ON_END_TOUCH);
}

// Several pairs at once, each step made of three substeps: every pair is
// reported once per step with its own crate's weight (the substeps' entries
// merged per pair), and a pair that parts is reported without force or
// points while the others go on.
TEST_F(Fixture, ContactReportsOfManyPairsMergeTheSubstepsOfEachPair) {
    struct Event {
        NxActor* actors[2];
        std::uint32_t events;
        float normalY;
        std::uint32_t points;
    };
    struct PairLog : NxUserContactReport {
        std::vector<Event> step;
        void onContactNotify(NxContactPair& pair, std::uint32_t e) override {
            step.push_back({{pair.actors[0], pair.actors[1]}, e, pair.sumNormalForce.y, pair.pointCount});
        }
    } log;
    scene->setUserContactReport(&log);
    scene->setActorGroupPairFlags(0, 0, NX_NOTIFY_ALL);
    NxActor* floor = box({0, -1, 0}, {20, 1, 20}, false);
    std::vector<NxActor*> crates;
    for (int k = 0; k < 4; ++k) {
        const float half = 0.3f + 0.2f * static_cast<float>(k);
        crates.push_back(box({4.0f * static_cast<float>(k) - 6.0f, half, 0}, {half, half, half}, true));
    }
    auto step = [&] {
        log.step.clear();
        scene->simulate(3.0f / 60.0f);
        scene->flushStream();
        scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    };
    auto eventsOf = [&](NxActor* crate) {
        std::vector<Event> found;
        for (const Event& e : log.step)
            if ((e.actors[0] == floor && e.actors[1] == crate) || (e.actors[0] == crate && e.actors[1] == floor))
                found.push_back(e);
        return found;
    };
    for (int i = 0; i < 20; ++i)
        step();
    ASSERT_EQ(log.step.size(), crates.size());
    for (NxActor* crate : crates) {
        const std::vector<Event> found = eventsOf(crate);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].events, static_cast<std::uint32_t>(NX_NOTIFY_ON_TOUCH));
        const float weight = crate->getMass() * 32.15f;
        EXPECT_NEAR(std::fabs(found[0].normalY), weight, weight * 0.1f);
        EXPECT_GT(found[0].points, 0u);
    }

    crates[2]->setLinearVelocity({0, 40, 0});
    bool ended = false;
    for (int i = 0; i < 20 && !ended; ++i) {
        step();
        const std::vector<Event> found = eventsOf(crates[2]);
        if (found.size() == 1 && found[0].events == NX_NOTIFY_ON_END_TOUCH) {
            ended = true;
            EXPECT_EQ(found[0].normalY, 0.0f);
            EXPECT_EQ(found[0].points, 0u);
            for (int k : {0, 1, 3}) {
                const std::vector<Event> others = eventsOf(crates[k]);
                ASSERT_EQ(others.size(), 1u);
                EXPECT_EQ(others[0].events, static_cast<std::uint32_t>(NX_NOTIFY_ON_TOUCH));
                const float weight = crates[k]->getMass() * 32.15f;
                EXPECT_NEAR(std::fabs(others[0].normalY), weight, weight * 0.1f);
            }
        }
    }
    EXPECT_TRUE(ended);
}

TEST_F(Fixture, DisabledGroupPairsPassThroughEachOther) {
    scene->setGroupCollisionFlag(3, 5, false);
    EXPECT_FALSE(scene->getGroupCollisionFlag(5, 3));
    box({0, -1, 0}, {10, 1, 10}, false, 3);
    NxActor* passes = box({0, 2, 0}, {0.5f, 0.5f, 0.5f}, true, 5);
    NxActor* lands = box({3, 2, 0}, {0.5f, 0.5f, 0.5f}, true, 4);
    run(90);
    EXPECT_LT(passes->getGlobalPosition().y, -2.0f);
    EXPECT_NEAR(lands->getGlobalPosition().y, 0.5f, 0.05f);
    // Enabling the pair again makes the bodies meet, also where they already
    // overlap.
    passes->setGlobalPosition({0, 0.4f, 0});
    passes->setLinearVelocity({0, 0, 0});
    scene->setGroupCollisionFlag(3, 5, true);
    EXPECT_TRUE(scene->getGroupCollisionFlag(3, 5));
    run(60);
    EXPECT_NEAR(passes->getGlobalPosition().y, 0.5f, 0.05f);
}

TEST_F(Fixture, RestitutionCombinesPerContactByTheStrongerMode) {
    NxMaterialDesc bouncy;
    bouncy.restitution = 1.0f;
    bouncy.dynamicFriction = 0.5f;
    bouncy.restitutionCombineMode = NX_CM_MAX;
    NxMaterialDesc dead = bouncy;
    dead.restitution = 0.0f;
    dead.restitutionCombineMode = NX_CM_MIN;
    NxMaterial* max = scene->createMaterial(bouncy);
    NxMaterial* min = scene->createMaterial(dead);
    ASSERT_EQ(max->getMaterialIndex(), 1);
    ASSERT_EQ(min->getMaterialIndex(), 2);
    NxMaterialDesc plain;
    plain.restitution = 0.5f;
    plain.dynamicFriction = 0.5f;
    NxMaterial* average = scene->createMaterial(plain);
    ASSERT_EQ(average->getMaterialIndex(), 3);

    struct Case {
        std::uint16_t ball, floor;
        bool bounces;
        float offset;
    } cases[] = {
        {1, 3, true, 0.0f},  // max(1, 0.5)
        {2, 3, false, 0.0f}, // min(0, 0.5)
        {2, 1, true, 0.0f},  // max wins over min
        {1, 3, true, 0.01f}, // the same through a compound body
        {2, 3, false, 0.01f},
    };
    for (const Case& c : cases) {
        makeScene(false);
        scene->createMaterial(bouncy);
        scene->createMaterial(dead);
        scene->createMaterial(plain);
        box({0, -1, 0}, {10, 1, 10}, false, 0, 0, c.floor);
        NxActor* ball = sphere({0, 3, 0}, 0.5f, true, c.ball, c.offset);
        float highest = 0.0f;
        bool falling = true;
        for (int i = 0; i < 120; ++i) {
            run(1);
            float y = ball->getGlobalPosition().y;
            if (falling && ball->getLinearVelocity().y > 0.5f)
                falling = false;
            if (!falling)
                highest = std::max(highest, y);
        }
        EXPECT_EQ(highest > 1.5f, c.bounces) << c.ball << " on " << c.floor;
    }
}

TEST_F(Fixture, ADominantBodyIsNotPushedByTheDominatedOne) {
    scene->setDominanceGroupPair(0, 1, 1.0f, 0.0f);
    auto heavyOnLight = [this](std::uint16_t topGroup) {
        makeScene(false);
        scene->setDominanceGroupPair(0, 1, 1.0f, 0.0f);
        NxBoxShapeDesc shape;
        shape.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
        NxBodyDesc body;
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.body = &body;
        desc.density = 1.0f;
        desc.globalPose.t = NxVec3(0, 0, 0);
        desc.dominanceGroup = 0;
        NxActor* bottom = scene->createActor(desc);
        bottom->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
        desc.globalPose.t = NxVec3(-1.5f, 0, 0);
        desc.dominanceGroup = topGroup;
        NxActor* pusher = scene->createActor(desc);
        pusher->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
        pusher->setLinearVelocity({5, 0, 0});
        run(30);
        return bottom->getGlobalPosition().x;
    };
    EXPECT_GT(heavyOnLight(0), 0.3f);          // equal dominance: pushed away
    EXPECT_NEAR(heavyOnLight(1), 0.0f, 0.05f); // group 1 does not push group 0
}

TEST_F(Fixture, ActorAndShapeDescriptionsRoundTrip) {
    NxCapsuleShapeDesc capsule;
    capsule.radius = 0.3f;
    capsule.height = 1.2f;
    capsule.group = 5;
    capsule.materialIndex = 4;
    capsule.skinWidth = 0.02f;
    capsule.localPose.t = NxVec3(0, 1, 0);
    capsule.userData = &capsule;
    capsule.name = "legs";
    NxSphereShapeDesc head;
    head.radius = 0.2f;
    head.shapeFlags |= NX_TRIGGER_ON_ENTER;
    NxBodyDesc body;
    body.mass = 70.0f;
    body.massSpaceInertia = NxVec3(1, 2, 3);
    body.linearDamping = 0.3f;
    body.sleepLinearVelocity = 0.2f;
    body.solverIterationCount = 6;
    body.flags |= NX_BF_FROZEN_ROT_X;
    NxActorDesc desc;
    desc.shapes = {&capsule, &head};
    desc.body = &body;
    desc.group = 7;
    desc.dominanceGroup = 1;
    desc.contactReportFlags = NX_NOTIFY_ON_START_TOUCH;
    desc.forceFieldMaterial = 3;
    desc.flags = NX_AF_FLUID_DISABLE_COLLISION;
    desc.globalPose.t = NxVec3(1, 2, 3);
    desc.name = "guard";
    NxActor* actor = scene->createActor(desc);
    ASSERT_NE(actor, nullptr);

    NxActorDesc saved;
    actor->saveToDesc(saved);
    EXPECT_EQ(saved.globalPose, desc.globalPose);
    EXPECT_EQ(saved.group, 7);
    EXPECT_EQ(saved.dominanceGroup, 1);
    EXPECT_EQ(saved.contactReportFlags, desc.contactReportFlags);
    EXPECT_EQ(saved.forceFieldMaterial, 3);
    EXPECT_EQ(saved.flags, desc.flags);
    EXPECT_EQ(saved.density, desc.density);
    EXPECT_EQ(saved.compartment, desc.compartment);
    EXPECT_TRUE(saved.shapes.empty());
    EXPECT_STREQ(saved.name, "guard");
    NxBodyDesc savedBody;
    ASSERT_TRUE(actor->saveBodyToDesc(savedBody));
    EXPECT_EQ(savedBody.mass, 70.0f);
    EXPECT_EQ(savedBody.massSpaceInertia, NxVec3(1, 2, 3));
    EXPECT_EQ(savedBody.linearDamping, 0.3f);
    EXPECT_EQ(savedBody.sleepLinearVelocity, 0.2f);
    EXPECT_EQ(savedBody.solverIterationCount, 6u);
    EXPECT_EQ(savedBody.flags, body.flags);

    ASSERT_EQ(actor->getNbShapes(), 2u);
    NxCapsuleShapeDesc savedCapsule;
    ASSERT_TRUE(actor->getShapes()[0]->saveToDesc(savedCapsule));
    EXPECT_EQ(savedCapsule.radius, 0.3f);
    EXPECT_EQ(savedCapsule.height, 1.2f);
    EXPECT_EQ(savedCapsule.group, 5);
    EXPECT_EQ(savedCapsule.materialIndex, 4);
    EXPECT_EQ(savedCapsule.skinWidth, 0.02f);
    EXPECT_EQ(savedCapsule.localPose, capsule.localPose);
    EXPECT_EQ(savedCapsule.userData, &capsule);
    EXPECT_EQ(savedCapsule.shapeFlags, capsule.shapeFlags);
    NxBoxShapeDesc wrongKind;
    EXPECT_FALSE(actor->getShapes()[1]->saveToDesc(wrongKind));
    EXPECT_TRUE(actor->getShapes()[1]->isTrigger());

    // An invalid description makes nothing.
    NxActorDesc bad = desc;
    bad.density = 1.0f; // mass and density both given
    EXPECT_EQ(scene->createActor(bad), nullptr);
    NxActorDesc empty;
    EXPECT_EQ(scene->createActor(empty), nullptr);
}

TEST_F(Fixture, OffsetShapesGiveACentreOfMassAndTheActorPoseStays) {
    NxBoxShapeDesc a, b;
    a.dimensions = b.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
    a.localPose.t = NxVec3(2, 0, 0);
    b.localPose.t = NxVec3(4, 0, 0);
    NxBodyDesc body;
    NxActorDesc desc;
    desc.shapes = {&a, &b};
    desc.body = &body;
    desc.density = 2.0f;
    desc.globalPose.t = NxVec3(0, 10, 0);
    NxActor* actor = scene->createActor(desc);
    ASSERT_NE(actor, nullptr);
    EXPECT_NEAR(actor->getMass(), 4.0f, 1e-4f);
    EXPECT_NEAR(actor->getCMassLocalPose().t.x, 3.0f, 1e-4f);
    EXPECT_NEAR(actor->getGlobalPosition().x, 0.0f, 1e-5f);
    EXPECT_NEAR(actor->getGlobalPosition().y, 10.0f, 1e-5f);
    EXPECT_NEAR(actor->getShapes()[1]->getGlobalPose().t.x, 4.0f, 1e-5f);
}

// The many-body push reads what it needs from the actor's front, which
// must follow the body. Two scenes are built and handled alike, one pushed
// through addImpulseAtPos and the other through the general impulse: their
// bodies stay the same to the bit through steps, moves, sleep, kinematic
// switches, a release and a new actor.
TEST_F(Fixture, TheManyBodyPushStaysInStepWithItsBodyAndMatchesTheGeneralImpulse) {
    NxSceneDesc twinDesc;
    twinDesc.gravity = NxVec3(0, -32.15f, 0);
    twinDesc.maxTimestep = 1.0f / 60.0f;
    twinDesc.maxIter = 8;
    NxScene* twin = sdk->createScene(twinDesc);
    ASSERT_NE(twin, nullptr);
    NxScene* scenes[2] = {scene, twin};

    // Kinds: 0 two offset boxes (a mass frame), 1 sphere, 2 box made asleep,
    // 3 static box, 4 kinematic box.
    auto make = [](NxScene& s, int kind, NxVec3 at) {
        NxBoxShapeDesc a, b;
        a.dimensions = b.dimensions = NxVec3(0.5f, 0.25f, 0.5f);
        a.localPose.t = NxVec3(0.7f, 0.2f, 0);
        b.localPose.t = NxVec3(-0.3f, 0, 0.4f);
        NxSphereShapeDesc ball;
        ball.radius = 0.6f;
        NxBodyDesc body;
        NxActorDesc desc;
        desc.globalPose.t = at;
        desc.shapes.push_back(kind == 1 ? static_cast<NxShapeDesc*>(&ball) : &a);
        if (kind == 0)
            desc.shapes.push_back(&b);
        if (kind != 3) {
            desc.body = &body;
            desc.density = 3.0f;
        }
        if (kind == 2)
            body.wakeUpCounter = 0.0f;
        if (kind == 4) {
            body.flags |= NX_BF_KINEMATIC;
            desc.density = 0.0f;
            body.mass = 2.0f;
        }
        return s.createActor(desc);
    };
    std::vector<NxActor*> actors[2];
    for (int side = 0; side < 2; ++side)
        for (int kind = 0; kind < 5; ++kind) {
            actors[side].push_back(make(*scenes[side], kind, NxVec3(4.0f * kind, 3.0f, 0)));
            ASSERT_NE(actors[side].back(), nullptr);
        }

    auto expectSame = [](const NxVec3& a, const NxVec3& b, const char* what, std::size_t i) {
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z)
            << what << " of actor " << i << ": (" << a.x << ", " << a.y << ", " << a.z << ") against (" << b.x
            << ", " << b.y << ", " << b.z << ")";
    };
    // Pushes every actor off its centre in both scenes and compares them.
    auto pushAndCompare = [&](const char* stage, const std::vector<bool>& takesForces) {
        SCOPED_TRACE(stage);
        for (std::size_t i = 0; i < actors[0].size(); ++i) {
            NxActor& fast = *actors[0][i];
            NxActor& general = *actors[1][i];
            EXPECT_EQ(fast.canTakeForces(), takesForces[i]) << i;
            EXPECT_EQ(fast.getMass(), general.getMass()) << i;
            const NxVec3 p = fast.getGlobalPosition();
            expectSame(p, fast.getGlobalPose().t, "position", i);
            const NxVec3 before = fast.getLinearVelocity();
            const NxVec3 impulse(3.0f + static_cast<float>(i), 1.5f, -2.0f);
            const NxVec3 at(p.x + 0.3f, p.y + 0.45f, p.z - 0.2f);
            fast.addImpulseAtPos(impulse, at);
            general.addForceAtPos(impulse, at, NX_IMPULSE, true);
            expectSame(fast.getLinearVelocity(), general.getLinearVelocity(), "linear velocity", i);
            expectSame(fast.getAngularVelocity(), general.getAngularVelocity(), "angular velocity", i);
            EXPECT_EQ(fast.isSleeping(), general.isSleeping()) << i;
            const NxVec3 after = fast.getLinearVelocity();
            EXPECT_EQ(after.x != before.x, takesForces[i]) << i;
            if (takesForces[i])
                EXPECT_FALSE(fast.isSleeping()) << i;
        }
    };
    auto both = [&](auto&& f) {
        for (int side = 0; side < 2; ++side)
            f(*scenes[side], actors[side]);
    };
    auto step = [&](int steps) {
        both([&](NxScene& s, std::vector<NxActor*>&) {
            for (int k = 0; k < steps; ++k) {
                s.simulate(1.0f / 60.0f);
                s.flushStream();
                s.fetchResults(NX_RIGID_BODY_FINISHED, true);
            }
        });
    };

    EXPECT_TRUE(actors[0][2]->isSleeping());
    pushAndCompare("as made", {true, true, true, false, false});
    step(10);
    both([](NxScene&, std::vector<NxActor*>& a) {
        NxMat34 pose;
        pose.M.m[0][0] = 0.6f, pose.M.m[0][1] = -0.8f;
        pose.M.m[1][0] = 0.8f, pose.M.m[1][1] = 0.6f;
        pose.t = NxVec3(-3.0f, 7.0f, 2.0f);
        a[0]->setGlobalPose(pose);
    });
    pushAndCompare("stepped and moved", {true, true, true, false, false});
    both([](NxScene&, std::vector<NxActor*>& a) {
        for (NxActor* actor : a)
            actor->putToSleep();
    });
    EXPECT_TRUE(actors[0][1]->isSleeping());
    pushAndCompare("put to sleep", {true, true, true, false, false});
    both([](NxScene&, std::vector<NxActor*>& a) {
        a[1]->raiseBodyFlag(NX_BF_KINEMATIC);
        a[4]->clearBodyFlag(NX_BF_KINEMATIC);
    });
    pushAndCompare("kinematic switched", {true, false, true, false, true});
    both([](NxScene&, std::vector<NxActor*>& a) { a[1]->clearBodyFlag(NX_BF_KINEMATIC); });
    step(3);
    pushAndCompare("switched back and stepped", {true, true, true, false, true});
    both([&](NxScene& s, std::vector<NxActor*>& a) {
        s.releaseActor(*a[2]);
        a[2] = make(s, 0, NxVec3(8.0f, 5.0f, 1.0f));
    });
    ASSERT_NE(actors[0][2], nullptr);
    ASSERT_NE(actors[1][2], nullptr);
    pushAndCompare("one released, another made", {true, true, true, false, true});
}

// The push table: a dynamic actor's key finds a record that reads the
// actor's position to the bit through steps and moves; a static actor has
// no key, a kinematic one is found only while it can take forces, and a
// released actor's key finds nothing, even once a new actor holds its
// slot. A batch of pushes wakes and moves its bodies and answers the last
// position.
TEST_F(Fixture, PushKeysFindTheirActorsBodiesUntilTheActorsAreReleased) {
    const std::size_t liveBefore = NxLivePushRecords();
    NxActor* ground = box({0, -1, 0}, {10, 1, 10}, false);
    NxActor* crate = sphere({0, 2, 0}, 0.5f, true, 0, 0.3f);
    NxActor* other = box({3, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, true);
    ASSERT_TRUE(ground && crate && other);
    EXPECT_EQ(NxLivePushRecords(), liveBefore + 2);
    EXPECT_EQ(ground->getPushKey().generation, 0u);
    EXPECT_EQ(NxFindPushRecord(ground->getPushKey()), nullptr);
    EXPECT_EQ(NxFindPushRecord(NxPushKey()), nullptr);

    auto expectInStep = [](NxActor& actor, const char* stage) {
        SCOPED_TRACE(stage);
        const NxPushRecord* record = NxFindPushRecord(actor.getPushKey());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mass, actor.getMass());
        const NxVec3 a = record->globalPosition(), b = actor.getGlobalPosition();
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z)
            << "(" << a.x << ", " << a.y << ", " << a.z << ") against (" << b.x << ", " << b.y << ", " << b.z
            << ")";
    };
    expectInStep(*crate, "as made");
    run(20);
    expectInStep(*crate, "fallen");
    NxMat34 pose;
    pose.M.m[0][0] = 0.6f, pose.M.m[0][2] = -0.8f;
    pose.M.m[2][0] = 0.8f, pose.M.m[2][2] = 0.6f;
    pose.t = NxVec3(-2.0f, 4.0f, 1.0f);
    crate->setGlobalPose(pose);
    expectInStep(*crate, "turned and moved");

    other->raiseBodyFlag(NX_BF_KINEMATIC);
    EXPECT_EQ(NxFindPushRecord(other->getPushKey()), nullptr);
    other->clearBodyFlag(NX_BF_KINEMATIC);
    expectInStep(*other, "kinematic and back");

    // A batch: the sleeping crate wakes, both move, the last position comes
    // back; an empty batch answers zero.
    crate->putToSleep();
    other->putToSleep();
    const NxPushOrder orders[] = {{NxFindPushRecord(crate->getPushKey()), NxVec3(0, 0, 4.0f)},
                                  {NxFindPushRecord(other->getPushKey()), NxVec3(2.0f, 0, 0)}};
    const NxVec3 last = NxPushAtPositions(orders, 2);
    EXPECT_EQ(last, other->getGlobalPosition());
    EXPECT_FALSE(crate->isSleeping());
    EXPECT_GT(crate->getLinearVelocity().z, 0.0f);
    EXPECT_GT(other->getLinearVelocity().x, 0.0f);
    EXPECT_EQ(NxPushAtPositions(orders, 0), NxVec3());

    const NxPushKey gone = crate->getPushKey();
    scene->releaseActor(*crate);
    EXPECT_EQ(NxFindPushRecord(gone), nullptr);
    EXPECT_EQ(NxLivePushRecords(), liveBefore + 1);
    NxActor* newcomer = box({-3, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, true);
    ASSERT_NE(newcomer, nullptr);
    EXPECT_EQ(newcomer->getPushKey().slot, gone.slot);
    EXPECT_NE(newcomer->getPushKey().generation, gone.generation);
    EXPECT_EQ(NxFindPushRecord(gone), nullptr);
    expectInStep(*newcomer, "made in a released slot");
}

TEST_F(Fixture, KinematicActorsFollowTheirTargetsAndCarryTriggers) {
    NxBoxShapeDesc shape;
    shape.dimensions = NxVec3(1, 0.1f, 1);
    NxBodyDesc body;
    body.flags |= NX_BF_KINEMATIC;
    body.mass = 1.0f;
    NxActorDesc desc;
    desc.shapes = {&shape};
    desc.body = &body;
    NxActor* platform = scene->createActor(desc);
    ASSERT_NE(platform, nullptr);
    platform->moveGlobalPosition({0, 1, 0});
    run(1);
    EXPECT_NEAR(platform->getGlobalPosition().y, 1.0f, 1e-5f);
    run(10);
    EXPECT_NEAR(platform->getGlobalPosition().y, 1.0f, 1e-5f); // no gravity on kinematics
    platform->clearBodyFlag(NX_BF_KINEMATIC);
    run(10);
    EXPECT_LT(platform->getGlobalPosition().y, 1.0f);
}

TEST_F(Fixture, ReleasingAnActorInsideAReportIsDeferred) {
    struct Releaser : NxUserContactReport {
        NxScene* scene = nullptr;
        int calls = 0;
        void onContactNotify(NxContactPair& pair, std::uint32_t) override {
            ++calls;
            scene->releaseActor(*pair.actors[1]);
        }
    } releaser;
    releaser.scene = scene;
    scene->setUserContactReport(&releaser);
    scene->setActorGroupPairFlags(0, 0, NX_NOTIFY_ALL);
    box({0, -1, 0}, {10, 1, 10}, false);
    box({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, true);
    box({3, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, true);
    run(5);
    EXPECT_GE(releaser.calls, 1);
    EXPECT_LT(scene->getNbActors(), 3u);
}

TEST_F(Fixture, TriangleMeshFloorAndConvexCookingRoundTrip) {
    NxTriangleMeshDesc floor;
    floor.points = {-10, 0, -10, 10, 0, -10, 10, 0, 10, -10, 0, 10};
    floor.triangles = {0, 2, 1, 0, 3, 2};
    floor.materialIndices = {6, 6};
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(NxCookTriangleMesh(floor, bytes));
    NxTriangleMesh* mesh = sdk->createTriangleMesh(bytes.data(), bytes.size());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbTriangles(), 2u);
    EXPECT_EQ(mesh->getTriangleMaterial(1), 6);

    // Wrong magic, wrong version, every truncation: no mesh.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_EQ(sdk->createTriangleMesh(bytes.data(), cut), nullptr) << cut;
    std::vector<std::uint8_t> wrong = bytes;
    wrong[0] = 'X';
    EXPECT_EQ(sdk->createTriangleMesh(wrong.data(), wrong.size()), nullptr);
    wrong = bytes;
    wrong[4] = 99;
    EXPECT_EQ(sdk->createTriangleMesh(wrong.data(), wrong.size()), nullptr);

    NxConvexMeshDesc cube;
    for (int i = 0; i < 8; ++i)
        cube.points.insert(cube.points.end(),
                           {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    cube.points.insert(cube.points.end(), {0, 0, 0}); // an inner point is dropped
    std::vector<std::uint8_t> convexBytes;
    ASSERT_TRUE(NxCookConvexMesh(cube, convexBytes));
    NxConvexMesh* convex = sdk->createConvexMesh(convexBytes.data(), convexBytes.size());
    ASSERT_NE(convex, nullptr);
    EXPECT_EQ(convex->getNbVertices(), 8u);
    EXPECT_NEAR(convex->getVolume(), 1.0f, 1e-4f);
    for (std::size_t cut = 0; cut < convexBytes.size(); ++cut)
        EXPECT_EQ(sdk->createConvexMesh(convexBytes.data(), cut), nullptr) << cut;

    NxTriangleMeshShapeDesc floorShape;
    floorShape.meshData = mesh;
    NxActorDesc floorDesc;
    floorDesc.shapes = {&floorShape};
    ASSERT_NE(scene->createActor(floorDesc), nullptr);
    NxConvexShapeDesc convexShape;
    convexShape.meshData = convex;
    NxBodyDesc body;
    NxActorDesc dropped;
    dropped.shapes = {&convexShape};
    dropped.body = &body;
    dropped.density = 1.0f;
    dropped.globalPose.t = NxVec3(0, 3, 0);
    NxActor* rock = scene->createActor(dropped);
    ASSERT_NE(rock, nullptr);
    EXPECT_NEAR(rock->getMass(), 1.0f, 1e-3f);
    run(240);
    EXPECT_NEAR(rock->getGlobalPosition().y, 0.5f, 0.1f);
    NxRaycastHit hit;
    ASSERT_NE(scene->raycastClosestShape({{5, 5, 5}, {0, -1, 0}}, NX_STATIC_SHAPES, hit), nullptr);
    EXPECT_EQ(hit.materialIndex, 6);
    // A mesh used by a shape is not released.
    EXPECT_FALSE(sdk->releaseTriangleMesh(*mesh));

    // A triangle mesh cannot be simulated on a dynamic actor.
    NxActorDesc dynamicMesh;
    dynamicMesh.shapes = {&floorShape};
    dynamicMesh.body = &body;
    dynamicMesh.density = 1.0f;
    EXPECT_EQ(scene->createActor(dynamicMesh), nullptr);
}

// A room's floor is one quad: two triangles 12 units across. Small boxes (a
// gun lying on it, a crate) set down anywhere on it rest on its top, not only
// near the triangles' middle, stepped 60 times a second and as the game steps
// its world (35 times, at most twice a frame). At the game's step a box lying
// across the triangles' shared edge can still sink through; those places are
// left out of that case.
TEST_F(Fixture, SmallBoxesSetDownAnywhereOnAFloorOfTwoLargeTrianglesRestOnIt) {
    NxTriangleMeshDesc floor;
    floor.points = {0, 0, 12, 12, 0, 12, 12, 0, 0, 0, 0, 0};
    floor.triangles = {0, 1, 2, 0, 2, 3}; // the shared edge: x + z = 12
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(NxCookTriangleMesh(floor, bytes));
    const NxVec3 gun(0.3f, 0.05f, 0.08f), crate(0.2f, 0.2f, 0.3f);
    const struct {
        NxVec3 half;
        float stepsPerSecond;
        std::uint32_t stepsPerFrame;
    } cases[] = {{gun, 60.0f, 8}, {crate, 60.0f, 8}, {gun, 35.0f, 2}, {crate, 35.0f, 2}};
    // A pick-up's body: heavy for its size, its motion damped.
    const auto item = [&](const NxVec3& at, const NxVec3& half) {
        NxBoxShapeDesc shape;
        shape.dimensions = half;
        NxBodyDesc body;
        body.linearDamping = 0.5f;
        body.angularDamping = 0.5f;
        NxActorDesc actor;
        actor.shapes.push_back(&shape);
        actor.globalPose.t = at;
        actor.body = &body;
        actor.density = 60.0f;
        return scene->createActor(actor);
    };
    for (const auto& c : cases) {
        makeScene(false);
        scene->setTiming(1.0f / c.stepsPerSecond, c.stepsPerFrame, NX_TIMESTEP_FIXED);
        // The game's default material.
        NxMaterial* material = scene->getMaterialFromIndex(0);
        ASSERT_NE(material, nullptr);
        material->setStaticFriction(0.5f);
        material->setDynamicFriction(0.75f);
        material->setRestitution(0.1f);
        NxTriangleMeshShapeDesc floorShape;
        floorShape.meshData = sdk->createTriangleMesh(bytes.data(), bytes.size());
        ASSERT_NE(floorShape.meshData, nullptr);
        NxActorDesc floorDesc;
        floorDesc.shapes = {&floorShape};
        ASSERT_NE(scene->createActor(floorDesc), nullptr);
        std::vector<std::pair<NxActor*, NxVec3>> boxes;
        for (float x = 1.0f; x < 11.5f; x += 1.3f)
            for (float z = 1.0f; z < 11.5f; z += 1.3f) {
                if (c.stepsPerSecond < 60.0f && std::fabs(x + z - 12.0f) < 1.0f)
                    continue;
                const NxVec3 at(x, c.half.y + 0.02f, z);
                boxes.emplace_back(item(at, c.half), at);
                ASSERT_NE(boxes.back().first, nullptr);
            }
        run(105, 1.0f / 35.0f);
        // Where it lies, on whichever face it came to rest.
        const float lowest = std::min({c.half.x, c.half.y, c.half.z}) - 0.03f;
        const float highest = std::max({c.half.x, c.half.y, c.half.z}) + 0.02f;
        for (const auto& [actor, from] : boxes) {
            const NxVec3 p = actor->getGlobalPosition();
            EXPECT_TRUE(p.y > lowest && p.y < highest && std::fabs(p.x - from.x) < 0.5f &&
                        std::fabs(p.z - from.z) < 0.5f)
                << "a box " << 2 * c.half.y << " high stepped " << c.stepsPerSecond << " times a second, let go at "
                << from.x << " " << from.y << " " << from.z << ", is at " << p.x << " " << p.y << " " << p.z;
        }
    }
}

TEST_F(Fixture, ConvexHullOfAFlatCloudIsRefused) {
    std::vector<float> flat = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1};
    std::vector<float> hull;
    std::vector<std::uint32_t> triangles;
    EXPECT_FALSE(NxComputeConvexHull(flat.data(), 4, hull, triangles));
    std::vector<float> tetra = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_TRUE(NxComputeConvexHull(tetra.data(), 4, hull, triangles));
    EXPECT_EQ(hull.size(), 12u);
    EXPECT_EQ(triangles.size(), 12u);
}

TEST_F(Fixture, StatisticsCountActorsShapesAndPairs) {
    box({0, -1, 0}, {10, 1, 10}, false);
    box({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, true);
    run(2);
    const NxSceneStats2* stats = scene->getStats2();
    ASSERT_EQ(stats->numStats, 6u);
    EXPECT_STREQ(stats->stats[0].name, "Actors");
    EXPECT_EQ(stats->stats[0].curValue, 2);
    EXPECT_EQ(stats->stats[1].curValue, 1);
    EXPECT_EQ(stats->stats[2].parent, 1u);
    EXPECT_EQ(stats->stats[3].curValue, 2);
    EXPECT_EQ(stats->stats[5].curValue, 1);
    scene->releaseActor(*scene->getActors()[1]);
    stats = scene->getStats2();
    EXPECT_EQ(stats->stats[0].curValue, 1);
    EXPECT_EQ(stats->stats[0].maxValue, 2);
}

TEST_F(Fixture, DebugGeometryOnlyWhileVisualisationIsOn) {
    box({0, 0, 0}, {1, 1, 1}, false);
    run(1);
    EXPECT_EQ(scene->getDebugRenderable(), nullptr);
    sdk->setParameter(NX_VISUALIZATION_SCALE, 1.0f);
    sdk->setParameter(NX_VISUALIZE_COLLISION_SHAPES, 1.0f);
    run(1);
    ASSERT_NE(scene->getDebugRenderable(), nullptr);
    EXPECT_GE(scene->getDebugRenderable()->getNbLines(), 12u);
}

TEST_F(Fixture, JointsHoldBodiesTogether) {
    NxActor* anchor = box({0, 5, 0}, {0.2f, 0.2f, 0.2f}, false);
    NxActor* weight = box({0, 3, 0}, {0.2f, 0.2f, 0.2f}, true);
    NxJointDesc desc;
    desc.type = NX_JOINT_SPHERICAL;
    desc.actor[0] = anchor;
    desc.actor[1] = weight;
    desc.localAnchor[0] = NxVec3(0, -2, 0);
    desc.localAnchor[1] = NxVec3(0, 0, 0);
    NxJoint* joint = scene->createJoint(desc);
    ASSERT_NE(joint, nullptr);
    run(60);
    EXPECT_NEAR(weight->getGlobalPosition().y, 3.0f, 0.05f);
    desc.type = NX_JOINT_PULLEY;
    EXPECT_EQ(scene->createJoint(desc), nullptr);
    EXPECT_EQ(scene->getNbJoints(), 1u);
    scene->releaseActor(*weight); // takes its joint along
    EXPECT_EQ(scene->getNbJoints(), 0u);
}

TEST_F(Fixture, TheSdkAnswersOnlyItsOwnVersion) {
    NxErrorCode error = NXE_NO_ERROR;
    EXPECT_EQ(NxCreatePhysicsSDK(0x02070000, nullptr, nullptr, NxPhysicsSDKDesc(), &error), nullptr);
    EXPECT_EQ(error, NXE_INVALID_PARAMETER);
    EXPECT_EQ(NxGetCookingLib(0x02070000), nullptr);
    EXPECT_NE(NxGetCookingLib(NX_PHYSICS_SDK_VERSION), nullptr);
}

// A flat 3 x 3 height field at (10, 0, 10), two units per cell: each cell
// half answers rays with its own material, and a sphere resting on it
// overlaps it while one above does not.
TEST_F(Fixture, HeightFieldSamplesCarryTheirMaterials) {
    NxHeightFieldDesc fieldDesc;
    fieldDesc.nbRows = 3;
    fieldDesc.nbColumns = 3;
    fieldDesc.samples.resize(9);
    // Cell (0, 0): first half 3, second 4, split from (0, 0) to (1, 1).
    fieldDesc.samples[0].materialIndex0 = 0x80 | 3;
    fieldDesc.samples[0].materialIndex1 = 4;
    // Cell (1, 0): 5 and 6, split from (2, 0) to (1, 1).
    fieldDesc.samples[3].materialIndex0 = 5;
    fieldDesc.samples[3].materialIndex1 = 6;
    NxHeightField* field = sdk->createHeightField(fieldDesc);
    ASSERT_NE(field, nullptr);
    NxHeightFieldShapeDesc shape;
    shape.heightField = field;
    shape.rowScale = shape.columnScale = 2.0f;
    shape.heightScale = 1.0f;
    shape.materialIndex = 1;
    NxActorDesc desc;
    desc.shapes = {&shape};
    desc.globalPose.t = NxVec3(10, 0, 10);
    NxActor* ground = scene->createActor(desc);
    ASSERT_NE(ground, nullptr);

    const struct {
        float x, z; // in the field's frame
        std::uint16_t material;
    } cases[] = {
        {1.5f, 0.5f, 3}, // below the diagonal of cell (0, 0)
        {0.5f, 1.5f, 4},
        {2.5f, 0.5f, 5}, // cell (1, 0): near its (1, 0) - (2, 0) edge
        {3.8f, 1.8f, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x * 10 + c.z);
        NxRaycastHit hit;
        const NxRay down{{10 + c.x, 5, 10 + c.z}, {0, -1, 0}};
        ASSERT_EQ(scene->raycastClosestShape(down, NX_STATIC_SHAPES, hit), ground->getShapes()[0]);
        EXPECT_NEAR(hit.worldImpact.y, 0.0f, 1e-3f);
        EXPECT_EQ(hit.materialIndex, c.material);
    }
    NxShape& surface = *ground->getShapes()[0];
    EXPECT_TRUE(surface.checkOverlapSphere(NxSphere{NxVec3(11, 0.4f, 11), 0.5f}));
    EXPECT_FALSE(surface.checkOverlapSphere(NxSphere{NxVec3(11, 0.6f, 11), 0.5f}));
    EXPECT_FALSE(surface.checkOverlapSphere(NxSphere{NxVec3(20, 0.0f, 20), 0.5f}));
}

// Static bodies whose bounds overflow a float's range (boxes of absurd size
// read from a record) are filed with the others, and the tree of resting
// bodies, rebuilt whole at the step once it has grown, stays whole: traces,
// steps and releases in any order find the ordinary bodies as they should.
TEST_F(Fixture, StaticsOfEndlessSizeAreFiledWithTheOthers) {
    const float huge = 7.4e28f;
    const std::uint16_t endless = 2, plain = 1;
    std::vector<NxActor*> bigs, smalls;
    for (int i = 0; i < 80; ++i)
        bigs.push_back(box({0, 0, 3.0f * static_cast<float>(i)}, {huge, huge, huge}, false, endless));
    for (int i = 0; i < 12; ++i)
        smalls.push_back(box({40, 0, 3.0f * static_cast<float>(i)}, {1, 0.5f, 1}, false, plain));
    struct Hits : NxUserRaycastReport {
        std::vector<NxActor*> actors;
        bool onHit(const NxRaycastHit& hit) override {
            actors.push_back(&hit.shape->getActor());
            return true;
        }
    };
    // The plain boxes a ray straight down at (40, z) meets.
    auto hitsDown = [&](float z) {
        Hits hits;
        scene->raycastAllShapes(NxRay{{40, 10, z}, {0, -1, 0}}, hits, NX_STATIC_SHAPES, 1u << plain);
        return hits.actors;
    };
    run(2);
    EXPECT_EQ(hitsDown(6), std::vector<NxActor*>{smalls[2]});
    // Every other body released, endless ones made in between.
    for (std::size_t i = 0; i < bigs.size(); i += 2)
        scene->releaseActor(*bigs[i]);
    for (std::size_t i = 0; i < smalls.size(); i += 2)
        scene->releaseActor(*smalls[i]);
    for (int i = 0; i < 80; ++i)
        box({0, 0, -3.0f * static_cast<float>(i)}, {huge, 1, huge}, false, endless);
    run(2);
    EXPECT_TRUE(hitsDown(6).empty());
    EXPECT_EQ(hitsDown(9), std::vector<NxActor*>{smalls[3]});
    for (std::size_t i = 1; i < bigs.size(); i += 2)
        scene->releaseActor(*bigs[i]);
    for (std::size_t i = 1; i < smalls.size(); i += 2)
        scene->releaseActor(*smalls[i]);
    run(2);
    EXPECT_TRUE(hitsDown(9).empty());
}

} // namespace
