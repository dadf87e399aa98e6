#include "core/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The stopwatch reads the calendar clock in whole milliseconds: two readings
// can lie up to one millisecond further apart than the time that passed.
constexpr double clockSlack = 0.0011;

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
    // time the stopwatch stood still: the reading grows by no more than the
    // time that really passed since the resume (measured here, however long
    // a loaded machine took), while the 100 ms stand-still would add more.
    auto before = std::chrono::steady_clock::now();
    s.resume();
    EXPECT_TRUE(s.isRunning());
    double reading = s.elapsedSeconds();
    double passed = secondsSince(before);
    EXPECT_GE(reading, static_cast<double>(first) * 0.000001);
    EXPECT_LE(reading, static_cast<double>(first) * 0.000001 + passed + clockSlack);
    sleepMs(20);
    const std::int64_t total = s.stop();
    EXPECT_GE(total, first + 19000);

    before = std::chrono::steady_clock::now();
    s.start(); // start begins again from zero
    reading = s.elapsedSeconds();
    passed = secondsSince(before);
    EXPECT_LE(reading, passed + clockSlack);
}

} // namespace
