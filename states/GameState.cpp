/*
 * Drives play from the kernel's calls: enter prepares projection, sound, physics and pointer,
 * update turns input into requests and world steps, render draws and presents, and leave pauses
 * physics and reports the frame rate. Other parts of the program ask for a change of state by
 * raising the global flags below, which update reads through handleRequests before the world
 * moves. The level is reached through currentLevelPointer and may vanish or be replaced during an
 * update, so code after such a point fetches it again. The action maps must be updated before
 * their presses are read.
 */
#include "states/GameState.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "character/Player.h"
#include "core/Action.h"
#include "core/Console.h"
#include "core/ConsoleVariable.h"
#include "core/InputScript.h"
#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/LogChannel.h"
#include "core/Matrix.h"
#include "states/BenchMarkState.h"
#include "core/Startup.h"
#include "core/Translation.h"
#include "effects/ExplosionBlast.h"
#include "states/ConsolePanel.h"
#include "states/IdleState.h"
#include "states/SDLBootState.h"
#include "gui/Font.h"
#include "gui/Gui.h"
#include "gui/MenuState.h"
#include "physics/PhysicsDebug.h"
#include "physics/PhysicsWorld.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/Screenshot.h"
#include "scene/Impostor.h"
#include "scene/Renderer.h"
#include "sound/SoundDevice.h"
#include "world/Camera.h"
#include "world/Level.h"
#include "world/LightObject.h"
#include "world/SavedGame.h"
#include "world/World.h"
#include "world/WorldDraw.h"
#include "world/WorldVisibility.h"

namespace zv {

bool menuRequested = false;
bool creditsRequested = false;
bool levelFinished = false;
bool upgradeMenuOpened = false;
bool benchmarkFromMenu = false;
// Doubles as a marker: not running means the wait after a finished level has not begun.
velk::Timer benchmarkResultTimer;
unsigned int screenshotWidth = 2048;

namespace {

// Ids of the play actions the game state itself reads.
constexpr int consoleActionId = 0;
// The developer actions take other ids of the same map, so an id added here must not collide with
// theirs.
constexpr int exitActionId = 1;
constexpr int screenshotActionId = 16;
// Seconds a finished level stays on screen before the benchmark result.
constexpr double benchmarkResultDelay = 8.0;

bool renderEnabled = true;

// An id with no action behind it counts as not pressed.
bool actionPressed(int id) {
    Ref<Action> action = gameActionMap.action(id);
    return action.isValid() && action->wasPressed();
}

void warpPointerToCentre() {
    InputTranslator* input = getInputTranslator();
    if (!input)
        return;
    const AppSettings& settings = getAppSettings();
    input->warpMouse(static_cast<int>(settings.width * 0.5f), static_cast<int>(settings.height * 0.5f));
}

// The level goes before the switch, so the next state starts without it. A caller inside the
// update must then end that update.
void unloadAndSwitch(const char* state) {
    unloadLevel(true);
    velk::Kernel::instance()->switchTo(state);
}

} // namespace

void installWorldRendererHooks() {
    // Mesh impostors are lit by the level's light objects that are on and
    // reach them.
    setImpostorLightGatherer([](const Vector4& centre, float radius, std::vector<WeakRef<Light>>& lights) {
        // Looked up on each call, so the hook installed once at init keeps working across level
        // changes.
        Level* level = currentLevelPointer();
        if (!level)
            return;
        for (std::uint32_t i = 0; i < level->allObjects.count; ++i) {
            Object* object = level->allObjects[i].get();
            if (!object || object->getKind() != LightObject::kind)
                continue;
            auto* light = static_cast<LightObject*>(object);
            if (!light->isOn() || light->getLight().isNull())
                continue;
            // Two spheres must overlap: with a light radius of 10 and an object radius of 2, a
            // light 11 away is taken and one exactly 12 away is not.
            const Vector4 d = light->getLight()->getPosition() - centre;
            if (d.length() < light->getLight()->getRadius() + radius)
                lights.push_back(light->getLight().weak());
        }
    });
}

// ---------------------------------------------------------------------------
// Frame-rate counter

void FrameRateCounter::reset() {
    runTime.start();
    runTime.stop();
    framesCounted = 0;
}

void FrameRateCounter::countFrame() {
    // The clock keeps its total between visits to the state, so the warm-up is spent once per
    // reset, not once per enter.
    if (runTime.isRunning() && runTime.elapsedSeconds() >= warmUpSeconds)
        ++framesCounted;
}

double FrameRateCounter::averageFps() const {
    // The warm-up is taken off the time because its frames were not counted: 1234 frames at 23.5 s
    // give 1234 / 20.5 = 60.2. Before the warm-up has passed the divisor is zero or negative, so
    // the result means nothing until a frame was counted.
    return static_cast<double>(framesCounted) / (runTime.elapsedSeconds() - warmUpSeconds);
}

void FrameRateCounter::report() const {
    if (framesCounted == 0)
        return;
    warningLog.write(framesCounted, " frames in ", runTime.elapsedSeconds() - warmUpSeconds,
                     " seconds, fps = ", averageFps(), "\n");
}

Matrix4 gameProjection(float fovDegrees, float aspect) {
    // Half the vertical angle in radians, scaled to the near plane at 0.5. For 90 degrees t is
    // tan(45) * 0.5 = 0.5, and an aspect of 1.78 widens the sides to about 0.89.
    const double t = std::tan(fovDegrees * M_PI / 360.0) * 0.5;
    Matrix4 m;
    // A far value below near: no far plane.
    frustumMatrix(m, -t * aspect, t * aspect, -t, t, 0.5, -1.0);
    return m;
}

bool menuAvailable() {
    // The cast also yields null when no such state is registered, so that case needs no test of
    // its own.
    auto* menu = dynamic_cast<BaseState*>(velk::Kernel::instance()->findState("MenuState"));
    return menu && !menu->isStandIn();
}

// ---------------------------------------------------------------------------
// Game state

GameState::GameState() {
    frameRate.reset();
}

void GameState::init() {
    BaseState::init();
    // Loaded into the font cache for the menus and the heads-up display; the
    // cache keeps them, the handles are not needed here.
    getFont("base/interface/cvlfont.tga", true);
    getFont("base/interface/cvlfont_noglow.tga", true);
    getFont("base/interface/cvlfont_noglow_tiny.tga", true);
    getFont("base/interface/courier_tiny.tga", false);
    // Skipped when an earlier state has already loaded it.
    if (consoleFont().isNull())
        loadConsoleFont();
    installWorldRendererHooks();
}

void GameState::unload() {
    // The renderer's targets live in the window's context, which the boot
    // state closes after the states unload.
    releaseWorldRenderer();
    unloadLevel(true);
    // The artillery effect and its sounds stay loaded from the first blast
    // that used them to the end of the run.
    releaseWorldEffects();
    // Physics and sound close last, after the level and the effects that use them have been
    // released.
    shutdownPhysics();
    shutdownSound();
}

void GameState::enter() {
    BaseState::enter();
    const AppSettings& settings = getAppSettings();
    // The casts keep the fraction, since 1920 / 1080 in integers would be 1. A height of zero
    // falls back to a square view.
    const float aspect =
        settings.height > 0 ? static_cast<float>(settings.width) / static_cast<float>(settings.height) : 1.0f;
    const float fov = playerFieldOfView();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    setProjectionMatrix(gameProjection(fov, aspect));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    startSoundFade(1.0f, 0.0f, 0.0f);
    if (Level* level = currentLevelPointer()) {
        // The state is entered again after the menu closes, so the flag on the level keeps the
        // effect from replaying. It is set even when there is no player to show it.
        if (level->arrivalWarp && !level->arrivalWarpPlayed) {
            if (Player* player = Player::current())
                player->playWarpEffect();
            level->arrivalWarpPlayed = true;
        }
    }
    resumePhysics();
    warpPointerToCentre();
    // Input queued under the previous state is dropped here, so the first update does not act on
    // it.
    if (InputTranslator* input = getInputTranslator())
        input->clearEvents();
    frameRate.resume();
}

void GameState::leave() {
    // Results still due from the physics step are collected before physics is paused below.
    fetchPhysicsResults();
    // Stopped before the report, so the time printed and the rate worked out from it agree.
    frameRate.stop();
    frameRate.report();
    BaseState::leave();
    pausePhysics();
    // Closes the open modals one after another until none is left, so none stays over the next
    // state.
    while (gui::popModal()) {
    }
}

void GameState::openMenu() {
    if (menuAvailable())
        velk::Kernel::instance()->push("MenuState");
    else
        velk::Kernel::instance()->quit(0);
}

// Returns false where the level was unloaded and the update must stop. A plain menu push and the
// return to the menu fall through instead, and the update goes on.
bool GameState::handleRequests() {
    velk::Kernel* kernel = velk::Kernel::instance();
    const Console& console = Console::instance();
    if (creditsRequested) {
        creditsRequested = false;
        unloadAndSwitch("CreditState");
        if (InputTranslator* input = getInputTranslator())
            input->reset();
        return false;
    }
    // The death flag stays for the menu, which clears it when it is entered
    // and opens on the death page; with no working menu there is nowhere to
    // go. One request pushes the menu once.
    if ((menuRequested || actionPressed(exitActionId)) && !console.isOpen())
        openMenu();
    else if (showMenuRequested && menuAvailable())
        kernel->push("MenuState");
    // The level is gone after this block but the method continues, so later code must not rely on
    // a level pointer fetched earlier.
    if (returnToMenuRequested) {
        returnToMenuRequested = false;
        unloadLevel(true);
        setCarryPlayerState(false);
        kernel->switchTo("MenuState");
    }
    if (levelFinished) {
        // The first update after the finish starts the clock, and later ones pass through until
        // more than 8 s have gone by. Stopping and resetting it then makes the next finished level
        // wait afresh.
        if (!benchmarkResultTimer.isRunning()) {
            benchmarkResultTimer.start();
            return true;
        }
        if (benchmarkResultTimer.elapsedSeconds() <= benchmarkResultDelay)
            return true;
        benchmarkResultTimer.stop();
        benchmarkResultTimer.reset();
        // A registered benchmark state takes precedence over the menu's own result message.
        if (kernel->findState("BenchMarkState")) {
            unloadAndSwitch("BenchMarkState");
            return false;
        }
        if (benchmarkFromMenu) {
            benchmarkFromMenu = false;
            frameRate.stop();
            frameRate.report();
            if (auto* menu = dynamic_cast<MenuState*>(kernel->findState("MenuState"))) {
                std::ostringstream fps;
                fps << frameRate.averageFps() << "\n";
                std::u16string value;
                toWide(value, fps.str());
                menu->showMessage(u"\n\n\n" + getTranslation(messageTable, "bench_framerate") + u":\n", value,
                                  false);
            }
            // Cleared once the figures are in the message, so a following leave finds no frames
            // and does not report them again.
            frameRate.reset();
            unloadLevel(true);
            kernel->push("MenuState");
            return false;
        }
    }
    return true;
}

void GameState::update(double dt) {
    frameRate.countFrame();
    InputTranslator* input = getInputTranslator();
    if (input)
        input->pump();
    // A scripted run's input joins the frame's events before anything reads
    // them; its clock runs by the step the world takes.
    if (InputScript* script = activeInputScript(); script && input && currentLevelPointer())
        script->feed(*input, std::min(dt, longestWorldStep));
    Console& console = Console::instance();
    console.update();
    // The pointer is left free while the console or a menu is up, as the menus need its real
    // position.
    if (!console.isOpen() && !gui::isActive())
        warpPointerToCentre();

    gameActionMap.update();
    if (actionPressed(consoleActionId))
        console.setOpen(!console.isOpen());
    // Must come before the menu map's update below, so that this frame's menu input is read from a
    // fresh state.
    if (upgradeMenuOpened) {
        upgradeMenuOpened = false;
        resetGuiActions();
    }
    guiActionMap.update();
    updateGuiNavigation(static_cast<float>(dt));

    // The menu layer works in units of the window height.
    const AppSettings& settings = getAppSettings();
    const std::pair<int, int> mouse = input ? input->mousePosition() : std::pair<int, int>{0, 0};
    const float h = settings.height > 0 ? static_cast<float>(settings.height) : 1.0f;
    // Both axes are divided by the height: in a 1920 x 1080 window the pixel (1920, 540) becomes
    // (1.78, 0.5), so x can exceed 1.
    const float x = static_cast<float>(mouse.first) / h;
    const float y = static_cast<float>(mouse.second) / h;
    gui::mouseMove(x, y);
    Ref<Action> leftMouse = guiActionMap.action(guiLeftMouse);
    if (leftMouse.isValid() && leftMouse->wasPressed())
        gui::mouseDown(x, y);
    if (leftMouse.isValid() && leftMouse->wasReleased())
        gui::mouseUp(x, y);

    // The initialiser of a static runs once, so the variables are bound in the first update that
    // gets here.
    static const bool developerVariablesBound = (bindDeveloperVariables(), true);
    (void)developerVariablesBound;

    // The window's close button and SIGINT/SIGTERM end the run.
    if (takeQuitRequest()) {
        velk::Kernel::instance()->quit(0);
        return;
    }

    if (!handleRequests())
        return;

    Level* level = currentLevelPointer();
    // An open console or menu holds back the developer actions and the player's input, but not
    // updateWorld below.
    if (worldVariables.worldUpdate && !console.isOpen() && !gui::isActive() && level && levelHasPlayer()) {
        runDeveloperActions();
        // A developer action can load a saved game, which may replace the level, so both pointers
        // are fetched after the actions have run.
        level = currentLevelPointer();
        Player* player = Player::current();
        // The player is steered only through the character camera; with another camera active the
        // input step is skipped.
        if (level && level->camera.isValid() && level->camera.get() == level->characterCamera.get() && player)
            player->processInput(static_cast<float>(dt));
    }

    updateWorld(dt);

    if (gui::isActive())
        gui::update(static_cast<float>(dt));
}

void GameState::drawWorld() {
    // The view matrix has to be loaded before the world and the debug drawing, which follow with
    // the same view.
    if (Level* level = currentLevelPointer())
        if (level->camera.isValid())
            level->camera->loadViewMatrix();
    renderWorld();
    renderPhysicsDebug();
    drawWorldDebug();
}

void GameState::render() {
    static const bool bound = [] {
        bindConsoleVariable("render", &renderEnabled);
        return true;
    }();
    (void)bound;
    if (renderEnabled && currentLevelPointer()) {
        drawWorld();
    } else {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    // Taken before the console is drawn, with a callback that draws just the world, so the console
    // stays out of the image. A successful shot rings the terminal bell.
    if (actionPressed(screenshotActionId) && takeScreenshot(screenshotWidth, [] { drawWorld(); }))
        std::cout << "\a\n" << std::flush;
    drawConsole(Console::instance());
    if (swapBuffersHook)
        swapBuffersHook();
    // Comes after the buffer swap, so the benchmark hears of a frame once it has been presented.
    benchmarkFrameHook();
}

void GameState::postFrame() {
    postUpdateWorld();
}

} // namespace zv
