// The seek, follow and wander actions on bodies with brains: destinations,
// arrival, enemies and glances on the way, followers keeping up, wandering
// goals and waits, and who counts as a follower.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/Actions.h"
#include "ai/AiHintObject.h"
#include "ai/PathFinder.h"
#include "core/Random.h"
#include "tests/ai/MovingFixture.h"
#include "world/Trigger.h"

namespace aitest {
namespace {

using zv::Ref;
using zv::Vector4;

// Height is left out, so two points one above the other are at distance 0.
float flatDistance(const Vector4& a, const Vector4& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

class SeekTest : public MovingFixture {};

// Paces 2 and 3 give jog and run, and the others tried here give walk, including 7, which is
// outside that range. The pace is stored as given even then.
TEST_F(SeekTest, ThePaceSetsTheGait) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    auto& seek = action<zv::SeekAction>(*brain, zv::actionSeek);
    const struct {
        int pace;
        std::uint16_t gait;
    } cases[] = {{0, zv::gaitWalk}, {1, zv::gaitWalk}, {2, zv::gaitJog}, {3, zv::gaitRun}, {7, zv::gaitWalk}};
    for (const auto& c : cases) {
        // Starting from a stopped gait keeps the result of the previous case from passing for this
        // one.
        brain->setGait(zv::gaitStop);
        seek.setPace(c.pace);
        EXPECT_EQ(brain->getGait(), c.gait) << c.pace;
        EXPECT_EQ(seek.pace, c.pace);
    }
}

// A move of 12 units makes the seek choose again and one of 9 does not, so the limit lies between
// them. In both cases the seek itself goes on.
TEST_F(SeekTest, ATargetThatMovedFarGetsANewDestination) {
    const struct {
        float moved;
        bool chosenAgain;
    } cases[] = {{12.0f, true}, {9.0f, false}};
    for (const auto& c : cases) {
        Ref<Body> me;
        Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
        Ref<worldtest::TestObject> post = worldtest::TestObject::make();
        post->setPosition(Vector4(50, 0, 0, 1));
        brain->startAction(zv::actionSeek, zv::SeekInit(post, 0.0f, false, false));
        auto& seek = action<zv::SeekAction>(*brain, zv::actionSeek);
        tick(*brain, 0.2);
        // In phase 0 the seek chooses a destination; in phase 1 it is on its way to it.
        ASSERT_EQ(seek.phase, 1);
        EXPECT_FLOAT_EQ(seek.destination.x, 50.0f) << "radius 0: the target's own position";
        post->setPosition(Vector4(50, 0, c.moved, 1));
        tick(*brain, 0.2);
        // Exact comparison works because with radius 0 the target's position is taken over
        // unchanged. The agent's request must change together with the destination, or the body
        // would keep walking to the old place.
        EXPECT_EQ(seek.destination.z == c.moved, c.chosenAgain) << c.moved;
        EXPECT_EQ(brain->getAgent()->pendingPoint.z == c.moved, c.chosenAgain) << "sought again";
        EXPECT_EQ(current(*brain), zv::actionSeek);
        brain->setActive(false);
    }
}

TEST_F(SeekTest, ALostTargetEndsTheSeekWithAWarningAndAPointSeekNeverDoes) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    Ref<worldtest::TestObject> post = worldtest::TestObject::make();
    post->setPosition(Vector4(50, 0, 0, 1));
    brain->startAction(zv::actionSeek, zv::SeekInit(post, 0.0f, false, false));
    auto& seek = action<zv::SeekAction>(*brain, zv::actionSeek);
    Ref<zv::Object>(post).deleteObject();
    // Back in phase 0, the next update has to choose a destination and finds the target gone. It
    // then warns and ends the seek, and the guard takes over.
    seek.phase = 0;
    tick(*brain, 0.2);
    EXPECT_EQ(warnings.text(), "SeekAction: cannot seem to move! (no destination?) \n");
    EXPECT_EQ(current(*brain), zv::actionGuard);

    // Cleared so that the second half sees only warnings of the seek to a point, which has no
    // target object to lose.
    warnings.clear();
    brain->startAction(zv::actionSeek, zv::SeekInit(Vector4(30, 0, 0, 1), 0.0f, false, false));
    tick(*brain, 0.2);
    EXPECT_EQ(warnings.text(), "");
    EXPECT_EQ(current(*brain), zv::actionSeek);
    EXPECT_TRUE(brain->getAgent()->isMoving());
}

TEST_F(SeekTest, ArrivalCountsOnlyOnceTheAgentTookTheRequest) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    // The agent's old goal is where it stands: a pending request must not
    // read as arrival there.
    brain->startAction(zv::actionSeek, zv::SeekInit(Vector4(40, 0, 0, 1), 0.0f, false, false));
    // Two updates pass while the request is still pending. Both must leave the seek running,
    // though the agent stands on its old goal.
    tick(*brain, 0.2);
    tick(*brain, 0.2);
    EXPECT_EQ(current(*brain), zv::actionSeek);
    // Once it walked there, the seek is done and the formation target gone.
    brain->setFormationTarget(me, 1.0f, 1);
    // The agent is moved by hand, at most 400 steps of 0.05 s, or 20 s. The bound ends the loop
    // even if the agent never stops, and the check after it then fails.
    for (int i = 0; i < 400 && brain->getAgent()->isMoving(); ++i) {
        zv::advanceGameTime(0.05);
        brain->getAgent()->update(0.05f);
    }
    ASSERT_LT(flatDistance(brain->getAgent()->getPosition(), Vector4(40, 0, 0, 1)), 0.5f);
    // The action learns of the arrival only in its own update, so one more tick is needed after
    // the walk.
    tick(*brain, 0.2);
    EXPECT_EQ(current(*brain), zv::actionGuard);
    EXPECT_TRUE(brain->formationTarget.isNull());
}

TEST_F(SeekTest, BeginHesitatesAndTalksEndFallsSilent) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    for (bool hesitate : {true, false}) {
        // A pause of -1 lies outside the range [0, 2) that hesitating draws from, so an untouched
        // pause can be told from a drawn one.
        brain->setPause(-1.0f);
        brain->startAction(zv::actionSeek, zv::SeekInit(Vector4(30, 0, 0, 1), 0.0f, false, hesitate));
        EXPECT_EQ(me->voice.chatter, zv::idleChatter);
        if (hesitate) {
            EXPECT_GE(brain->getPause(), 0.0f);
            EXPECT_LT(brain->getPause(), 2.0f);
        } else {
            EXPECT_EQ(brain->getPause(), -1.0f);
        }
        // The seek's own end silences the body (the guard it hands back to
        // chatters again).
        brain->getCurrentAction()->end();
        EXPECT_EQ(me->voice.chatter, zv::noChatter);
        // The seek is finished before the next round starts its own, so the two rounds do not pile
        // up.
        brain->finishAction();
    }
}

// The attack replaces the seek, so nothing is left suspended to return to; following and wandering
// push theirs instead. The friend 5 units away receives the same enemy without having noted it
// itself.
TEST_F(SeekTest, AnEnemyOnTheWayIsAttackedAndShared) {
    Ref<Body> me, mate;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    Ref<zv::AiBrain> mateBrain = thinker(Vector4(5, 0, 0, 1), 1, mate);
    Ref<Body> foe = body(Vector4(20, 0, 0, 1), 2);
    brain->startAction(zv::actionSeek, zv::SeekInit(Vector4(30, 0, 0, 1), 0.0f, false, false));
    brain->noteEnemy(foe->getHandle(), true);
    tick(*brain, 0.2);
    EXPECT_EQ(current(*brain), zv::actionAttack);
    EXPECT_EQ(brain->getSuspendedActions().size(), 0u) << "started, not pushed";
    EXPECT_EQ(mateBrain->enemy.get(), foe.get());
}

// The glance becomes the destination of a new seek and is used up, and the warden becomes a normal
// brain. The first seek was started without hesitating, so hesitate = 1 shows that this is another
// one.
TEST_F(SeekTest, AWardenTurnsToSeekWhereItGlanced) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    brain->startAction(zv::actionSeek, zv::SeekInit(Vector4(30, 0, 0, 1), 0.0f, false, false));
    brain->setMode(zv::brainWarden);
    brain->glance(Vector4(-12, 0, 7, 1), true);
    tick(*brain, 0.2);
    auto& seek = action<zv::SeekAction>(*brain, zv::actionSeek);
    EXPECT_EQ(brain->getMode(), zv::brainNormal);
    EXPECT_EQ(current(*brain), zv::actionSeek);
    EXPECT_EQ(seek.destination.x, -12.0f);
    EXPECT_EQ(seek.destination.z, 7.0f);
    EXPECT_EQ(seek.hesitate, 1);
    EXPECT_FALSE(brain->isGlanceDue());
}

// A glance 10 units away replaces the seek with a look. One 4000 units away leaves a seek running,
// which then holds for a random time from 7 up to 10 s.
TEST_F(SeekTest, AGlanceNearByStartsALookAndAFarOneRunsForCoverAndHolds) {
    const struct {
        Vector4 glance;
        std::uint32_t kind;
        bool holds;
    } cases[] = {{Vector4(10, 0, 0, 1), zv::actionLook, false}, {Vector4(4000, 0, 0, 1), zv::actionSeek, true}};
    for (const auto& c : cases) {
        Ref<Body> me;
        Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
        brain->startAction(zv::actionSeek, zv::SeekInit(Vector4(30, 0, 0, 1), 0.0f, false, false));
        brain->glance(c.glance, true);
        tick(*brain, 0.2);
        EXPECT_EQ(current(*brain), c.kind) << c.glance.x;
        // The brain's seek action can be read even while the look is current, so its hold timer is
        // checked in both cases.
        auto& seek = action<zv::SeekAction>(*brain, zv::actionSeek);
        EXPECT_EQ(seek.holdTimer.isRunning(), c.holds);
        if (c.holds) {
            EXPECT_GE(seek.holdTime, 7.0f);
            EXPECT_LT(seek.holdTime, 10.0f);
            // While it holds the seek keeps choosing and goes nowhere.
            tick(*brain, 1.0);
            EXPECT_EQ(seek.phase, 0);
        }
        brain->setActive(false);
    }
}

// Each shot is followed by a random interval of 0.5 up to 1.5 s. After the first shot, 0.2 s is
// below the shortest interval, and 0.2 + 1.5 = 1.7 s is above the longest, so the checks hold for
// any draw.
TEST_F(SeekTest, AZombieShootsOnTheMoveAtPacedIntervals) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    Ref<Body> foe = body(Vector4(0, 0, -20, 1), 2);
    brain->setMode(zv::brainZombie);
    brain->startAction(zv::actionSeek, zv::SeekInit(Vector4(0, 0, -60, 1), 0.0f, true, false));
    brain->noteEnemy(foe->getHandle(), true);
    tick(*brain, 0.2);
    EXPECT_EQ(current(*brain), zv::actionSeek) << "a zombie never breaks off";
    EXPECT_EQ(brain->fireTarget.get(), foe.get());
    EXPECT_NE(brain->getActionFlags() & (zv::actionFlagAimLeft | zv::actionFlagAimRight), 0);
    auto& seek = action<zv::SeekAction>(*brain, zv::actionSeek);
    EXPECT_GE(seek.fireInterval, 0.5f);
    EXPECT_LT(seek.fireInterval, 1.5f);
    // The fire target stays set after a shot; it is released here so that a new shot can be seen.
    brain->fireTarget.release();
    tick(*brain, 0.2);
    EXPECT_TRUE(brain->fireTarget.isNull()) << "the next shot waits for its interval";
    tick(*brain, 1.5);
    EXPECT_EQ(brain->fireTarget.get(), foe.get());
    // Beyond the attack distance the side flags are cleared.
    foe->setPosition(Vector4(0, 0, -500, 1));
    // The foe is now 500 units away. The flags must go when it is out of reach, or the body would
    // keep aiming to the side at nothing.
    tick(*brain, 0.2);
    EXPECT_EQ(brain->getActionFlags() & (zv::actionFlagAimLeft | zv::actionFlagAimRight), 0);
}

// The foe 3 units ahead is hit; the one 3 units behind, the one 6 units ahead and the friend
// beside the first are not. The reach therefore ends between 3 and 6 units.
TEST_F(SeekTest, AMovingBodyTramplesTheNonFriendsInFrontOfIt) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    // The agent faces +z.
    Ref<Body> ahead = body(Vector4(0, 0, 3, 1), 2);
    Ref<Body> behind = body(Vector4(0, 0, -3, 1), 2);
    Ref<Body> far = body(Vector4(0, 0, 6, 1), 2);
    Ref<Body> mate = body(Vector4(1, 0, 3, 1), 1);
    brain->startAction(zv::actionSeek, zv::SeekInit(Vector4(0, 0, 60, 1), 0.0f, false, false));
    brain->setMode(zv::brainZombie);
    tick(*brain, 0.2);
    EXPECT_TRUE(ahead->hits.empty()) << "a body that did not move tramples nobody";
    // The distance moved in the frame is set by hand and becomes the amount of damage, 0.75. At 0
    // there is no hit at all.
    me->frameMovement = 0.75f;
    tick(*brain, 0.2);
    ASSERT_EQ(ahead->hits.size(), 1u);
    EXPECT_EQ(ahead->hits[0].type, 12u);
    EXPECT_FLOAT_EQ(ahead->hits[0].amount, 0.75f);
    EXPECT_TRUE(behind->hits.empty());
    EXPECT_TRUE(far->hits.empty());
    EXPECT_TRUE(mate->hits.empty());
}

TEST_F(SeekTest, ALoadedSeekChoosesItsDestinationAgain) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    Ref<worldtest::TestObject> post = worldtest::TestObject::make();
    // The debug text names the target, so the name set here comes back in the last check.
    post->setName("post");
    post->addToLevel();
    post->setPosition(Vector4(50, 0, 0, 1));
    brain->startAction(zv::actionSeek, zv::SeekInit(post, 0.0f, false, false));
    auto& seek = action<zv::SeekAction>(*brain, zv::actionSeek);
    // The pace and the glance switch are changed before saving, so that the reader must bring them
    // back along with the target.
    seek.setPace(3);
    seek.setReactsToGlances(false);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(seek.write(out));
    Ref<Body> other;
    Ref<zv::AiBrain> reader = thinker(Vector4(0, 0, 0, 1), 1, other);
    // The bytes are read into the action of another brain that never started a seek, so the target
    // and its flag can come only from the stream.
    auto& loaded = action<zv::SeekAction>(*reader, zv::actionSeek);
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(loaded.read(in));
    EXPECT_EQ(loaded.target.get(), post.get());
    EXPECT_EQ(loaded.hasTarget, 1);
    EXPECT_EQ(loaded.pace, 3);
    EXPECT_EQ(loaded.reactsToGlances, 0);
    EXPECT_EQ(loaded.getDebugText(), "seeking post\n");
}

TEST_F(SeekTest, ASeekWalksAHintChainAndEndsAtAHintThatDoesNotChain) {
    // a -> b -> c (strategic) -> d: the seek goes on at each seek hint and
    // ends at c, whose kind a seek does not chain along.
    const struct {
        std::int32_t kind;
        float x;
    } places[] = {{zv::hintSeek, 30.0f}, {zv::hintSeek2, 60.0f}, {zv::hintStrategic, 90.0f}, {zv::hintSeek, 120.0f}};
    Ref<zv::AiHintObject> hints[4];
    for (int i = 0; i < 4; ++i) {
        hints[i] = worldtest::adopt(new zv::AiHintObject);
        zv::Matrix4 m;
        // Element 12 holds the x translation, so the four hints stand in a row at x = 30, 60, 90
        // and 120.
        m.M[12] = places[i].x;
        hints[i]->setHintType(places[i].kind, m, 0.0f);
        if (i > 0)
            hints[i - 1]->links[0] = hints[i];
    }
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    brain->startAction(zv::actionSeek, zv::SeekInit(hints[0], 0.0f, false, false));
    auto& seek = action<zv::SeekAction>(*brain, zv::actionSeek);
    // The list starts with the first hint, because the loop adds a target only when it differs
    // from the last one noted.
    std::vector<zv::Object*> visited{seek.target.get()};
    // The bound of 4000 steps of 0.05 s allows 200 s for the 90 units to the third hint. If the
    // chain never ended, the loop would still stop and the checks below would fail.
    for (int step = 0; step < 4000 && current(*brain) == zv::actionSeek; ++step) {
        zv::advanceGameTime(0.05);
        // The agent moves before the action updates, so the action sees an arrival in the same
        // step.
        brain->getAgent()->update(0.05f);
        brain->getCurrentAction()->update();
        if (current(*brain) == zv::actionSeek && seek.target.get() != visited.back())
            visited.push_back(seek.target.get());
    }
    EXPECT_EQ(current(*brain), zv::actionGuard);
    // The third hint links to the fourth, yet the fourth is never a target: the kind of the hint
    // reached decides whether the seek goes on, not the link alone.
    ASSERT_EQ(visited.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(visited[i], hints[i].get()) << i;
    EXPECT_LT(flatDistance(brain->getAgent()->getPosition(), Vector4(90, 0, 0, 1)), 0.5f);

    // A seek hint with no next hint ends the seek there.
    EXPECT_TRUE(hints[3]->pickNext().isNull());
}

// ---- follow ----

class FollowTest : public MovingFixture {
protected:
    // The squad settings are global and these tests change the warp distance, so they are put back
    // to their defaults before and after each test.
    void SetUp() override {
        MovingFixture::SetUp();
        zv::squadSettings = zv::SquadSettings();
    }
    void TearDown() override {
        zv::squadSettings = zv::SquadSettings();
        MovingFixture::TearDown();
    }
    // A follower at the point behind a leader at the origin facing +z.
    Ref<zv::AiBrain> follower(const Vector4& at, Ref<Body>& me) {
        // The leader is kept in the fixture so that a test can move or compare it later. Each call
        // makes a new one and replaces the last.
        leader = body(Vector4(0, 0, 0, 1), 1, zv::playerKind);
        Ref<zv::AiBrain> brain = thinker(at, 1, me);
        brain->startAction(zv::actionFollow, zv::ActionInit(leader->getHandle()));
        return brain;
    }
    Ref<Body> leader;
};

// The follower starts 140 units away, beyond the warp distance of 125, and lands 4 to 15 units
// from the leader. A distance of 0 switches warping off and does not mean that any gap is too
// large.
TEST_F(FollowTest, AFollowerFarBehindIsWarpedNearItsLeaderUnlessWarpingIsOff) {
    for (float warp : {125.0f, 0.0f}) {
        zv::squadSettings.warpDistance = warp;
        Ref<Body> me;
        Ref<zv::AiBrain> brain = follower(Vector4(140, 0, 0, 1), me);
        tick(*brain, 0.1);
        const float d = flatDistance(me->getPosition(), leader->getPosition());
        if (warp > 0.0f) {
            EXPECT_LE(d, 15.0f + 1e-3f);
            EXPECT_GE(d, 4.0f - 1e-3f);
            EXPECT_GE(me->getPosition().z, 0.0f) << "in front of the leader";
            // Body and agent must be moved together; if the agent stayed behind, the two would
            // disagree about where the follower stands.
            EXPECT_EQ(flatDistance(brain->getAgent()->getPosition(), me->getPosition()), 0.0f);
            EXPECT_FALSE(brain->getAgent()->isMoving()) << "the agent stops where it was put";
        } else {
            EXPECT_FLOAT_EQ(d, 140.0f);
        }
        brain->setActive(false);
    }
}

// A follow point 20 units from the leader is kept. The leader's move to z = -20 makes it 40 units,
// and a new point 5 to 15 units from the leader is chosen, to which the follower runs.
TEST_F(FollowTest, TheFollowPointIsRenewedWhenTheLeaderLeavesIt) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = follower(Vector4(0, 0, 20, 1), me);
    auto& follow = action<zv::FollowAction>(*brain, zv::actionFollow);
    tick(*brain, 0.1);
    // The follow point started at the body, 20 from the leader: kept.
    EXPECT_FLOAT_EQ(follow.followPoint.z, 20.0f);
    leader->setPosition(Vector4(0, 0, -20, 1));
    tick(*brain, 0.1);
    const float d = flatDistance(follow.followPoint, leader->getPosition());
    EXPECT_GE(d, 5.0f - 1e-3f);
    EXPECT_LE(d, 15.0f + 1e-3f);
    EXPECT_EQ(brain->getGait(), zv::gaitRun);
    EXPECT_TRUE(brain->getAgent()->isMoving());
}

// The elapsed time of the timer shows whether a call-out was made, since each one restarts it. For
// the hurt body 7 s is too early and 8.5 s is enough; for the healthy one 20 s is too early and
// 30.5 s is enough.
TEST_F(FollowTest, CallOutsArePacedByTheirTimer) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = follower(Vector4(0, 0, 10, 1), me);
    auto& follow = action<zv::FollowAction>(*brain, zv::actionFollow);
    // Hurt: "TakingFire" after more than 8 s, and the timer starts over.
    me->setHealth(40.0f);
    tick(*brain, 7.0);
    EXPECT_GT(follow.callOutTimer.elapsed(), 6.9f);
    tick(*brain, 1.5);
    EXPECT_LT(follow.callOutTimer.elapsed(), 0.01f);
    // Healthy: nothing until 30 s.
    me->setHealth(100.0f);
    tick(*brain, 20.0);
    EXPECT_GT(follow.callOutTimer.elapsed(), 19.9f);
    tick(*brain, 10.5);
    EXPECT_LT(follow.callOutTimer.elapsed(), 0.01f);
}

// The follower's own distance from the leader decides. From z = 20 and from z = 40 the foe at (30,
// 0, 30) is equally far, about 31.6 units, so its distance from the follower cannot explain the
// difference.
TEST_F(FollowTest, WithTheAlarmOnAnEnemyNearTheLeaderIsAttackedForTenSeconds) {
    const struct {
        float distance;
        bool attacks;
    } cases[] = {{20.0f, true}, {40.0f, false}};
    for (const auto& c : cases) {
        // Warping is off so that the follower stays where the case puts it.
        zv::squadSettings.warpDistance = 0.0f;
        Ref<Body> me;
        Ref<zv::AiBrain> brain = follower(Vector4(0, 0, c.distance, 1), me);
        auto& follow = action<zv::FollowAction>(*brain, zv::actionFollow);
        // The leader stays put near its follow point.
        follow.followPoint = Vector4(0, 0, 10, 1);
        Ref<Body> foe = body(Vector4(30, 0, 30, 1), 2);
        brain->alertFollow();
        brain->noteEnemy(foe->getHandle(), true);
        tick(*brain, 0.1);
        EXPECT_EQ(current(*brain) == zv::actionAttack, c.attacks) << c.distance;
        if (c.attacks) {
            EXPECT_EQ(brain->getSuspendedActions().size(), 1u) << "pushed: following resumes";
            // The attack carries a limit of 10 s, so that the follower comes back to its leader
            // even if the fight is not over.
            EXPECT_EQ(action<zv::AttackAction>(*brain, zv::actionAttack).settings.timeLimit, 10.0f);
        }
        brain->setActive(false);
    }
}

// The alarm still runs at 19 s and is off at 20.5 s, so the sneak time ends between the two.
TEST_F(FollowTest, TheAlarmStopsAfterTheSneakTime) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = follower(Vector4(0, 0, 10, 1), me);
    auto& follow = action<zv::FollowAction>(*brain, zv::actionFollow);
    brain->alertFollow();
    tick(*brain, 19.0);
    EXPECT_TRUE(follow.alarmTimer.isRunning());
    tick(*brain, 1.5);
    EXPECT_FALSE(follow.alarmTimer.isRunning());
}

TEST_F(FollowTest, ALeaderThatIsNoCharacterOrDeadEndsTheFollow) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 10, 1), 1, me);
    Ref<worldtest::TestObject> post = worldtest::TestObject::make();
    brain->startAction(zv::actionFollow, zv::ActionInit(post));
    // An object that is no character is not taken as leader. The follow still starts, without a
    // leader, and ends at its next update.
    EXPECT_TRUE(action<zv::FollowAction>(*brain, zv::actionFollow).leader.isNull());
    EXPECT_EQ(action<zv::FollowAction>(*brain, zv::actionFollow).getDebugText(), "leader: [none]");
    tick(*brain, 0.1);
    EXPECT_EQ(current(*brain), zv::actionGuard);

    Ref<Body> dead = body(Vector4(0, 0, 0, 1), 1);
    brain->startAction(zv::actionFollow, zv::ActionInit(dead->getHandle()));
    // The leader is alive when the follow starts and dies afterwards, so the death must be noticed
    // by the update and not just at the start.
    dead->setHealth(0.0f);
    tick(*brain, 0.1);
    EXPECT_EQ(current(*brain), zv::actionGuard);
}

TEST_F(FollowTest, AFollowerIsAnNpcWhoseFollowHasALeader) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = follower(Vector4(0, 0, 10, 1), me);
    EXPECT_TRUE(zv::isFollowing(*me));
    EXPECT_EQ(action<zv::FollowAction>(*brain, zv::actionFollow).getTarget().get(), leader.get());
    Ref<Body> idle;
    thinker(Vector4(5, 0, 10, 1), 1, idle);
    EXPECT_FALSE(zv::isFollowing(*idle));
    EXPECT_FALSE(zv::isFollowing(*leader)) << "the player follows nobody";

    // A trigger that sends its event to whoever enters passes followers by.
    Ref<zv::Trigger> trigger(new zv::Trigger);
    // Both bodies are NPCs, so the filter alone would let both in. Sending to the activator is
    // what shuts the follower out.
    trigger->activatorFilter = zv::activatorNpcOnly;
    trigger->sendToActivator = true;
    EXPECT_FALSE(trigger->acceptsActivator(me.get()));
    EXPECT_TRUE(trigger->acceptsActivator(idle.get()));
}

// ---- wander ----

class WanderTest : public MovingFixture {};

TEST_F(WanderTest, TheWaitRunsFromTheMinimumToTheMaximumByTemperament) {
    const struct {
        float temperament;
        double before, after;
    } cases[] = {{0.0f, 2.9, 3.2}, {0.999f, 9.9, 10.2}};
    for (const auto& c : cases) {
        Ref<Body> me;
        Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
        brain->temperament = c.temperament;
        brain->setMode(zv::brainZombie);
        // The last two arguments are the shortest and longest wait; 5 is the radius in which the
        // goal must lie.
        brain->startAction(zv::actionWander, zv::WanderInit(Ref<zv::Object>(), 5.0f, 1, 3.0f, 10.0f));
        auto& wander = action<zv::WanderAction>(*brain, zv::actionWander);
        tick(*brain, 0.1);
        EXPECT_LE(flatDistance(wander.goal, Vector4(0, 0, 0, 1)), 5.0f);
        // Standing at its goal: the agent is stopped and the wait begins.
        brain->getAgent()->stop();
        tick(*brain, 0.1);
        ASSERT_EQ(wander.phase, 1);
        tick(*brain, 0.1);
        ASSERT_TRUE(wander.waitTimer.isRunning());
        // The tick that showed the timer running already took 0.1 s, which is subtracted here.
        tick(*brain, c.before - 0.1);
        EXPECT_EQ(wander.phase, 1) << c.temperament;
        tick(*brain, c.after - c.before);
        EXPECT_EQ(wander.phase, 0) << c.temperament;
        brain->setActive(false);
    }
}

TEST_F(WanderTest, OnTheGridTheGoalIsTheFarthestReachableCellOrTheBodyItself) {
    // The level must have its path finder before a goal is picked, because this test is about
    // goals found on the grid.
    level->pathFinder = Ref<zv::PathFinder>(new zv::PathFinder);
    zv::PathFinder& grid = *level->pathFinder;
    grid.resize(0.0f, 0.0f, 4, 4);
    // An enclosed corridor from cell (18, 20) to (24, 20): only the walks
    // along it get anywhere, the one toward +x farthest.
    for (int x = 18; x <= 24; ++x)
        grid.setCellFlags({x, 20}, zv::pathEnclosed);
    const Vector4 middle = grid.cellCentre({20, 20});
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(middle, 1, me);
    brain->startAction(zv::actionWander, zv::WanderInit(Ref<zv::Object>(), 30.0f, 1, 3.0f, 10.0f));
    auto& wander = action<zv::WanderAction>(*brain, zv::actionWander);
    // From cell 20 the corridor runs 4 cells toward +x and 2 toward -x, so the walk to cell 24
    // wins. The goal is the centre of that cell.
    const Vector4 goal = wander.pickGoal();
    const zv::PathCoord cell = grid.toCell(goal);
    EXPECT_EQ(cell.x, 24);
    EXPECT_EQ(cell.z, 20);
    EXPECT_EQ(goal.x, grid.cellCentre(cell).x);
    EXPECT_EQ(goal.z, grid.cellCentre(cell).z);

    // A corridor of one cell: every walk ends where the body stands.
    for (int x = 18; x <= 24; ++x)
        if (x != 20)
            grid.setCellFlags({x, 20}, 0);
    // With no walk leading anywhere the goal is the body's own position, still a valid point with
    // w = 1, so the caller needs no special case.
    const Vector4 stay = wander.pickGoal();
    EXPECT_EQ(stay.x, middle.x);
    EXPECT_EQ(stay.z, middle.z);
    EXPECT_EQ(stay.w, 1.0f);
}

// A normal brain leaves the wander to look, while a zombie wanders on. The friend 8 units away is
// told of the origin of the hit in both cases.
TEST_F(WanderTest, AHitTurnsTheBodyToLookAtItsOriginAndWarnsItsTeam) {
    Ref<Body> me, mate;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    Ref<zv::AiBrain> mateBrain = thinker(Vector4(8, 0, 0, 1), 1, mate);
    const struct {
        std::uint16_t mode;
        std::uint32_t after;
    } cases[] = {{zv::brainNormal, zv::actionLook}, {zv::brainZombie, zv::actionWander}};
    for (const auto& c : cases) {
        brain->setMode(c.mode);
        brain->startAction(zv::actionWander, zv::WanderInit(Ref<zv::Object>(), 5.0f, 1, 3.0f, 10.0f));
        zv::DamageInfo hit;
        hit.sourcePosition = Vector4(-30, 0, 4, 1);
        // The action is told of the hit directly, so the body's own damage handling plays no part
        // in the result.
        brain->getCurrentAction()->onDamage(hit);
        EXPECT_EQ(current(*brain), c.after) << c.mode;
        EXPECT_TRUE(mateBrain->isGlanceDue());
        EXPECT_EQ(mateBrain->takeGlance().x, -30.0f);
        // The friend's glance is cleared so that the second case has to set it anew.
        mateBrain->glancePoint = Vector4();
    }
}

// The attack is pushed, so the wander waits as the one suspended action and resumes when the fight
// ends. A seek in the same place is replaced for good.
TEST_F(WanderTest, AnEnemyIsFoughtAndThenTheWanderGoesOn) {
    Ref<Body> me;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 0, 0, 1), 1, me);
    Ref<Body> foe = body(Vector4(20, 0, 0, 1), 2);
    brain->startAction(zv::actionWander, zv::WanderInit(Ref<zv::Object>(), 5.0f, 1, 3.0f, 10.0f));
    brain->noteEnemy(foe->getHandle(), true);
    tick(*brain, 1.5);
    EXPECT_EQ(current(*brain), zv::actionAttack);
    ASSERT_EQ(brain->getSuspendedActions().size(), 1u);
    EXPECT_EQ(brain->getSuspendedActions()[0]->getKind(), zv::actionWander);
}

} // namespace
} // namespace aitest
