/*
 * Turns SIGINT, SIGTERM and the window's close button into one quit request, which the update step
 * polls once per frame and passes to the kernel.
 */
#include "states/IdleState.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "core/Console.h"
#include "core/Kernel.h"
#include "states/ConsolePanel.h"
#include "states/SDLBootState.h"
#include "gui/Draw2D.h"
#include "gui/Gui.h"
#include "gui/PostEffectEditor.h"
#include "platform/SdlWindow.h"
#include "render/GL.h"

namespace zv {

namespace {
// Set from a signal handler that can interrupt the loop at any point, so the handler only stores
// this flag and the quitting happens later in update.
std::atomic<bool> quitSignalled{false};
void onQuitSignal(int) {
    quitSignalled = true;
}
} // namespace

void installQuitSignals() {
    std::signal(SIGINT, onQuitSignal);
    std::signal(SIGTERM, onQuitSignal);
}

bool takeQuitRequest() {
    // Both sources are polled before the result is combined; a direct || of the two calls would
    // skip the window's request whenever a signal was pending.
    const bool signalled = quitSignalled.exchange(false);
    const bool closed = sdlTakeCloseRequest();
    return signalled || closed;
}

void IdleState::init() {
    BaseState::init();
    if (consoleFont().isNull())
        loadConsoleFont();
    // The lookup keeps a repeated init from registering the command again.
    if (!Console::instance().findFunction("postfx"))
        registerPostEffectCommand(Console::instance());
}

void IdleState::update(double dt) {
    BaseState::update(dt);
    gui::update(static_cast<float>(dt));
    if (takeQuitRequest())
        velk::Kernel::instance()->quit(0);
}

void IdleState::render() {
    if (swapBuffersHook) {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // An open tool window (such as "postfx") under the console.
        if (gui::topModal()) {
            begin2D();
            gui::render();
            end2D();
        }
        drawConsole(Console::instance());
        swapBuffersHook();
    }
    // Runs even without a swap hook, when nothing is drawn, and holds the loop to at most about 62
    // passes a second (1000 / 16).
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
}

} // namespace zv
