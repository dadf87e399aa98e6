// Navigation agents without a path grid: straight walks, braking, strafing,
// friends' avoidance, looking and team masks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/AiEntity.h"
#include "core/Stream.h"
#include "tests/world/WorldFixture.h"

namespace {

using zv::AiEntity;
using zv::Ref;
using zv::Vector4;

class AiEntityTest : public worldtest::LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        zv::aiEntitySettings = zv::AiEntitySettings();
    }
    // An agent at the point facing +z.
    Ref<AiEntity> agentAt(float x, float z) {
        // The agent stays in team 0, which is neither friend nor enemy to others. Tests about
        // avoidance have to add a team themselves.
        Ref<AiEntity> agent = zv::createAiEntity();
        agent->setPosition(x, 0.0f, z);
        return agent;
    }
};

TEST_F(AiEntityTest, ANewAgentIsActiveAndLeavesTheListWithItsLastHandle) {
    // The list is global, so the test compares against its size at the start and does not expect
    // it to be empty.
    const std::size_t before = zv::getAiEntityList().size();
    {
        Ref<AiEntity> agent = zv::createAiEntity();
        EXPECT_TRUE(agent->isActive());
        EXPECT_EQ(zv::getAiEntityList().size(), before + 1);
        agent->setActive(false);
        // The repeated call must change nothing: a second removal would show as a count below
        // before. The agent is then made active again so that the end of the scope tests the
        // removal of a listed agent.
        agent->setActive(false);
        EXPECT_EQ(zv::getAiEntityList().size(), before);
        agent->setActive(true);
    }
    EXPECT_EQ(zv::getAiEntityList().size(), before);
}

TEST_F(AiEntityTest, TeamMasksOfZeroAreNeitherFriendNorEnemy) {
    struct Case {
        std::uint16_t mine, other;
        bool same, enemy;
    };
    // Two masks are friends when they share a bit and enemies when both are set but share none: 3
    // and 2 share bit 2, while 1 and 2 share nothing. A zero on either side gives neither answer.
    const Case cases[] = {{0, 0, false, false}, {0, 1, false, false}, {1, 0, false, false},
                          {1, 1, true, false},  {3, 2, true, false},  {1, 2, false, true}};
    for (const Case& c : cases) {
        AiEntity agent;
        agent.addTeam(c.mine);
        EXPECT_EQ(agent.isSameTeam(c.other), c.same) << c.mine << " " << c.other;
        EXPECT_EQ(agent.isEnemyTeam(c.other), c.enemy) << c.mine << " " << c.other;
    }
    AiEntity agent;
    agent.addTeam(0x0106);
    // Only the named bit goes: 0x0106 without 0x0004 leaves 0x0102.
    agent.removeTeam(0x0004);
    EXPECT_EQ(agent.getTeam(), 0x0102);
}

TEST_F(AiEntityTest, TheTeamIsTwoLittleEndianBytes) {
    AiEntity agent;
    // The two bytes differ, so a swapped order would show.
    agent.addTeam(0x0302);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    EXPECT_TRUE(agent.writeTeam(out));
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0x02);
    EXPECT_EQ(bytes[1], 0x03);
    AiEntity back;
    zv::MemReadStream in(&bytes);
    EXPECT_TRUE(back.readTeam(in));
    EXPECT_EQ(back.getTeam(), 0x0302);
    EXPECT_FALSE(back.readTeam(in)) << "nothing left";
}

TEST_F(AiEntityTest, ASeekStartsInTheNextUpdateAndArrivesWithoutOvershoot) {
    Ref<AiEntity> agent = agentAt(0.0f, 0.0f);
    const Vector4 goal(0.0f, 0.0f, 20.0f, 1.0f);
    agent->seekPoint(goal, 0, 0.5f);
    EXPECT_TRUE(agent->isMoving());
    // seekPoint only records the request. The agent counts as moving at once, but it is seeking
    // only after an update has taken the request up.
    EXPECT_FALSE(agent->isSeeking());
    float lastZ = 0.0f;
    int steps = 0;
    for (; steps < 400 && (agent->isMoving()); ++steps) {
        agent->update(0.05f);
        const float z = agent->getPosition().z;
        // Checked at each step, since an overshoot that the agent later corrects would not show in
        // its final position.
        EXPECT_LE(z, goal.z + 1e-4f) << "overshoot at step " << steps;
        EXPECT_GE(z, lastZ - 1e-4f);
        lastZ = z;
    }
    EXPECT_LT(steps, 400) << "never arrived";
    EXPECT_LT(agent->getFlatDistance(goal), 0.1f);
    EXPECT_EQ(agent->getSpeed(), 0.0f);
    EXPECT_FALSE(agent->isArriving());
}

TEST_F(AiEntityTest, TheLastThreeUnitsSlowLinearlyToAFifthOfMaxSpeed) {
    Ref<AiEntity> agent = agentAt(0.0f, 0.0f);
    agent->seekPoint(Vector4(0.0f, 0.0f, 10.0f, 1.0f), 0, 0.5f);
    // A step of zero seconds starts the pending seek without moving the agent, so the positions
    // and speeds set by hand afterwards are exact.
    agent->update(0.0f);
    ASSERT_TRUE(agent->isSeeking());
    // Within 2 units the agent is on its final approach, straight at the
    // point.
    for (float d : {2.7f, 1.5f}) {
        agent->setPosition(0.0f, 0.0f, 10.0f - d);
        agent->update(0.01f);
        // The speed follows the distance before the step. At 2.7 units it is 0.9 * 0.8 + 0.2 =
        // 0.92 of the maximum, at 1.5 units 0.6. Only the second lies within the 2 units of the
        // final approach.
        EXPECT_NEAR(agent->speed, (d / 3.0f * 0.8f + 0.2f) * agent->getMaxSpeed(), 1e-4f) << d;
        EXPECT_EQ(agent->isArriving(), d < 2.0f) << d;
    }
}

TEST_F(AiEntityTest, ASharpTurnBrakesButNeverBelowFivePercent) {
    Ref<AiEntity> agent = agentAt(0.0f, 0.0f);
    agent->seekPoint(Vector4(0.0f, 0.0f, -100.0f, 1.0f), 0, 0.5f);
    agent->update(0.0f);
    ASSERT_TRUE(agent->isSeeking());
    // The agent faces +z and its goal lies behind it.
    agent->speed = agent->getMaxSpeed();
    agent->update(0.1f);
    // Braking is exponential at 5 per second, so it does not depend on how time is cut into
    // frames: 0.1 s leaves exp(-0.5), about 61 percent.
    EXPECT_NEAR(agent->speed, agent->getMaxSpeed() * std::exp(-0.5f), 1e-4f);
    for (int i = 0; i < 5; ++i) {
        // The heading is turned back to +z before each update. Otherwise the agent would come
        // round to its goal and the sharp turn, and with it the braking, would end.
        agent->direction = Vector4(0, 0, 1, 0);
        agent->update(0.5f);
        EXPECT_GE(agent->speed, 0.05f * agent->getMaxSpeed() - 1e-6f);
    }
    // After 0.6 s of braking the curve alone would give exp(-3), just under 0.05, so the floor
    // already holds from the first pass of the loop.
    EXPECT_NEAR(agent->speed, 0.05f * agent->getMaxSpeed(), 1e-4f);
}

TEST_F(AiEntityTest, StrafingIsCappedAtSeventyPercent) {
    Ref<AiEntity> agent = agentAt(0.0f, 0.0f);
    // Frees the body from the walking direction; without this it would turn towards +x and there
    // would be no strafing.
    agent->setFacesMotion(false);
    // Facing +z, walking along +x: the body's own x axis.
    agent->seekPoint(Vector4(100.0f, 0.0f, 0.0f, 1.0f), 0, 0.5f);
    agent->update(0.0f);
    // Already on course for the goal, so no braking for a turn mixes with the strafing cap.
    agent->direction = Vector4(1, 0, 0, 0);
    agent->speed = agent->getMaxSpeed();
    agent->update(0.05f);
    const bool strafing = agent->isStrafingPositive() || agent->isStrafingNegative();
    EXPECT_TRUE(strafing);
    EXPECT_FLOAT_EQ(agent->speed, 0.7f * agent->getMaxSpeed());
    // M[10] is the z part of the body's forward axis, and 1 means that it still faces +z.
    EXPECT_NEAR(agent->getTransform().M[10], 1.0f, 1e-6f) << "the body keeps its facing";
    agent->setFacesMotion(true);
    // Facing the motion again clears both strafing flags at once, with no update in between.
    EXPECT_FALSE(agent->isStrafingPositive() || agent->isStrafingNegative());
}

TEST_F(AiEntityTest, AFollowerSlowsBehindAFriendWalkingItsWay) {
    Ref<AiEntity> leader = agentAt(0.0f, 4.0f);
    Ref<AiEntity> follower = agentAt(0.0f, 0.0f);
    for (AiEntity* a : {leader.get(), follower.get()}) {
        a->addTeam(1);
        a->setSolid(true);
        a->avoidJitter = 0.0f;
        a->seekPoint(Vector4(0.0f, 0.0f, 200.0f, 1.0f), 0, 0.5f);
        // Starts both seeks without moving anyone, so the gap is exactly 4 units and both speeds
        // can be set to 5 before the step that is measured.
        a->update(0.0f);
        a->speed = 5.0f;
    }
    follower->update(0.1f);
    // The slowing is exponential at 0.5 per second: after 0.1 s, 5 becomes about 4.76.
    EXPECT_NEAR(follower->speed, 5.0f * std::exp(-0.05f), 1e-4f);
    leader->update(0.1f);
    EXPECT_FLOAT_EQ(leader->speed, 5.0f) << "the friend behind does not slow the leader";

    // Enemies and team 0 are not avoided.
    for (std::uint16_t team : {std::uint16_t(2), std::uint16_t(0)}) {
        // addTeam only adds bits, so the old team has to be cleared first. The leader has moved on
        // and the follower is put back 4 units behind it; only the team differs from the case that
        // slowed.
        follower->removeTeam(0xFFFF);
        follower->addTeam(team);
        follower->setPosition(0.0f, 0.0f, leader->getPosition().z - 4.0f);
        follower->speed = 5.0f;
        follower->update(0.1f);
        EXPECT_FLOAT_EQ(follower->speed, 5.0f) << team;
    }
}

// The same in the world frame's pass over every agent, wherever the pair
// stands: across the lines the pass sorts agents by, at negative places, a
// large friend whose edge is near though its centre is far, and a friend
// too far ahead to matter among many others.
TEST_F(AiEntityTest, TheFramesPassSlowsAFollowerWhereverThePairStands) {
    // Places and distances are chosen so that both outcomes occur, and the text in what names the
    // failing case.
    struct Case {
        const char* what;
        float x, z;        // the follower
        float ahead;       // the leader's distance ahead along +z
        float radius;      // the leader's
        bool slows;
    };
    const Case cases[] = {
        {"side by side in one place", 1.0f, 1.0f, 4.0f, 1.0f, true},
        {"across a line ahead", 3.9f, 5.0f, 4.0f, 1.0f, true},
        {"across a line to the side", 7.9f, 20.0f, 4.0f, 1.0f, true},
        {"at negative places", -12.0f, -20.0f, 3.5f, 1.0f, true},
        {"a large friend far ahead", 0.5f, 0.5f, 17.0f, 14.0f, true},
        {"too far ahead", 0.5f, 0.5f, 30.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        // Bystanders of the team all around, standing, out of reach.
        std::vector<Ref<AiEntity>> crowd;
        // Five rows of eight, 3 units apart, from 60 to 81 units to the side and 60 to 48 behind.
        // They never seek, so they stay there.
        for (int i = 0; i < 40; ++i) {
            crowd.push_back(agentAt(c.x + 60.0f + 3.0f * static_cast<float>(i % 8),
                                    c.z - 60.0f + 3.0f * static_cast<float>(i / 8)));
            crowd.back()->addTeam(1);
            crowd.back()->setSolid(true);
        }
        Ref<AiEntity> leader = agentAt(c.x + 0.3f, c.z + c.ahead);
        Ref<AiEntity> follower = agentAt(c.x, c.z);
        leader->setRadius(c.radius);
        for (AiEntity* a : {leader.get(), follower.get()}) {
            a->addTeam(1);
            a->setSolid(true);
            a->avoidJitter = 0.0f;
            // Both goals are relative to the agent's own place, so the two walk parallel courses
            // 0.3 units apart. The offset has w = 0 and leaves the w of the position as it is.
            a->seekPoint(a->getPosition() + Vector4(0.0f, 0.0f, 200.0f, 0.0f), 0, 0.5f);
            a->update(0.0f);
            a->speed = 5.0f;
        }
        // One call updates the pair and the crowd together, where the test before this one updated
        // each agent by itself. The expected speeds are the same.
        zv::updateAiEntities(0.1f);
        EXPECT_NEAR(follower->speed, c.slows ? 5.0f * std::exp(-0.05f) : 5.0f, 1e-4f) << c.what;
        EXPECT_FLOAT_EQ(leader->speed, 5.0f) << c.what;
    }
}

TEST_F(AiEntityTest, AFixedLookTurnsAtTheTurnRateAndEndsWhenReached) {
    Ref<AiEntity> agent = agentAt(0.0f, 0.0f);
    agent->setLookTurnRate(90.0f);
    agent->lookAtPoint(Vector4(10.0f, 0.0f, 0.0f, 1.0f), false);
    ASSERT_TRUE(agent->isLooking());
    agent->update(0.5f);
    const zv::Matrix4& t = agent->getTransform();
    // Half a second at 90 degrees per second is 45 degrees, halfway from +z to +x. M[8] and M[10],
    // the x and z parts of the forward axis, are then both well above zero.
    EXPECT_GT(t.M[8], 0.1f);
    EXPECT_GT(t.M[10], 0.1f);
    // The bound keeps the test from hanging if the look never ends; the next line would then fail.
    for (int i = 0; i < 20 && agent->isLooking(); ++i)
        agent->update(0.5f);
    EXPECT_FALSE(agent->isLooking());
    EXPECT_NEAR(agent->getTransform().M[8], 1.0f, 1e-3f);
    EXPECT_NEAR(agent->getTransform().M[5], 1.0f, 1e-3f) << "stays upright";
}

TEST_F(AiEntityTest, RepeatedRequestsWithinToleranceKeepTheRunningSeek) {
    Ref<AiEntity> agent = agentAt(0.0f, 0.0f);
    agent->seekPoint(Vector4(0.0f, 0.0f, 30.0f, 1.0f), 0, 0.5f);
    agent->update(0.1f);
    ASSERT_TRUE(agent->isSeeking());
    // This point is about 0.36 units from the running goal, inside the tolerance of 0.5, so the
    // request is dropped and nothing is left pending.
    agent->seekPoint(Vector4(0.3f, 0.0f, 30.2f, 1.0f), 0, 0.5f);
    EXPECT_FALSE(agent->seekPending);
    // A new goal within 5 units of the running one keeps the running goal.
    agent->seekPoint(Vector4(3.0f, 0.0f, 30.0f, 1.0f), 0, 0.5f);
    agent->update(0.1f);
    EXPECT_EQ(agent->getGoal().x, 0.0f);
    // Distances count from the running goal, still at x = 0. The 3 units before were within 5 and
    // changed nothing; these 8 are beyond it and replace the goal.
    agent->seekPoint(Vector4(8.0f, 0.0f, 30.0f, 1.0f), 0, 0.5f);
    agent->update(0.1f);
    EXPECT_EQ(agent->getGoal().x, 8.0f);
    // Takes effect at once, without an update: the seek ends and the speed drops to zero.
    agent->stop();
    EXPECT_FALSE(agent->isMoving());
    EXPECT_EQ(agent->getSpeed(), 0.0f);
}

TEST_F(AiEntityTest, DescribeNamesTheGoalAndTheLook) {
    Ref<AiEntity> agent = agentAt(0.0f, 0.0f);
    std::string text;
    agent->describe(text);
    EXPECT_EQ(text, "");
    agent->seekPoint(Vector4(0.0f, 0.0f, 30.0f, 1.0f), 0, 0.5f);
    // Starts the seek but leaves the agent at the origin, which the expected look direction
    // depends on.
    agent->update(0.0f);
    agent->lookAtPoint(Vector4(0.0f, 0.0f, -5.0f, 1.0f), true);
    agent->describe(text);
    // The goal is printed as a point with w = 1, the look as a unit direction with w = 0: from the
    // origin, the point at z = -5 becomes [0, 0, -1, 0].
    EXPECT_EQ(text, "seeking [0, 0, 30, 1]\nlooking [0, 0, -1, 0]\n");
    agent->setActive(false);
    // Cleared so that the old text cannot hide whether the inactive agent adds lines.
    text.clear();
    agent->describe(text);
    EXPECT_EQ(text, "");
}

} // namespace
