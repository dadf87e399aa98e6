// The soldier brain's body animation: stance changes, idles and fidgets,
// gestures and winces, played on a real animation logic.
#include <gtest/gtest.h>

#include "ai/SoldierBrain.h"
#include "anim/AnimLogic.h"
#include "core/Clock.h"
#include "tests/character/AnimatedFixture.h"

namespace {

using zv::Ref;
using zv::Vector4;

// Plays a soldier brain's body animation against a logic file that SetUp writes itself. Every
// state in that file runs the same idle.anim, so the tests tell states apart by name and pointer,
// not by motion. They set the stance, move style or flags straight on the brain, call
// updateAnimation, playActionAnimation or onDamage, and then read waitState or ask the logic what
// is playing. The game clock moves only where a test advances it.
class SoldierAnimationTest : public chartest::AnimatedFixture {
protected:
    void SetUp() override {
        AnimatedFixture::SetUp();
        std::string states;
        for (const char* name : {"Idle0", "Fidget0", "IdleCombat", "CrouchIdle", "StandingToDucking",
                                 "DuckingToStanding", "Aim", "CrouchAim", "Fire", "CrouchingFire", "StandWince",
                                 "CrouchWince", "GasWince", "Melee", "Flinch"})
            states += std::string("    S ") + name + " { Anim idle.anim }\n";
        folder->write("body/soldier.alogic", "Using body\nIdleCount 1\nLayer {\n    S Idle { Default Anim idle.anim }\n" +
                                                 states + "}\n");
        const std::string guy = writeGuy("soldier.guy",
                                         "Mesh body/body.mesh\nSkeleton body/body.skel\n"
                                         "AnimationLogic body/soldier.alogic\nHeadBone Head\n",
                                         false);
        body = makeAnimated(guy, Vector4(0, 0, 0, 1));
        body->getAiEntity()->addTeam(1);
        body->brain = zv::createSoldierBrain(body.get(), zv::soldierPlain);
        // The cast is unchecked and holds because the line above created a soldier brain. The
        // pointer owns nothing: body->brain keeps the object alive, so it must not be used once
        // TearDown has released the body.
        brain = static_cast<zv::SoldierBrain*>(body->brain.get());
        brain->temperament = 0.0f;
        ASSERT_TRUE(body->getAnimLogic().isValid());
    }
    void TearDown() override {
        zv::freeBrainList();
        body = {};
        AnimatedFixture::TearDown();
    }
    bool playing(const char* name) const {
        zv::AnimLogic& logic = *body->getAnimLogic();
        zv::AnimState* state = logic.findState(name);
        // An unknown state name also gives false, so a negative check proves something only if the
        // name is in the list that SetUp writes.
        return state && logic.isStatePlaying(state);
    }

    Ref<chartest::TestAnimated> body;
    zv::SoldierBrain* brain = nullptr;
};

TEST_F(SoldierAnimationTest, AStanceChangePlaysItsTransitionAndWaitsForIt) {
    brain->body.stance = zv::stanceCrouch;
    brain->updateAnimation(0.1f);
    EXPECT_EQ(brain->waitState, body->getAnimLogic()->findState("StandingToDucking"));
    EXPECT_TRUE(brain->waitStopsAgent);
    EXPECT_EQ(brain->body.acknowledgedStance, zv::stanceCrouch);

    // Clearing the wait by hand takes the place of the transition ending; the second clear below
    // makes the final null prove that no new wait was set.
    brain->waitState = nullptr;
    brain->body.stance = zv::stanceStand;
    brain->updateAnimation(0.1f);
    EXPECT_EQ(brain->waitState, body->getAnimLogic()->findState("DuckingToStanding"));
    brain->waitState = nullptr;
    brain->updateAnimation(0.1f);
    EXPECT_EQ(brain->waitState, nullptr) << "an acknowledged stance plays nothing again";
}

TEST_F(SoldierAnimationTest, AStandingSoldierFidgetsAfterTwelveSecondsAndIdlesAgain) {
    brain->updateAnimation(0.1f);
    EXPECT_TRUE(playing("Idle0"));
    EXPECT_TRUE(brain->fidgetTimer.isRunning());
    // The two advances bracket the limit: at 11.5 seconds no fidget may play, at 12.5 it must.
    zv::advanceGameTime(11.5);
    brain->updateAnimation(0.1f);
    EXPECT_FALSE(playing("Fidget0"));
    zv::advanceGameTime(1.0);
    brain->updateAnimation(0.1f);
    EXPECT_TRUE(playing("Fidget0"));
    EXPECT_FALSE(brain->fidgetTimer.isRunning());
    brain->updateAnimation(0.1f);
    EXPECT_TRUE(brain->fidgetTimer.isRunning()) << "the next tick starts the idle again";

    brain->setMoveStyle(zv::moveCombat);
    brain->updateAnimation(0.1f);
    EXPECT_TRUE(playing("IdleCombat"));
    // The combat style stays set, so aiming has to win over the combat idle.
    brain->setActionFlags(zv::actionFlagAiming);
    brain->updateAnimation(0.1f);
    EXPECT_TRUE(playing("Aim"));
}

TEST_F(SoldierAnimationTest, GesturesAndWincesFollowTheStance) {
    const struct {
        std::int32_t stance;
        std::uint16_t code;
        const char* state;
    } cases[] = {{zv::stanceStand, 1, "Fire"},  {zv::stanceCrouch, 1, "CrouchingFire"}, {zv::stanceStand, 7, "Melee"},
                 {zv::stanceStand, 9, "Flinch"}, {zv::stanceStand, 5, nullptr}};
    for (const auto& c : cases) {
        brain->body.stance = c.stance;
        zv::AnimState* state = brain->playActionAnimation(c.code);
        // The code 5 row has no state name to look up, so null itself is the expected answer.
        if (c.state)
            EXPECT_EQ(state, body->getAnimLogic()->findState(c.state)) << c.code;
        else
            EXPECT_EQ(state, nullptr) << c.code;
    }
    // The last row returned null, yet the wait from code 9 is still there: a gesture without a
    // state leaves waitState alone.
    EXPECT_EQ(brain->waitState, body->getAnimLogic()->findState("Flinch"));

    const struct {
        std::int32_t stance;
        std::uint32_t kind;
        const char* state;
    } winces[] = {{zv::stanceStand, zv::damageProjectile, "StandWince"},
                  {zv::stanceCrouch, zv::damageProjectile, "CrouchWince"},
                  {zv::stanceStand, zv::damageGas, "GasWince"}};
    // The wait is not cleared between hits, so each wince must replace the one before it, the
    // first of them replacing the Flinch left by the gestures.
    for (const auto& w : winces) {
        brain->body.stance = w.stance;
        zv::DamageInfo hit;
        hit.type = w.kind;
        brain->onDamage(hit);
        EXPECT_EQ(brain->waitState, body->getAnimLogic()->findState(w.state)) << w.state;
        EXPECT_TRUE(brain->waitStopsAgent);
    }
}

} // namespace
