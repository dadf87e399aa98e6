// The attack action: how it scores its desires, which one it carries out
// and how it hands over to the fire, reload, grenade and melee actions.
#include <gtest/gtest.h>

#include "ai/AttackAction.h"
#include "core/Stream.h"
#include "tests/ai/SoldierFixture.h"

namespace aitest {
namespace {

using zv::AttackAction;
using zv::AttackInit;
using zv::Ref;
using zv::Vector4;

// Each scene starts a real attack action on a soldier whose fire, reload, grenade and melee
// actions are replaced by capturing ones, so a hand-over shows as a start count and the settings
// passed along. An update scores the desires and carries out the chosen one, either suspending the
// attack or replacing it, which the list of suspended actions reveals. Tests that depend on time
// move the game clock between updates. The stance tests at the end ask the attack state for a
// firing stance directly, without starting an attack.
class AttackTest : public SoldierFixture {
protected:
    // The brain and the captured actions are plain pointers that keep nothing alive; only body and
    // target are held by reference, so keep the Scene for as long as the pointers are used.
    struct Scene {
        Ref<SoldierBody> body;
        zv::SoldierBrain* brain = nullptr;
        Ref<chartest::TestCharacter> target;
        CapturingAction* fire = nullptr;
        CapturingAction* reload = nullptr;
        CapturingAction* grenade = nullptr;
        CapturingAction* melee = nullptr;
        float z = 0.0f;
        // The cast is unchecked. It holds because scene() leaves the attack state itself in place
        // and captures only the four actions it hands over to.
        AttackAction& attack() const {
            return static_cast<AttackAction&>(*brain->getActionState(zv::actionAttack));
        }
    };
    // A soldier at the origin with a loaded rifle, its target of team 2 at
    // the distance along x, and the attack started with the record.
    Scene scene(float distance, AttackInit init = AttackInit({}, false, false, true, false, zv::unlimitedTime),
                bool armed = true) {
        Scene s;
        // Each scene in its own lane, so earlier ones stay out of its way.
        s.z = 10.0f * static_cast<float>(lanes++);
        s.body = makeSoldier(Vector4(0, 0, s.z, 1));
        s.brain = &brainOf(s.body);
        // The tests of hiding and of facing the target pass armed as false and so get no rifle
        // from here.
        if (armed)
            s.brain->body.weapon = rifle();
        // The captures are installed before the attack starts, so any hand-over from then on lands
        // in them.
        s.fire = capture(*s.brain, zv::actionFire);
        s.reload = capture(*s.brain, zv::actionReload);
        s.grenade = capture(*s.brain, zv::actionGrenade);
        s.melee = capture(*s.brain, zv::actionMelee);
        s.target = makeTarget(Vector4(distance, 0, s.z, 1));
        // Callers leave the target empty because it does not exist until this point. The other
        // arguments of the record are, in order: fire replaces the attack, use grenades, keep the
        // target, one shot one kill, and the time limit.
        init.target = s.target;
        s.brain->startAction(zv::actionAttack, init);
        return s;
    }
    // Counts the scenes of one test; each takes the next lane, 10 units further along z.
    int lanes = 0;
};

// A later score must be strictly higher to win. With 0.25 at both index 3 and index 4 the pick is
// 3, the shot. A row of zeros picks index 0, the melee entry, so the pick alone does not prove
// that anything was wanted.
TEST(AttackDesireTest, TheHighestScoreWinsAndTiesKeepTheLowerIndex) {
    const struct {
        float scores[zv::attackDesireCount];
        std::int16_t pick;
    } cases[] = {
        {{1, 0, 1, 0, 0, 0, 0, 0}, zv::desireMelee},   // MELEE = GRENADE
        {{0, 1, 0, 0, 1, 0, 0, 0}, zv::desireReload},  // RELOAD = HIDE
        {{0, 0, 0, 0.25f, 0, 0.5f, 0, 0}, zv::desireAdvance},
        {{0, 0, 0, 0.25f, 0.25f, 0, 0, 0}, zv::desireShoot},
        {{0, 0, 0, 0, 0, 0, 1, 0}, zv::desireTurret},
        {{0, 0, 0, 0, 0, 0, 0, 0}, zv::desireMelee},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zv::pickDesire(c.scores), c.pick);
}

TEST_F(AttackTest, BeyondTheAttackDistanceOnlyStrategyStillShoots) {
    const struct {
        float distance;
        std::uint16_t mode;
        float shoot;
    } cases[] = {{100.0f, zv::brainNormal, 0.0f}, {100.0f, zv::brainStrategy, 0.25f},
                 {80.0f, zv::brainNormal, 0.25f}, {100.0f, zv::brainDefensive, 0.25f}};
    // In normal mode the shot scores 0.25 at 80 units and nothing at 100, so the limit lies
    // between them. Strategy and defensive mode both keep their 0.25 at 100.
    for (const auto& c : cases) {
        Scene s = scene(c.distance);
        s.brain->setMode(c.mode);
        s.attack().update();
        EXPECT_FLOAT_EQ(s.attack().desires[zv::desireShoot], c.shoot) << c.distance << " mode " << c.mode;
    }
}

// Distance, mode and fear all have a say. At 25 units a fear of 5 scores 1 in normal mode but 0 in
// aggressive and strategy mode, and a fear of 0.5 is enough only in defensive mode. At 19.5 units
// even a fear of 5 scores nothing.
TEST_F(AttackTest, AFrightenedSoldierHidesOnlyFromTwentyUnitsOn) {
    const struct {
        float distance;
        std::uint16_t mode;
        float fear;
        float hide;
    } cases[] = {{19.5f, zv::brainNormal, 5.0f, 0.0f},    {25.0f, zv::brainNormal, 5.0f, 1.0f},
                 {25.0f, zv::brainAggressive, 5.0f, 0.0f}, {25.0f, zv::brainStrategy, 5.0f, 0.0f},
                 {25.0f, zv::brainNormal, 0.5f, 0.0f},     {25.0f, zv::brainDefensive, 0.5f, 1.0f}};
    for (const auto& c : cases) {
        Scene s = scene(c.distance, AttackInit({}, false, false, true, false, zv::unlimitedTime), false);
        s.brain->setMode(c.mode);
        // Fear and mode are set after the attack has started; the update that follows scores with
        // the new values.
        s.brain->getFear().fear = c.fear;
        s.attack().update();
        EXPECT_FLOAT_EQ(s.attack().desires[zv::desireHide], c.hide) << c.distance << " mode " << c.mode;
    }
}

TEST_F(AttackTest, ASeenTargetWithinThirtyUnitsIsNeverAdvancedOn) {
    const struct {
        float distance;
        bool wall;
        float advance;
    } cases[] = {{25.0f, false, 0.0f}, {35.0f, false, 0.5f}, {25.0f, true, 1.0f}};
    for (const auto& c : cases) {
        // The wall is not taken down again, so the row that needs it has to stay last. It stands
        // between soldier and target, and the hidden target at 25 units then scores a full 1 for
        // advancing.
        if (c.wall)
            wallAt(10.0f);
        Scene s = scene(c.distance);
        s.attack().update();
        EXPECT_FLOAT_EQ(s.attack().desires[zv::desireAdvance], c.advance) << c.distance << " wall " << c.wall;
    }
}

TEST_F(AttackTest, AGrenadeFollowsFourSecondsOfATargetStandingStill) {
    Scene s = scene(50.0f);
    s.attack().update();
    EXPECT_EQ(s.attack().desires[zv::desireGrenade], 0.0f);
    zv::advanceGameTime(3.9);
    s.attack().update();
    EXPECT_EQ(s.attack().desires[zv::desireGrenade], 0.0f) << "3.9 s";
    // 3.9 s and 0.2 s make 4.1 s, just past the four seconds the target has to stand still.
    zv::advanceGameTime(0.2);
    s.attack().update();
    EXPECT_EQ(s.attack().desires[zv::desireGrenade], 1.0f);
    EXPECT_EQ(s.grenade->starts, 1);
    EXPECT_EQ(s.grenade->target.get(), s.target.get());

    zv::advanceGameTime(6.0);
    s.attack().update();
    EXPECT_EQ(s.attack().desires[zv::desireGrenade], 0.0f) << "the target must move and stand again";
    // The throw uses up the wait: six more seconds of standing still bring no second grenade until
    // the target has moved.
    moveTo(s.target, Vector4(50, 0, s.z + 6.0f, 1));
    // This update lets the attack see the move before the new wait of 4.1 s begins.
    s.attack().update();
    zv::advanceGameTime(4.1);
    s.attack().update();
    EXPECT_EQ(s.attack().desires[zv::desireGrenade], 1.0f);
}

// Each row has a single obstacle: one shot one kill, no grenades left, too near at 30 units, or
// too far at 110. The wait of 4.5 s is long enough, and the test above throws at 50 units, so
// nothing else holds the grenade back.
TEST_F(AttackTest, NoGrenadeForOneShotOneKillOrWithoutGrenadesOrOutsideItsRange) {
    const struct {
        float distance;
        bool oneShot;
        std::int32_t grenades;
    } cases[] = {{50.0f, true, 2}, {50.0f, false, 0}, {30.0f, false, 2}, {110.0f, false, 2}};
    for (const auto& c : cases) {
        Scene s = scene(c.distance, AttackInit({}, false, false, true, c.oneShot, zv::unlimitedTime));
        // The count belongs to the weapon, so it can be changed after the attack has started and
        // still holds for the first update.
        s.brain->body.weapon->grenades = c.grenades;
        s.attack().update();
        zv::advanceGameTime(4.5);
        s.attack().update();
        EXPECT_EQ(s.attack().desires[zv::desireGrenade], 0.0f) << c.distance;
    }
}

TEST_F(AttackTest, AFiniteTimeLimitMakesTheReloadReplaceTheAttack) {
    // Without a limit the attack is suspended under the reload, which may turn to melee and take
    // cover. With a limit of 100 s the reload takes the attack's place, nothing is suspended and
    // both options are off.
    for (float limit : {zv::unlimitedTime, 100.0f}) {
        Scene s = scene(50.0f, AttackInit({}, false, false, false, false, limit));
        s.brain->noteEnemy(s.target, true); // the target the brain chooses
        // The empty rifle is what calls for the reload; at 50 units the target is too far for an
        // empty weapon to charge at.
        s.brain->body.weapon->setAmmo(0);
        s.attack().update();
        ASSERT_EQ(s.reload->starts, 1) << limit;
        EXPECT_EQ(s.reload->reload.kneelOdds, 0.75f);
        if (limit == zv::unlimitedTime) {
            ASSERT_EQ(s.brain->getSuspendedActions().size(), 1u);
            EXPECT_EQ(s.reload->reload.melee, 1) << "keepTarget clear";
            EXPECT_EQ(s.reload->reload.takeCover, 1) << "not in Strategy";
        } else {
            EXPECT_TRUE(s.brain->getSuspendedActions().empty());
            EXPECT_EQ(s.reload->reload.melee, 0);
            EXPECT_EQ(s.reload->reload.takeCover, 0);
        }
    }
}

// At 10 units a loaded rifle leaves melee at 0.5, and an empty one raises it to 1. At 20 units
// even an empty rifle scores 0.
TEST_F(AttackTest, CloseTargetsAreMeleedAndAnEmptyWeaponChargesFromFarther) {
    const struct {
        float distance;
        std::int32_t ammo;
        float melee;
    } cases[] = {{5.0f, 10, 1.0f}, {10.0f, 10, 0.5f}, {10.0f, 0, 1.0f}, {20.0f, 0, 0.0f}};
    for (const auto& c : cases) {
        Scene s = scene(c.distance);
        s.brain->body.weapon->setAmmo(c.ammo);
        s.attack().update();
        EXPECT_FLOAT_EQ(s.attack().desires[zv::desireMelee], c.melee) << c.distance;
    }
    // A fresh scene starts with its own capture, so the start count covers this one update.
    Scene s = scene(5.0f);
    s.attack().update();
    ASSERT_EQ(s.melee->starts, 1);
    EXPECT_EQ(s.melee->melee.once, 1);
    EXPECT_EQ(s.melee->melee.persist, 1) << "no time limit";
    EXPECT_EQ(s.brain->getSuspendedActions().size(), 1u) << "the attack resumes after the blow";
}

TEST_F(AttackTest, ShootingTakesAStanceAimsAndPushesTheFire) {
    // Within 30 units a seen target is not advanced on: SHOOT wins.
    Scene s = scene(25.0f, AttackInit({}, false, false, true, true, zv::unlimitedTime));
    // Keeps the grenade desire from competing with the shot.
    s.brain->body.grenadesAllowed = false;
    s.attack().update();
    ASSERT_EQ(s.fire->starts, 1);
    EXPECT_EQ(s.fire->target.get(), s.target.get());
    EXPECT_EQ(s.fire->fire.oneShotOneKill, 1);
    EXPECT_EQ(s.fire->fire.useSecondary, 0);
    EXPECT_EQ(s.fire->fire.fireOnTheMove, 0);
    EXPECT_TRUE(s.brain->getActionFlags() & zv::actionFlagAiming);
    EXPECT_EQ(s.brain->getSuspendedActions().size(), 1u);

    // The same shot with the first flag set: the fire action takes the place of the attack, so
    // nothing waits to be resumed.
    Scene replaced = scene(25.0f, AttackInit({}, true, false, true, false, zv::unlimitedTime));
    replaced.brain->body.grenadesAllowed = false;
    replaced.attack().update();
    EXPECT_EQ(replaced.fire->starts, 1);
    EXPECT_TRUE(replaced.brain->getSuspendedActions().empty()) << "fire replaces the scripted attack";

    // The throw here comes from the use grenades flag taking over a winning shot, not from the
    // grenade desire, so it happens although grenadesAllowed is false.
    Scene grenades = scene(25.0f, AttackInit({}, true, true, true, false, zv::unlimitedTime));
    grenades.brain->body.grenadesAllowed = false;
    grenades.attack().update();
    EXPECT_EQ(grenades.fire->starts, 0);
    EXPECT_EQ(grenades.grenade->starts, 1) << "Use Grenades throws whenever SHOOT wins";
}

TEST_F(AttackTest, WithNothingToDoTheSoldierFacesItsTargetUnlessStillRunningToCover) {
    Scene s = scene(25.0f, AttackInit({}, false, false, true, false, zv::unlimitedTime), false);
    // The choice is set by hand and the agent sent off, as if an earlier update had picked hiding.
    // While the agent is still on its way the update keeps that choice and does not aim.
    s.attack().choice = zv::desireHide;
    s.brain->getAgent()->seekPoint(Vector4(-40, 0, s.z, 1), 1, 0.5f);
    s.attack().update();
    EXPECT_EQ(s.attack().choice, zv::desireHide);
    EXPECT_FALSE(s.brain->getActionFlags() & zv::actionFlagAiming);

    // Once the agent stands still, the earlier choice no longer holds and the update falls back to
    // facing the target.
    s.brain->getAgent()->stop();
    s.attack().update();
    EXPECT_EQ(s.attack().choice, zv::desireFace);
    EXPECT_TRUE(s.brain->getActionFlags() & zv::actionFlagAiming);
    EXPECT_EQ(s.brain->getAgent()->getLookTarget().get(), s.target.get());
}

TEST_F(AttackTest, TheAttackEndsAtItsTimeLimitOrWhenTheTargetDies) {
    Scene timed = scene(50.0f, AttackInit({}, false, false, true, false, 2.0f));
    zv::advanceGameTime(2.1);
    timed.attack().update();
    EXPECT_EQ(timed.brain->getCurrentAction().get(), timed.brain->getActionState(zv::actionGuard).get());

    Scene s = scene(50.0f);
    // Health is set directly and no damage is reported, so the attack has to notice the death in
    // its own update, before it hands over to the fire action.
    s.target->description.health = 0.0f;
    s.attack().update();
    EXPECT_EQ(s.brain->getCurrentAction().get(), s.brain->getActionState(zv::actionGuard).get());
    EXPECT_EQ(s.fire->starts, 0);
}

TEST_F(AttackTest, StartingAndStoppingSetsTheBarkStyleAndClearsTheAim) {
    Scene s = scene(50.0f);
    EXPECT_EQ(s.brain->getPendingBark(), zv::barkSighting);
    EXPECT_EQ(s.brain->getMoveStyle(), zv::moveCombat);
    // The flags are set by hand because no update has run. Stopping has to clear the aim to the
    // left as well as the aim itself.
    s.brain->setActionFlags(zv::actionFlagAiming | zv::actionFlagAimLeft);
    s.attack().stop();
    EXPECT_EQ(s.brain->getActionFlags(), 0);
}

TEST_F(AttackTest, TheSavedAttackComesBackWithItsTargetFlagsAndClock) {
    Scene s = scene(50.0f, AttackInit({}, true, true, true, false, 30.0f));
    // The scene's target is replaced by one with a name, since the copy has nothing but the bytes
    // from which to find the same object.
    s.target = makeTarget(Vector4(60, 0, s.z, 1), zv::npcKind, "enemy_one");
    s.attack().target = s.target;
    zv::advanceGameTime(3.5);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(s.attack().write(out));

    // The copy is tied to no brain, so reading a saved attack must not need one.
    AttackAction copy;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(copy.read(in));
    EXPECT_EQ(copy.target.get(), s.target.get());
    EXPECT_EQ(copy.settings.fireReplacesAttack, 1);
    EXPECT_EQ(copy.settings.useGrenades, 1);
    EXPECT_EQ(copy.settings.oneShotOneKill, 0);
    EXPECT_EQ(copy.settings.keepTarget, 1);
    EXPECT_EQ(copy.settings.timeLimit, 30.0f);
    // The elapsed time is carried over and not restarted: with a limit of 30 s, about 26.5 s are
    // left after loading.
    EXPECT_NEAR(copy.attackTimer.elapsed(), 3.5f, 0.01f);
}

TEST_F(AttackTest, TheDebugTextMarksTheCurrentChoice) {
    Scene s = scene(50.0f);
    // Scores and choice are written directly and no update follows that would score them anew.
    s.attack().desires[zv::desireShoot] = 0.25f;
    s.attack().desires[zv::desireAdvance] = 0.5f;
    s.attack().choice = zv::desireAdvance;
    EXPECT_EQ(s.attack().getDebugText(), "desireSHOOT:\t0.25\ndesireHIDE:\t0\ndesireADVANCE:\t0.5  <<<\n");
}

} // namespace
} // namespace aitest

namespace aitest {
namespace {

class FiringStanceTest : public SoldierFixture {};

TEST_F(FiringStanceTest, ProneOnlyForDistantTargetsNotSteeplyAboveAndCrouchByTheOdds) {
    zv::Ref<zv::AiConfig> profile(new zv::AiConfig);
    // Odds of 1 take chance out of the choice, so each row is decided by its distance, its height
    // or the body alone.
    profile->AttackProneOdds = 1.0f;
    profile->AttackDuckOdds = 1.0f;
    const struct {
        // An offset from the soldier with w at 0; adding the lane, whose w is 1, gives a proper
        // point.
        zv::Vector4 at;
        bool goesProne;
        std::int32_t stance;
    } cases[] = {{zv::Vector4(50, 0, 0, 0), true, zv::stanceProne},
                 {zv::Vector4(30, 0, 0, 0), true, zv::stanceCrouch},    // within 37 units
                 {zv::Vector4(40, 30, 0, 0), true, zv::stanceCrouch},   // steeply above
                 {zv::Vector4(50, 0, 0, 0), false, zv::stanceCrouch}};  // cannot lie down
    float lane = 0.0f;
    for (const auto& c : cases) {
        zv::Ref<SoldierBody> body = makeSoldier(zv::Vector4(0, 0, lane, 1));
        zv::SoldierBrain& brain = brainOf(body);
        brain.setConfig(profile);
        brain.body.goesProne = c.goesProne;
        zv::Ref<chartest::TestCharacter> target = makeTarget(c.at + zv::Vector4(0, 0, lane, 1));
        // The state is asked without having been started; the target comes in as an argument.
        const zv::ActionState& attack = *brain.getActionState(zv::actionAttack);
        EXPECT_EQ(attack.chooseFiringStance(target), c.stance) << c.at.x << "," << c.at.y;
        lane += 10.0f;
    }
    // With the odds of crouching at 0 and the target at 20 units, too near for lying down,
    // standing is left.
    profile->AttackDuckOdds = 0.0f;
    zv::Ref<SoldierBody> body = makeSoldier(zv::Vector4(0, 0, lane, 1));
    brainOf(body).setConfig(profile);
    zv::Ref<chartest::TestCharacter> near = makeTarget(zv::Vector4(20, 0, lane, 1));
    EXPECT_EQ(brainOf(body).getActionState(zv::actionAttack)->chooseFiringStance(near), zv::stanceStand);
    wallAt(10.0f);
    // A wall across the line of sight leaves no usable stance. The result is then -1, which
    // callers must not take for a stance.
    EXPECT_EQ(brainOf(body).getActionState(zv::actionAttack)->chooseFiringStance(near), -1) << "no stance sees it";
}

} // namespace
} // namespace aitest
