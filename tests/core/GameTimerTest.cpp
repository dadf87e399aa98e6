/*
 * Checks a timer that follows the game clock, a matrix setter and a half-life factor. The timer
 * test moves the clock itself with advanceGameTime, so nothing waits on real time and 1.5 s of
 * play is exact to a millisecond.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Clock.h"
#include "core/GameTimer.h"
#include "core/Matrix.h"

namespace {

TEST(GameTimerTest, RunsBetweenStartAndStopOnTheGameClock) {
    zv::GameTimer never;
    EXPECT_FALSE(never.isRunning());
    EXPECT_EQ(never.elapsed(), 0.0f);

    zv::GameTimer t;
    t.start();
    EXPECT_TRUE(t.isRunning());
    zv::advanceGameTime(1.5);
    EXPECT_NEAR(t.elapsed(), 1.5f, 1e-3f);
    t.stop();
    EXPECT_FALSE(t.isRunning());
    zv::advanceGameTime(2.0);
    EXPECT_NEAR(t.elapsed(), 1.5f, 1e-3f);
    t.stop(); // a stopped timer stays as it is
    EXPECT_NEAR(t.elapsed(), 1.5f, 1e-3f);

    // Started at clock 0 the timer runs: its stop time -1 lies below.
    zv::GameTimer atZero;
    atZero.startTime = 0.0f;
    atZero.stopTime = -1.0f;
    EXPECT_TRUE(atZero.isRunning());
}

TEST(MatrixRotationPartTest, SetsOnlyTheRotationElements) {
    zv::Matrix4 m;
    for (int i = 0; i < 16; ++i)
        m.M[i] = static_cast<float>(i + 100);
    // A quarter turn about y has cosine 0 and sine 1, which puts -1 at M[2] and 1 at M[8].
    m.setRotation3x3(90.0f, 0.0f, 1.0f, 0.0f);
    const float rotation[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    const int at[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m.M[at[i]], rotation[i], 1e-6f) << at[i];
    for (int i : {3, 7, 11, 12, 13, 14, 15})
        EXPECT_EQ(m.M[i], static_cast<float>(i + 100)) << i;
}

TEST(HalfLifeFactorTest, HalvesOncePerHalfLife) {
    EXPECT_FLOAT_EQ(zv::halfLifeFactor(1.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(zv::halfLifeFactor(1.0f, 1.0f), 0.5f);
    // The half-life comes first, then the time passed: 0.1 / 0.05 is two half-lives, so 0.5 * 0.5
    // = 0.25.
    EXPECT_FLOAT_EQ(zv::halfLifeFactor(0.05f, 0.1f), 0.25f);
    EXPECT_NEAR(zv::halfLifeFactor(2.0f, 1.0f), std::sqrt(0.5f), 1e-6f);
}

} // namespace
