// The AMP-60's crosshair: it follows the auto-aim at a limited speed, snaps
// to the barrel's line without a target, widens with the bloom, and the
// auto-aim cone narrows while aiming.

#include <gtest/gtest.h>

#include <cmath>

#include "anim/AnimLogic.h"
#include "tests/support/TestFolder.h"
#include "weapon/AMP60.h"
#include "weapon/WeaponDesc.h"

namespace {

class AMP60Test : public testing::Test {
protected:
    void SetUp() override { zv::clearWeaponDescCache(); }
    void TearDown() override { zv::clearWeaponDescCache(); }
    // Run where none of its files is: the gun is built all the same.
    zv::test::TestFolder folder{"amp60", true};
};

TEST_F(AMP60Test, TheCrosshairWidensWithTheBloom) {
    const struct {
        float bloom, half;
    } cases[] = {{0.0f, 0.02275f}, {5.0f, 0.091f}, {2.5f, 0.056875f}};
    for (const auto& c : cases)
        EXPECT_NEAR(zv::AMP60::crosshairHalfSize(0.065f, c.bloom), c.half, 1e-6f) << c.bloom;
}

TEST_F(AMP60Test, TheCrosshairGlidesOntoATargetAndSnapsBackWithoutOne) {
    zv::Ref<zv::AMP60> gun(new zv::AMP60);
    gun->crosshairDirection = zv::Vector4(0.0f, 0.0f, -1.0f, 0.0f);
    // A target about 0.5 (direction distance) off to the side.
    const float a = 2.0f * std::asin(0.25f);
    gun->autoAimDirection = zv::Vector4(std::sin(a), 0.0f, -std::cos(a), 0.0f);
    int frames = 0;
    zv::Vector4 previous = gun->crosshairDirection;
    while (frames < 100 && (gun->crosshairDirection - gun->autoAimDirection).length() > 1e-6f) {
        gun->steerCrosshair(true, 1.0f, 1.0f / 60.0f);
        ++frames;
        const float step = (gun->crosshairDirection - previous).length();
        EXPECT_LE(step, 1.0f / 60.0f + 1e-4f);
        EXPECT_NEAR(gun->crosshairDirection.length(), 1.0f, 1e-5f);
        previous = gun->crosshairDirection;
    }
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 32);

    // No target: straight to the barrel's line.
    gun->autoAimDirection = zv::Vector4(0.0f, 0.0f, -1.0f, 0.0f);
    gun->steerCrosshair(false, 1.0f, 1.0f / 60.0f);
    EXPECT_EQ(gun->crosshairDirection.x, 0.0f);
    EXPECT_EQ(gun->crosshairDirection.z, -1.0f);
}

TEST_F(AMP60Test, WithNoEnemyTheCrosshairIsTheForwardLineAndTheConeFollowsTheAim) {
    zv::Ref<zv::AMP60> gun(new zv::AMP60);
    zv::Matrix4 placement;
    placement.rotateAboutAxis(30.0f, 1);
    gun->setTransform(placement);
    gun->update(0.016f, true);
    EXPECT_NEAR(gun->crosshairDirection.x, -placement.M[8], 1e-6f);
    EXPECT_NEAR(gun->crosshairDirection.y, -placement.M[9], 1e-6f);
    EXPECT_NEAR(gun->crosshairDirection.z, -placement.M[10], 1e-6f);
    EXPECT_EQ(gun->autoAimAngle, 7.0f);
    gun->aiming = true;
    gun->update(0.016f, true);
    EXPECT_EQ(gun->autoAimAngle, 1.0f);
    // A frame out of the player's hands changes nothing.
    gun->aiming = false;
    gun->update(0.016f, false);
    EXPECT_EQ(gun->autoAimAngle, 1.0f);
}

} // namespace
