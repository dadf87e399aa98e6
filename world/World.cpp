#include "world/World.h"

#include "anim/AnimLogic.h"
#include "anim/KeyFrameResource.h"
#include "anim/Mesh.h"
#include "anim/Skeleton.h"
#include "core/ConsoleVariable.h"
#include "core/PerfHUD.h"
#include "core/Translation.h"
#include "physics/JointFile.h"
#include "physics/PhysicsWorld.h"
#include "render/Environment.h"
#include "render/ImageResource.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/scene/Culling.h"
#include "render/scene/Renderer.h"
#include "render/scene/VisibleSet.h"
#include "render/TextureCache.h"
#include "sound/OggBuffer.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundFilter.h"
#include "sound/WavFile.h"
#include "world/EventHandler.h"
#include "world/Level.h"
#include "world/LevelLoader.h"
#include "world/SavedGame.h"
#include "world/WorldVisibility.h"

namespace zv {

std::int32_t worldFrameCount = 0;
bool newGameLoading = false;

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
    // The variable map keeps the bindings.
    static const bool bound = [] {
        bindConsoleVariable("perf", &PerfHUD::level);
        bindConsoleVariable("perf.peaks", &PerfHUD::showPeaks);
        initWorldVisibility();
        return true;
    }();
    return bound;
}

void startWorld() {
    initPhysics();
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
    worldFrameCount = 0;
    clearLevelWeaponTypes();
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
    clearWavFileCache();
    clearMessageTranslation();
    shutdownPhysics();
}

} // namespace zv
