#include "world/LevelLoader.h"

#include <memory>

#include "core/Archiver.h"
#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "effects/PEffect.h"
#include "physics/ApexIntegration.h"
#include "world/ApexImpacts.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "render/RenderGlobals.h"
#include "sound/SoundDevice.h"
#include "sound/Voice.h"
#include "character/Player.h"
#include "character/PlayerResources.h"
#include "weapon/Weapon.h"
#include "world/Appendix.h"
#include "world/ItemObject.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/SavedGame.h"
#include "world/World.h"
#include "world/WorldVisibility.h"

namespace zv {

namespace {

std::vector<int> weaponTypes;

// The last n characters of the path equal the extension (case and slash
// kind ignored).
bool endsWith(const std::string& path, const char* extension, std::size_t n) {
    return path.size() >= n && pathEquals(path.substr(path.size() - n), extension);
}

std::string withoutLast(const std::string& path, std::size_t n) {
    return path.size() >= n ? path.substr(0, path.size() - n) : std::string();
}

// The level body reports its read position; the loading screen wants the
// fraction.
void reportFraction(void* context, float position, float size) {
    const auto* reporter = static_cast<const LoadProgressReporter*>(context);
    if (reporter && reporter->function)
        reporter->function(reporter->state, size > 0.0f ? position / size : 0.0f);
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Renews a save file's time stamp, so that it lists as the newest save,
// leaving the rest of it as it was. Failures are reported and the load goes
// on.
void touchSaveFile(const std::string& path) {
    SavedGameHeader header;
    ByteArray body;
    {
        FileReadStream in(path);
        if (!in.isOpen() || !header.read(in)) {
            errorLog.write("failed to read save file '", path, "' for touching. No means no!\n");
            return;
        }
        body.resize(static_cast<std::size_t>(in.bytesLeft()));
        if (!body.empty() && in.read(body.data(), static_cast<int>(body.size())) != static_cast<int>(body.size())) {
            errorLog.write("failed to read save file '", path, "' for touching. No means no!\n");
            return;
        }
    }
    header.stampTime();
    ByteArray bytes;
    MemWriteStream out(&bytes);
    header.write(out);
    if (!body.empty())
        out.write(body.data(), static_cast<int>(body.size()));
    out.close();
    if (!replaceFile(path, bytes))
        errorLog.write("failed to write save file '", path, "' for touching. No means no!\n");
}

// The package reader and the stream it reads, for the length of one load.
struct PackageReplay {
    FileReadStream package;
    std::unique_ptr<Archiver> reader;
    FileWriteStream recording;
    std::unique_ptr<Archiver> recorder;

    void clearArchivers() {
        setReadArchiver(nullptr);
        setRecordArchiver(nullptr);
    }
    // Ends the replay: the reader thread is joined before its stream closes.
    void endReplay() {
        setReadArchiver(nullptr);
        reader.reset();
        package.close();
    }
    ~PackageReplay() {
        clearArchivers();
        reader.reset();
        recorder.reset();
        recording.close();
    }
};

} // namespace

void levelPathsFor(const std::string& path, std::string& habitat, std::string& package) {
    habitat.clear();
    package.clear();
    if (path.size() < 5)
        return;
    if (endsWith(path, "cage", 4)) {
        habitat = withoutLast(path, 4) + "hab";
        package = path;
    } else if (endsWith(path, "hab", 3)) {
        habitat = path;
        package = withoutLast(path, 3) + "cage";
    }
}

bool loadLevel(const std::string& path, const LoadProgressReporter* progress, FileReadStream* stream) {
    std::string habitat, packagePath;
    levelPathsFor(path, habitat, packagePath);

    // A path is a saved game only when it says so and its header reads: a
    // level file is never read, touched or rewritten as a save.
    const bool savedGame = path.size() >= 5 && endsWith(path, "sav", 3);
    clearPendingAppendices();
    FileReadStream save;
    SavedGameHeader header;
    bool reload = true;
    if (savedGame) {
        if (!save.open(path)) {
            errorLog.write("cannot open save file ", path, "!!\n");
            return false;
        }
        if (!header.read(save)) {
            errorLog.write("cannot read save file header ", path, "!!\n");
            return false;
        }
        habitat = header.levelPath;
        // Without APEX only a change of level needs the level's package.
        Level* current = currentLevelPointer();
        reload = !current || current->filePath != habitat;
        if (reload)
            packagePath = withoutLast(habitat, 3) + "cage";
        actionMode = header.saveType == 3 || header.saveType == 4 || header.saveType == 5;
        for (const std::string& name : header.appendices)
            addPendingAppendix(name);
    }

    PackageReplay replay;
    const bool levelFile = endsWith(path, "hab", 3);
    const bool recording = makeCage && levelFile;
    if (!recording && !packagePath.empty())
        replay.package.open(packagePath);
    if (recording) {
        const std::string target = withoutLast(path, 3) + "cage";
        if (replay.recording.open(target)) {
            replay.recorder = std::make_unique<Archiver>(&replay.recording);
            setRecordArchiver(replay.recorder.get());
        }
    }

    storePlayerState();
    setArchiveLogQuiet(true);

    const bool clearCaches = (!savedGame || reload) && !stream;
    unloadLevel(clearCaches);
    // A save's appendices come from their own packages, before the level's
    // package is replayed.
    importPendingAppendices();

    if (replay.package.isOpen() && !replay.recorder) {
        replay.reader = std::make_unique<Archiver>(&replay.package);
        setReadArchiver(replay.reader.get());
    }

    FileReadStream ownStream;
    FileReadStream* levelStream = stream;
    if (!stream) {
        ownStream.open(habitat);
        loadLog.write("Loading habitat file ", habitat, "\n");
        levelStream = &ownStream;
        if (!ownStream.isOpen()) {
            errorLog.write("failed to open habitat file '", habitat, "'\n");
            replay.clearArchivers();
            setArchiveLogQuiet(false);
            return false;
        }
    }

    setMasterVolume(0.0f);
    startWorld();
    // Voice files read while the level loads keep its "#only" sections.
    setVoiceLevel(habitat);
    // The physics start-up skips the replay to this marker whether or not
    // its optional assets were recorded; the recording always holds it so
    // that the skip stops there instead of dropping the rest of the package.
    recordArchiveMarker("APEX_INIT");

    Ref<Level> level = createLevel();
    if (level.isNull()) {
        errorLog.write("failed to create default level\n");
        replay.clearArchivers();
        setArchiveLogQuiet(false);
        return false;
    }
    setCurrentLevel(level);

    LevelLoadProgress bodyProgress;
    bodyProgress.callback = reportFraction;
    bodyProgress.context = const_cast<LoadProgressReporter*>(progress);
    if (!level->load(*levelStream, savedGame, progress ? &bodyProgress : nullptr)) {
        errorLog.write("Failed to load level from file ", levelStream->name(), "\n");
        replay.clearArchivers();
        setArchiveLogQuiet(false);
        // No half-read level is left running.
        unloadLevel(false);
        return false;
    }

    // The title card shows the level file's name (none for a level without
    // one).
    if (Player* player = Player::current())
        player->hud.setLevelTitle(level->title);

    // The world renderer is made by the first frame drawn after the load and
    // takes the level's environment with every frame it draws.

    if (clearCaches)
        preloadLevelWeapons();
    loadPortalEffects();

    // The layer reads its assets when first asked: with it on, every pending
    // one is read now, so that a recorded package holds them before this
    // marker.
    if (apexSdk()) {
        forceLoadApexAssets();
        loadApexImpacts();
    }
    // The optional asset preload ends at this marker in both recording and
    // replay; as above it is always recorded.
    recordArchiveMarker("APEX_ASSETS");
    skipToArchiveMarker("APEX_ASSETS");

    const std::string streamName = levelStream->name();
    if (!stream)
        ownStream.close();
    if (replay.reader)
        replay.endReplay();
    replay.clearArchivers();

    if (savedGame) {
        if (!level->load(save, false, nullptr)) {
            errorLog.write("Failed to load saved game from file ", path, "\n");
            replay.clearArchivers();
            setArchiveLogQuiet(false);
            // The objects read before the fault are not left to play with.
            unloadLevel(false);
            return false;
        }
        save.close();
        level->title = header.levelName;
    }

    // The static shadow map is baked by the first frame drawn, which has the
    // GL context the bake draws with (bakeStaticShadowMap).
    if (clearCaches)
        requestStaticShadowBake();

    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    level->getBoundsXZ(minX, maxX, minZ, maxZ);
    setLevelMapBounds(minX, maxX, minZ, maxZ);
    level->getBoundsXZFiltered(minX, maxX, minZ, maxZ, false);
    setFilteredLevelMapBounds(minX, maxX, minZ, maxZ);

    clearWorldVisibleSets();
    restorePlayerState();
    setMasterVolume(1.0f);
    Player* player = Player::current();
    if (player) {
        setCameraPosition(player->getPosition());
        // The level's player (the saved one after a load) takes the level's
        // map image, else the one its folder holds.
        const std::size_t slash = level->filePath.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : level->filePath.substr(0, slash);
        player->setMapImage(folder + "/map.tga");
    }

    // Every object takes its first step before the first frame. An update may
    // add objects: index, not iterators.
    for (std::uint32_t i = 0; i < level->allObjects.size(); ++i) {
        Ref<Object> object = level->allObjects[i];
        if (object.isNull())
            continue;
        object->updateLod();
        object->update(0.0f);
        object->updateVisible(0.0f);
        object->updateRooms();
    }
    // The controller settles on the ground it was loaded onto.
    if (player)
        player->settleAfterLoad();

    if (contains(streamName, "benchmark") || contains(streamName, "Benchmark"))
        savingEnabled = false;

    if (savedGame) {
        debugLog.write("path: ", path, "\n");
        touchSaveFile(path);
    } else if (streamName.size() < 3) {
        // A stream without a name has no level file to restart from.
        debugLog.write("path: ", path, "\n");
    } else if (endsWith(streamName, "hab", 3)) {
        if (!actionMode)
            saveRestartPoint(true);
    } else {
        saveRotating(true);
    }

    if (replay.recorder) {
        setRecordArchiver(nullptr);
        replay.recorder.reset();
        replay.recording.close();
    }
    setArchiveLogQuiet(false);
    return true;
}

void preloadAuraEffects() {
    // The first request keeps each effect in the cache; the handles go.
    PEffect::get("base/particle/aura/aura.pfx", true);
    PEffect::get("base/particle/aura/auraorange.pfx", true);
}

void preloadLevelWeapons() {
    // The weapons and the soldiers' dropped weapons the level names are made
    // once and dropped: their files stay in the caches for the first use.
    const std::vector<int> types = weaponTypes;
    for (int type : types) {
        Ref<Weapon> weapon = createWeapon(type);
        Ref<ItemObject> item = ItemObject::createForNpcWeapon(type);
        weapon.release();
        item.deleteObject();
    }
    clearLevelWeaponTypes();
}

void addLevelWeaponType(int type) {
    for (int known : weaponTypes)
        if (known == type)
            return;
    weaponTypes.push_back(type);
}

const std::vector<int>& levelWeaponTypes() {
    return weaponTypes;
}

void clearLevelWeaponTypes() {
    weaponTypes.clear();
    weaponTypes.shrink_to_fit();
}

} // namespace zv
