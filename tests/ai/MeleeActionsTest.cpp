// The melee and reload actions on a brain with a body's agent: closing in,
// striking, giving up or turning to gunfire; kneeling, cover and the blow
// struck out of a reload.

#include <gtest/gtest.h>

#include "ai/FireActions.h"
#include "ai/MeleeActions.h"
#include "tests/ai/ActionFixture.h"

namespace aitest {
namespace {

using zv::Vector4;

// Runs the melee and reload actions by hand: a test makes a brain, starts an action with its init
// record, steps it and reads back the current action, the gestures played and the state left on
// the body. Game time is moved with advance, so a wait can be placed just before or after a limit.
// An action that finishes gives way to the one it interrupted, which is guard in the melee tests
// and the reload itself in the last one.
class MeleeActionsTest : public ActionFixture {};

// ---- melee ----

TEST_F(MeleeActionsTest, AMeleeWithoutATargetSaysSoAndFinishesAtItsFirstUpdate) {
    GestureBrain& brain = makeBrain();
    // Starting with an empty target only logs the error. The action still becomes current, and
    // leaving it is left to update, so a caller sees melee until the next step.
    brain.startAction(zv::actionMelee, zv::MeleeInit({}, true, false));
    EXPECT_TRUE(errors.contains("Invalid melee target passed to MeleeAction!\n"));
    EXPECT_EQ(current(brain), zv::actionMelee);
    brain.getCurrentAction()->update();
    EXPECT_EQ(current(brain), zv::actionGuard);
}

TEST_F(MeleeActionsTest, AStrikeWithinReachIsStruckOnceWhenOnceIsSet) {
    GestureBrain& brain = makeBrain();
    auto victim = enemyAt(Vector4(0, 0, 3, 1));
    brain.startAction(zv::actionMelee, zv::MeleeInit(victim, true, false));
    EXPECT_EQ(brain.getMeleeTarget().get(), victim.get());
    EXPECT_FALSE(brain.getAgent()->facesMotion);
    auto& melee = action<zv::MeleeAction>(brain, zv::actionMelee);
    melee.update();
    EXPECT_EQ(melee.struck, 1);
    EXPECT_EQ(brain.count(7), 1);
    EXPECT_EQ(brain.getPendingBark(), zv::barkGrunt);
    EXPECT_EQ(brain.meleeStrikes, 1u);
    // The strike is already recorded, so this update ends the action instead of hitting again.
    // Ending also drops the brain's melee target and lets the body face its motion again, undoing
    // what the start set.
    melee.update();
    EXPECT_EQ(brain.count(7), 1) << "never a second blow";
    EXPECT_EQ(current(brain), zv::actionGuard);
    EXPECT_TRUE(brain.getMeleeTarget().isNull());
    EXPECT_TRUE(brain.getAgent()->facesMotion);
}

TEST_F(MeleeActionsTest, APersistentAttackerChasesUpToTwiceItsChargeDistance) {
    struct Case {
        float times; // x MeleeChargeDistance
        bool persist;
        bool chases;
    };
    // With a charge distance of 15, the persistent limit is 30: a target at 22.5 is chased and one
    // at 37.5 is given up. Without persist, 22.5 is already too far.
    for (const Case c : {Case{1.5f, true, true}, Case{2.5f, true, false}, Case{1.5f, false, false}}) {
        GestureBrain& brain = makeBrain();
        const float charge = brain.getConfig().isValid() ? brain.getConfig()->MeleeChargeDistance : 15.0f;
        auto victim = enemyAt(Vector4(0, 0, c.times * charge, 1));
        brain.startAction(zv::actionMelee, zv::MeleeInit(victim, false, c.persist));
        brain.getCurrentAction()->update();
        EXPECT_EQ(current(brain), c.chases ? zv::actionMelee : zv::actionGuard) << c.times << " " << c.persist;
        EXPECT_EQ(brain.getAgent()->isMoving(), c.chases);
    }
}

TEST_F(MeleeActionsTest, AnArmedAttackerShootsATargetItCannotCatchInThreeSeconds) {
    struct Case {
        const char* name;
        bool armed;
        std::uint16_t mode;
        float waited;
        std::uint32_t next;
    };
    // The waits lie half a second either side of the three second limit. The last two rows show
    // that time alone is not enough: the attacker needs a weapon, and a warden stays in melee even
    // with one.
    const Case cases[] = {
        {"armed, 3.5 s", true, zv::brainNormal, 3.5f, zv::actionFire},
        {"armed, 2.5 s", true, zv::brainNormal, 2.5f, zv::actionMelee},
        {"unarmed, 3.5 s", false, zv::brainNormal, 3.5f, zv::actionMelee},
        {"armed warden, 3.5 s", true, zv::brainWarden, 3.5f, zv::actionMelee},
    };
    for (const Case& c : cases) {
        GestureBrain& brain = makeBrain();
        brain.setMode(c.mode);
        if (c.armed)
            arm(brain);
        // For a charge distance of 15, 20 units is out of striking reach but inside the persistent
        // limit of 30, so distance does not end the chase and the wait decides.
        auto victim = enemyAt(Vector4(0, 0, 20, 1));
        brain.startAction(zv::actionMelee, zv::MeleeInit(victim, false, true));
        advance(c.waited);
        brain.getCurrentAction()->update();
        EXPECT_EQ(current(brain), c.next) << c.name;
        if (c.next == zv::actionFire) {
            const auto& fire = action<zv::FireAction>(brain, zv::actionFire);
            EXPECT_EQ(fire.target.get(), victim.get());
            EXPECT_EQ(fire.reloadWhenEmpty, 1);
            // One sum checks four flags, since flags of 0 or 1 add up to 0 only when each is
            // clear.
            EXPECT_EQ(fire.oneShotOneKill + fire.useSecondary + fire.fireOnTheMove + fire.zeroFlag, 0);
        }
    }
}

TEST_F(MeleeActionsTest, AFailedPathTurnsAnAttackerThatMayShootToGunfire) {
    for (std::uint16_t mode : {zv::brainNormal, zv::brainZombie}) {
        GestureBrain& brain = makeBrain();
        brain.setMode(mode);
        auto victim = enemyAt(Vector4(0, 0, 20, 1));
        brain.startAction(zv::actionMelee, zv::MeleeInit(victim, false, true));
        // No time is advanced and arm is not called, so the failed path alone causes the switch to
        // gunfire. A zombie keeps to melee despite it.
        brain.getAgent()->seekFailed = true;
        brain.getCurrentAction()->update();
        EXPECT_EQ(current(brain), mode == zv::brainZombie ? zv::actionMelee : zv::actionFire) << mode;
    }
}

TEST_F(MeleeActionsTest, TheDebugTextNamesTheMeleesFlags) {
    GestureBrain& brain = makeBrain();
    auto victim = enemyAt(Vector4(0, 0, 20, 1));
    brain.startAction(zv::actionMelee, zv::MeleeInit(victim, true, false));
    EXPECT_EQ(brain.getCurrentAction()->getDebugText(), "hastarget?: 1\nonce?: 1\npersist?: 0\n");
}

// ---- reload ----

TEST_F(MeleeActionsTest, KneelingFollowsTheOddsAndSparesACrouchingBody) {
    struct Case {
        int stance;
        float odds;
        int expectLow, expectHigh; // kneels in 400
    };
    // Odds of 0.75 over 400 rounds give 300 kneels on average with a standard deviation near 8.7,
    // so the band of 260 to 340 is more than four deviations wide on each side.
    for (const Case c : {Case{0, 0.75f, 260, 340}, Case{0, 0.0f, 0, 2}, Case{1, 0.75f, 0, 0}}) {
        GestureBrain& brain = makeBrain();
        int kneels = 0;
        for (int i = 0; i < 400; ++i) {
            brain.setStance(c.stance);
            auto& reload = action<zv::ReloadAction>(brain, zv::actionReload);
            brain.startAction(zv::actionReload, zv::ReloadInit({}, true, c.odds, false, false));
            reload.startReload();
            // Only a body that began at stance 0 can be seen to kneel, so rounds begun at stance 1
            // are not counted.
            kneels += c.stance == 0 && brain.getStance() == 1;
            brain.finishAction();
            EXPECT_EQ(brain.getStance(), c.stance) << "back as it was";
        }
        EXPECT_GE(kneels, c.expectLow) << c.stance << " " << c.odds;
        EXPECT_LE(kneels, c.expectHigh) << c.stance << " " << c.odds;
    }
}

TEST_F(MeleeActionsTest, CockingPlaysItsOwnGestureWithoutKneelingOrBark) {
    GestureBrain& brain = makeBrain();
    // The false after the empty threat selects cocking. The odds of 1.0 are there to show that
    // they are not consulted for it.
    brain.startAction(zv::actionReload, zv::ReloadInit({}, false, 1.0f, false, false));
    brain.getCurrentAction()->update();
    EXPECT_EQ(brain.gestures, std::vector<std::uint16_t>{6});
    EXPECT_EQ(brain.getPendingBark(), zv::barkNone);
}

TEST_F(MeleeActionsTest, AReloadInCoverWaitsUntilTheBodyStops) {
    GestureBrain& brain = makeBrain(Vector4(100, 0, 100, 1));
    makeGrid();
    auto threat = enemyAt(Vector4(100, 0, 140, 1));
    // Kneeling odds of 0 leave the cover flag, the last argument, as what can hold the reload
    // back.
    brain.startAction(zv::actionReload, zv::ReloadInit(threat, true, 0.0f, false, true));
    auto& reload = action<zv::ReloadAction>(brain, zv::actionReload);
    // Whatever cover was found, the body is on the move until it stops.
    brain.seekTo(Vector4(100, 0, 60, 1), 0, 0.5f);
    // While the body moves, neither the reload gesture nor its timer may start; otherwise the
    // reload would run on the way to cover.
    reload.update();
    EXPECT_EQ(brain.count(5), 0);
    EXPECT_FALSE(reload.reloadTimer.isRunning());
    brain.getAgent()->stop();
    reload.update();
    EXPECT_EQ(brain.count(5), 1);
}

TEST_F(MeleeActionsTest, ASecondCoverSearchWithinTheWaitIsSkipped) {
    struct Case {
        float temperament, waited;
        bool searches;
    };
    // The pairs bracket a wait of about 30 seconds at temperament 0 and about 45 at temperament 1,
    // each one second to either side.
    for (const Case c : {Case{0.0f, 29.0f, false}, Case{0.0f, 31.0f, true}, Case{1.0f, 44.0f, false},
                         Case{1.0f, 46.0f, true}}) {
        GestureBrain& brain = makeBrain();
        brain.temperament = c.temperament;
        auto& reload = action<zv::ReloadAction>(brain, zv::actionReload);
        Vector4 point;
        reload.findReloadCover(Vector4(0, 0, 40, 1), point);
        const float first = reload.coverTimer.startTime;
        advance(c.waited);
        reload.findReloadCover(Vector4(0, 0, 40, 1), point);
        // A search restarts the cover timer, so a changed start time is the sign that one ran.
        // Whether cover was found does not matter here.
        EXPECT_EQ(reload.coverTimer.startTime != first, c.searches) << c.temperament << " " << c.waited;
    }
}

TEST_F(MeleeActionsTest, AnEnemyComingCloseDuringAReloadGetsOneBlowAndTheReloadResumes) {
    GestureBrain& brain = makeBrain();
    auto enemy = enemyAt(Vector4(0, 0, 4, 1));
    // The reload is started without a threat, so the enemy has to be noted first: update takes it
    // from the brain and stores it as the reload's threat.
    brain.noteEnemy(enemy, true);
    brain.startAction(zv::actionReload, zv::ReloadInit({}, true, 0.75f, true, false));
    brain.getCurrentAction()->update();
    ASSERT_EQ(current(brain), zv::actionMelee);
    const auto& melee = action<zv::MeleeAction>(brain, zv::actionMelee);
    EXPECT_EQ(melee.target.get(), enemy.get());
    // Once set and persist clear limit the interruption to a single blow without a chase, so the
    // reload is soon taken up again.
    EXPECT_EQ(melee.once, 1);
    EXPECT_EQ(melee.persist, 0);
    EXPECT_EQ(action<zv::ReloadAction>(brain, zv::actionReload).threat.get(), enemy.get());
    brain.getCurrentAction()->update();
    EXPECT_EQ(brain.count(7), 1);
    // The update before this one struck the blow; this one finds it struck and finishes the melee,
    // which uncovers the waiting reload.
    brain.getCurrentAction()->update();
    EXPECT_EQ(current(brain), zv::actionReload) << "resumed";
}

} // namespace
} // namespace aitest
