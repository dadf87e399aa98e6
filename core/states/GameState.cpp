/*
 * Draws one frame of the loaded level and releases what drawing it needed. render chooses between
 * the world, a cleared black screen and the idle frame, then takes a requested screenshot, lays an
 * open tool window and the console on top, and presents last. drawWorld serves both the screen and
 * the screenshot, so the two share the level's camera and environment.
 */
#include "core/states/GameState.h"

#include <iostream>

#include "core/Action.h"
#include "core/ConsoleVariable.h"
#include "core/states/ConsolePanel.h"
#include "core/states/SDLBootState.h"
#include "core/Console.h"
#include "gui/Draw2D.h"
#include "gui/Gui.h"
#include "render/GL.h"
#include "render/RenderOptions.h"
#include "render/Screenshot.h"
#include "render/scene/Renderer.h"
#include "sound/SoundDevice.h"
#include "world/Level.h"
#include "world/World.h"

namespace zv {

namespace {

bool renderWorldSwitch = true;
unsigned int screenshotWidth = 2048;

// The static's initialiser runs on the first call only, so render can call this every frame and
// still bind the variables once.
void bindRenderVariables() {
    static const bool bound = [] {
        bindConsoleVariable("render", &renderWorldSwitch);
        bindConsoleVariable("screenshotres", &screenshotWidth);
        return true;
    }();
    (void)bound;
}

} // namespace

void GameState::unload() {
    // The renderer's targets live in the window's context, which the boot
    // state closes after the states unload.
    releaseWorldRenderer();
    IdleState::unload();
    shutdownSound();
}

void GameState::drawWorld() {
    Ref<Level> level = currentLevel();
    if (level.isNull())
        return;
    if (level->camera.isValid())
        level->camera->loadViewMatrix();
    if (Renderer* renderer = getWorldRenderer()) {
        renderer->setEnvironment(level->environment.get());
        renderer->render(renderOptions);
    }
}

void GameState::render() {
    // Without a present hook the idle frame only sleeps, which keeps the loop from spinning.
    if (!swapBuffersHook) {
        IdleState::render();
        return;
    }
    bindRenderVariables();
    if (renderWorldSwitch && currentLevel().isValid()) {
        drawWorld();
    } else {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    const Ref<Action> screenshot = gameActionMap.findByName("screenshot");
    // The tests run left to right, so a missing action is never asked for its state. The callback
    // draws the world afresh, without tool window or console and whatever "render" says.
    if (screenshot.isValid() && screenshot->wasPressed() && takeScreenshot(screenshotWidth, [this] { drawWorld(); }))
        std::cout << "\a\n" << std::flush;
    // An open tool window (such as "postfx") under the console.
    if (gui::topModal()) {
        begin2D();
        gui::render();
        end2D();
    }
    drawConsole(Console::instance());
    swapBuffersHook();
}

} // namespace zv
