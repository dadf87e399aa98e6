#pragma once
// The game state ("GameState"): runs the loaded level frame by frame.
//
// One update, in order: count the frame, pump the input, run the console,
// keep the pointer in the window centre, toggle the console, reset the menu
// actions when the upgrade menu asked, feed the menu layer, handle the
// requests other parts leave in process-wide flags (credits, menu, failure,
// return to menu, the end of a benchmark run), run the developer actions and
// the player's input step, then the world's frame (zv::updateWorld), which
// runs in every update that reaches it, also after a push or a switch.
// render draws the world (or clears to black while "render" is 0), takes a
// screenshot at the width of "screenshotres" when the "screenshot" action
// fired, draws the console, presents and reports the frame to a running
// benchmark (benchmarkFrameHook); postFrame is the world's end-of-frame step.
//
// The "exit" action (Esc in the default bindings) opens the menu while the
// console is closed. While the registered "MenuState" is still a stand-in
// that cannot take the player anywhere, "exit" ends the run with code 0
// instead, so a full-screen window always has a way out. Closing the window
// or SIGINT/SIGTERM end the run too.
//
// The frame-rate counter measures all play since its last reset; the first
// 3 s are a warm-up it does not count. Each leave writes its figures to the
// warning channel:
//
//     1234 frames in 20.5 seconds, fps = 60.1951
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "core/Clock.h"
#include "core/Timer.h"
#include "core/Vector.h"
#include "states/BaseState.h"

namespace zv {

class Level;

// Requests the game state consumes; the player, the menus and the benchmark
// driver raise them.
extern bool menuRequested;     // the player's input step asks for the menu
extern bool creditsRequested;  // the player reached the credits
extern bool levelFinished;     // the end of a level that names no next level
extern bool upgradeMenuOpened; // the menu actions must be reset
extern bool benchmarkFromMenu; // the menu started the benchmark level
// The width of the screenshot action's image ("screenshotres").
extern unsigned int screenshotWidth;
// Measures the 8 s shown after a finished level before the benchmark result.
extern velk::Timer benchmarkResultTimer;

struct FrameRateCounter {
    static constexpr double warmUpSeconds = 3.0;

    std::uint64_t framesCounted = 0;
    Stopwatch runTime;

    // Stopped at zero, nothing counted.
    void reset();
    // Counts the frame once the warm-up is over.
    void countFrame();
    void stop() { runTime.stop(); }
    void resume() { runTime.resume(); }
    double averageFps() const;
    // The warning-log line; nothing while no frame was counted.
    void report() const;
};

// Gives the scene's mesh impostors what they ask of the game: the level's
// lights; the game state's init does it.
void installWorldRendererHooks();

// True when "MenuState" is registered and is a working menu, not a stand-in.
bool menuAvailable();

class GameState : public BaseState {
public:
    GameState();

    // The shared init, the game fonts and the console font; installs the
    // world's visible-set passes into the renderer seam.
    void init() override;
    void unload() override;
    void enter() override;
    void leave() override;
    void update(double dt) override;
    void render() override;
    void postFrame() override;

    // The world as the current camera sees it; the screenshot draws with it
    // too.
    static void drawWorld();

    FrameRateCounter frameRate;

private:
    // Steps 10 to 14 of the update; false when the update ends there.
    bool handleRequests();
    void openMenu();
};

// The developer actions of the play action map, in their order; the game
// state runs them while "world.update" is on, the console is closed and no
// menu is up. Nothing happens without a current level.
void runDeveloperActions();
// Binds the "ai." and "mesh." variables of the developer actions (the game
// state's first update does it).
void bindDeveloperVariables();

// The base of a placed mesh's launch velocity: the player's motion over the
// last physics step plus its own velocity. A step of zero (none taken yet, or
// paused) gives the own velocity alone.
Vector4 launchVelocityBase(const Vector4& now, const Vector4& previous, float lastStep, const Vector4& own);

// The item type that a name of the "item" variable places; 0 for no such
// name.
int itemTypeByName(const std::string& name);

// The projection the game state loads on enter: the field of view in
// degrees, the window's aspect ratio, no far plane.
Matrix4 gameProjection(float fovDegrees, float aspect);

} // namespace zv
