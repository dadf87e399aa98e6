/*
 * Turns a quit signal into an orderly end of the run: the handler only sets a flag, and the next
 * update acts on it.
 */
#include "core/IdleState.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "core/Kernel.h"

namespace zv {

namespace {
std::atomic<bool> quitSignalled{false};
void onQuitSignal(int) {
    quitSignalled = true;
}
} // namespace

void installQuitSignals() {
    std::signal(SIGINT, onQuitSignal);
    std::signal(SIGTERM, onQuitSignal);
}

void IdleState::update(double) {
    // The exchange clears the flag, so signals arriving between two updates cause one quit.
    if (quitSignalled.exchange(false))
        velk::Kernel::instance()->quit(0);
}

void IdleState::render() {
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
}

} // namespace zv
