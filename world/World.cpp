#include "world/World.h"

#include "ai/AiBrain.h"
#include "anim/AnimLogic.h"
#include "anim/ArmsMaterial.h"
#include "anim/KeyFrameResource.h"
#include "anim/Mesh.h"
#include "anim/Skeleton.h"
#include "core/ConsoleVariable.h"
#include "core/PerfHUD.h"
#include "core/Settings.h"
#include "core/Translation.h"
#include "physics/JointFile.h"
#include "physics/PhysicsWorld.h"
#include "render/Environment.h"
#include "render/ImageResource.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/Shader.h"
#include "scene/Culling.h"
#include "scene/Impostor.h"
#include "scene/Renderer.h"
#include "scene/VisibleSet.h"
#include "render/TextureCache.h"
#include "sound/Footsteps.h"
#include "sound/OggBuffer.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundEffect.h"
#include "sound/SoundFilter.h"
#include "sound/WavFile.h"
#include "world/Appendix.h"
#include "world/EventHandler.h"
#include "world/Level.h"
#include "world/LevelLoader.h"
#include "world/SavedGame.h"
#include "world/WorldVisibility.h"
#include "world/WorldDraw.h"

namespace zv {

std::int32_t worldFrameCount = 0;
bool newGameLoading = false;
float frameTime = 0.0f;
bool frustumUpdate = true;
bool physicsPaused = false;
bool timeBattleActive = false;
bool missionFailed = false;
bool showMenuRequested = false;
bool returnToMenuRequested = false;
Array<Ref<SoundEffect>> detachedSounds;
std::function<void(const std::string&)> levelChangeHook;
PlayerHooks playerHooks;
RendererHooks rendererHooks;
WorldVariables worldVariables;
SlowMotion slowMotion;
std::uint32_t lodCursor = 0;

bool levelHasPlayer() {
    return !playerHooks.present || playerHooks.present();
}

float playerHealth() {
    return playerHooks.health ? playerHooks.health() : 100.0f;
}

bool playerInTimeBattle() {
    return playerHooks.isInTimeBattle && playerHooks.isInTimeBattle();
}

void reportKillToPlayer() {
    if (currentLevelPointer() && levelHasPlayer() && playerHooks.onCharacterKilled)
        playerHooks.onCharacterKilled();
}

namespace {
Ref<Renderer> worldRenderer;
}

Renderer* getWorldRenderer() {
    if (currentLevel().isNull())
        return nullptr;
    if (worldRenderer.isNull()) {
        worldRenderer = Ref<Renderer>(new Renderer);
        worldRenderer->visibleSet = &visibleSet;
        worldRenderer->setReflectedSet(&reflectedSet);
        worldRenderer->shadowSet = &shadowSet;
        worldRenderer->init();
    }
    return worldRenderer.get();
}

void releaseWorldRenderer() {
    worldRenderer.release();
}

bool initWorld() {
    frameTime = 0.0f;
    physicsPaused = false;
    // The variable map keeps the bindings; a variable's default is the value
    // it holds when bound, so the volumes take theirs from the preferences.
    static const bool bound = [] {
        WorldVariables& v = worldVariables;
        bindConsoleVariable("perf", &PerfHUD::level);
        bindConsoleVariable("perf.peaks", &PerfHUD::showPeaks);
        initWorldVisibility();
        bindConsoleVariable("render.gui", &v.renderGui);
        bindConsoleVariable("render.world", &v.renderWorld);
        bindRenderOptionVariables(renderOptions);
        bindConsoleVariable("world.grass.update", &v.worldGrassUpdate);
        bindConsoleVariable("world.update", &v.worldUpdate);
        bindConsoleVariable("world.vis.update", &v.worldVisUpdate);
        bindConsoleVariable("ai.update", &v.aiUpdate);
        bindConsoleVariable("sound.volume", &soundVolume);
        bindConsoleVariable("sound.music.volume", &musicVolume);
        bindConsoleVariable("time.sleep", &v.timeSleep);
        bindConsoleVariable("time.scale", &v.timeScale);
        bindConsoleVariable("debug", &v.debug);
        bindConsoleVariable("debug.portals", &v.debugPortals);
        bindConsoleVariable("ai.test", &v.aiTest);
        return true;
    }();
    return bound;
}

void startWorld() {
    initPhysics();
    detachedSounds.reserve(32);
}

void pausePhysics() {
    physicsPaused = true;
}

void resumePhysics() {
    physicsPaused = false;
}

void startSlowMotion(float peakScale, float rampIn, float rampOut) {
    slowMotion.peakScale = peakScale;
    slowMotion.rampIn = rampIn;
    slowMotion.rampInLeft = rampIn;
    slowMotion.rampOut = rampOut;
    slowMotion.totalLeft = rampIn + rampOut;
}

void requestReturnToMenu() {
    returnToMenuRequested = true;
}

void unloadLevel(bool clearCaches) {
    // No simulation step may still be running on the level's bodies.
    fetchPhysicsResults();
    // The level's destructor destroys every object it holds, whatever
    // handles remain; they read empty afterwards.
    // The sets point into the level's objects.
    clearWorldVisibleSets();
    worldRenderer.release();
    setCameraRoom(Ref<Room>());
    Ref<Level> level = currentLevel();
    setCurrentLevel(Ref<Level>());
    level.deleteObject();
    level.release();
    clearPendingEventHandlers();
    // Bodies kept beyond the level keep their agents and brains, but no
    // longer in the lists the frame steps.
    freeAiEntityList();
    freeBrainList();
    clearAiConfigCache();
    if (playerHooks.releaseResources)
        playerHooks.releaseResources();
    worldFrameCount = 0;
    worldVariables.timeScale = 1.0;
    missionFailed = false;
    timeBattleActive = false;
    resetFailureWatch();
    resetFailureOverlay();
    clearLevelWeaponTypes();
    clearAppendices();
    releaseArmsMaterial();
    // The shared step sounds live until the level that used them goes; the
    // next walker built loads them again.
    freeFootstepSounds();
    // After the level's objects: their impostors are gone with them.
    releaseImpostors();
    if (playerHooks.releaseResources)
        playerHooks.releaseResources();
    savingEnabled = true;
    if (!clearCaches)
        return;
    // The caches that exist so far, in the order their users release each
    // other: render globals and materials before the textures they hold,
    // meshes before skeletons and animations, and the physics world last,
    // because the next level's start-up makes it again.
    releaseRenderGlobals();
    clearMaterialCache();
    clearSoundBufferCache();
    clearOggBufferCache();
    clearSoundFilters();
    clearTextureCache();
    imageManager.clear();
    Mesh::clearCache();
    clearShaderCaches();
    Skeleton::clearCache();
    KeyFrameResource::clearCache();
    clearJointConstraintFileCache();
    AnimLogic::clearCache();
    clearEnvironmentCache();
    clearPostEffectSettings();
    clearWavFileCache();
    clearMessageTranslation();
    shutdownPhysics();
}

} // namespace zv
