#include "core/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(ClockTest, GameTimeAccumulates) {
    const double before = zv::getGameTime();
    zv::advanceGameTime(0.25);
    zv::advanceGameTime(0.5 * 0.1); // a slowed frame
    EXPECT_DOUBLE_EQ(zv::getGameTime() - before, 0.3);
    zv::advanceGameTime(0.0); // a paused frame
    EXPECT_DOUBLE_EQ(zv::getGameTime() - before, 0.3);
}

TEST(ClockTest, WallClockIsCalendarTimeInWholeMilliseconds) {
    const std::int64_t now = zv::wallClockMicroseconds();
    EXPECT_EQ(now % 1000, 0);
    const std::int64_t reference = std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count();
    EXPECT_LE(now, reference);
    EXPECT_GT(now, reference - 1000000); // within a second: the same clock
}

TEST(StopwatchTest, NeverStartedReadsZero) {
    zv::Stopwatch s;
    EXPECT_FALSE(s.isRunning());
    EXPECT_EQ(s.elapsedSeconds(), 0.0);
    EXPECT_EQ(s.stop(), 0); // not running: nothing changes
    EXPECT_EQ(s.elapsedSeconds(), 0.0);
}

TEST(StopwatchTest, StopAndResume) {
    zv::Stopwatch s;
    s.start();
    EXPECT_TRUE(s.isRunning());
    sleepMs(20);
    EXPECT_GE(s.elapsedSeconds(), 0.019);
    const std::int64_t first = s.stop();
    EXPECT_GE(first, 19000);
    EXPECT_FALSE(s.isRunning());

    // Stopped: the reading is frozen and a second stop changes nothing.
    sleepMs(100);
    EXPECT_DOUBLE_EQ(s.elapsedSeconds(), static_cast<double>(first) * 0.000001);
    EXPECT_EQ(s.stop(), first);

    // Resuming continues from the count, not from zero and not from the
    // time the stopwatch stood still.
    s.resume();
    EXPECT_TRUE(s.isRunning());
    EXPECT_GE(s.elapsedSeconds(), static_cast<double>(first) * 0.000001);
    EXPECT_LT(s.elapsedSeconds(), static_cast<double>(first) * 0.000001 + 0.08);
    sleepMs(20);
    const std::int64_t total = s.stop();
    EXPECT_GE(total, first + 19000);

    s.start(); // start begins again from zero
    EXPECT_LT(s.elapsedSeconds(), 0.08);
}

} // namespace
