/*
 * Shows the console on an empty screen, paces the loop and turns a signal or a closed window into
 * a kernel quit. The signal handler only sets an atomic flag, since little else is allowed inside
 * one, and update polls it.
 */
#include "core/states/IdleState.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "core/Console.h"
#include "core/Kernel.h"
#include "core/states/ConsolePanel.h"
#include "core/states/SDLBootState.h"
#include "platform/SdlWindow.h"
#include "render/GL.h"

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

void IdleState::init() {
    BaseState::init();
    if (consoleFont().isNull())
        loadConsoleFont();
}

void IdleState::update(double dt) {
    BaseState::update(dt);
    // exchange reads and clears the flag in one step, so a signal already answered does not ask
    // again.
    if (quitSignalled.exchange(false) || sdlTakeCloseRequest())
        velk::Kernel::instance()->quit(0);
}

void IdleState::render() {
    if (swapBuffersHook) {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawConsole(Console::instance());
        swapBuffersHook();
    }
    // Caps the loop at about 1000 / 16 = 62 frames a second, with or without a window.
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
}

} // namespace zv
