// Aiming, the bloom, the recoil kick and the view model's pose.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/weapon/WeaponSpy.h"

namespace {

using weapontest::SpyWeapon;

// The angle (degrees) the rotation part of a matrix turns by.
float turnOf(const zv::Matrix4& m) {
    // The diagonal of a rotation matrix sums to 1 + 2 cos(angle), and this solves for the cosine.
    // Rounding can push it just past 1 for an unturned matrix, where acos would give NaN, hence
    // the clamp.
    const float c = std::clamp((m.M[0] + m.M[5] + m.M[10] - 1.0f) * 0.5f, -1.0f, 1.0f);
    return std::acos(c) * 57.29578f;
}

// A weapon whose pose holds only what the test sets: no walk bob, sway or
// look lag.
zv::Ref<SpyWeapon> stillWeapon() {
    zv::Ref<SpyWeapon> w(new SpyWeapon);
    w->bobAmount = 0.0f;
    w->ironSightBob = false;
    return w;
}

TEST(WeaponAimTest, TheAimFractionIsOneAfterTheRampAndFallsLinearly) {
    zv::Ref<SpyWeapon> w(new SpyWeapon);
    w->aimInTimer.duration = 0.2f;
    w->aimOutTimer.duration = 0.4f;
    w->aimIn(false);
    EXPECT_TRUE(w->aiming);
    // Ten steps of 0.01 s are half of the 0.2 s ramp. The fifteen after them run past its end, so
    // the fraction must then be exactly 1 and not overshoot.
    w->run(10, 0.01f);
    EXPECT_NEAR(w->getAimFraction(), 0.5f, 1e-5f);
    w->run(15, 0.01f);
    EXPECT_EQ(w->getAimFraction(), 1.0f);
    w->aimOut(false);
    EXPECT_FALSE(w->aiming);
    const float expected[] = {0.75f, 0.5f, 0.25f};
    for (const float f : expected) {
        w->run(10, 0.01f);
        EXPECT_NEAR(w->getAimFraction(), f, 1e-5f);
    }
    // Eleven steps instead of ten: the summed steps may fall just short of 0.4 s, and the extra
    // one makes sure the timer has ended.
    w->run(11, 0.01f);
    EXPECT_EQ(w->getAimFraction(), 0.0f);
    EXPECT_FALSE(w->aimOutTimer.active);
}

// The cases fit 0.1 of bloom for each unit by which the turn's length over both axes exceeds 2:
// (3, 4) is 5 long and adds 0.1 * (5 - 2) = 0.3, while a turn of exactly 2 adds nothing.
TEST(WeaponAimTest, ATurnAboveTheThresholdAddsBloom) {
    const struct {
        float dx, dy, added;
    } cases[] = {{2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {3.0f, 0.0f, 0.1f}, {0.0f, -3.0f, 0.1f},
                 {3.0f, 4.0f, 0.3f}};
    for (const auto& c : cases) {
        zv::Ref<SpyWeapon> w(new SpyWeapon);
        const float before = w->bloom;
        w->look(c.dx, c.dy);
        EXPECT_NEAR(w->bloom - before, c.added, 1e-6f) << c.dx << " " << c.dy;
    }
}

TEST(WeaponAimTest, TheBloomDecaysTowardsTheStancesRestAndDuckingHalvesTheHalfLife) {
    const struct {
        const char* what;
        int stance;
        bool aiming;
        float dt, rest, share;
    } cases[] = {
        {"standing", 2, false, 0.25f, 0.1f, 0.5f},
        {"ducking", 3, false, 0.125f, 0.05f, 0.5f},
        {"running", 1, false, 0.25f, 2.0f, 0.5f},
        {"sprinting", 0, false, 0.25f, 2.4f, 0.5f},
        {"aiming", 2, true, 0.125f, 0.0f, 0.5f},
        {"aiming ducked", 3, true, 0.0625f, 0.0f, 0.5f},
    };
    // Each dt is one half-life of its case, so half of the distance to the rest must remain.
    // Standing, 5.0 falls to 0.1 + 4.9 * 0.5 = 2.55. Aiming halves the 0.25 s just as ducking
    // does, and both together leave 0.0625 s.
    for (const auto& c : cases) {
        zv::Ref<SpyWeapon> w(new SpyWeapon);
        w->setStance(c.stance);
        w->aiming = c.aiming;
        w->bloom = 5.0f;
        w->update(c.dt, false);
        EXPECT_NEAR(w->restBloom, c.rest, 1e-6f) << c.what;
        EXPECT_NEAR(w->bloom, c.rest + (5.0f - c.rest) * c.share, 1e-5f) << c.what;
    }
}

TEST(WeaponAimTest, AShotDuringTheRecoveryReentersTheKickAtItsOffset) {
    zv::Ref<SpyWeapon> w = stillWeapon();
    w->recoilDistance = 2.0f;
    w->recoilAngle = 6.0f;
    w->recoilTime = 0.1f;
    w->recoilRecoverTime = 0.4f;
    w->startRecoil();
    w->updateBob(0.05f, true);
    // Rising: 1 - (1 - 0.5)^3 of the kick.
    EXPECT_NEAR(w->recoilOffset, 2.0f * 0.875f, 1e-5f);
    EXPECT_NEAR(w->recoilPitch, 6.0f * 0.875f, 1e-5f);
    // A shot while rising changes nothing.
    w->startRecoil();
    EXPECT_NEAR(w->recoilElapsed, 0.05f, 1e-6f);
    // The kick is now 0.2 s old: 0.1 s of rise and 0.1 s of the 0.4 s recovery, which leaves 0.75
    // cubed = 0.421875 of it.
    w->updateBob(0.15f, true);
    // Recovering: (1 - 0.1 / 0.4)^3.
    const float offset = 2.0f * 0.421875f;
    EXPECT_NEAR(w->recoilOffset, offset, 1e-5f);
    w->startRecoil();
    // The rise curve 1 - (1 - t)^3 is solved for the t that gives the present offset, so the view
    // does not jump: 0.421875 of the kick is reached at about 0.167 of the rise, 0.0167 s in.
    EXPECT_NEAR(w->recoilElapsed, (1.0f - std::pow(1.0f - offset / 2.0f, 0.333333f)) * 0.1f, 1e-6f);
    // The kick is over after both times.
    w->updateBob(0.6f, true);
    EXPECT_FALSE(w->recoiling);
    EXPECT_EQ(w->recoilOffset, 0.0f);
}

TEST(WeaponAimTest, TheReloadTiltHoldsFortyFiveDegreesFromAFifthToFourFifths) {
    const struct {
        float progress, degrees;
    } cases[] = {{0.1f, 2.8125f}, {0.2f, 45.0f}, {0.5f, 45.0f}, {0.8f, 45.0f}, {0.9f, 2.8125f}};
    for (const auto& c : cases) {
        zv::Ref<SpyWeapon> w = stillWeapon();
        // The timer is set by hand and the pose computed with a step of 0, so the tilt is taken at
        // exactly the chosen progress. At 0.1, halfway through the first fifth, it is 45 / 16 =
        // 2.8125 degrees, and the way down mirrors that.
        w->reloadTimer.active = true;
        w->reloadTimer.elapsed = c.progress;
        w->updateBob(0.0f, true);
        EXPECT_NEAR(turnOf(w->viewOffset), c.degrees, 0.01f) << c.progress;
    }
    // A jam follows its own progress; drawing comes first.
    zv::Ref<SpyWeapon> w = stillWeapon();
    w->jamTimer.active = true;
    w->jamTimer.elapsed = 0.4f; // a tenth of the jam
    // Halfway through a reload the tilt would be 45 degrees, so a result of 2.8125 shows that the
    // jam's own progress was used.
    w->reloadTimer.elapsed = 0.5f;
    w->updateBob(0.0f, true);
    EXPECT_NEAR(turnOf(w->viewOffset), 2.8125f, 0.01f);
    w->readyTimer.active = true;
    w->readyTimer.elapsed = 0.25f;
    w->updateBob(0.0f, true);
    EXPECT_NEAR(turnOf(w->viewOffset), 75.0f / 16.0f, 0.01f);
}

TEST(WeaponAimTest, FullyAimedTheWalkBobVanishes) {
    zv::Ref<SpyWeapon> w(new SpyWeapon);
    const zv::Weapon::Bob walking = w->computeBob(2.0f);
    EXPECT_NE(walking.x, 0.0f);
    EXPECT_NE(walking.yaw, 0.0f);
    w->aimIn(false);
    w->run(1, 0.01f);
    // The exact zeros below hold only at a fraction of exactly 1, so the test stops here if one
    // step did not finish the ramp.
    ASSERT_EQ(w->getAimFraction(), 1.0f);
    const zv::Weapon::Bob aimed = w->computeBob(2.0f);
    EXPECT_EQ(aimed.x, 0.0f);
    EXPECT_EQ(aimed.y, 0.0f);
    EXPECT_EQ(aimed.yaw, 0.0f);
    // The sway still breathes, at the rate of the bloom.
    w->bloom = 0.2f;
    w->computeSway(0.3f);
    EXPECT_NE(w->swayX, 0.0f);
}

// Ramps without length are over at once and half-lives of 0 settle at once:
// nothing divides by 0 on its way to the pose, the view or the blur.
TEST(WeaponAimTest, RampsWithoutLengthAndZeroHalfLivesGiveNoNaN) {
    // A negative length is tried too, since a check for 0 alone would let it through.
    for (const float length : {0.0f, -1.0f}) {
        zv::Ref<SpyWeapon> w(new SpyWeapon);
        for (zv::WeaponTimer* t : {&w->aimInTimer, &w->aimOutTimer, &w->readyTimer, &w->meleeTimer,
                                   &w->reloadTimer, &w->lowerTimer, &w->raiseTimer, &w->jamTimer})
            t->duration = length;
        w->aimBloomHalfLife = w->zoomAimBloomHalfLife = 0.0f;
        w->lookLagDecay = 0.0f;
        w->recoilTime = w->recoilRecoverTime = 0.0f;
        w->recoilDistance = 1.0f;
        w->loadedRounds = 0;
        // The weapon is captured by reference, so each call looks at its state at that moment; the
        // label tells after which step a value broke.
        const auto finite = [&](const char* when) {
            for (float v : w->viewOffset.M)
                EXPECT_TRUE(std::isfinite(v)) << when << " " << length;
            EXPECT_TRUE(std::isfinite(w->getAimFraction())) << when << " " << length;
            EXPECT_TRUE(std::isfinite(w->bloom)) << when << " " << length;
            EXPECT_TRUE(std::isfinite(w->getReloadProgress())) << when << " " << length;
            EXPECT_TRUE(std::isfinite(w->lookLag[0])) << when << " " << length;
        };
        w->startDraw();
        w->look(10.0f, 5.0f);
        w->startRecoil();
        w->run(1, 0.01f);
        finite("drawn");
        w->aimIn(false);
        // Checked before any time has passed, when a ramp of length 0 could end up computing 0 /
        // 0.
        finite("aiming in");
        w->run(1, 0.01f);
        EXPECT_EQ(w->getAimFraction(), 1.0f);
        finite("aimed");
        w->aimOut(false);
        w->run(1, 0.01f);
        EXPECT_EQ(w->getAimFraction(), 0.0f);
        w->reload();
        w->run(1, 0.01f);
        EXPECT_FALSE(w->isReloading()) << "a reload without length is done at once";
        finite("reloaded");
        w->melee();
        finite("striking");
        w->run(1, 0.01f);
        EXPECT_FALSE(w->isInMelee());
        w->lower();
        w->run(1, 0.01f);
        finite("lowered");
        w->raise();
        w->run(1, 0.01f);
        finite("raised");
    }
}

} // namespace
