// The display's fade timers and the HUD pulse: hold, linear fade-out, the
// end of a timer, holds forever, the extra pulse and the throb; a timer or a
// pulse started without fade time ends at 0, never at 0 / 0.

#include <gtest/gtest.h>

#include <cmath>

#include "gui/HudFade.h"

namespace {

using zv::HudFade;

class HudFadeTest : public ::testing::Test {
protected:
    void SetUp() override { zv::restartHudPulse(); }
    void TearDown() override { zv::restartHudPulse(); }
};

// Runs the timer for the seconds in steps of dt.
void run(HudFade& f, float seconds, float dt) {
    for (float t = 0.0f; t < seconds - dt * 0.5f; t += dt)
        f.update(dt);
}

TEST_F(HudFadeTest, AHeldTimerStaysAtItsPeakThenFadesLinearlyAndEndsBelowZero) {
    struct Case {
        float seconds;
        float alpha;
        bool active;
    };
    // Hold 3.5 with a 1.5 s fade: 2.0 s at the peak, then linear to 0; the
    // frame that takes the remaining time below 0 ends it.
    const Case cases[] = {
        {0.3f, 0.7f, true},
        {1.8f, 0.7f, true},
        {2.1f, 0.7f * 1.4f / 1.5f, true},
        {2.7f, 0.7f * 0.8f / 1.5f, true},
        {3.3f, 0.7f * 0.2f / 1.5f, true},
        {3.6f, 0.0f, false},
        {6.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        HudFade f;
        f.start(3.5f, 1.5f, 0.7f);
        run(f, c.seconds, 0.3f);
        EXPECT_NEAR(f.alpha, c.alpha, 1e-4f) << c.seconds;
        EXPECT_EQ(f.active, c.active) << c.seconds;
    }

    // The frame it ends on is the one whose remaining time went below 0.
    HudFade f;
    f.start(3.5f, 1.5f, 0.7f);
    int frames = 0;
    while (f.active && frames < 100) {
        const float before = f.remaining;
        f.update(0.3f);
        ++frames;
        if (!f.active) {
            EXPECT_GE(before, 0.0f);
            EXPECT_LT(f.remaining, 0.0f);
        }
    }
    EXPECT_EQ(frames, 12);
    // The elapsed time keeps growing after the end.
    run(f, 3.0f, 0.3f);
    EXPECT_NEAR(f.elapsed, 22 * 0.3f, 1e-3f);
    EXPECT_FALSE(f.active);
}

TEST_F(HudFadeTest, AHoldOf10000HoldsUntilRestarted) {
    HudFade f;
    f.start(10000.0f, 1.5f, 0.95f);
    run(f, 600.0f, 0.5f);
    EXPECT_TRUE(f.active);
    EXPECT_FLOAT_EQ(f.alpha, 0.95f);
    EXPECT_FLOAT_EQ(f.remaining, 10000.0f);
    f.start(1.0f, 0.5f, 0.7f);
    run(f, 2.1f, 0.3f);
    EXPECT_FALSE(f.active);
}

TEST_F(HudFadeTest, NoFadeTimeEndsAtZeroNeverNaN) {
    struct Case {
        float hold;
        float dt;
    };
    // Landing exactly on 0 and passing below it.
    for (const Case& c : {Case{0.5f, 0.25f}, Case{0.5f, 0.3f}, Case{1.0f, 1.0f}}) {
        HudFade f;
        f.start(c.hold, 0.0f, 0.7f);
        f.pulseRemaining = c.hold;
        f.pulseDuration = 0.0f;
        f.pulseAmount = 0.25f;
        for (int i = 0; i < 8; ++i) {
            f.update(c.dt);
            ASSERT_FALSE(std::isnan(f.level)) << c.hold << " " << c.dt << " frame " << i;
            ASSERT_FALSE(std::isnan(f.alpha)) << c.hold << " " << c.dt << " frame " << i;
        }
        EXPECT_EQ(f.level, 0.0f);
        EXPECT_EQ(f.alpha, 0.0f);
    }
    // The reload ring's reset: nothing held, nothing shown, still active.
    HudFade ring;
    ring.start(10000.0f, 1.5f, 0.7f);
    ring.update(0.1f);
    ring.cut();
    ring.update(0.1f);
    EXPECT_TRUE(ring.active);
    EXPECT_FALSE(std::isnan(ring.alpha));
}

TEST_F(HudFadeTest, APulseAddsItsAmountAndDecaysOverItsLastStretch) {
    HudFade f;
    f.start(8.0f, 1.5f, 0.7f);
    f.pulseRemaining = 3.0f;
    f.pulseDuration = 1.5f;
    f.pulseAmount = 0.25f;
    struct Case {
        float seconds;
        float alpha;
    };
    const Case cases[] = {
        {0.5f, 0.95f}, {1.5f, 0.95f}, {2.0f, 0.7f + 0.25f * 1.0f / 1.5f}, {3.0f, 0.7f}, {4.0f, 0.7f}};
    float done = 0.0f;
    for (const Case& c : cases) {
        run(f, c.seconds - done, 0.25f);
        done = c.seconds;
        EXPECT_NEAR(f.alpha, c.alpha, 1e-4f) << c.seconds;
    }
}

TEST_F(HudFadeTest, AThrobbingTimerSwingsBetween066And099OfItsAlpha) {
    HudFade f;
    f.start(10000.0f, 1.5f, 0.8f, true);
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 600; ++i) {
        zv::advanceHudPulse(1.0f / 60.0f);
        f.update(1.0f / 60.0f);
        low = std::min(low, f.alpha / 0.8f);
        high = std::max(high, f.alpha / 0.8f);
    }
    EXPECT_GE(low, 0.66f - 1e-5f);
    EXPECT_LE(high, 0.99f + 1e-5f);
    EXPECT_NEAR(low, 0.66f, 0.005f);
    EXPECT_NEAR(high, 0.99f, 0.005f);
    // phase 8 per second: 8 / 2π ≈ 1.27 swings a second.
    EXPECT_NEAR(zv::hudPulse().phase, 80.0f, 1e-3f);
}

} // namespace
