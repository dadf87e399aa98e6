// The world's frame: updateWorld and postUpdateWorld.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "ai/AiBrain.h"
#include "ai/PathFinder.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/PerfHUD.h"
#include "core/Settings.h"
#include "effects/ConsoleParticles.h"
#include "gui/MomMenu.h"
#include "gui/UpgradeMenu.h"
#include "gui/CaptionSequence.h"
#include "nature/Grass.h"
#include "nature/TreeStand.h"
#include "nature/TreeWind.h"
#include "effects/Impacts.h"
#include "physics/PhysicsDebug.h"
#include "physics/PhysicsWorld.h"
#include "render/ConvexHull.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "scene/Impostor.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEffect.h"
#include "world/EventHandler.h"
#include "world/Level.h"
#include "world/SavedGame.h"
#include "world/World.h"
#include "world/WorldDraw.h"
#include "world/WorldVisibility.h"

namespace zv {

frustum cullingFrustum;

namespace {

// Wall-clock seconds between a death or failure and the menu.
constexpr double failureMenuDelay = 2.0;
// Seconds between sweeps of the finished detached sounds.
constexpr float soundSweepInterval = 2.0f;

std::string pendingLevel;
Stopwatch failureTimer;
float soundSweepTimer = 0.0f;
// The grass wind's own clock: its direction turns slowly with it.
float grassWindPhase = 0.0f;

// The death and failure watch runs on the wall clock, so slow motion does
// not stretch the wait before the menu.
void watchDeathAndFailure(const Player& player) {
    const bool dead = player.getHealth() <= 0.0f;
    if (!missionFailed && !dead) {
        resetFailureWatch();
        return;
    }
    if (!failureTimer.isRunning()) {
        failureTimer.start();
        return;
    }
    if (failureTimer.elapsedSeconds() > failureMenuDelay) {
        if (dead || missionFailed)
            showMenuRequested = true;
        missionFailed = false;
        resetFailureWatch();
    }
}

// Drives "time.scale" while a slow motion runs: down from 1 to the peak over
// the ramp-in, back up over the ramp-out, then exactly 1. Measured in
// unscaled time, so the ramp does not slow itself down.
void advanceSlowMotion(float dt) {
    SlowMotion& s = slowMotion;
    if (s.totalLeft <= 0.0f)
        return;
    s.rampInLeft -= dt;
    s.totalLeft -= dt;
    double& scale = worldVariables.timeScale;
    if (s.rampInLeft > 0.0f) {
        const float c = std::clamp(s.rampInLeft / s.rampIn, 0.0f, 1.0f);
        scale = c + (1.0f - c) * s.peakScale;
    } else if (s.totalLeft > 0.0f) {
        const float c = std::clamp(s.totalLeft / s.rampOut, 0.0f, 1.0f);
        scale = (1.0f - c) + c * s.peakScale;
    } else {
        scale = 1.0;
    }
}

// Calls visit on every listed object in order. A call may add objects (they
// are visited in the same pass) or take some out (the list's last entry moves
// into the freed place): the next entry is always read from the list as it
// is then, but the list's storage and length are read again only after a call
// that changed them, so the walk costs what a plain loop over the pointers
// costs.
template <class Visit> void forEachListed(Array<Object*>& list, Visit visit) {
    std::uint32_t i = 0;
    while (i < list.size()) {
        Object* const* const data = list.data;
        const std::uint32_t count = list.size();
        while (i < count) {
            visit(*data[i++]);
            if (list.data != data || list.size() != count)
                break;
        }
    }
}

// A thirty-second of the level's objects gets its level of detail each
// frame, in turn, so every object is visited once per 32 frames however many
// of them have one, and large levels spread the cost. Objects without one,
// or out of the level, are passed over in their turn.
void levelOfDetailTurn(Level& level) {
    Array<Ref<Object>>& list = level.allObjects;
    const std::uint32_t n = list.size();
    const std::uint32_t batch = std::max<std::uint32_t>(1, n / 32);
    if (n == 0 || lodCursor >= n)
        lodCursor = 0;
    const std::uint32_t end = std::min(n, lodCursor + batch);
    // The size is read again: an object's turn may take another out.
    for (std::uint32_t i = lodCursor; i < end && i < list.size(); ++i)
        if (Object* object = list[i].get(); object && object->isInLevel() && object->hasLevelOfDetail())
            object->updateLod();
    lodCursor += batch;
}

void objectPasses(Level& level, float dt) {
    PerfHUD::beginTimer(0, 1);
    levelOfDetailTurn(level);
    PerfHUD::endTimer(0, 1);

    PerfHUD::beginTimer(0, 2);
    // Objects added by an update are updated in the same pass.
    forEachListed(level.updateList, [dt](Object& object) { object.update(dt); });
    dispatchPendingEvents();
    PerfHUD::endTimer(0, 2);

    PerfHUD::beginTimer(0, 1);
    if (lodRefreshRequested) {
        forEachListed(level.lodList, [](Object& object) { object.updateLod(); });
        lodRefreshRequested = false;
    }
    PerfHUD::endTimer(0, 1);

    PerfHUD::beginTimer(0, 3);
    // Last to first; late updates do not shrink the list.
    for (std::uint32_t i = level.lateUpdateList.size(); i-- > 0;)
        level.lateUpdateList[i]->lateUpdate();
    PerfHUD::endTimer(0, 3);
}

void updateCamera(Level& level) {
    Camera* camera = level.camera.get();
    if (!camera)
        return;
    camera->updateView();
    camera->updateFrustum(*getProjectionMatrix());
    if (frustumUpdate)
        cullingFrustum = *camera->getFrustum();
    setCameraPosition(cullingFrustum.getEye());
    setFieldOfView(playerFieldOfView());
    setCameraMatrix(*camera->getTransform(), true);
    setViewMatrix(*camera->getViewMatrix(), true);
    setTreeCameraPosition(*camera->getTransform());
    setListenerMatrix(camera->getTransform()->M);
}

// The grass wind turns with its clock and follows the tree wind; each field
// then moves its window of patches to the camera.
void updateVegetation(Level& level, float dt) {
    if (worldVariables.worldGrassUpdate) {
        grassWindPhase += dt;
        const float a = grassWindPhase * 0.12f;
        setGrassWindDirection(Vector4(std::cos(a), 0.0f, std::sin(a), 0.0f));
        updateGrassWind(dt);
        for (const Ref<Grass>& field : level.grass)
            if (field.isValid())
                field->update(cullingFrustum);
    }
    updateTreeWind(dt);
}

// Finished detached sounds leave every 2 s; the array stays dense.
void sweepDetachedSounds(float dt) {
    soundSweepTimer += dt;
    if (soundSweepTimer <= soundSweepInterval)
        return;
    soundSweepTimer = 0.0f;
    for (std::uint32_t i = 0; i < detachedSounds.size();) {
        if (detachedSounds[i].isNull() || !detachedSounds[i]->isPlaying())
            detachedSounds.removeSwap(i);
        else
            ++i;
    }
}

// An object whose lifetime ran out leaves the level and is destroyed; every
// other handle to it reads empty from then on. The list's last entry moves
// into the freed place and is examined in the same pass.
void lifetimePass(Level& level) {
    Array<Ref<Object>>& list = level.lifetimeList;
    for (std::uint32_t i = 0; i < list.size();) {
        Object* object = list[i].get();
        if (!object) {
            // Destroyed by other means since it was listed.
            list.removeSwap(i);
            continue;
        }
        object->countDownLifetime(frameTime);
        if (!object->isDeleteFlagged()) {
            ++i;
            continue;
        }
        Ref<Object> held = list[i];
        object->removeFromLevel();
        held.deleteObject();
        list.removeSwap(i);
    }
}

void carryOutPendingSave() {
    PendingSave& save = pendingSave;
    if (!save.requested)
        return;
    // Never a save of a lost position: it waits until the player may be saved.
    if (missionFailed || playerInTimeBattle() || playerHealth() <= 0.0f)
        return;
    const std::string path = save.path;
    save.requested = false;
    save.path.clear();
    saveGame(path, save.type, save.noticeOff);
}

} // namespace

void resetFailureWatch() {
    failureTimer = Stopwatch();
}

void requestLevelChange(const char* path) {
    if (!path)
        return;
    // Leaving a level for another completes it in the hub's progress.
    if (Level* level = currentLevelPointer())
        momMenu.completeLevel(level->filePath, true);
    pendingLevel = path;
}

const std::string& pendingLevelPath() {
    return pendingLevel;
}

void updateWorld(double dt) {
    WorldVariables& v = worldVariables;

    PerfHUD::beginFrame();
    Level* level = currentLevelPointer();
    // The player is looked for once here: the search walks the level's
    // objects.
    const Player* player = level ? Player::current() : nullptr;
    if (!player)
        return;
    watchDeathAndFailure(*player);
    upgradeMenu.updateHint(static_cast<float>(dt));

    PerfHUD::beginTimer(0, 7);
    dt = std::min(dt, longestWorldStep);
    advanceSlowMotion(static_cast<float>(dt));
    dt *= v.timeScale;
    advanceGameTime(dt);
    frameTime = static_cast<float>(dt);
    const float step = frameTime;
    if (v.timeSleep > 0.0f)
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(v.timeSleep * 1000.0f)));
    advanceWorldRenderer(step, v.timeScale);
    countDownFailureOverlay(step);
    ++worldFrameCount;
    PerfHUD::endTimer(0, 7);

    // The AI thinks, then moves its bodies; a time battle steps its own
    // agents instead.
    if (v.aiUpdate && !timeBattleActive) {
        updateDangerMap(step);
        updateBrains(step);
        updateAiEntities(step);
    }

    if (v.worldUpdate)
        objectPasses(*level, step);
    // The opening's captions run with the world (a menu over it holds them).
    if (v.worldUpdate && level->captionSequence.isValid())
        level->captionSequence->update(step);

    PerfHUD::beginTimer(12, 13);
    stepPhysics(physicsPaused ? 0.0f : step);
    PerfHUD::endTimer(12, 13);

    PerfHUD::beginTimer(0, 7);
    if (v.worldUpdate) {
        updateCamera(*level);
        updateVegetation(*level, step);
        // Systems placed from the console run where they were put.
        updateConsoleParticles(step);
        // Impact effects, their sounds' places and the decals' fading.
        pmaterial::updateImpacts(step);
        // Cloud drift and the running fog blend.
        if (level->environment.isValid())
            level->environment->update(step);
    }
    PerfHUD::endTimer(0, 7);

    PerfHUD::beginTimer(8, -1);
    updateSoundFade(step);
    setSoundFadeLevel(soundFadeLevel());
    setMasterVolume(masterVolume);
    setSoundVolume(soundVolume);
    setMusicVolume(musicVolume);
    if (v.worldUpdate) {
        sweepDetachedSounds(step);
        updateSound(step);
    }
    PerfHUD::endTimer(8, -1);

    PerfHUD::beginTimer(0, 4);
    // Shadows only where the level's environment casts them; the casters
    // also for the renderer's unseen frame with the shadows switched.
    if (v.worldUpdate && v.worldVisUpdate)
        gatherWorldVisibleSets(cullingFrustum, level->environment.isValid() && level->environment->shadows,
                               worldShadowWarmUpPending());
    // "world.dumpvis" is tested every frame, whatever "world.update" says.
    dumpWorldVisibleSets();
    PerfHUD::endTimer(0, 4);

    PerfHUD::beginTimer(0, 5);
    if (v.worldUpdate) {
        forEachListed(level->visibleUpdateList, [step](Object& object) { object.updateVisible(step); });
        // The trees asked for their steps above; they are stepped together.
        stepTreeStands(renderOptions.reducedVegetation);
        updateImpostors();
    }
    PerfHUD::endTimer(0, 5);
}

void postUpdateWorld() {
    PerfHUD::endTimer(37, -1);
    Level* level = currentLevelPointer();
    if (!level || !levelHasPlayer())
        return;

    PerfHUD::beginTimer(12, 14);
    fetchPhysicsResults();
    updatePhysicsDebugData();
    PerfHUD::endTimer(12, 14);

    PerfHUD::beginTimer(0, 6);
    if (worldVariables.worldUpdate) {
        forEachListed(level->physicsList, [](Object& object) { object.updateFromPhysics(); });
        // The awake list holds plain pointers it does not own.
        forEachListed(level->awakeList, [](Object& object) { object.updateRooms(); });
        level->awakeList.clear();
        clearWorldVisibleSets();
        lifetimePass(*level);
    }
    FrameVariable::advance();
    PerfHUD::endTimer(0, 6);
    PerfHUD::endFrame();
    PerfHUD::postFrame();

    // Save first, then the level change: a save requested in the same frame
    // belongs to the level being left.
    carryOutPendingSave();
    if (!pendingLevel.empty()) {
        const std::string path = pendingLevel;
        pendingLevel.clear();
        if (levelChangeHook)
            levelChangeHook(path);
    }
}

} // namespace zv
