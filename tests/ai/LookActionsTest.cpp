// The look, hide and cower actions on a brain with a body's agent: how long
// a look lasts and what turns it into a fight, where a hiding body crouches,
// and when a cowering body bolts.

#include <gtest/gtest.h>

#include <cmath>

#include "ai/AttackAction.h"
#include "ai/LookActions.h"
#include "ai/MeleeActions.h"
#include "tests/ai/ActionFixture.h"

namespace aitest {
namespace {

using zv::Vector4;

// The tests drive an action by hand: they start it on a brain, move the game clock with advance,
// then call update and look at the current action or its fields. A timed change therefore shows at
// the next update, not at the moment the time runs out.
class LookActionsTest : public ActionFixture {
protected:
    // The empty target goes with the 1 that selects the point as the thing to look at. The point
    // is kept off the origin, because a look with no target and a point at the origin is reported
    // as an invalid init.
    static zv::LookInit pointLook(float seconds, float attackLimit = zv::unlimitedTime) {
        return zv::LookInit({}, Vector4(5, 0, 5, 1), 1, seconds, attackLimit);
    }
};

// ---- look ----

TEST_F(LookActionsTest, ALookEndsAtTheFirstUpdateAfterItsDuration) {
    struct Case {
        float duration, waited;
        bool done;
    };
    // The waits of 4.9 and 5.1 seconds bracket the five-second duration. With nothing suspended
    // beneath it, a look that ends leaves the brain on guard.
    for (const Case c : {Case{5.0f, 4.9f, false}, Case{5.0f, 5.1f, true}, Case{zv::unlimitedTime, 10000.0f, false}}) {
        GestureBrain& brain = makeBrain();
        brain.startAction(zv::actionLook, pointLook(c.duration));
        advance(c.waited);
        brain.getCurrentAction()->update();
        EXPECT_EQ(current(brain), c.done ? zv::actionGuard : zv::actionLook) << c.duration << " " << c.waited;
    }
}

// The phase is -1 until the first update, which makes it 0. It is still 0 at 1.0 second and has
// become 1 by 2.5 seconds, on either side of the two-second settling time.
TEST_F(LookActionsTest, ALookSettlesInTwoSecondsAndAResumedLookKeepsItsPhase) {
    GestureBrain& brain = makeBrain();
    brain.startAction(zv::actionLook, pointLook(zv::unlimitedTime));
    auto& look = action<zv::LookAction>(brain, zv::actionLook);
    EXPECT_EQ(look.phase, -1);
    look.update();
    EXPECT_EQ(look.phase, 0);
    advance(1.0);
    look.update();
    EXPECT_EQ(look.phase, 0);
    advance(1.5);
    look.update();
    EXPECT_EQ(look.phase, 1);
    // Pushing the reload suspends the look and finishing it brings the look back. No update comes
    // in between, so a phase of 1 means the old state was resumed; a look begun afresh would read
    // -1.
    brain.pushAction(zv::actionReload, zv::ReloadInit());
    brain.finishAction();
    ASSERT_EQ(current(brain), zv::actionLook);
    EXPECT_EQ(look.phase, 1);
}

TEST_F(LookActionsTest, AnObjectLookKeepsThePointAndAPointLookKeepsTheTarget) {
    GestureBrain& brain = makeBrain();
    auto someone = enemyAt(Vector4(0, 0, 30, 1));
    // The reference is taken before any look starts and holds for all three starts, since the
    // brain keeps one state object for this kind of action. That is why the target of the first
    // look is still there after the second, which sets just the point.
    auto& look = action<zv::LookAction>(brain, zv::actionLook);
    brain.startAction(zv::actionLook, zv::LookInit(someone, Vector4(), 0, 5.0f, 2.0f));
    EXPECT_EQ(look.lookAtObject, 1);
    EXPECT_EQ(look.target.get(), someone.get());
    brain.startAction(zv::actionLook, zv::LookInit({}, Vector4(7, 0, 7, 1), 1, 5.0f, 2.0f));
    EXPECT_EQ(look.lookAtObject, 0);
    EXPECT_EQ(look.point.x, 7.0f);
    EXPECT_EQ(look.target.get(), someone.get()) << "a point look leaves the target as it was";
    // Clearing the log first makes sure that the message checked below comes from this start.
    errors.clear();
    brain.startAction(zv::actionLook, zv::LookInit({}, Vector4(0, 0, 0, 1), 1, 5.0f, 2.0f));
    EXPECT_TRUE(errors.contains("AI ERROR: invalid ActionInit for state look\n"));
    EXPECT_EQ(current(brain), zv::actionLook) << "reported and used all the same";
}

TEST_F(LookActionsTest, AWardenLookingMindsGlancesAndEnemiesWithinReachOnly) {
    struct Case {
        const char* name;
        bool glance;
        float enemyDistance;
        std::uint32_t next;
        std::uint16_t mode;
    };
    // The first case has an enemy within reach as well as the glance, yet the brain stays on the
    // look and drops to normal mode: the glance is dealt with first and the enemy is not acted on
    // in that update. The other two cases put the warden's reach somewhere between 3 and 10 units.
    const Case cases[] = {
        {"a due glance ends the watch, nothing more", true, 3.0f, zv::actionLook, zv::brainNormal},
        {"an enemy 3 units away", false, 3.0f, zv::actionMelee, zv::brainWarden},
        {"an enemy 10 units away", false, 10.0f, zv::actionLook, zv::brainWarden},
    };
    for (const Case& c : cases) {
        GestureBrain& brain = makeBrain();
        brain.setMode(zv::brainWarden);
        brain.startAction(zv::actionLook, pointLook(zv::unlimitedTime));
        auto enemy = enemyAt(Vector4(0, 0, c.enemyDistance, 1));
        brain.noteEnemy(enemy, true);
        if (c.glance) {
            brain.glance(Vector4(0, 0, 30, 1), true);
            advance(0.1);
        }
        brain.getCurrentAction()->update();
        EXPECT_EQ(current(brain), c.next) << c.name;
        EXPECT_EQ(brain.getMode(), c.mode) << c.name;
        // The warden's melee is a single strike at the noted enemy: once is set and persist is
        // not, and the mode stays warden throughout.
        if (c.next == zv::actionMelee) {
            const auto& melee = action<zv::MeleeAction>(brain, zv::actionMelee);
            EXPECT_EQ(melee.once, 1);
            EXPECT_EQ(melee.persist, 0);
            EXPECT_EQ(melee.target.get(), enemy.get());
        }
    }
}

TEST_F(LookActionsTest, ALookTurnsIntoAnAttackWithItsTimeLimit) {
    GestureBrain& brain = makeBrain();
    // The duration and the attack limit differ on purpose, so that handing the wrong one of the
    // two to the attack would show as 5 instead of 7.5.
    brain.startAction(zv::actionLook, pointLook(5.0f, 7.5f));
    auto enemy = enemyAt(Vector4(0, 0, 60, 1));
    brain.noteEnemy(enemy, true);
    brain.getCurrentAction()->update();
    ASSERT_EQ(current(brain), zv::actionAttack);
    const auto& attack = action<zv::AttackAction>(brain, zv::actionAttack);
    EXPECT_EQ(attack.target.get(), enemy.get());
    EXPECT_FLOAT_EQ(attack.settings.timeLimit, 7.5f);
}

// ---- hide ----

TEST_F(LookActionsTest, AHidingBodyWithoutAThreatCrouchesWhereItIsAndStillAttacks) {
    GestureBrain& brain = makeBrain(Vector4(10, 0, 10, 1));
    brain.startAction(zv::actionHide, zv::HideInit({}, false, true));
    auto& hide = action<zv::HideAction>(brain, zv::actionHide);
    EXPECT_EQ(brain.getGait(), zv::gaitRun);
    // Hiding starts at a run. Stopping the agent by hand lets the next update find the body at
    // rest, which is when it crouches.
    brain.getAgent()->stop();
    hide.update();
    EXPECT_EQ(brain.getStance(), 1);
    EXPECT_EQ(current(brain), zv::actionHide);
    advance(60.0);
    hide.update();
    EXPECT_EQ(current(brain), zv::actionHide) << "hiding never ends by itself";
    auto enemy = enemyAt(Vector4(10, 0, 50, 1));
    brain.noteEnemy(enemy, true);
    hide.update();
    EXPECT_EQ(current(brain), zv::actionAttack);
}

TEST_F(LookActionsTest, AHidingBodyPushesALookAtANearGlanceAndResumesAfterIt) {
    GestureBrain& brain = makeBrain();
    brain.startAction(zv::actionHide, zv::HideInit({}, false, true));
    brain.getAgent()->stop();
    brain.glance(Vector4(0, 0, 40, 1), true);
    advance(0.1);
    brain.getCurrentAction()->update();
    ASSERT_EQ(current(brain), zv::actionLook);
    ASSERT_EQ(brain.getSuspendedActions().size(), 1u);
    EXPECT_EQ(brain.getSuspendedActions()[0]->getKind(), zv::actionHide);
    EXPECT_EQ(brain.getMoveStyle(), zv::moveCombat);
    // The pushed look has a limited duration, which 5.5 seconds outlasts, so this update ends it
    // and the suspended hide becomes current again.
    advance(5.5);
    brain.getCurrentAction()->update();
    EXPECT_EQ(current(brain), zv::actionHide);
}

// ---- the glance reaction ----

TEST_F(LookActionsTest, TheGlanceReactionRunsForCoverBeyondSightAndLooksWithin) {
    struct Case {
        const char* name;
        float distance;
        std::uint16_t mode;
        bool alwaysFlinch;
        bool ranForCover;
    };
    // Sight reaches 1.6 x 120 = 192 units here, so 100 lies within it and 200 beyond. The strategy
    // case is also beyond sight but looks instead of running.
    const Case cases[] = {
        {"within sight", 100.0f, zv::brainNormal, true, false},
        {"beyond sight", 200.0f, zv::brainNormal, true, true},
        {"beyond sight, strategy", 200.0f, zv::brainStrategy, false, false},
    };
    for (const Case& c : cases) {
        GestureBrain& brain = makeBrain();
        brain.setMode(c.mode);
        brain.glance(Vector4(0, 0, c.distance, 1), true);
        auto& wander = *brain.getActionState(zv::actionGuard);
        // The reaction is called directly on the guard state. When it returns true the body is
        // already running and guard stays current; when it returns false a look has taken over.
        EXPECT_EQ(wander.reactToGlance(c.alwaysFlinch, false, 1.6f), c.ranForCover) << c.name;
        EXPECT_FALSE(brain.isGlanceDue()) << "taken";
        EXPECT_EQ(brain.getStance(), 1);
        if (c.alwaysFlinch)
            EXPECT_EQ(brain.count(9), 1) << c.name;
        EXPECT_FLOAT_EQ(brain.getVision().getVisibleDistance(), 1.6f * 120.0f);
        EXPECT_EQ(current(brain), c.ranForCover ? zv::actionGuard : zv::actionLook) << c.name;
        if (c.ranForCover) {
            EXPECT_EQ(brain.getGait(), zv::gaitRun);
            EXPECT_TRUE(brain.getAgent()->isMoving());
        }
    }
}

// ---- cower ----

class CowerTest : public LookActionsTest {
protected:
    // A cowering body at (100, 0, 100) whose first decision is due.
    GestureBrain& cowering(const zv::Ref<zv::Object>& threat, float temperament = 0.0f) {
        // The wait timer starts with 3.2 to 4 seconds already on it, so one more second brings it
        // to at least 4.2, past the four-second wait between decisions. The temperament is set
        // before the action starts.
        GestureBrain& brain = makeBrain(Vector4(100, 0, 100, 1));
        brain.temperament = temperament;
        brain.startAction(zv::actionCower, zv::ActionInit(threat));
        advance(1.0);
        return brain;
    }
    // This reads the agent's motion alone, so it cannot tell a new bolt from an earlier one that
    // is still under way.
    static bool bolted(zv::AiBrain& brain) { return brain.getAgent()->isMoving(); }
};

TEST_F(CowerTest, ACoweringBodyBoltsFromAThreatThatCanSeeItOnlyWithin150Units) {
    for (float distance : {100.0f, 200.0f}) {
        auto threat = enemyAt(Vector4(100 + distance, 0, 100, 1));
        GestureBrain& brain = cowering(threat);
        auto& cower = action<zv::CowerAction>(brain, zv::actionCower);
        cower.update();
        EXPECT_EQ(bolted(brain), distance < 150.0f) << distance;
        if (distance < 150.0f) {
            EXPECT_EQ(brain.getStance(), 0);
            // Without a grid: straight away, 75 units.
            EXPECT_NEAR(brain.getAgent()->pendingPoint.x, 25.0f, 0.5f);
        } else {
            // The stance of a body that stays put is the action's own choice, so it is compared
            // with the crouch field and not with a fixed number.
            EXPECT_EQ(brain.getStance(), cower.crouch);
        }
        EXPECT_EQ(brain.getMoveStyle(), zv::movePanic);
    }
}

TEST_F(CowerTest, BehindAWallTheBodyBoltsOnlyWithinItsTemperamentsDistance) {
    struct Case {
        float temperament, distance;
        bool bolts;
    };
    // The limit grows with the temperament: it lies between 25 and 35 units at 0 and between 45
    // and 55 at 0.99. All four distances are well inside the 150 units that apply when the threat
    // can see the body, so the wall is what holds the 35 and 55 cases back.
    const Case cases[] = {{0.0f, 25.0f, true}, {0.0f, 35.0f, false}, {0.99f, 45.0f, true}, {0.99f, 55.0f, false}};
    zv::PathFinder& grid = makeGrid();
    // A wall across x = 112 between the body and the threats.
    for (std::int32_t z = 30; z < 70; ++z)
        grid.setCellFlags(zv::PathCoord{56, z}, 0x01);
    for (const Case& c : cases) {
        auto threat = enemyAt(Vector4(100 + c.distance, 0, 100, 1));
        GestureBrain& brain = cowering(threat, c.temperament);
        brain.getActionState(zv::actionCower)->update();
        EXPECT_EQ(bolted(brain), c.bolts) << c.temperament << " " << c.distance;
    }
}

TEST_F(CowerTest, AHurtBodyBoltsAgainEvenOnTheRunAndTakesItsAttackerAsTheThreat) {
    // This threat is 300 units off and the shooter 280, both beyond the 150 at which sight alone
    // causes a bolt. The clock does not move between the updates either, so the hit itself must
    // set off the run without waiting for the timer. The goal is 75 units from z = 100, away from
    // the shooter: z = 25.
    auto far = enemyAt(Vector4(400, 0, 100, 1));
    GestureBrain& brain = cowering(far);
    auto& cower = action<zv::CowerAction>(brain, zv::actionCower);
    cower.update();
    ASSERT_FALSE(bolted(brain));
    auto shooter = enemyAt(Vector4(100, 0, 380, 1));
    zv::DamageInfo hit;
    hit.attacker = shooter.get();
    cower.onDamage(hit);
    EXPECT_EQ(cower.threat.get(), shooter.get());
    cower.update();
    ASSERT_TRUE(bolted(brain));
    EXPECT_NEAR(brain.getAgent()->pendingPoint.z, 25.0f, 0.5f) << "away from the shooter";
    // The body is already moving, so bolted would be true in any case; the cleared startled flag
    // is what shows that the second hit was handled.
    cower.onDamage(hit);
    cower.update();
    EXPECT_TRUE(bolted(brain));
    EXPECT_EQ(cower.startled, 0) << "consumed";
}

TEST_F(CowerTest, NearGunfireMakesTheBodyBoltMostOfTheTime) {
    int bolts = 0;
    constexpr int runs = 200;
    auto far = enemyAt(Vector4(400, 0, 100, 1));
    for (int i = 0; i < runs; ++i) {
        GestureBrain& brain = cowering(far);
        zv::FireReceiver& fire = brain.getFireReceiver();
        // The shot passes 2 units from the body, and the threat is too far away to cause a bolt by
        // sight. The update resets the level to 0 whether or not the body bolts, so one burst is
        // judged once.
        fire.level = 0.5f;
        fire.decayTimer.start();
        fire.passPoint = Vector4(102, 1, 100, 1);
        brain.getActionState(zv::actionCower)->update();
        bolts += bolted(brain);
        EXPECT_EQ(fire.level, 0.0f);
    }
    // At odds of 0.7, 200 runs give about 140 bolts with a standard deviation of about 6.5. The
    // bounds of 110 and 170 are more than four deviations away, so chance alone will hardly fail
    // the test.
    EXPECT_GT(bolts, runs * 55 / 100) << "odds 0.7";
    EXPECT_LT(bolts, runs * 85 / 100) << "odds 0.7";
}

TEST_F(CowerTest, CoweringEndsTwentySecondsAfterTheLastBolt) {
    auto far = enemyAt(Vector4(400, 0, 100, 1));
    GestureBrain& brain = cowering(far);
    auto& cower = action<zv::CowerAction>(brain, zv::actionCower);
    // The helper has already let one second pass, so the updates fall at 19.5 and 20.5 seconds.
    // The body does not bolt here, so the twenty seconds count from the start of the action.
    advance(18.5);
    cower.update();
    EXPECT_EQ(current(brain), zv::actionCower);
    advance(1.0);
    cower.update();
    EXPECT_EQ(current(brain), zv::actionGuard);
}

TEST_F(CowerTest, AFailedRunWaitsFourSecondsBeforeTheNextDecision) {
    auto near = enemyAt(Vector4(120, 0, 100, 1));
    GestureBrain& brain = cowering(near);
    auto& cower = action<zv::CowerAction>(brain, zv::actionCower);
    // The threat is 20 units away and would cause a bolt at once, but the failed seek stops it.
    // The retries come 3.5 and 4.5 seconds later, on either side of the wait.
    brain.getAgent()->seekFailed = true;
    cower.update();
    EXPECT_FALSE(bolted(brain));
    advance(3.5);
    cower.update();
    EXPECT_FALSE(bolted(brain));
    advance(1.0);
    cower.update();
    EXPECT_TRUE(bolted(brain));
}

TEST_F(CowerTest, ACowerStartedEarlyInASessionMakesItsFirstDecisionWithinAMoment) {
    // However little game time has passed, the wait timer reads as running
    // with nearly four seconds on it.
    const double was = zv::getGameTime();
    // At 0.5 seconds the timer must show more elapsed time than the session has had and still
    // count as running. With at least 3.2 of the four seconds gone, the first decision is at most
    // 0.8 seconds away.
    for (double now : {0.5, 1000.0}) {
        advance(now - zv::getGameTime());
        GestureBrain& brain = makeBrain(Vector4(100, 0, 100, 1));
        brain.startAction(zv::actionCower, zv::ActionInit());
        const auto& cower = action<zv::CowerAction>(brain, zv::actionCower);
        EXPECT_TRUE(cower.waitTimer.isRunning()) << now;
        EXPECT_GE(cower.waitTimer.elapsed(), 3.2f - 1e-3f) << now;
        EXPECT_LE(cower.waitTimer.elapsed(), 4.0f) << now;
    }
    // Puts the game clock back to where it stood, as the loop set it to fixed times.
    advance(was - zv::getGameTime());
}

TEST_F(CowerTest, ASavedCowerRoundTrips) {
    auto threat = enemyAt(Vector4(150, 0, 100, 1));
    threat->setName("bully");
    // The threat gets a name and an entry in the level's map so that the read can find the same
    // object again.
    level->nameMap["bully"] = threat;
    GestureBrain& brain = cowering(threat);
    auto& cower = action<zv::CowerAction>(brain, zv::actionCower);
    cower.update();
    // Set by hand after the update, so that the value read back differs from the 0 that a handled
    // hit leaves.
    cower.startled = 1;
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(cower.write(out));
    zv::CowerAction back;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(back.threat.get(), threat.get());
    EXPECT_NEAR(back.threatPosition.x, 150.0f, 1e-3f);
    EXPECT_EQ(back.startled, 1);
    EXPECT_TRUE(back.runTimer.isRunning());
    EXPECT_NEAR(back.runTimer.elapsed(), cower.runTimer.elapsed(), 1e-3f);
}

} // namespace
} // namespace aitest
