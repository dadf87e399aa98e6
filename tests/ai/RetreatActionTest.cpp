// The retreat action: where the body runs (from a threat, from the enemies
// around it, backwards), when the run ends, and the body a run too long
// kills.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/Actions.h"
#include "tests/ai/MovingFixture.h"

namespace aitest {
namespace {

using zv::Ref;
using zv::Vector4;

class RetreatTest : public MovingFixture {
protected:
    // The template type and the kind must name the same action, because the tests read that type's
    // fields through the reference.
    zv::RetreatAction& retreat(zv::AiBrain& brain) { return action<zv::RetreatAction>(brain, zv::actionRetreat); }
};

// With the body at the origin the destination is -100 times the threat's position. The threat (3,
// 0, 4) is 5 away and gives (-300, 0, -400), a run of 500; (0, 12, -16) is 20 away and gives 2000.
TEST_F(RetreatTest, AThreatSendsTheBodyAHundredTimesItsDistanceAway) {
    const struct {
        Vector4 threat;
        float away;
    } cases[] = {{Vector4(3, 0, 4, 1), 500.0f}, {Vector4(0, 12, -16, 1), 2000.0f}};
    for (const auto& c : cases) {
        Ref<Body> me;
        Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
        Ref<worldtest::TestObject> grenade = worldtest::TestObject::make();
        grenade->setPosition(c.threat);
        // The arguments are the threat, the seconds the run lasts, the seconds after which it
        // kills the body, and whether a failed seek is tried again.
        brain->startAction(zv::actionRetreat, zv::RetreatInit(grenade, 3.0f, zv::unlimitedTime, true));
        const Vector4 d = retreat(*brain).destination;
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), c.away, 0.01f);
        // On the line from the threat through the body, height included.
        EXPECT_NEAR(d.x, -100.0f * c.threat.x, 0.01f);
        EXPECT_NEAR(d.y, -100.0f * c.threat.y, 0.01f);
        EXPECT_NEAR(d.z, -100.0f * c.threat.z, 0.01f);
        EXPECT_EQ(brain->getAgent()->pendingPoint.x, d.x) << "sought at once";
        // The first request does not allow the direct way; a retry after a failed seek does.
        EXPECT_EQ(brain->getAgent()->pendingAllowDirect, 0);
        EXPECT_EQ(brain->getGait(), zv::gaitRun);
        EXPECT_EQ(brain->getMoveStyle(), zv::movePanic);
        EXPECT_EQ(brain->getPendingBark(), zv::barkRetreat);
        brain->setActive(false);
    }
}

TEST_F(RetreatTest, WithoutAThreatTheBodyRunsFromEveryEnemyNearBy) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    // Three enemies to the east, north-east and south-east, one higher up;
    // a friend and a far enemy count for nothing.
    body(Vector4(10, 0, 0, 1), 2);
    body(Vector4(10, 30, 10, 1), 2);
    body(Vector4(20, 0, -10, 1), 4);
    body(Vector4(-10, 0, 0, 1), 1);
    // Counted in the sum, this enemy would add (300, 0, 0) and turn -40 into +260, which would
    // send the body east instead of west.
    body(Vector4(-300, 0, 0, 1), 2);
    brain->startAction(zv::actionRetreat, zv::RetreatInit(Ref<zv::Object>(), 3.0f, zv::unlimitedTime, true));
    const zv::RetreatAction& r = retreat(*brain);
    // Sum of (-10, 0, 0), (-10, -30, -10), (-20, 0, 10), flattened: (-40, 0, 0).
    EXPECT_NEAR(r.direction.x, -1.0f, 1e-5f);
    EXPECT_EQ(r.direction.y, 0.0f);
    EXPECT_NEAR(r.direction.z, 0.0f, 1e-5f);
    // Without a threat the run is 100 units along the unit direction, however far the enemies are;
    // only a threat scales it by distance.
    EXPECT_NEAR(r.destination.x, -100.0f, 1e-3f);
    EXPECT_NEAR(r.destination.z, 0.0f, 1e-3f);
}

// No enemy is near, so the direction is the opposite of the agent's facing: 100 units along -z.
TEST_F(RetreatTest, AloneTheBodyRunsStraightBackwards) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    // The agent faces +z (third row).
    brain->startAction(zv::actionRetreat, zv::RetreatInit(Ref<zv::Object>(), 3.0f, zv::unlimitedTime, true));
    const Vector4 d = retreat(*brain).destination;
    EXPECT_NEAR(d.x, 0.0f, 1e-4f);
    EXPECT_NEAR(d.z, -100.0f, 1e-3f);
}

TEST_F(RetreatTest, TheBrainsFireRetreatEndsAtTheFirstTickAfterThreeSeconds) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    brain->pushAction(zv::actionRetreat, zv::RetreatInit(Ref<zv::Object>(), 3.0f, zv::unlimitedTime, true));
    // The ticks add up to 2.95 s and then 3.05 s, one on each side of the limit of 3 s. The
    // retreat was pushed, so its end brings back the guard, and running out of this limit kills
    // nobody.
    tick(*brain, 2.95);
    EXPECT_EQ(current(*brain), zv::actionRetreat);
    tick(*brain, 0.1);
    EXPECT_EQ(current(*brain), zv::actionGuard);
    EXPECT_TRUE(me->kills.empty());
}

TEST_F(RetreatTest, AFailedSeekIsRetriedOrEndsTheRetreat) {
    for (bool retry : {true, false}) {
        Ref<Body> me;
        Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
        brain->startAction(zv::actionRetreat, zv::RetreatInit(Ref<zv::Object>(), 30.0f, zv::unlimitedTime, retry));
        // The failure is set by hand, as the agent would report it. The limit of 30 s is far off,
        // so what happens in this tick comes from the failure alone.
        brain->getAgent()->seekFailed = true;
        // A walking gait makes it visible that the retry sets the run again.
        brain->setGait(zv::gaitWalk);
        tick(*brain, 0.1);
        EXPECT_EQ(current(*brain), retry ? zv::actionRetreat : zv::actionGuard) << retry;
        if (retry) {
            EXPECT_EQ(brain->getGait(), zv::gaitRun);
            EXPECT_EQ(brain->getAgent()->pendingAllowDirect, 1);
            EXPECT_EQ(brain->getAgent()->pendingPoint.z, retreat(*brain).destination.z);
        }
        brain->setActive(false);
    }
}

TEST_F(RetreatTest, ArrivingOrStoppingPicksANewPoint) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    Ref<worldtest::TestObject> grenade = worldtest::TestObject::make();
    grenade->setPosition(Vector4(0, 0, 1, 1));
    brain->startAction(zv::actionRetreat, zv::RetreatInit(grenade, 30.0f, zv::unlimitedTime, true));
    EXPECT_NEAR(retreat(*brain).destination.z, -100.0f, 1e-3f);
    // Still on its way: the point stays.
    zv::advanceGameTime(0.1);
    // The agent has to take up the pending request and start moving first, because an agent that
    // stands still makes the retreat pick a new point.
    brain->getAgent()->update(0.1f);
    ASSERT_TRUE(brain->getAgent()->isMoving());
    tick(*brain, 0.0);
    EXPECT_NEAR(retreat(*brain).destination.z, -100.0f, 1e-3f);
    // Stopped: a new point away from the threat where the body now stands.
    brain->getAgent()->stop();
    // The body is now at z = -4 and the threat at z = 1, 5 units apart, so the new run is 500 long
    // and ends at z = -504.
    brain->getAgent()->setPosition(0.0f, 0.0f, -4.0f);
    tick(*brain, 0.1);
    EXPECT_NEAR(retreat(*brain).destination.z, -4.0f - 500.0f, 1e-2f);
}

TEST_F(RetreatTest, ARetreatPastItsExpiryKillsTheBody) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(6, 0, 2, 1), 1, me);
    // The run has no time limit here, so it is still going when the expiry of 10 s is passed: 9.9
    // s does nothing, 10.1 s kills.
    brain->startAction(zv::actionRetreat, zv::RetreatInit(Ref<zv::Object>(), zv::unlimitedTime, 10.0f, true));
    tick(*brain, 9.9);
    EXPECT_TRUE(me->kills.empty());
    tick(*brain, 0.2);
    ASSERT_EQ(me->kills.size(), 1u);
    EXPECT_EQ(me->kills[0].type, 8u);
    EXPECT_EQ(me->kills[0].amount, 1000.0f);
    // The kill names the body's own position, (6, 0, 2), as its source.
    EXPECT_EQ(me->kills[0].sourcePosition.x, 6.0f);
    EXPECT_EQ(me->kills[0].sourcePosition.z, 2.0f);
}

TEST_F(RetreatTest, NothingIsSavedAndTheEndStopsTheRun) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    brain->startAction(zv::actionRetreat, zv::RetreatInit(Ref<zv::Object>(), 3.0f, zv::unlimitedTime, true));
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    // Writing nothing still counts as success, so a caller must not take the empty output for a
    // failure.
    EXPECT_TRUE(retreat(*brain).write(out));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(retreat(*brain).ignoresFire()) << "a grenade warning does not start it again";
    // The action's own end is called, not the brain's finish, so no following action can change
    // the move style or the agent before the checks.
    retreat(*brain).end();
    EXPECT_EQ(brain->getMoveStyle(), zv::moveCombat);
    EXPECT_FALSE(brain->getAgent()->isMoving());
}

} // namespace
} // namespace aitest
