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
#include "ai/BrainFactory.h"
#include "character/BoneObject.h"
#include "character/GuyDesc.h"
#include "character/GuyImpostor.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "character/PlayerResources.h"
#include "core/Translation.h"
#include "effects/ConsoleParticles.h"
#include "effects/EffectObject.h"
#include "effects/ExplosionBlast.h"
#include "gui/MomMenu.h"
#include "gui/SlideShow.h"
#include "gui/UpgradeMenu.h"
#include "effects/Impacts.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "nature/Grass.h"
#include "nature/Nature.h"
#include "nature/TreeModel.h"
#include "nature/WaterSurface.h"
#include "physics/JointFile.h"
#include "physics/PhysicsServices.h"
#include "physics/PhysicsWorld.h"
#include "render/Environment.h"
#include "render/ImageResource.h"
#include "render/LevelOfDetail.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/Shader.h"
#include "scene/Culling.h"
#include "scene/Impostor.h"
#include "scene/Renderer.h"
#include "scene/VisibleSet.h"
#include "effects/ProjectionDecalObject.h"
#include "render/TextureCache.h"
#include "sound/Footsteps.h"
#include "sound/OggBuffer.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEffect.h"
#include "sound/SoundFilter.h"
#include "sound/Voice.h"
#include "sound/WavFile.h"
#include "world/Appendix.h"
#include "states/GameState.h"
#include "world/EventHandler.h"
#include "weapon/Weapon.h"
#include "weapon/GrenadeDesc.h"
#include "weapon/WeaponDesc.h"
#include "world/ItemObject.h"
#include "physics/PhysicsNode.h"
#include "world/BuildingObject.h"
#include "world/GroupObject.h"
#include "world/Level.h"
#include "world/MeshObject.h"
#include "world/RoomObject.h"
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
WorldVariables worldVariables;
SlowMotion slowMotion;
std::uint32_t lodCursor = 0;

bool levelHasPlayer() {
    return Player::current() != nullptr;
}

float playerHealth() {
    const Player* player = Player::current();
    return player ? player->getHealth() : 0.0f;
}

bool playerInTimeBattle() {
    const Player* player = Player::current();
    return player && player->isInTimeBattle();
}

float playerFieldOfView() {
    const Player* player = Player::current();
    return player ? player->getFieldOfView() : playerSettings.fov;
}

void reportKillToPlayer() {
    // A kill that breaks the timeline: the player's time battle begins.
    if (Player* player = Player::current())
        player->startTimeBattle();
}

namespace {
Ref<Renderer> worldRenderer;

// The programs with which the level's rooms take their lights in their
// environment draws.
void prepareRoomLightPrograms(Renderer& renderer) {
    Level* level = currentLevelPointer();
    if (!level)
        return;
    Array<MeshInstance*> rooms;
    for (std::uint32_t i = 0; i < level->rooms.count; ++i) {
        const Ref<RoomObject>& room = level->rooms[i];
        if (room.isValid() && room->getRoom().isValid() && room->getRoom()->meshInstance.isValid())
            rooms.append(room->getRoom()->meshInstance.get());
    }
    renderer.prepareFoldedLights(rooms);
}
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
        // The vegetation's and the water's programs belong to the set-up of
        // each level's renderer.
        loadGrassShaders();
        loadWaterShaders();
        loadUnderbrushShaders();
        // The renderer set the impostors up: the pictures of the characters
        // the level may bring in are made now, unseen.
        prepareLoadedGuyImpostors();
        prepareRoomLightPrograms(*worldRenderer);
        // With the level's programs made: a shadow switch mid-game then
        // finds the other set ready.
        worldRenderer->warmShadowSwitch();
    }
    // A level unload releases the impostors; the renderer that stays sets
    // them up again for the next level.
    if (!impostorsInitialised()) {
        initImpostors();
        prepareLoadedGuyImpostors();
    }
    return worldRenderer.get();
}

void releaseWorldRenderer() {
    worldRenderer.release();
}

namespace {
bool staticShadowBakePending = false;
}

void requestStaticShadowBake() {
    staticShadowBakePending = true;
}

void bakePendingStaticShadowMap() {
    if (staticShadowBakePending)
        bakeStaticShadowMap();
}

void bakeStaticShadowMap() {
    staticShadowBakePending = false;
    Level* level = currentLevelPointer();
    Renderer* renderer = getWorldRenderer();
    if (!level || !renderer)
        return;
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    level->getBoundsXZ(minX, maxX, minZ, maxZ);
    // The casters that never move: the rooms, the buildings and every mesh
    // whose body is fixed; a group's members count as themselves.
    VisibleSet casters;
    for (std::uint32_t i = 0; i < level->allObjects.count; ++i) {
        Object* object = level->allObjects[i].get();
        if (!object)
            continue;
        switch (object->getKind()) {
        case RoomObject::kind:
        case BuildingObject::kind:
            object->addToVisibleSet(casters);
            break;
        case MeshObject::kind: {
            auto* mesh = static_cast<MeshObject*>(object);
            const Ref<PhysicsNode>& node = mesh->getPhysicsNode();
            if (node.isValid() && !node->isDynamic() && mesh->getMeshInstance().isValid())
                casters.meshes.append(mesh->getMeshInstance().get());
            break;
        }
        case GroupObject::kind:
            static_cast<GroupObject*>(object)->addMembersToVisibleSet(casters);
            break;
        default:
            break;
        }
    }
    casters.sortAll(false, true, true, true);
    GLint size = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &size);
    if (size <= 0)
        size = 2048;
    renderer->renderStaticShadowMap(casters, Vector4(minX, 0.0f, minZ, 1.0f), Vector4(maxX, 0.0f, maxZ, 1.0f),
                                    size);
}

void advanceWorldRenderer(float seconds, double timeScale) {
    // Before the first frame drawn there is no renderer to advance.
    if (worldRenderer.isValid())
        worldRenderer->setFrameTime(seconds, static_cast<float>(timeScale));
}

bool worldShadowWarmUpPending() {
    return worldRenderer.isValid() && worldRenderer->shadowWarmUpPending();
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
        // The caption table lists the voice files' captions.
        voiceCaptionLister = &listVoiceCaptions;
        // ... and the briefings' objectives.
        slideShowCaptionLister = &collectSlideShowTexts;
        installNaturePasses();
        return true;
    }();
    momMenu.buildLevelTable();
    return bound;
}

void startWorld() {
    // A missing sound device is reported once for each level.
    resetSoundDeviceReport();
    initPhysics();
    initParticleShaders();
    pmaterial::initImpacts();
    // "reload-effects" reads every cached particle effect again.
    physicsServices.reloadParticleEffects = &PEffect::reloadAll;
    // The blasts' artillery effect runs with the physics step.
    physicsServices.updateWorldEffects = &updateWorldEffects;
    loadBodyFallSounds();
    ItemObject::loadPickupSound();
    // The charring every burning character's wounds show.
    loadBurnMap();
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
    forgetHandedWeapons();
    clearConsoleParticles();
    // Sounds left playing on their own (a shell's bang, a bounce) end with
    // the level that made them.
    detachedSounds.clear();
    worldRenderer.release();
    staticShadowBakePending = false;
    setCameraRoom(Ref<Room>());
    // The in-game menus leave by their own way out while the level is
    // still there (the hub activates the level's way back).
    if (upgradeMenu.isOpen())
        upgradeMenu.setOpen(false);
    if (momMenu.isOpen())
        MomMenu::onLevelSelectBack(&momMenu);
    Ref<Level> level = currentLevel();
    setCurrentLevel(Ref<Level>());
    level.deleteObject();
    // Their controls go; the hub's table and progress stay.
    momMenu.destroyScreens();
    level.release();
    clearPendingEventHandlers();
    // Bodies kept beyond the level keep their agents and brains, but no
    // longer in the lists the frame steps.
    freeAiEntityList();
    freeBrainList();
    selectDebugBrain(Ref<AiBrain>(), Ref<AiEntity>());
    clearAiConfigCache();
    // Effect files are read again by the next level.
    EffectObject::clearTextCache();
    releasePlayerResources();
    // The next level starts at full detail, with the AI's eyes at their
    // normal reach, unfinished and with no voice section of this level.
    setLodScale(1.0f);
    aiVisionDistanceMultiplier = 1.0f;
    levelFinished = false;
    setVoiceLevel(std::string());
    worldFrameCount = 0;
    worldVariables.timeScale = 1.0;
    missionFailed = false;
    timeBattleActive = false;
    resetFailureWatch();
    resetFailureOverlay();
    clearLevelWeaponTypes();
    // Gun files are read again, and icons loaded again, by the next level.
    clearWeaponDescCache();
    grenadeDescCache.clear();
    clearWeaponIcons();
    clearAppendices();
    releaseArmsMaterial();
    // The shared step sounds live until the level that used them goes; the
    // next walker built loads them again.
    freeFootstepSounds();
    // After the level's objects: their impostors are gone with them.
    releaseImpostors();
    // The level's tree models and their billboard tables.
    clearTreeBillboards();
    clearTreeCache();
    releasePlayerResources();
    // Decal files are read again by the next level's decals.
    clearDecalCaches();
    savingEnabled = true;
    releaseBurnMap();
    if (!clearCaches)
        return;
    // The caches that exist so far, in the order their users release each
    // other: render globals and materials before the textures they hold,
    // meshes before skeletons and animations, and the physics world last,
    // because the next level's start-up makes it again.
    clearGrassCaches();
    clearUnderbrushCaches();
    clearWaterCache();
    clearParticleCache();
    PEffect::clearCache();
    pmaterial::freeImpacts();
    releaseRenderGlobals();
    clearMaterialCache();
    clearVoiceSets();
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
    releaseBodyFallSounds();
    ItemObject::releasePickupSound();
    clearGuyCache();
    clearMessageTranslation();
    shutdownPhysics();
}

} // namespace zv
