/*
 * Boot state that only gives the timer a clock at start-up and stores a requested video size for
 * getSize to report.
 */
#include "app/MinimalBootState.h"

#include <chrono>

#include "core/Timer.h"

namespace zv {

namespace {
std::uint32_t steadyTicks() {
    using namespace std::chrono;
    // Cutting the milliseconds to 32 bits makes the count wrap after about 49.7 days.
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

bool MinimalBootState::startUp() {
    velk::Timer::getTicksCallback = steadyTicks;
    return true;
}

void MinimalBootState::getSize(int& width, int& height) {
    width = mSettings.width;
    height = mSettings.height;
}

bool MinimalBootState::setVideoMode(int width, int height) {
    mSettings.width = static_cast<std::uint16_t>(width);
    mSettings.height = static_cast<std::uint16_t>(height);
    return true;
}

} // namespace zv
