// Navigation agents on a level with a path grid: paths around walls, goal
// reservations, repaths around standing friends, legs of far goals and the
// trauma of a death.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/AiEntity.h"
#include "ai/PathFinder.h"
#include "tests/world/WorldFixture.h"

namespace {

using zv::AiEntity;
using zv::PathCoord;
using zv::Ref;
using zv::Vector4;

class AiEntityGrid : public worldtest::LevelFixture {
protected:
    // The base set-up goes first because the lines after it use level. The agent settings are
    // global, so they are put back to their defaults before each test.
    void SetUp() override {
        LevelFixture::SetUp();
        zv::aiEntitySettings = zv::AiEntitySettings();
        level->pathFinder = Ref<zv::PathFinder>(new zv::PathFinder);
        grid().resize(0.0f, 0.0f, 32, 4);
    }
    zv::PathFinder& grid() { return *level->pathFinder; }
    // Agents made here join team 1, so two of them in one test are friends to each other.
    Ref<AiEntity> agentAt(float x, float z) {
        Ref<AiEntity> agent = zv::createAiEntity();
        agent->setPosition(x, 0.0f, z);
        agent->addTeam(1);
        return agent;
    }
    // Steps the agent until it stops; false when it never does.
    static bool walk(AiEntity& agent, int frames, float& closestToWall) {
        // The distance is taken from x = 41, the middle of the wall, and only while z is below 40.
        // Crossing x = 41 further up is the way through the gap and must not count.
        closestToWall = 1e9f;
        for (int i = 0; i < frames; ++i) {
            agent.update(0.05f);
            const Vector4 p = agent.getPosition();
            if (p.z < 40.0f)
                closestToWall = std::min(closestToWall, std::fabs(p.x - 41.0f));
            if (!agent.isMoving())
                return true;
        }
        return false;
    }
};

TEST_F(AiEntityGrid, WalksAroundAWallThroughItsGap) {
    // A wall at x = 40 ... 42 from z = 0 to z = 40, open above.
    for (std::int32_t z = 0; z < 20; ++z)
        grid().setCellFlags({20, z}, zv::pathSolid);
    Ref<AiEntity> agent = agentAt(21.0f, 11.0f);
    const Vector4 goal(61.0f, 0.0f, 11.0f, 1.0f);
    agent->seekPoint(goal, 0, 0.5f);
    agent->update(0.05f);
    ASSERT_TRUE(agent->isSeeking());
    // Going round the wall's end at z = 40 takes about 35 units up and 35 down, some 70 in all, so
    // 60 separates the detour from the straight line.
    EXPECT_GT(agent->getRemainingPathLength(), 60.0f) << "the way round is longer than the straight 40";
    float closest = 0.0f;
    ASSERT_TRUE(walk(*agent, 2000, closest));
    EXPECT_LT(agent->getFlatDistance(goal), 0.5f);
    EXPECT_GT(closest, 0.5f) << "it walked through the wall";
    EXPECT_FALSE(agent->hasSeekFailed());
}

TEST_F(AiEntityGrid, NoPathFailsUnlessDirectTravelIsAllowed) {
    // The goal's side is walled off completely.
    for (std::int32_t z = 0; z < 64; ++z)
        grid().setCellFlags({20, z}, zv::pathSolid);
    Ref<AiEntity> agent = agentAt(21.0f, 11.0f);
    agent->seekPoint(Vector4(61.0f, 0.0f, 11.0f, 1.0f), 0, 0.5f);
    agent->update(0.05f);
    EXPECT_FALSE(agent->isMoving());
    EXPECT_TRUE(agent->hasSeekFailed());
    Ref<AiEntity> direct = agentAt(21.0f, 31.0f);
    // The 1 in place of 0 is what allows direct travel. The same wall stands in between, yet this
    // agent keeps the goal itself at x = 61.
    direct->seekPoint(Vector4(61.0f, 0.0f, 31.0f, 1.0f), 1, 0.5f);
    direct->update(0.05f);
    EXPECT_TRUE(direct->isSeeking());
    EXPECT_EQ(direct->getGoal().x, 61.0f);
}

TEST_F(AiEntityGrid, TwoAgentsDoNotPickTheSameCell) {
    Ref<AiEntity> a = agentAt(11.0f, 11.0f);
    Ref<AiEntity> b = agentAt(11.0f, 31.0f);
    const Vector4 spot(41.0f, 0.0f, 21.0f, 1.0f);
    // The cell is reserved within seekPoint, before an update runs. So a already holds it when b
    // asks for the same spot.
    a->seekPoint(spot, 0, 0.5f);
    EXPECT_TRUE(a->hasReservation());
    EXPECT_EQ(a->getReservedCell(), grid().toCell(spot));
    b->seekPoint(spot, 0, 0.5f);
    a->update(0.05f);
    b->update(0.05f);
    EXPECT_NE(grid().toCell(a->getGoal()), grid().toCell(b->getGoal())) << "the second goes beside it";
    // The reservation goes with the agent.
    const PathCoord held = a->getReservedCell();
    // The cell was copied first, since the agent is gone after this line: a was its last handle.
    a = {};
    EXPECT_EQ(grid().findOccupation(held), nullptr);
}

TEST_F(AiEntityGrid, AFarGoalIsWalkedInLegsOf360) {
    Ref<AiEntity> agent = agentAt(11.0f, 11.0f);
    agent->setMaxSpeed(50.0f);
    const Vector4 goal(411.0f, 0.0f, 11.0f, 1.0f);
    agent->seekPoint(goal, 0, 0.5f);
    agent->update(0.05f);
    ASSERT_TRUE(agent->isSeeking());
    // The goal is 400 units away, so the first leg ends at 11 + 360 = 371. The 2 units of slack
    // are the width of one cell.
    EXPECT_NEAR(agent->getGoal().x, 371.0f, 2.0f) << "one leg of 360";
    // At speed 50 a frame covers at most 2.5 units, so 400 units need at least 160 frames. The
    // agent must count as moving between legs too, or the loop would end early and the distance
    // check fail.
    for (int i = 0; i < 4000 && agent->isMoving(); ++i)
        agent->update(0.05f);
    EXPECT_LT(agent->getFlatDistance(goal), 0.5f);
}

TEST_F(AiEntityGrid, AStandingFriendInTheWayIsWalkedAround) {
    Ref<AiEntity> walker = agentAt(11.0f, 21.0f);
    // It stands on the straight line from x = 11 to 41 and is never updated, so the walker alone
    // has to give way.
    Ref<AiEntity> standing = agentAt(21.0f, 21.0f);
    standing->setSolid(true);
    // The widest avoidance range: it re-plans 5 units before its friend.
    walker->avoidJitter = 0.0f;
    walker->seekPoint(Vector4(41.0f, 0.0f, 21.0f, 1.0f), 0, 0.5f);
    float closest = 1e9f;
    for (int i = 0; i < 1000 && walker->isMoving(); ++i) {
        walker->update(0.05f);
        // Measured between the centres after each step, so it records the tightest moment of the
        // passage and not just its end.
        closest = std::min(closest, walker->getFlatDistance(standing->getPosition()));
    }
    EXPECT_GT(closest, 1.5f) << "it walked into its friend";
    EXPECT_LT(walker->getFlatDistance(Vector4(41.0f, 0.0f, 21.0f, 1.0f)), 0.5f);
}

TEST_F(AiEntityGrid, ADeathMarksTraumaForItsTeam) {
    Ref<AiEntity> agent = agentAt(11.0f, 11.0f);
    agent->markTrauma();
    // Trauma is kept by team: the same cell reads as marked for team 1, the agent's own, and as
    // unmarked for team 2.
    EXPECT_TRUE(grid().hasTrauma(grid().toCell(Vector4(11.0f, 0.0f, 11.0f, 1.0f)), 1, 0));
    EXPECT_FALSE(grid().hasTrauma(grid().toCell(Vector4(11.0f, 0.0f, 11.0f, 1.0f)), 2, 0));
}

} // namespace
