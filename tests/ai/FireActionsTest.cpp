// The fire, grenade and guard actions on a brain with a body's agent: the
// burst, the aim, the reload hand-over, the throw's timing, and how a guard
// meets enemies, noises and damage.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ai/FireActions.h"
#include "ai/LookActions.h"
#include "ai/MeleeActions.h"
#include "tests/ai/ActionFixture.h"

namespace aitest {
namespace {

using zv::Vector4;

// The tests start an action on a brain through startAction, call its update by hand and move the
// clock in between, so each tick and each wait is under their control. What happened is read from
// the counters on the gun, the list of gestures, the brain's action flags and the kind of the
// current action; an action that finishes leaves the brain on guard. The guard tests give the
// brain a noise, an enemy, damage or a flagged cell and check which action takes over.
class FireActionsTest : public ActionFixture {
protected:
    // Ticks the fire action until it hands over (at most 200 ticks of 0.05 s).
    static void fireOut(zv::AiBrain& brain) {
        // The limit of 200 ticks, 10 s of game time, keeps a fire action that never hands over
        // from hanging the run; the checks after the loop then fail instead.
        for (int i = 0; i < 200 && current(brain) == zv::actionFire; ++i) {
            brain.getCurrentAction()->update();
            advance(0.05);
        }
    }
};

// The length is drawn when the action starts, between the two bounds given to arm. Gesture 1 is
// played for each shot, so its count must match the draw, while the gun sees one burst start and
// one burst end however many shots there are.
TEST_F(FireActionsTest, ABurstFiresItsDrawnLengthOnceAimed) {
    struct Case {
        std::int32_t lo, hi;
    };
    for (const Case c : {Case{3, 3}, Case{1, 1}, Case{2, 5}}) {
        GestureBrain& brain = makeBrain();
        zv::Ref<CountingGun> gun = arm(brain, c.lo, c.hi);
        auto target = enemyAt(Vector4(0, 0, 20, 1));
        // After the target, the second argument asks for a reload when empty, the fourth for one
        // shot one kill and the fifth for the secondary weapon.
        brain.startAction(zv::actionFire, zv::FireInit(target, true, false, false, false, false));
        auto& fire = action<zv::FireAction>(brain, zv::actionFire);
        // Read before the burst runs, so the shots are compared with the length drawn at the
        // start.
        const std::uint16_t drawn = fire.burstLength;
        if (c.lo == c.hi)
            EXPECT_EQ(drawn, c.lo);
        EXPECT_GE(drawn, c.lo);
        EXPECT_LE(drawn, c.hi);
        EXPECT_EQ(brain.getActionFlags() & zv::actionFlagAiming, zv::actionFlagAiming);
        fireOut(brain);
        EXPECT_EQ(brain.count(1), drawn) << c.lo << ".." << c.hi;
        EXPECT_EQ(gun->bursts, 1);
        EXPECT_EQ(gun->burstEnds, 1);
        EXPECT_EQ(brain.getFireTarget().get(), target.get());
        EXPECT_EQ(current(brain), zv::actionGuard);
        EXPECT_EQ(brain.getActionFlags() & zv::actionFlagAiming, 0) << "not aiming before: the flag goes";
    }
}

TEST_F(FireActionsTest, TheGestureFollowsTheShotKind) {
    struct Case {
        bool oneShot, secondary;
        std::uint16_t gesture;
    };
    for (const Case c : {Case{false, false, 1}, Case{true, false, 3}, Case{true, true, 4}}) {
        GestureBrain& brain = makeBrain();
        arm(brain);
        // The secondary shot needs a weapon in slot 1; the same gun fills both slots.
        brain.bodyWeapons[1] = brain.bodyWeapons[0];
        auto target = enemyAt(Vector4(0, 0, 10, 1));
        brain.startAction(zv::actionFire, zv::FireInit(target, true, false, c.oneShot, c.secondary, false));
        fireOut(brain);
        // The list must hold this gesture and no other, so each case is also held to a single
        // shot.
        EXPECT_EQ(brain.gestures, std::vector<std::uint16_t>{c.gesture});
    }
}

// The aim time lies between the two profile values, 0.5 s and 2.5 s, by a share that grows with
// distance and is partly random. At 200 units the share is 1, so the time is exactly 2.5 s.
TEST_F(FireActionsTest, AimTimeGrowsWithDistanceAndReachesItsMostOnlyFarAway) {
    GestureBrain& brain = makeBrain();
    arm(brain);
    zv::Ref<zv::AiConfig> profile(new zv::AiConfig);
    profile->AttackAimTimeMin = 0.5f;
    profile->AttackAimTimeMax = 2.5f;
    brain.setConfig(profile);
    auto& fire = action<zv::FireAction>(brain, zv::actionFire);
    brain.startAction(zv::actionFire, zv::FireInit(zv::Ref<zv::Object>(), true, false, false, false, false));
    EXPECT_EQ(fire.aimTime, 0.5f) << "no target: the shortest aim";
    auto far = enemyAt(Vector4(0, 0, 200, 1));
    auto at160 = enemyAt(Vector4(0, 0, 160, 1));
    auto near = enemyAt(Vector4(0, 0, 100, 1));
    // The time is drawn afresh at each start, so the bounds are tried over 20 draws.
    for (int draw = 0; draw < 20; ++draw) {
        brain.startAction(zv::actionFire, zv::FireInit(far, true, false, false, false, false));
        EXPECT_FLOAT_EQ(fire.aimTime, 2.5f);
        brain.startAction(zv::actionFire, zv::FireInit(at160, true, false, false, false, false));
        // 160 of 200 units is a share of at least 0.8, hence 0.5 + 2 * 0.8 = 2.1 s. The small
        // allowance covers float rounding.
        EXPECT_GE(fire.aimTime, 0.5f + 2.0f * 0.8f - 1e-4f);
        EXPECT_LE(fire.aimTime, 2.5f);
        brain.startAction(zv::actionFire, zv::FireInit(near, true, false, false, false, false));
        // The bound uses 0.76, a little above the 0.75 that the share can reach at 100 units: 0.5
        // + 2 * 0.76 = 2.02 s.
        EXPECT_LT(fire.aimTime, 0.5f + 2.0f * 0.76f) << "100 units: at most 0.75 of the way";
    }
}

TEST_F(FireActionsTest, TheFirstShotWaitsForTheAimAndTheBodyToFaceTheTarget) {
    GestureBrain& brain = makeBrain();
    arm(brain);
    zv::Ref<zv::AiConfig> profile(new zv::AiConfig);
    // Equal bounds make the aim time exactly 1 s, whatever the distance or the draw.
    profile->AttackAimTimeMin = profile->AttackAimTimeMax = 1.0f;
    brain.setConfig(profile);
    auto behind = enemyAt(Vector4(0, 0, -20, 1));
    brain.startAction(zv::actionFire, zv::FireInit(behind, true, false, false, false, false));
    auto& fire = action<zv::FireAction>(brain, zv::actionFire);
    fire.update();
    advance(2.0);
    fire.update();
    EXPECT_EQ(fire.shotsFired, 0) << "facing away";
    // Two seconds are twice the aim time, yet the timer has not even started: time spent facing
    // away does not count as aiming.
    EXPECT_FALSE(fire.aimTimer.isRunning());

    auto ahead = enemyAt(Vector4(0, 0, 20, 1));
    // Starting again with a target in front gives the same action a fresh aim.
    brain.startAction(zv::actionFire, zv::FireInit(ahead, true, false, false, false, false));
    fire.update();
    advance(0.9);
    fire.update();
    EXPECT_EQ(fire.shotsFired, 0);
    // 0.9 s is short of the aim time of 1 s; with 0.2 s more it is 1.1 s, and the first shot
    // falls.
    advance(0.2);
    fire.update();
    EXPECT_EQ(fire.shotsFired, 1);
}

// A gun that has to be cocked goes to the reload action even though no reload was asked for, but
// with the reload flag at 0. An empty gun goes there only if asked, and otherwise the action ends
// on guard.
TEST_F(FireActionsTest, AnEmptyOrUncockedGunHandsOverAsItMust) {
    struct Case {
        const char* name;
        bool reloadWhenEmpty;
        bool empty;
        std::uint32_t next;
        std::uint8_t reload; // the reload record's reload and melee flags
    };
    const Case cases[] = {
        {"recock, rounds left", false, false, zv::actionReload, 0},
        {"empty, reload asked", true, true, zv::actionReload, 1},
        {"empty, reload not asked", false, true, zv::actionGuard, 0},
    };
    for (const Case& c : cases) {
        GestureBrain& brain = makeBrain();
        // A burst of five is still unfinished after the first shot, so the hand-over comes from
        // the state of the gun and not from the end of the burst.
        zv::Ref<CountingGun> gun = arm(brain, 5, 5);
        auto target = enemyAt(Vector4(0, 0, 10, 1));
        brain.startAction(zv::actionFire, zv::FireInit(target, c.reloadWhenEmpty, false, false, false, false));
        auto& fire = action<zv::FireAction>(brain, zv::actionFire);
        fire.update();
        // Long enough to get past the aim, so that this update fires the first shot.
        advance(5.0);
        fire.update();
        ASSERT_EQ(fire.shotsFired, 1) << c.name;
        if (c.empty)
            gun->setAmmo(0);
        else
            gun->cockPending = 1;
        fire.update();
        EXPECT_EQ(current(brain), c.next) << c.name;
        if (c.next == zv::actionReload) {
            const auto& reload = action<zv::ReloadAction>(brain, zv::actionReload);
            // The fire target is not passed on as the threat of the reload.
            EXPECT_TRUE(reload.threat.isNull()) << c.name;
            EXPECT_EQ(reload.settings.reload, c.reload) << c.name;
            EXPECT_EQ(reload.settings.melee, c.reload) << c.name;
            EXPECT_EQ(reload.settings.takeCover, 0) << c.name;
            EXPECT_FLOAT_EQ(reload.settings.kneelOdds, 0.75f) << c.name;
        }
    }
}

// Even without a weapon the action can be started; its first update ends it without a gesture.
TEST_F(FireActionsTest, WithoutAWeaponTheFireActionFinishesAtOnce) {
    GestureBrain& brain = makeBrain();
    auto target = enemyAt(Vector4(0, 0, 10, 1));
    brain.startAction(zv::actionFire, zv::FireInit(target, true, false, false, false, false));
    brain.getCurrentAction()->update();
    EXPECT_EQ(current(brain), zv::actionGuard);
    EXPECT_TRUE(brain.gestures.empty());
}

TEST_F(FireActionsTest, ASavedFireActionKeepsItsFlagsAndStartsItsCountersAfresh) {
    GestureBrain& brain = makeBrain();
    auto target = enemyAt(Vector4(0, 0, 10, 1));
    target->setName("victim");
    // The record holds the target by name, and the reader looks it up in the level, so the name
    // has to be registered there.
    level->nameMap["victim"] = target;
    auto& fire = action<zv::FireAction>(brain, zv::actionFire);
    brain.startAction(zv::actionFire, zv::FireInit(target, false, false, true, false, false));
    fire.wasAiming = 1;
    // The shot count is set to 3 here and to 7 in the reader, so the 0 expected below shows that
    // it is neither stored nor left as it was.
    fire.shotsFired = 3;
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(fire.write(out));
    // The name with one byte to end it, then four more bytes: 6 + 1 + 4 = 11 for victim.
    EXPECT_EQ(bytes.size(), std::string("victim").size() + 1 + 4);
    zv::FireAction back;
    back.shotsFired = 7;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(back.target.get(), target.get());
    EXPECT_EQ(back.reloadWhenEmpty, 0);
    EXPECT_EQ(back.oneShotOneKill, 1);
    EXPECT_EQ(back.wasAiming, 1);
    EXPECT_EQ(back.shotsFired, 0);
    // One byte short is enough for the read to report failure.
    bytes.resize(bytes.size() - 1);
    zv::MemReadStream cut(&bytes);
    EXPECT_FALSE(back.read(cut));
}

// ---- grenade ----

TEST_F(FireActionsTest, AGrenadeLeavesTheHandLaterStandingThanCrouched) {
    struct Case {
        int stance;
        // Seconds from the start of the action to the throw. Stance 1, crouched, releases at 1.3 s
        // and stance 0, standing, at 2.1 s.
        float release;
    };
    for (const Case c : {Case{1, 1.3f}, Case{0, 2.1f}}) {
        GestureBrain& brain = makeBrain();
        zv::Ref<CountingGun> gun = arm(brain);
        brain.setStance(c.stance);
        auto target = enemyAt(Vector4(0, 0, 30, 1));
        // The aim flags are set beforehand to show that starting the throw clears them.
        brain.setActionFlags(zv::actionFlagAiming | zv::actionFlagAimLeft);
        brain.startAction(zv::actionGrenade, zv::GrenadeInit(target));
        auto& grenade = action<zv::GrenadeAction>(brain, zv::actionGrenade);
        EXPECT_EQ(brain.getActionFlags(), 0);
        EXPECT_EQ(brain.gestures, std::vector<std::uint16_t>{8});
        // The two updates fall 0.05 s before and 0.05 s after the release, for example at 1.25 s
        // and 1.35 s when crouched.
        advance(c.release - 0.05f);
        grenade.update();
        EXPECT_EQ(gun->throws, 0) << c.stance;
        advance(0.1);
        grenade.update();
        EXPECT_EQ(gun->throws, 1) << c.stance;
        EXPECT_EQ(brain.getFireTarget().get(), target.get());
        EXPECT_EQ(current(brain), zv::actionGrenade);
        // The tick that throws does not end the action. The next one does, and must not throw a
        // second time.
        grenade.update();
        EXPECT_EQ(current(brain), zv::actionGuard) << "past 0.8 s: done at the next tick";
        EXPECT_EQ(gun->throws, 1);
    }
}

// ---- guard ----

TEST_F(FireActionsTest, AGuardWalksToANearUnseenNoiseLooksAtAFartherOneAndRunsFromOneOutOfSight) {
    struct Case {
        const char* name;
        float distance;
        std::uint16_t mode;
        std::uint32_t next;
        std::uint16_t gait;
    };
    // The normal limit for walking to a noise lies between 50 and 60 units. 200 units is beyond
    // the sight range of 120 and also beyond the widened 180. Defensive mode looks where normal
    // mode would walk, and strategy mode looks where it would run.
    const Case cases[] = {
        {"50 units behind a wall", 50.0f, zv::brainNormal, zv::actionGuard, zv::gaitWalk},
        {"60 units, within sight range", 60.0f, zv::brainNormal, zv::actionLook, zv::gaitStop},
        {"50 units, defensive", 50.0f, zv::brainDefensive, zv::actionLook, zv::gaitStop},
        {"beyond sight range", 200.0f, zv::brainNormal, zv::actionGuard, zv::gaitRun},
        {"beyond sight range, strategy", 200.0f, zv::brainStrategy, zv::actionLook, zv::gaitStop},
    };
    // A wall across the line from the body to every noise.
    box(0.0f, 0.0f, 10.0f, 20.0f, 10.0f, 0.5f);
    for (const Case& c : cases) {
        GestureBrain& brain = makeBrain();
        brain.setMode(c.mode);
        const Vector4 noise(0, 0, c.distance, 1);
        brain.glance(noise, true);
        // A glance is not acted on at once, so a little time has to pass before it is due.
        advance(0.1);
        ASSERT_TRUE(brain.isGlanceDue());
        brain.getCurrentAction()->update();
        // Going to the noise is done by the guard action itself. The action kind therefore stays
        // the same, and only gait and movement show the difference.
        EXPECT_EQ(current(brain), c.next) << c.name;
        EXPECT_EQ(brain.getMoveStyle(), zv::moveCombat) << c.name;
        if (c.next == zv::actionLook) {
            const auto& look = action<zv::LookAction>(brain, zv::actionLook);
            EXPECT_EQ(look.point.z, c.distance) << c.name;
            EXPECT_FLOAT_EQ(look.duration, 5.0f) << c.name;
        } else {
            EXPECT_EQ(brain.getGait(), c.gait) << c.name;
            EXPECT_TRUE(brain.getAgent()->isMoving()) << c.name;
        }
        // The noise widens the sight range by half, from 120 to 180 units, whichever way the guard
        // responds.
        EXPECT_FLOAT_EQ(brain.getVision().getVisibleDistance(), 1.5f * 120.0f) << c.name;
    }
}

TEST_F(FireActionsTest, AWardenMindsOnlyGlancesAndEnemiesWithinReach) {
    struct Case {
        const char* name;
        bool glance;
        float enemyDistance; // 0: none
        std::uint32_t next;
        std::uint16_t mode;
    };
    // The first row also has an enemy within reach, so it shows that a glance goes before the
    // enemy. It takes the brain out of warden mode as well, while the other rows leave the mode
    // alone.
    const Case cases[] = {
        {"a glance ends the watch", true, 3.0f, zv::actionLook, zv::brainNormal},
        {"an enemy within reach", false, 3.0f, zv::actionMelee, zv::brainWarden},
        {"an enemy beyond reach", false, 10.0f, zv::actionGuard, zv::brainWarden},
    };
    for (const Case& c : cases) {
        GestureBrain& brain = makeBrain();
        brain.setMode(zv::brainWarden);
        auto enemy = enemyAt(Vector4(c.enemyDistance, 0, 0, 1));
        brain.noteEnemy(enemy, true);
        if (c.glance) {
            brain.glance(Vector4(0, 0, 30, 1), true);
            advance(0.1);
        }
        brain.getCurrentAction()->update();
        EXPECT_EQ(current(brain), c.next) << c.name;
        EXPECT_EQ(brain.getMode(), c.mode) << c.name;
        // A warden's look lasts 3 s, against the 5 s of a guard in the noise test.
        if (c.next == zv::actionLook)
            EXPECT_FLOAT_EQ(action<zv::LookAction>(brain, zv::actionLook).duration, 3.0f);
        if (c.next == zv::actionMelee) {
            const auto& melee = action<zv::MeleeAction>(brain, zv::actionMelee);
            // The warden strikes once and does not persist.
            EXPECT_EQ(melee.once, 1);
            EXPECT_EQ(melee.persist, 0);
        }
    }
}

TEST_F(FireActionsTest, AGuardAttacksAnEnemyWithoutLimitUnlessItIsAZombie) {
    // Both modes get the same seen enemy at 40 units; the zombie stays on guard, so only the
    // normal guard reaches the checks on the attack.
    for (std::uint16_t mode : {zv::brainNormal, zv::brainZombie}) {
        GestureBrain& brain = makeBrain();
        brain.setMode(mode);
        auto enemy = enemyAt(Vector4(0, 0, 40, 1));
        brain.noteEnemy(enemy, true);
        brain.getCurrentAction()->update();
        if (mode == zv::brainZombie) {
            EXPECT_EQ(current(brain), zv::actionGuard);
            continue;
        }
        ASSERT_EQ(current(brain), zv::actionAttack);
        EXPECT_EQ(brain.getActionTarget().get(), enemy.get());
    }
}

TEST_F(FireActionsTest, AHurtGuardCrouchesAndLooksWhereTheShotCameFrom) {
    for (std::uint16_t mode : {zv::brainNormal, zv::brainZombie}) {
        GestureBrain& brain = makeBrain();
        brain.setMode(mode);
        zv::DamageInfo hit;
        // Source and hit point differ, so the checks on the look point show that the guard turns
        // to where the shot came from and not to where it struck.
        hit.sourcePosition = Vector4(25, 0, 5, 1);
        hit.hitPoint = Vector4(0, 1, 0, 1);
        brain.getCurrentAction()->onDamage(hit);
        // A zombie ignores the hit altogether, in stance as well as in action.
        if (mode == zv::brainZombie) {
            EXPECT_EQ(current(brain), zv::actionGuard);
            EXPECT_EQ(brain.getStance(), 0);
            continue;
        }
        ASSERT_EQ(current(brain), zv::actionLook);
        EXPECT_EQ(brain.getStance(), 1);
        EXPECT_EQ(brain.getMoveStyle(), zv::moveCombat);
        const auto& look = action<zv::LookAction>(brain, zv::actionLook);
        EXPECT_EQ(look.lookAtObject, 0);
        EXPECT_EQ(look.point.x, 25.0f);
        EXPECT_EQ(look.point.z, 5.0f);
    }
}

// The waits bracket the calming time: about 8 s at temperament 0 and about 15 s at temperament 1.
// Calming puts both the stance and the move style back.
TEST_F(FireActionsTest, AGuardCalmsDownAfterItsTemperamentsTime) {
    struct Case {
        float temperament, waited;
        bool calm;
    };
    for (const Case c : {Case{0.0f, 7.9f, false}, Case{0.0f, 8.1f, true}, Case{1.0f, 14.5f, false},
                         Case{1.0f, 15.5f, true}}) {
        GestureBrain& brain = makeBrain();
        brain.temperament = c.temperament;
        brain.setStance(1);
        brain.setMoveStyle(zv::moveCombat);
        brain.startAction(zv::actionLook, zv::LookInit({}, Vector4(1, 0, 1, 1), 1, 1.0f, 1.0f));
        // Finishing the look brings the guard back as the current action, and the wait is measured
        // from that return.
        brain.finishAction();
        ASSERT_EQ(current(brain), zv::actionGuard);
        advance(c.waited);
        brain.getCurrentAction()->update();
        EXPECT_EQ(brain.getStance(), c.calm ? 0 : 1) << c.temperament << " " << c.waited;
        EXPECT_EQ(brain.getMoveStyle(), c.calm ? zv::moveNormal : zv::moveCombat);
    }
}

TEST_F(FireActionsTest, AGuardOnAStrollingCellWanders) {
    zv::PathFinder& grid = makeGrid();
    // Only the cell under the first brain gets the flag; the second brain stands on another cell
    // and serves as the comparison.
    grid.setCellFlags(grid.toCell(Vector4(50, 0, 50, 1)), 0x40);
    GestureBrain& strolling = makeBrain(Vector4(50, 0, 50, 1));
    // The cell is looked at when the guard takes over again, so no update is needed to set the
    // brain wandering.
    strolling.finishAction();
    EXPECT_EQ(current(strolling), zv::actionWander);
    GestureBrain& standing = makeBrain(Vector4(90, 0, 90, 1));
    standing.finishAction();
    EXPECT_EQ(current(standing), zv::actionGuard);
}

} // namespace
} // namespace aitest
