// A row of pushes (a blast's hundreds of bodies at once) against the same
// pushes one at a time: every body must end with the same bits, whichever
// way the processor takes the row (many bodies side by side or one by one),
// and the row answers the last body's position.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/PhysicsSdk.h"

namespace {

std::string bitsOf(const NxVec3& v) {
    return std::to_string(std::bit_cast<std::uint32_t>(v.x)) + " " +
           std::to_string(std::bit_cast<std::uint32_t>(v.y)) + " " +
           std::to_string(std::bit_cast<std::uint32_t>(v.z)) + " (" + std::to_string(v.x) + ", " +
           std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

struct PushRowTest : ::testing::Test {
    NxPhysicsSDK* sdk = nullptr;
    // Two scenes made alike: the row pushes the first, the one-at-a-time
    // push the second.
    NxScene* scenes[2] = {nullptr, nullptr};
    std::vector<NxActor*> actors[2];

    void SetUp() override {
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr);
        NxSceneDesc desc;
        desc.gravity = NxVec3(0, -32.15f, 0);
        desc.maxTimestep = 1.0f / 60.0f;
        desc.maxIter = 8;
        for (NxScene*& scene : scenes) {
            scene = sdk->createScene(desc);
            ASSERT_NE(scene, nullptr);
        }
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 64; ++i) {
                NxActor* actor = make(*scenes[side], i);
                ASSERT_NE(actor, nullptr);
                actors[side].push_back(actor);
            }
        // Some steps so that the bodies turn and move, then poses, speeds
        // and sleep set alike on both sides.
        for (NxScene* scene : scenes)
            for (int k = 0; k < 5; ++k) {
                scene->simulate(1.0f / 60.0f);
                scene->flushStream();
                scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
            }
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 64; ++i) {
                NxActor& actor = *actors[side][static_cast<std::size_t>(i)];
                if (i % 5 == 1) {
                    NxMat34 pose;
                    const float c = 0.6f, s = 0.8f;
                    pose.M.m[0][0] = c, pose.M.m[0][1] = -s;
                    pose.M.m[1][0] = s, pose.M.m[1][1] = c;
                    pose.t = NxVec3(3.0f * static_cast<float>(i), 7.0f, -2.0f);
                    actor.setGlobalPose(pose);
                }
                if (i % 7 == 2)
                    // Signed zeros: a push that adds +0 turns -0 into +0.
                    actor.setAngularVelocity(NxVec3(-0.0f, 0.5f, -0.0f));
                if (i % 9 == 4)
                    actor.putToSleep();
            }
    }
    void TearDown() override {
        if (sdk)
            sdk->release();
    }

    // Kinds by i: two offset boxes (a mass frame away from the actor's
    // origin), a sphere, a single box.
    static NxActor* make(NxScene& scene, int i) {
        NxBoxShapeDesc a, b;
        a.dimensions = NxVec3(0.5f, 0.25f, 0.5f);
        b.dimensions = NxVec3(0.3f, 0.3f, 0.2f);
        a.localPose.t = NxVec3(0.7f, 0.2f, 0.0f);
        b.localPose.t = NxVec3(-0.3f, 0.0f, 0.4f);
        NxSphereShapeDesc ball;
        ball.radius = 0.4f + 0.01f * static_cast<float>(i);
        NxBodyDesc body;
        NxActorDesc desc;
        desc.globalPose.t = NxVec3(2.0f * static_cast<float>(i), 3.0f + 0.1f * static_cast<float>(i), 1.0f);
        switch (i % 3) {
        case 0:
            desc.shapes.push_back(&a);
            desc.shapes.push_back(&b);
            break;
        case 1:
            desc.shapes.push_back(&ball);
            break;
        default:
            desc.shapes.push_back(&b);
            break;
        }
        desc.body = &body;
        desc.density = 1.0f + 0.25f * static_cast<float>(i % 4);
        return scene.createActor(desc);
    }

    // The row's records by lane, on one side: lane i pushes actor actorOf[i].
    std::vector<const NxPushRecord*> recordsOf(int side, const std::vector<int>& actorOf) {
        std::vector<const NxPushRecord*> records(64, nullptr);
        for (std::size_t lane = 0; lane < actorOf.size(); ++lane)
            if (actorOf[lane] >= 0)
                records[lane] =
                    NxFindPushRecord(actors[side][static_cast<std::size_t>(actorOf[lane])]->getPushKey());
        return records;
    }

    void expectAlike(const char* what) {
        SCOPED_TRACE(what);
        for (std::size_t i = 0; i < actors[0].size(); ++i) {
            const NxActor& row = *actors[0][i];
            const NxActor& single = *actors[1][i];
            EXPECT_EQ(bitsOf(row.getLinearVelocity()), bitsOf(single.getLinearVelocity()))
                << "linear, actor " << i;
            EXPECT_EQ(bitsOf(row.getAngularVelocity()), bitsOf(single.getAngularVelocity()))
                << "angular, actor " << i;
            EXPECT_EQ(row.isSleeping(), single.isSleeping()) << "actor " << i;
        }
    }
};

// Rows of every shape: full, with gaps, runs long enough for the widest
// groups and short tails, one body twice in the row (beside itself and far
// apart), zero and negative impulses. Each row is pushed three times in
// turn, so later pushes find the earlier ones' speeds.
TEST_F(PushRowTest, ARowGivesEveryBodyTheBitsOfTheOneAtATimePush) {
    struct Case {
        const char* name;
        std::uint64_t lanes;
        // The actor of each lane; by default lane i pushes actor i.
        std::vector<int> actorOf;
    };
    std::vector<int> identity(64);
    for (int i = 0; i < 64; ++i)
        identity[static_cast<std::size_t>(i)] = i;
    std::vector<int> twiceSideBySide = identity;
    twiceSideBySide[5] = 4;
    twiceSideBySide[21] = 20;
    std::vector<int> twiceFarApart = identity;
    twiceFarApart[15] = 0;
    twiceFarApart[40] = 33;
    std::vector<int> reversed(64);
    for (int i = 0; i < 64; ++i)
        reversed[static_cast<std::size_t>(i)] = 63 - i;
    const Case cases[] = {
        {"all 64", ~std::uint64_t{0}, identity},
        {"63 lanes: groups, then a tail", ~std::uint64_t{0} >> 1, identity},
        {"every other lane", 0x5555555555555555ull, identity},
        {"runs and gaps", 0xF0FF00FFFF0F0FF3ull, identity},
        {"a lone lane", std::uint64_t{1} << 37, identity},
        {"the last lane alone", std::uint64_t{1} << 63, identity},
        {"nine lanes", 0x1FFull << 20, identity},
        {"one body twice, side by side", ~std::uint64_t{0}, twiceSideBySide},
        {"one body twice, far apart", ~std::uint64_t{0}, twiceFarApart},
        {"bodies in another order", ~std::uint64_t{0}, reversed},
    };
    float x[64], y[64], z[64];
    for (int i = 0; i < 64; ++i) {
        const float f = static_cast<float>(i);
        x[i] = i % 11 == 3 ? 0.0f : 3.0f - 0.37f * f;
        y[i] = i % 13 == 6 ? -0.0f : 1.5f + 0.11f * f;
        z[i] = -2.0f + 0.05f * f * f;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<const NxPushRecord*> row = recordsOf(0, c.actorOf);
        const std::vector<const NxPushRecord*> single = recordsOf(1, c.actorOf);
        for (int round = 0; round < 3; ++round) {
            const NxVec3 last = NxPushRowAtPositions(row.data(), x, y, z, c.lanes);
            NxVec3 lastSingle;
            for (std::uint64_t lanes = c.lanes; lanes != 0; lanes &= lanes - 1) {
                const int lane = __builtin_ctzll(lanes);
                ASSERT_NE(single[static_cast<std::size_t>(lane)], nullptr);
                lastSingle = single[static_cast<std::size_t>(lane)]->globalPosition();
                single[static_cast<std::size_t>(lane)]->addImpulseAtPos(NxVec3(x[lane], y[lane], z[lane]),
                                                                        lastSingle);
            }
            EXPECT_EQ(bitsOf(last), bitsOf(lastSingle));
            expectAlike(("round " + std::to_string(round)).c_str());
        }
    }
    EXPECT_EQ(NxPushRowAtPositions(recordsOf(0, identity).data(), x, y, z, 0), NxVec3());
}

} // namespace
