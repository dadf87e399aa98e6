// The heavy, knife fighter, berserker and horse attacks.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/HorseBrain.h"
#include "ai/SpecialAttacks.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "tests/ai/SoldierFixture.h"

namespace aitest {
namespace {

using zv::Ref;
using zv::Vector4;

// Each start() replaces the body, the enemy and the pointers to the brain and the captured
// actions. Those pointers own nothing: the body holds the brain and the brain's action table holds
// the actions, so a value kept from an earlier start must not be used after the next one.
class SpecialAttackTest : public SoldierFixture {
protected:
    void SetUp() override {
        SoldierFixture::SetUp();
        // A fixed seed makes the random draws repeat from run to run, so the counts checked below
        // do not vary.
        zv::globalRandom.state = 20261213u;
    }
    // A soldier of the variant at the origin with a loaded rifle, a known
    // enemy at the point and the attack started on it.
    // Each start in its own lane, so earlier bodies stay out of its way;
    // positions are given as if the soldier stood at the origin.
    template <class Attack> Attack& start(std::uint16_t variant, const Vector4& enemyAt, bool keepTarget = true) {
        // The first start stands at z = 0, the second at 10, the third at 20. Checks on world
        // positions have to subtract lane again.
        lane = 10.0f * static_cast<float>(lanes++);
        body = makeSoldier(Vector4(0, 0, lane, 1), variant);
        brain = &brainOf(body);
        // A fixed temperament pins the distances that depend on it; the knife fighter's cases
        // count on this value.
        brain->temperament = 0.0f;
        brain->body.weapon = rifle();
        // The captures take their places in the brain's table before the attack starts, so
        // whatever the attack starts from its first moment is counted here instead of running the
        // real action.
        fire = capture(*brain, zv::actionFire);
        melee = capture(*brain, zv::actionMelee);
        reload = capture(*brain, zv::actionReload);
        enemy = makeTarget(enemyAt + Vector4(0, 0, lane, 0));
        brain->noteEnemy(enemy, true);
        brain->startAction(zv::actionAttack, zv::AttackInit(enemy, false, false, keepTarget, false, zv::unlimitedTime));
        // The cast is unchecked: Attack must be the class that the variant's brain keeps under
        // actionAttack, or the reference is invalid.
        return static_cast<Attack&>(*brain->getActionState(zv::actionAttack));
    }
    // Runs the attack's update every tenth of a second for the seconds;
    // the enemy stays known as if the soldier kept seeing it.
    void run(zv::ActionState& attack, float seconds) {
        // Twenty seconds make about 200 updates. The enemy is noted before the clock moves, so its
        // last sighting is one step old when the attack looks at it.
        for (float t = 0.0f; t < seconds; t += 0.1f) {
            brain->noteEnemy(enemy, true);
            zv::advanceGameTime(0.1);
            // The attack is updated directly, not through the brain, so it goes on running even
            // after it has started a captured action.
            attack.update();
        }
    }
    bool finished() const {
        // Both halves are needed: guard must be current, and no action may be left suspended
        // beneath it, waiting to resume.
        return brain->getCurrentAction().get() == brain->getActionState(zv::actionGuard).get() &&
               brain->getSuspendedActions().empty();
    }

    Ref<SoldierBody> body;
    zv::SoldierBrain* brain = nullptr;
    Ref<chartest::TestCharacter> enemy;
    CapturingAction* fire = nullptr;
    CapturingAction* melee = nullptr;
    CapturingAction* reload = nullptr;
    float lane = 0.0f;
    int lanes = 0;
};

// ---- heavy ----

TEST_F(SpecialAttackTest, AHeavyFiresAtMostOneBurstEveryFourToFiveSeconds) {
    auto& heavy = start<zv::HeavyAttackAction>(zv::soldierHeavy, Vector4(8, 0, 0, 1));
    run(heavy, 20.0f);
    // Twenty seconds hold 20 / 5 = 4 bursts at the longest gap and 20 / 4 = 5 at the shortest.
    EXPECT_GE(fire->starts, 4);
    EXPECT_LE(fire->starts, 5);
    EXPECT_EQ(fire->fire.fireOnTheMove, 0) << "within its fire range it stands and fires";
    EXPECT_EQ(heavy.getDebugText(), "Advance\nSees target: YES\n");
}

TEST_F(SpecialAttackTest, AHeavyThatCannotSeeItsTargetWalksOnAndNeverFires) {
    // The wall stands halfway to the enemy at x = 8. Since run() keeps noting the enemy, the
    // target stays known, and what holds the fire back is the blocked line of sight.
    wallAt(4.0f);
    auto& heavy = start<zv::HeavyAttackAction>(zv::soldierHeavy, Vector4(8, 0, 0, 1));
    run(heavy, 10.0f);
    EXPECT_EQ(fire->starts, 0);
    EXPECT_EQ(heavy.phase, 0);
    EXPECT_TRUE(brain->getAgent()->isMoving());
    EXPECT_EQ(heavy.getDebugText(), "Search\nSees target: NO\n");
}

TEST_F(SpecialAttackTest, BeyondItsFireRangeAHeavyFiresOnlyWalkingTowardTheTarget) {
    // A motion of (1, 0.2) in x and z is about 11 degrees off the direction to the target and
    // still allows a burst. The launcher follows grenadesAllowed, as the rifle from start()
    // carries two grenades in both cases.
    const struct {
        Vector4 motion;
        bool grenadesAllowed;
        int fires;
        std::uint8_t launcher;
    } cases[] = {{Vector4(1, 0, 0.2f, 0), true, 1, 1},
                 {Vector4(1, 0, 0.2f, 0), false, 1, 0},
                 {Vector4(1, 0, 1, 0), true, 0, 0}}; // about 45 degrees off
    for (const auto& c : cases) {
        auto& heavy = start<zv::HeavyAttackAction>(zv::soldierHeavy, Vector4(50, 0, 0, 1));
        brain->body.grenadesAllowed = c.grenadesAllowed;
        heavy.update();
        // The direction is written through the returned reference after the first update,
        // replacing what that update left there, so the second update judges exactly the angle of
        // the case.
        brain->getAgent()->getDirection() = c.motion;
        zv::advanceGameTime(0.1);
        heavy.update();
        ASSERT_EQ(fire->starts, c.fires) << c.motion.z;
        if (c.fires) {
            EXPECT_EQ(fire->fire.fireOnTheMove, 1);
            EXPECT_EQ(fire->fire.useSecondary, c.launcher);
        }
        // Each case leaves its soldier behind, so its brain is switched off before the next start
        // makes another.
        body->brain->setActive(false);
    }
}

// ---- knife fighter ----

TEST_F(SpecialAttackTest, AKnifeFighterWalksOnlyInItsMiddleBandWhileItSeesItsTarget) {
    // With temperament 0 the band runs from 10 to 25 units.
    const struct {
        // 9 lies below the band, 27 above it and 20 inside. The walled case has to stay last,
        // because nothing takes the wall away between cases and it reaches across the later lanes.
        float distance;
        bool wall;
        bool startled;
        std::uint16_t gait;
    } cases[] = {{20.0f, false, false, zv::gaitWalk}, {9.0f, false, false, zv::gaitRun},
                 {27.0f, false, false, zv::gaitRun},  {20.0f, false, true, zv::gaitRun},
                 {20.0f, true, false, zv::gaitRun}};
    for (const auto& c : cases) {
        if (c.wall)
            wallAt(5.0f);
        auto& stabby = start<zv::StabbyAttackAction>(zv::soldierStabby, Vector4(c.distance, 0, 0, 1));
        // An empty damage record is enough to startle the fighter, which then runs although 20
        // units is within the walking band.
        if (c.startled)
            stabby.onDamage(zv::DamageInfo());
        stabby.update();
        EXPECT_EQ(brain->getGait(), c.gait) << c.distance << " wall " << c.wall << " startled " << c.startled;
        body->brain->setActive(false);
    }
}

TEST_F(SpecialAttackTest, AKnifeFighterGivesUpOnTimeBlindnessOrDistance) {
    const struct {
        // before is a time at which the attack must still go on, after the time by which it must
        // have ended. In the open at 20 units the end falls between 9.8 and 10.4 s, behind the
        // wall between 7.5 and 9 s, and at 70 units the very first update ends it.
        float distance;
        bool wall;
        float before;
        float after;
    } cases[] = {{20.0f, false, 9.8f, 10.4f}, {70.0f, false, 0.0f, 0.1f}, {20.0f, true, 7.5f, 9.0f}};
    for (const auto& c : cases) {
        if (c.wall)
            wallAt(5.0f);
        auto& stabby = start<zv::StabbyAttackAction>(zv::soldierStabby, Vector4(c.distance, 0, 0, 1));
        for (float t = 0.0f; t < c.after; t += 0.1f) {
            // Keep the target where it is: the fighter only walks its agent.
            brain->getAgent()->setPosition(0, 0, lane);
            // Adding 0.1 repeatedly does not land exactly on 9.8, so a window of half a step on
            // either side picks out the one pass to check. The check comes before the update of
            // that pass.
            if (t >= c.before - 0.05f && t <= c.before + 0.05f)
                EXPECT_FALSE(finished()) << c.distance << " at " << t;
            zv::advanceGameTime(0.1);
            stabby.update();
        }
        EXPECT_TRUE(finished()) << c.distance << " wall " << c.wall;
        body->brain->setActive(false);
    }
}

TEST_F(SpecialAttackTest, AKnifeFighterStabsWithinReachAndStalksAgainAfterTheBlow) {
    auto& stabby = start<zv::StabbyAttackAction>(zv::soldierStabby, Vector4(5, 0, 0, 1));
    stabby.update();
    // At 5 units the first update goes from phase 0 to 1 and the second strikes and falls back to
    // 0. The later pair of updates repeats this, which makes the second blow.
    EXPECT_EQ(stabby.phase, 1);
    stabby.update();
    EXPECT_EQ(brain->meleeTarget.get(), enemy.get());
    EXPECT_EQ(brain->getPendingBark(), zv::barkGrunt);
    EXPECT_EQ(brain->body.meleeBlows, 1u);
    EXPECT_EQ(brain->getGait(), zv::gaitStop);
    EXPECT_EQ(stabby.phase, 0) << "without a stab animation the blow is over at once";
    stabby.update();
    stabby.update();
    EXPECT_EQ(brain->body.meleeBlows, 2u) << "still within reach: the next blow";
}

// ---- berserker ----

TEST_F(SpecialAttackTest, ABerserkerWithinChargeDistanceMeleesThreeTimesInTenElseBacksOff) {
    int melees = 0;
    int backups = 0;
    const int trials = 200;
    // One attack serves all the trials, so what the last trial changed is put back first: the
    // agent's place and motion, and both phase fields.
    auto& berserk = start<zv::BerserkAttackAction>(zv::soldierBerserker, Vector4(10, 0, 0, 1));
    for (int i = 0; i < trials; ++i) {
        brain->getAgent()->setPosition(0, 0, lane);
        brain->getAgent()->stop();
        berserk.phase = zv::berserkEngage;
        berserk.enteredPhase = zv::berserkEngage;
        const int before = melee->starts;
        berserk.update();
        // The captured melee action counts its starts, so a higher count tells that this update
        // chose the melee; otherwise the phase must have become berserkBackup.
        if (melee->starts > before) {
            ++melees;
            EXPECT_EQ(melee->melee.once, 1);
            EXPECT_EQ(melee->melee.persist, 0);
            continue;
        }
        ASSERT_EQ(berserk.phase, zv::berserkBackup);
        ++backups;
        // The first update merely changes the phase; this second one picks the point to back off
        // to.
        berserk.update();
        const Vector4 goal = brain->getAgent()->pendingPoint;
        const float away = std::sqrt(goal.x * goal.x + (goal.z - lane) * (goal.z - lane));
        // The point lies 10 to 15 units from the soldier, with 0.1 allowed for rounding. The
        // target is at x = 10, so a negative x leads away from it.
        EXPECT_GE(away, 9.9f);
        EXPECT_LE(away, 15.1f);
        EXPECT_LT(goal.x, 0.0f) << "away from the target";
    }
    EXPECT_EQ(melees + backups, trials);
    // The tolerance admits 44 to 76 melees in 200 trials, about two and a half standard deviations
    // around the expected 60.
    EXPECT_NEAR(static_cast<float>(melees) / trials, 0.3f, 0.08f);
}

TEST_F(SpecialAttackTest, ABerserkerReloadsAnEmptyWeaponAndNamesItsMode) {
    auto& berserk = start<zv::BerserkAttackAction>(zv::soldierBerserker, Vector4(30, 0, 0, 1));
    // The magazine is emptied after start(), which hands out a rifle with ten rounds; a single
    // update must then start the reload.
    brain->body.weapon->setAmmo(0);
    berserk.phase = zv::berserkEngage;
    berserk.enteredPhase = zv::berserkEngage;
    berserk.update();
    ASSERT_EQ(reload->starts, 1);
    EXPECT_EQ(reload->target.get(), enemy.get());
    EXPECT_EQ(reload->reload.melee, 0) << "keepTarget set";
    EXPECT_EQ(berserk.getDebugText(), "Engage\n");
}

// ---- horse ----

TEST_F(SpecialAttackTest, AHorseChargesPastItsTargetAndWheelsSixtyDegrees) {
    // This test sets itself up without start(): lane stays 0 and the captured actions stay null.
    // The soldier's brain is replaced by a horse's before the attack starts.
    body = makeSoldier(Vector4(0, 0, 0, 1));
    body->brain = zv::createHorseBrain(body.get());
    brain = &brainOf(body);
    enemy = makeTarget(Vector4(50, 0, 0, 1));
    brain->startAction(zv::actionAttack, zv::AttackInit(enemy, false, false, false, false, zv::unlimitedTime));
    auto& horse = static_cast<zv::HorseAttackAction&>(*brain->getActionState(zv::actionAttack));
    EXPECT_EQ(horse.getDebugText(), "targeting: " + enemy->getName() + "\n");

    // The agent faces +z; the target lies along +x.
    horse.update();
    // The wheel goal is 35 units from the target, turned 60 degrees from the line back to the
    // horse. That puts x at 50 - 17.5 = 32.5 and z about 30.3 to one side; either side passes.
    const Vector4 fromTarget = horse.goal - enemy->getPosition();
    EXPECT_NEAR(std::sqrt(fromTarget.x * fromTarget.x + fromTarget.z * fromTarget.z), 35.0f, 1e-3f);
    const float cosine = -fromTarget.x / 35.0f; // against u = (-1, 0, 0)
    EXPECT_NEAR(cosine, 0.5f, 1e-3f);
    EXPECT_TRUE(brain->getActionFlags() & (zv::actionFlagAimLeft | zv::actionFlagAimRight));

    horse.phase = zv::horseCharge;
    horse.update();
    // The charge aims 35 units beyond the target on the same line: 50 + 35 = 85. The aim flags set
    // while wheeling must be gone by then.
    EXPECT_NEAR(horse.goal.x, 85.0f, 1e-3f);
    EXPECT_NEAR(horse.goal.z, 0.0f, 1e-3f);
    EXPECT_FALSE(brain->getActionFlags() & (zv::actionFlagAimLeft | zv::actionFlagAimRight));
    zv::advanceGameTime(8.1);
    horse.update();
    EXPECT_EQ(horse.phase, zv::horseWheel) << "a charge lasts at most 8 s";
}

TEST_F(SpecialAttackTest, SavedSpecialAttacksComeBackWithTheirState) {
    auto& stabby = start<zv::StabbyAttackAction>(zv::soldierStabby, Vector4(20, 0, 0, 1));
    zv::advanceGameTime(2.0);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(stabby.write(out));
    // The copy has no brain, so reading must get by without one. No game time passes between
    // writing and reading, hence the timer must show the same two seconds, and a timer that was
    // stopped must stay stopped.
    zv::StabbyAttackAction copy;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(copy.read(in));
    EXPECT_NEAR(copy.engageTimer.elapsed(), 2.0f, 0.01f);
    EXPECT_FALSE(copy.hesitationTimer.isRunning());

    zv::HorseAttackAction horse;
    horse.overshoot = 40.0f;
    horse.turnAngle = 45.0f;
    zv::ByteArray horseBytes;
    zv::MemWriteStream horseOut(&horseBytes);
    ASSERT_TRUE(horse.write(horseOut));
    // Two four-byte floats and one more byte. A change in this size means that the saved layout
    // has changed.
    EXPECT_EQ(horseBytes.size(), 9u);
    zv::HorseAttackAction back;
    zv::MemReadStream horseIn(&horseBytes);
    ASSERT_TRUE(back.read(horseIn));
    EXPECT_EQ(back.overshoot, 40.0f);
    EXPECT_EQ(back.turnAngle, 45.0f);
}

} // namespace
} // namespace aitest
