#pragma once
// The world's clock and its per-frame driver.
//
// The game states drive the world through four calls: initWorld once, when
// the loading state first runs; updateWorld from the game state's update with
// the measured frame time; the drawing entry points (world/WorldDraw.h) from
// its render; postUpdateWorld from its post-frame step, after the frame was
// drawn. The level loader calls startWorld at every load, before it makes the
// level container. Main thread only.
//
// One frame, in order:
//
//     updateWorld(dt)   clamp dt to 0.3 s, apply slow motion and "time.scale";
//                       AI; the level-of-detail turn (1/32 of the objects);
//                       Object::update over the update list; event dispatch;
//                       a full level-of-detail pass on request; late update
//                       (last to first); start the physics step; camera,
//                       sound, visible-set gathering; visible update
//     render            drawn from the sets gathered above
//     postUpdateWorld() fetch physics; updateFromPhysics; the awake objects
//                       re-register in their rooms; the sets are emptied;
//                       lifetimes count down and deleted objects go; the
//                       pending save, then the pending level change
//
// The frame gathers the visible sets for the level's scene renderer
// (getWorldRenderer), which draws them.

#include <cstdint>
#include <functional>
#include <string>

#include "core/Array.h"
#include "core/Clock.h"
#include "core/Ref.h"

#include "core/Ref.h"

namespace zv {

class FileReadStream;
class FileWriteStream;
class SoundEffect;
class frustum;
class Renderer;

// Counts the world frames of the current level; objects stamp their awake
// and visibility marks with it. The level unload resets it to 0.
extern std::int32_t worldFrameCount;

// The level being loaded starts a new game (a chapter started from the menu);
// the loading state sets it for each load.
extern bool newGameLoading;

// The current frame's scaled time step in seconds.
extern float frameTime;
// The longest step one frame moves the world by: a hitch (a load, a
// breakpoint) must not throw the simulation forward.
constexpr double longestWorldStep = 0.3;
// While false the culling frustum stays frozen ("toggle-frustum-update").
extern bool frustumUpdate;
// The camera's frustum as the sets are gathered from it; a copy refreshed
// each frame while frustumUpdate is set.
extern frustum cullingFrustum;
// The physics step gets a time step of 0 (the game state pauses it on leave).
extern bool physicsPaused;
// The player's time-stop ability: the AI passes are skipped.
extern bool timeBattleActive;
// An objective failed; the heads-up display raises it.
extern bool missionFailed;
// Raised 2 s (wall clock) after a death or failure; the game state consumes
// it by pushing the menu.
extern bool showMenuRequested;
// Raised by requestReturnToMenu; the game state consumes it.
extern bool returnToMenuRequested;
// Sounds started without an owner, kept alive until they stop; swept every
// 2 s.
extern Array<Ref<SoundEffect>> detachedSounds;
// Called with the pending level path at the end of a frame; the application
// core installs its level switch.
extern std::function<void(const std::string&)> levelChangeHook;

// The current level's player as the world sees it: without one the frame
// stands still, the health is 0, there is no time battle and the field of
// view is the "player.fov" setting.
bool levelHasPlayer();
float playerHealth();
bool playerInTimeBattle();
float playerFieldOfView();
// A special character's clean kill by the player starts the level's
// player's time battle.
void reportKillToPlayer();

// The world's console variables (bound by initWorld).
struct WorldVariables {
    bool renderGui = true;
    bool renderWorld = true;
    bool worldGrassUpdate = true;
    bool worldUpdate = true;
    bool worldVisUpdate = true;
    bool aiUpdate = true;
    float timeSleep = 0.0f;
    double timeScale = 1.0;
    bool debug = false;
    bool debugPortals = false;
    bool aiTest = false;
};
extern WorldVariables worldVariables;

// The slow-motion ramp: the time scale falls from 1 to the peak over the
// ramp-in and returns to 1 over the ramp-out, measured in unscaled time.
struct SlowMotion {
    float peakScale = 1.0f;
    float rampIn = 1.0f;
    float rampOut = 1.0f;
    float rampInLeft = 0.0f;
    float totalLeft = 0.0f;
};
extern SlowMotion slowMotion;
// Position of the rotating level-of-detail pass.
extern std::uint32_t lodCursor;

// Releases the current level, the player and the per-level lists; with
// clearCaches it also empties the caches and resource managers. The entry
// calls it at the end of every pass. With no level loaded there is nothing
// to release.
void unloadLevel(bool clearCaches);

// Once per process; binds the world's console variables (and the "render.*"
// switches of the render options) and returns true.
bool initWorld();
// At every level load, before the level container is made: the physics world
// and the per-load resources, each replacing the previous one.
void startWorld();

// The frame's world step with the measured frame time in seconds.
void updateWorld(double dt);
// The end-of-frame world step, after the frame was drawn.
void postUpdateWorld();

// Stores the path for the end of the frame and marks the current level
// completed; a null path does nothing.
void requestLevelChange(const char* path);
const std::string& pendingLevelPath();
void pausePhysics();
void resumePhysics();
void startSlowMotion(float peakScale, float rampIn, float rampOut);
void requestReturnToMenu();
// Forgets the time the death-and-failure watch has counted.
void resetFailureWatch();
// The loaded level's renderer, drawing the three global visible sets. It is
// made by the first frame drawn after a load, in the game window's GL
// context (the level load itself may run without one), and released by the
// level unload. Null while no level is loaded.
Renderer* getWorldRenderer();
// Releases it while the context is still there (the game state's unload).
void releaseWorldRenderer();
// The level's baked shadow map from its fixed casters (rooms, buildings,
// meshes with a fixed body, group members) over the rooms' horizontal
// bounds, at the largest render-buffer size the driver offers (the map
// itself keeps to 2048). Needs the GL context: the level load asks for it
// (requestStaticShadowBake) and the first frame drawn afterwards bakes it
// (bakePendingStaticShadowMap); the console's environment switch bakes at
// once.
void bakeStaticShadowMap();
void requestStaticShadowBake();
void bakePendingStaticShadowMap();
// Hands the world renderer, once one was made, the frame's scaled time step
// and the time scale (its overlay layers and flickering lights).
void advanceWorldRenderer(float seconds, double timeScale);
// Whether the world renderer, once one was made, is still to draw the
// unseen frames of a level's start (Renderer::warmShadowSwitch).
bool worldShadowWarmUpPending();

} // namespace zv
