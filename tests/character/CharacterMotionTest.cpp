/*
 * Drives characters through frames of motion against static boxes and checks where they end up.
 * Each test that needs ground builds it with box() first, makes a character above or on it, then
 * sets velocities or test-visible fields and advances frame by frame. The player tests go through
 * the fixture's step(), while the others call update() with their own dt, so their expected
 * numbers can be worked out by hand. Expected heights are the body's half height, plus the
 * controller's skin where the player's controller does the moving.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CharacterFixture.h"
#include "core/Stream.h"

namespace chartest {
namespace {

using zv::Vector4;

class CharacterMotion : public CharacterFixture {};

TEST_F(CharacterMotion, ControllerRestsClimbsLowStepsAndStaysOnTheFloor) {
    // box() takes a centre and then half sizes, so -0.5 + 0.5 gives the top at 0.
    box(0, -0.5f, 0, 40, 0.5f, 40);       // floor, top at 0
    box(8.5f, 0.2f, 0, 3, 0.2f, 10);      // a 0.4 step from x = 5.5
    box(13.5f, 0.7f, 0, 2, 0.7f, 10);     // then 1.0 higher from x = 11.5: above the step offset
    zv::Ref<TestCharacter> c = makeCharacter(zv::playerKind, Vector4(0, 4, 0, 1));
    for (int i = 0; i < 120; ++i)
        step(*c);
    EXPECT_NEAR(c->getPosition().y, halfHeight + skin, 0.01f) << "comes to rest on the floor";
    EXPECT_TRUE(c->isOnGround());

    // Walk towards +x: over the low step, stopped by the high one.
    for (int i = 0; i < 240; ++i) {
        // Only the horizontal part is steered. The current y velocity is passed back in, or the
        // fall built up by gravity would be wiped out each frame.
        c->setVelocity(Vector4(4, c->getVelocity().y, 0, 0));
        step(*c);
    }
    const Vector4 p = c->getPosition();
    EXPECT_NEAR(p.y, 0.4f + halfHeight + skin, 0.02f) << "on top of the low step";
    // Unhindered, 240 frames at 4 units a second would carry it 16 units, well past the face at
    // 11.5. The centre has to stay half a unit short of that face.
    EXPECT_LT(p.x, 11.5f - 0.5f) << "the high step's face holds it";
    // This lower bound shows that it climbed the low step at 5.5 and crossed it, instead of
    // stopping there.
    EXPECT_GT(p.x, 10.0f);

    // A thousand frames of walking back and forth on the floor.
    c->setPosition(Vector4(-20, halfHeight + skin, -25, 1)); // clear of the steps
    float worst = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        // The direction flips every 200 frames: i = 0 to 199 gives +5, 200 to 399 gives -5. A leg
        // covers about 16.7 units in x and 6.7 in z, which stays on the floor.
        const float vx = (i / 200) % 2 ? -5.0f : 5.0f;
        c->setVelocity(Vector4(vx, c->getVelocity().y, vx * 0.4f, 0));
        step(*c);
        // Keeping the largest deviation makes one bad frame in the thousand enough to fail.
        worst = std::max(worst, std::fabs(c->getPosition().y - (halfHeight + skin)));
    }
    EXPECT_LT(worst, 0.01f);
}

TEST_F(CharacterMotion, ControllerDoesNotTunnelThroughAThinWall) {
    box(0, -0.5f, 0, 40, 0.5f, 40);
    box(3, 2, 0, 0.02f, 2, 10); // 4 cm thick
    zv::Ref<TestCharacter> c = makeCharacter(zv::playerKind, Vector4(0, halfHeight + skin, 0, 1));
    for (int i = 0; i < 60; ++i) {
        // The first move alone would end at x = 3.3, already beyond the wall, so a test for
        // overlap at the end position would miss it. The path itself has to be checked.
        c->setVelocity(Vector4(200, c->getVelocity().y, 0, 0)); // 3.3 units a frame
        step(*c);
    }
    EXPECT_LT(c->getPosition().x, 3.0f - 0.5f);
}

TEST_F(CharacterMotion, ControllerStandsStillOnAWalkableSlope) {
    box(0, -0.5f, 0, 40, 0.5f, 40);
    // The seventh argument tilts the box, in degrees.
    box(0, 0, 0, 10, 1, 10, 20.0f); // 20 degrees
    zv::Ref<TestCharacter> c = makeCharacter(zv::playerKind, Vector4(0, 6, 0, 1));
    for (int i = 0; i < 120; ++i)
        step(*c);
    const float y0 = c->getPosition().y;
    float drift = 0.0f;
    for (int i = 0; i < 120; ++i) {
        step(*c);
        // Height stands in for sliding as well: moving down a 20 degree slope lowers the body.
        drift = std::max(drift, std::fabs(c->getPosition().y - y0));
    }
    EXPECT_LT(drift, 0.02f) << "no jitter or slide on a walkable slope";
}

TEST_F(CharacterMotion, UpdateRulesTable) {
    box(0, -0.5f, 0, 40, 0.5f, 40);
    const float dt = 0.02f;
    // Free flight: 0.9 of the velocity per update, no gravity.
    {
        zv::Ref<TestCharacter> c = makeCharacter(zv::npcKind, Vector4(0, 20, 0, 1));
        c->setFreeFlight(true);
        c->setVelocity(Vector4(10, 0, 0, 0));
        c->update(dt);
        EXPECT_FLOAT_EQ(c->getVelocity().x, 9.0f);
        EXPECT_FLOAT_EQ(c->getVelocity().y, 0.0f);
        // This update is 25 times longer but still takes off one tenth, 9 to 8.1: the damping
        // counts updates, not seconds.
        c->update(0.5f);
        EXPECT_FLOAT_EQ(c->getVelocity().x, 8.1f);
    }
    // Otherwise gravity.
    {
        zv::Ref<TestCharacter> c = makeCharacter(zv::npcKind, Vector4(5, 20, 0, 1));
        c->update(dt);
        EXPECT_NEAR(c->getVelocity().y, -32.15f * dt, 1e-4f);
    }
    // The motion threshold collects small moves of a grounded non-player
    // character; the player always moves.
    {
        zv::Ref<TestCharacter> c = makeCharacter(zv::npcKind, Vector4(-5, halfHeight, 0, 1));
        c->alwaysGrounded = true;
        // The numbers fit a squared length, 0.06 units: 0.05 squared is 0.0025 and is held back,
        // 0.1 squared is 0.01 and goes through.
        c->motionThreshold = 0.0036f;
        c->pendingDisplacement = Vector4();
        const float x0 = c->getPosition().x;
        // Dividing by dt makes the move exactly 0.05 units in one update.
        c->setVelocity(Vector4(0.05f / dt, 0, 0, 0));
        c->update(dt);
        EXPECT_FLOAT_EQ(c->getPosition().x, x0);
        EXPECT_NEAR(c->pendingDisplacement.x, 0.05f, 1e-5f);
        // The velocity is set again so that the second move is also 0.05, whatever the first
        // update left of it.
        c->setVelocity(Vector4(0.05f / dt, 0, 0, 0));
        c->update(dt);
        // The held move is released together with the new one, so the full 0.1 arrives and nothing
        // is lost.
        EXPECT_NEAR(c->getPosition().x, x0 + 0.1f, 1e-4f);
    }
}

TEST_F(CharacterMotion, RayMovementSlopeAndStepSmoothing) {
    box(0, -0.5f, 0, 40, 0.5f, 40);
    box(10, 0.25f, 0, 2, 0.25f, 5); // a 0.5 step from x = 8
    const float dt = 0.02f;
    zv::Ref<TestCharacter> c = makeCharacter(zv::npcKind, Vector4(7.0f, halfHeight, 0, 1));
    // Face +x so the ground ray looks ahead onto the step.
    zv::Matrix4 facing;
    facing.setRotationAboutAxis(90.0f, 1);
    // The translation goes in after the rotation has been set, in elements 12 to 14.
    facing.M[12] = 7.0f;
    facing.M[13] = halfHeight;
    c->setTransform(facing);
    c->update(dt); // settles on the floor
    const float y0 = c->getPosition().y;
    EXPECT_NEAR(y0, halfHeight, 1e-3f);
    c->pendingDisplacement = Vector4(0.6f, 0, 0, 0);
    // With no velocity, the preset displacement is the whole move: 7.0 + 0.6 = 7.6.
    c->setVelocity(Vector4());
    c->update(dt);
    // Moved to the step's x and z at the old height, then the smoothing
    // closes the 0.5 gap by e^-0.2 in the same update.
    EXPECT_NEAR(c->getPosition().x, 7.6f, 1e-3f);
    EXPECT_NEAR(c->stepTargetHeight - c->getPosition().y, 0.5f * std::exp(-0.2f), 1e-3f);
    // At that rate 40 more updates would leave about 0.0001 of the gap.
    for (int i = 0; i < 40; ++i)
        c->update(dt);
    // Infinity marks that no step height is being approached any more.
    EXPECT_TRUE(std::isinf(c->stepTargetHeight));
    EXPECT_NEAR(c->getPosition().y, 0.5f + halfHeight, 0.02f);
}

TEST_F(CharacterMotion, LedgeFrictionLastsTheGraceTime) {
    const float dt = 0.05f;
    // This test has no floor, so the body stays in the air throughout.
    zv::Ref<TestCharacter> c = makeCharacter(zv::npcKind, Vector4(0, 50, 0, 1));
    c->grounded = true; // just stepped off a ledge into the air
    c->setVelocity(Vector4(10, 0, 0, 0));
    c->update(dt);
    EXPECT_FLOAT_EQ(c->groundGraceTimer, 0.25f - dt);
    c->update(dt);
    EXPECT_LT(c->getVelocity().x, 10.0f) << "friction while the grace lasts";
    // With these four, six updates have passed, 0.3 seconds, which is more than the 0.25 of grace.
    for (int i = 0; i < 4; ++i)
        c->update(dt);
    const float v = c->getVelocity().x;
    c->update(dt);
    EXPECT_FLOAT_EQ(c->getVelocity().x, v) << "free sliding afterwards";
}

TEST_F(CharacterMotion, TransformsKeepOnlyTheHeading) {
    zv::Ref<TestCharacter> c = makeCharacter(zv::npcKind, Vector4(0, 30, 0, 1));
    zv::Matrix4 tilted;
    tilted.rotate(30.0f, 1, 0, 0);
    tilted.rotate(45.0f, 0, 1, 0);
    tilted.M[12] = 3;
    tilted.M[13] = 30;
    c->setTransform(tilted);
    const zv::Matrix4 m = c->getTransform();
    // Element 5 at 1 and element 9 at 0 mean the body stands upright: the 30 degree pitch is gone.
    EXPECT_NEAR(m.M[5], 1.0f, 1e-5f);
    EXPECT_NEAR(m.M[9], 0.0f, 1e-5f);
    EXPECT_NEAR(m.M[12], 3.0f, 1e-4f);
    const zv::Matrix4 before = c->getTransform();
    // Axes 0 and 2 are x and z. Turning about them would tilt the body, so both calls must leave
    // the matrix as it was.
    c->rotateAboutAxis(0, 1.0f, false);
    c->rotateAboutAxis(2, 1.0f, false);
    const zv::Matrix4 after = c->getTransform();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(after.M[i], before.M[i]);
}

TEST_F(CharacterMotion, PlatformOffsetSurvivesSaveAndLoad) {
    zv::Ref<TestPlatform> platform = worldtest::adopt(new TestPlatform);
    platform->setName("lift");
    level->nameMap["lift"] = platform;
    platform->setPosition(Vector4(10, 5, 0, 1));
    zv::Ref<TestCharacter> c = makeCharacter(zv::npcKind, Vector4(11, 7, 1, 1));
    c->alwaysGrounded = true;
    // The platform is only pending here; followPlatform() makes it the current one. The offset it
    // then holds is (1, 2, 1).
    c->setPendingPlatform(zv::WeakRef<zv::Object>(platform.block()));
    c->followPlatform();
    ASSERT_EQ(c->getCurrentPlatform().get(), platform.get());

    zv::ByteArray bytes;
    {
        zv::MemWriteStream out(&bytes);
        ASSERT_TRUE(c->writeState(out));
    }
    // Moving the platform between save and load tells the offset from a saved world position: (20,
    // 6, 0) plus (1, 2, 1) gives (21, 8, 1).
    platform->setPosition(Vector4(20, 6, 0, 1));
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(c->readState(in));
    EXPECT_EQ(c->getCurrentPlatform().get(), platform.get());
    EXPECT_NEAR(c->getPosition().x, 21.0f, 1e-4f);
    EXPECT_NEAR(c->getPosition().y, 8.0f, 1e-4f);
    EXPECT_NEAR(c->getPosition().z, 1.0f, 1e-4f);

    // Riding: the platform carries it.
    platform->setPosition(Vector4(22, 6, 0, 1));
    c->followPlatform();
    EXPECT_NEAR(c->getPosition().x, 23.0f, 1e-4f);

    // Stepping off keeps the platform's horizontal velocity.
    c->filteredVelocity = Vector4(4, 0, -2, 0);
    // An empty reference as the pending platform means stepping off.
    c->setPendingPlatform(zv::WeakRef<zv::Object>());
    c->followPlatform();
    EXPECT_FLOAT_EQ(c->getVelocity().x, 4.0f);
    EXPECT_FLOAT_EQ(c->getVelocity().z, -2.0f);

    // A cut record is refused.
    bytes.resize(20);
    zv::MemReadStream cut(&bytes);
    EXPECT_FALSE(c->readState(cut));
}

} // namespace
} // namespace chartest
