/*
 * Checks what the player does from frame to frame: falling and landing, tiring, turning and
 * widening the view, sliding, picking things up, prompting and walking. Some tests write a field
 * and call one method, which isolates a single rule; others hold a key and run whole frames
 * through the fixture. Key state reaches the player only through processInput, so a changed input
 * must be followed by that call before update or frame can act on it. Tests that need a player at
 * rest call settle first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ai/AiEntity.h"
#include "core/Settings.h"
#include "tests/character/PlayerFixture.h"

namespace {

using playertest::key;
using zv::Player;

class PlayerUpdateTest : public playertest::PlayerFixture {};

TEST_F(PlayerUpdateTest, LandingsHurtOnlyAboveTheUnsafeSpeedAndDipAboveTheLandingShare) {
    zv::Ref<Player> p = makePlayer();
    p->description.maxHealth = 10000.0f;
    // The share r is the speed over 43, and x is how far r lies between 0.5 and 1. For 32.25, r is
    // 0.75 and x is 0.5, giving a dip of 1 + 0.5 = 1.5. Damage grows from 43 to 100: 71.5 is 28.5
    // of 57 above, half of 800, and 157 is 114 above, twice 800.
    struct Case {
        float peak;         // the fall's lowest vertical velocity
        float damage;       // health lost
        float dip;          // landingDip afterwards
        int sounds;         // landing sounds played
    };
    // Unsafe 43, terminal 100, max damage 800, landing share 0.5.
    const Case cases[] = {
        {-10.0f, 0.0f, 0.0f, 0},                                       // soft: only the footstep
        {-21.5f, 0.0f, 0.0f, 0},                                       // r exactly 0.5: no dip, no sound
        {-32.25f, 0.0f, 1.5f, 1},                                      // r 0.75: x 0.5
        {-43.0f, 0.0f, 2.0f, 1},                                       // exactly unsafe: no damage
        {-71.5f, 400.0f, 3.0f, 0},                                     // half-way to terminal
        {-100.0f, 800.0f, 3.0f, 0},                                    // terminal
        {-157.0f, 1600.0f, 3.0f, 0},                                   // beyond: keeps growing
        {21.5f, 0.0f, 0.0f, 0},                                        // moving up: the positive peak
    };
    // The middle difficulty takes half of every hit.
    const std::uint32_t savedDifficulty = zv::difficulty;
    // This is a global, so it is put back after the loop. The checks inside are EXPECTs, which do
    // not leave the test early and skip that.
    zv::difficulty = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peak);
        // Starting each case from 10000 leaves ample room for the largest loss, 800 after halving,
        // so no result is cut off at zero health.
        p->setHealth(10000.0f);
        p->landingDip = 0.0f;
        p->landingSounds = p->landingSteps = 0;
        // land() reads the recorded peak, so setting it stands in for a real fall.
        p->peakFallSpeed = c.peak;
        p->land();
        // The damage column is the value before difficulty: 800 in the table shows up as 400
        // health lost.
        EXPECT_NEAR(10000.0f - p->getHealth(), 0.5f * c.damage, 0.05f);
        EXPECT_NEAR(p->landingDip, c.dip, 1e-4f);
        EXPECT_EQ(p->landingSounds, c.sounds);
        // The ordinary footstep is counted only for landings that do not hurt.
        EXPECT_EQ(p->landingSteps, c.damage > 0.0f ? 0 : 1);
    }
    zv::difficulty = savedDifficulty;
}

TEST_F(PlayerUpdateTest, AFallIsMeasuredFromTheFirstAirborneFrameToTheLanding) {
    zv::Ref<Player> p = makePlayer();
    settle(*p);
    // 1000 marks that no fall is being measured: it is there at rest and must be back after the
    // landing below.
    EXPECT_EQ(p->peakFallSpeed, 1000.0f);
    // Dropped from 12 units up: lands at about sqrt(2 g h) = 26.
    p->setPosition(zv::Vector4(0.0f, 13.25f, 0.0f, 1.0f));
    p->landingSteps = 0;
    // Falling 12 units to a speed of 26 takes about 0.92 s, or 55 frames, so 120 is ample and only
    // bounds the loop if no landing comes.
    for (int i = 0; i < 120 && p->landingSteps == 0; ++i) {
        p->processInput(1.0f / 60.0f);
        frame();
    }
    EXPECT_EQ(p->landingSteps, 1);
    // 26 over 43 is about 0.6, above the landing share of 0.5 but below the unsafe speed: the view
    // dips by a little over 1 and health stays whole.
    EXPECT_GT(p->landingDip, 1.0f);
    EXPECT_EQ(p->getHealth(), 100.0f);
    EXPECT_EQ(p->peakFallSpeed, 1000.0f);
    EXPECT_TRUE(p->wasGrounded);
}

TEST_F(PlayerUpdateTest, ExhaustionStaysInItsRangeAndPantsAboveTwentyFive) {
    zv::Ref<Player> p = makePlayer();
    settle(*p);
    p->alwaysGrounded = true;
    input.set({{key("lshift"), 1.0f}});
    p->processInput(0.0f);
    // The velocity is set again before each update, so that every step counts as running whatever
    // the previous one did to it.
    const auto sprintStep = [&](float dt) {
        p->velocity = zv::Vector4(0.0f, 0.0f, -10.0f, 0.0f);
        p->update(dt);
    };
    sprintStep(1.0f);
    EXPECT_NEAR(p->exhaustion, 1.0f, 1e-4f);
    // At one point a second, 41 seconds in all would reach 41; the value must stop at 35, which
    // also ends the sprint although the key is still held.
    for (int i = 0; i < 40; ++i)
        sprintStep(1.0f);
    EXPECT_EQ(p->exhaustion, 35.0f);
    EXPECT_TRUE(p->panting);
    EXPECT_FALSE(p->isSprinting());

    input.set({{key("lshift"), 0.0f}});
    p->processInput(0.0f);
    p->exhaustion = 25.0f;
    p->resetMotion();
    // With no time passing, exhaustion stays at exactly 25 and only the comparison is tested.
    p->update(0.0f);
    EXPECT_TRUE(p->panting); // exactly 25 neither starts nor stops it
    // Rest takes off half a point a second, so two seconds bring 25 down to 24, just under the
    // limit, and the panting ends.
    p->update(2.0f);
    EXPECT_NEAR(p->exhaustion, 24.0f, 1e-4f);
    EXPECT_FALSE(p->panting);
    // Sixty seconds would remove 30 points from 24; the value must stop at 0 and not go negative.
    for (int i = 0; i < 60; ++i)
        p->update(1.0f);
    EXPECT_EQ(p->exhaustion, 0.0f);
}

TEST_F(PlayerUpdateTest, FieldOfViewClosesAtItsSpeedAndIgnoresTinyGaps) {
    zv::Ref<Player> p = makePlayer();
    struct Case {
        float from, target, dt, expected;
        bool cutscene;
    };
    // Without a weapon the view returns to "player.fov" (45); a cutscene
    // holds its own.
    const Case cases[] = {
        {45.0f, 45.0f, 0.1f, 45.0f, false},   // at the target
        {44.995f, 45.0f, 0.1f, 44.995f, false}, // a gap of 0.01 or less is left alone
        {20.0f, 45.0f, 0.1f, 33.0f, false},   // 130 degrees a second
        {60.0f, 45.0f, 0.05f, 53.5f, false},  // closing from above
        {44.0f, 45.0f, 0.1f, 45.0f, false},   // lands on the target
        {45.0f, 20.0f, 0.1f, 40.0f, true},    // 50 a second in a cutscene
    };
    // A step is speed times dt: 130 * 0.1 = 13 takes 20 to 33, and 130 * 0.05 = 6.5 takes 60 to
    // 53.5. From 44 the same 13 would overshoot, so the view stops at 45. In the cutscene 50 * 0.1
    // = 5 takes 45 to 40.
    for (const Case& c : cases) {
        p->fieldOfView = c.from;
        p->cutsceneActive = c.cutscene;
        p->cutsceneFieldOfView = c.target;
        p->update(c.dt);
        EXPECT_NEAR(p->fieldOfView, c.expected, 1e-3f) << c.from << " -> " << c.target;
    }
    p->cutsceneActive = false;
}

TEST_F(PlayerUpdateTest, TheSlopeIsTestedEverySeventhFrameAndPushesOnlyThen) {
    // A ramp tilted 60 degrees: steeper than the threshold's 45.
    box(50.0f, 0.0f, 0.0f, 10.0f, 0.5f, 10.0f, 60.0f);
    zv::Ref<Player> p = makePlayer();
    settle(*p);
    p->alwaysGrounded = true;
    p->setPosition(zv::Vector4(50.0f, 12.0f, 0.0f, 1.0f));
    // The counter runs down and is set to 7 again by a test, so starting at 1 makes frame 0 test.
    // The next tests then fall on frames 7 and 14.
    p->slideCheckFrames = 1;
    std::vector<int> tests;
    for (int frameIndex = 0; frameIndex < 15; ++frameIndex) {
        // Motion is cleared before each update, so any horizontal speed measured afterwards was
        // added by that update alone.
        p->resetMotion();
        p->update(1.0f / 60.0f);
        const bool tested = p->slideCheckFrames == 7;
        if (tested)
            tests.push_back(frameIndex);
        const float pushed = std::sqrt(p->velocity.x * p->velocity.x + p->velocity.z * p->velocity.z);
        if (tested)
            EXPECT_GT(pushed, 0.1f) << frameIndex;
        else
            EXPECT_LT(pushed, 1e-4f) << frameIndex;
        // The result of the last test must hold through the six frames between tests, though those
        // frames do not push.
        EXPECT_TRUE(p->sliding) << frameIndex;
    }
    EXPECT_EQ(tests, (std::vector<int>{0, 7, 14}));
}

TEST_F(PlayerUpdateTest, ViewAnglesClampThePitchAndWrapTheYaw) {
    Player p;
    const struct {
        float pitch, yaw, storedPitch, storedYaw;
    } cases[] = {
        {120.0f, 0.0f, 89.0f, 0.0f},    {-120.0f, 10.0f, -89.0f, 10.0f},  {30.0f, 725.5f, 30.0f, 5.5f},
        {0.0f, -725.5f, 0.0f, -5.5f},   {0.0f, 370.25f, 0.0f, 10.25f},     {0.0f, -10.25f, 0.0f, -10.25f},
    };
    // Whole turns are dropped and the sign is kept: 725.5 - 720 = 5.5, and -725.5 + 720 = -5.5. A
    // stored yaw can therefore be negative and is not moved into 0 to 360.
    for (const auto& c : cases) {
        p.setViewAngles(c.pitch, c.yaw);
        float pitch = 0.0f, yaw = 0.0f;
        p.getViewAngles(pitch, yaw);
        EXPECT_EQ(pitch, c.storedPitch);
        EXPECT_NEAR(yaw, c.storedYaw, 1e-4f);
    }
    p.setViewAngles(80.0f, 0.0f);
    // Unlike setViewAngles, the kick adds without clamping: 80 + 15 = 95, past the limit of 89.
    p.kickView(15.0f, 2.0f, 15.0f, 2.0f);
    EXPECT_EQ(p.viewAngles[0], 95.0f); // a kick may leave the range
    EXPECT_EQ(p.viewAngles[1], 2.0f);
}

TEST_F(PlayerUpdateTest, TheLandingDipPullsTheEyeToTheBody) {
    zv::Ref<Player> p = makePlayer();
    settle(*p);
    const zv::Vector4 body = p->getPosition();
    p->landingDip = 0.0f;
    p->eyeDrop = 0.25f;
    // Taken with no dip, this is the undisturbed eye that the later positions are worked out from.
    const zv::Vector4 eye = p->getViewOrigin();
    p->landingDip = 1.0f;
    zv::Vector4 o = p->getViewOrigin();
    EXPECT_NEAR(o.x, body.x, 1e-4f);
    EXPECT_NEAR(o.y, body.y, 1e-4f);
    EXPECT_NEAR(o.z, body.z, 1e-4f);
    // With 3 the eye lies on the far side of the body, at most a unit away.
    p->landingDip = 3.0f;
    o = p->getViewOrigin();
    // The eye's offset from the body is scaled by 1 minus the dip: whole at 0, nothing at 1, and
    // -2 times at 3, which puts it on the opposite side.
    zv::Vector4 d((eye.x - body.x) * -2.0f, (eye.y - body.y) * -2.0f, (eye.z - body.z) * -2.0f, 0.0f);
    if (d.length() > 1.0f)
        d.normalize();
    EXPECT_NEAR(o.x, body.x + d.x, 1e-4f);
    EXPECT_NEAR(o.y, body.y + d.y, 1e-4f);
    EXPECT_NEAR(o.z, body.z + d.z, 1e-4f);
    EXPECT_GT(o.y, body.y); // the eye was dropped below the body's centre
}

TEST_F(PlayerUpdateTest, SprintingStopsAtFullExhaustionOrWhenForbidden) {
    zv::Ref<Player> p = makePlayer();
    input.set({{key("lshift"), 1.0f}});
    p->processInput(0.0f);
    p->exhaustion = 34.9f;
    EXPECT_TRUE(p->isSprinting());
    p->exhaustion = 35.0f;
    EXPECT_FALSE(p->isSprinting());
    // Exhaustion goes back to 0 so that only the noSprint flag can be what stops the sprint.
    p->exhaustion = 0.0f;
    p->noSprint = true;
    EXPECT_FALSE(p->isSprinting());
}

TEST_F(PlayerUpdateTest, TheItemMostNearlyInViewIsKeptForOneFrame) {
    zv::Ref<Player> p = makePlayer(0.0f, 0.0f, 0.0f);
    settle(*p);
    const zv::Vector4 at = p->getPosition();
    const zv::Vector4 view = p->getViewDirection();
    zv::Ref<worldtest::TestObject> ahead = worldtest::TestObject::make();
    zv::Ref<worldtest::TestObject> aside = worldtest::TestObject::make();
    ahead->setPosition(zv::Vector4(at.x + view.x * 3.0f, at.y, at.z + view.z * 3.0f, 1.0f));
    // Swapping x and z and negating one turns the view direction a quarter turn, so this object is
    // just as far away as the other and only the angle can decide.
    aside->setPosition(zv::Vector4(at.x + view.z * 3.0f, at.y, at.z - view.x * 3.0f, 1.0f));
    p->touchItem(aside);
    p->touchItem(ahead);
    EXPECT_EQ(p->usableItem.get(), ahead.get());
    // Offering the worse item again, or a null one, must not displace the better one already held.
    p->touchItem(aside);
    EXPECT_EQ(p->usableItem.get(), ahead.get());
    p->touchItem(zv::Ref<zv::Object>());
    EXPECT_EQ(p->usableItem.get(), ahead.get());
    // The step uses up the candidate, so an item has to be touched again to be usable in the next
    // frame.
    p->pickUpStep();
    EXPECT_TRUE(p->usableItem.isNull());
}

TEST_F(PlayerUpdateTest, AUsePromptStaysUntilClearedAndShowsTheInteractKey) {
    zv::Ref<Player> p = makePlayer();
    zv::Ref<worldtest::TestObject> first = worldtest::TestObject::make();
    zv::Ref<worldtest::TestObject> second = worldtest::TestObject::make();
    p->setInteractTarget(first, u"Open with *");
    const std::u16string shown = p->hud.promptText();
    // The star in the text is replaced by the key, shown in parentheses.
    EXPECT_NE(shown.find(u"Open with ("), std::u16string::npos);
    EXPECT_EQ(p->hud.promptKind(), zv::PlayerHUD::usePromptKind);
    // While a prompt is up, a new target is accepted but the text on screen stays the first one's.
    p->setInteractTarget(second, u"Climb");
    EXPECT_EQ(p->interactTarget.get(), second.get());
    EXPECT_EQ(p->hud.promptText(), shown);
    EXPECT_GE(p->getUseProgress(), 0.0f);
    p->clearInteractTarget();
    EXPECT_FALSE(p->hud.isPromptLocked());
    // -1 means that there is no target; with one, progress is 0 or more.
    EXPECT_EQ(p->getUseProgress(), -1.0f);
    p->setInteractTarget(second, u"Climb");
    EXPECT_EQ(p->hud.promptText(), u"Climb");
}

TEST_F(PlayerUpdateTest, WalkingForwardTwoSecondsCoversTheRunDistanceOnTheFloor) {
    zv::Ref<Player> p = makePlayer(0.0f, 0.0f, 0.0f);
    settle(*p);
    ASSERT_TRUE(p->isOnGround());
    const zv::Vector4 start = p->getPosition();
    const float floorY = start.y;
    const float dt = 1.0f / 60.0f;
    input.set({{key("w"), 1.0f}});
    float lowest = start.y;
    for (int i = 0; i < 120; ++i) {
        p->processInput(dt);
        frame(dt);
        // The lowest height is tracked in every frame, since a dip into the floor could be gone
        // again by the end.
        lowest = std::min(lowest, p->getPosition().y);
    }
    const zv::Vector4 end = p->getPosition();
    const float distance = std::sqrt((end.x - start.x) * (end.x - start.x) + (end.z - start.z) * (end.z - start.z));
    // The run speed of player.guy, 15 units a second, for 2 s.
    EXPECT_NEAR(distance, 30.0f, 1.5f);
    // Forward is -z at yaw 0.
    EXPECT_LT(end.z, start.z - 25.0f);
    EXPECT_NEAR(end.x, start.x, 0.5f);
    EXPECT_GT(lowest, floorY - 0.1f);
    EXPECT_TRUE(p->isOnGround());
}

TEST_F(PlayerUpdateTest, ThePlayersAgentFacesWhereThePlayerWalks) {
    // The player's body frame walks and looks along its -z; its agent is
    // turned half about, so that an agent's +z is where its character
    // faces, as a non-player character's is.
    for (const float yaw : {0.0f, 90.0f, -135.0f}) {
        SCOPED_TRACE(yaw);
        zv::Ref<Player> p = makePlayer(0.0f, 0.0f, yaw);
        settle(*p, 5);
        ASSERT_TRUE(p->getAiEntity().isValid());
        const zv::Vector4 agent = p->getAiEntity()->getTransform().column(2);
        const zv::Matrix4 body = p->getTransform();
        // This is the dot product, on the ground plane, of the agent's +z axis and the body's.
        // Below -0.999 they point opposite ways to within about 2.6 degrees.
        EXPECT_LT(agent.x * body.M[8] + agent.z * body.M[10], -0.999f);
    }
}

} // namespace
