/*
 * Keeps simulated time as a running sum and reads calendar time in whole milliseconds scaled to
 * microseconds, so 1234 becomes 1234000.
 */
#include "core/Clock.h"

#include <chrono>

namespace zv {

namespace {
double gameTime = 0.0;
}

double getGameTime() {
    return gameTime;
}

void advanceGameTime(double seconds) {
    gameTime += seconds;
}

std::int64_t wallClockMicroseconds() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<std::int64_t>(ms) * 1000;
}

} // namespace zv
