/*
 * Signal handlers only raise a flag, which the next idle update turns into a kernel quit. The boot
 * state reports back the last size set. Starting a level records its path before requesting the
 * switch.
 */
#include "app/MinimalStates.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "core/Kernel.h"
#include "core/Startup.h"

namespace zv {

namespace {
std::atomic<bool> quitSignalled{false};

void onQuitSignal(int) { quitSignalled = true; }

std::uint32_t steadyTicks() {
    using namespace std::chrono;
    // Keeps the low 32 bits, so the count wraps to 0 about every 49.7 days.
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

void installQuitSignals() {
    std::signal(SIGINT, onQuitSignal);
    std::signal(SIGTERM, onQuitSignal);
}

bool MinimalBootState::startUp() {
    velk::Timer::getTicksCallback = steadyTicks;
    return true;
}

void MinimalBootState::getSize(int& width, int& height) {
    width = mSettings.width;
    height = mSettings.height;
}

bool MinimalBootState::setVideoMode(int width, int height) {
    // The cast keeps 16 bits: 65537 becomes 1.
    mSettings.width = static_cast<std::uint16_t>(width);
    mSettings.height = static_cast<std::uint16_t>(height);
    return true;
}

void IdleState::update(double) {
    // Reads and clears in one step, so signals arriving between two updates cause one quit.
    if (quitSignalled.exchange(false))
        velk::Kernel::instance()->quit(0);
}

void IdleState::render() { std::this_thread::sleep_for(std::chrono::milliseconds(16)); }

void MinimalLoadingState::enter() {
    if (autoClose)
        velk::Kernel::instance()->quit(0);
}

bool MinimalLoadingState::startLevel(const std::string& path) {
    // With an error code passed, a failed lookup returns false instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    levelToLoad = path;
    velk::Kernel::instance()->switchTo("LoadingState");
    return true;
}

} // namespace zv
