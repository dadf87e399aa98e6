// The content builder: writes the generated part of the game's content
// folder base/ through the engine's own writers:
//
//     content_builder <folder that holds base/>
//
// The hand-written text files (shaders, materials, key bindings, the message
// table) come from data/base; everything drawn, sampled or modelled is made
// here: the demo textures, the sky boxes, the sounds, the interface images,
// the player's character, the demo levels with their rooms, message tables,
// briefing and map pictures, and the folders the game writes into.
//
// Paths inside the files are relative to the game's folder ("base/..."), so
// the builder works from the folder given and writes every file by the name
// the game will read it by.
//
// Units are metres, y is up.
//
// Each kind of content has its file here in tools/content/ with a build
// function; main runs them in order. The prop meshes, the levels and the
// menu's copy of the depot are made within a physics world (and with the
// silent sound device) of their own.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/Settings.h"
#include "physics/PhysicsWorld.h"
#include "sound/SoundDevice.h"
#include "tools/content/Ai.h"
#include "tools/content/Artillery.h"
#include "tools/content/BenchmarkLevels.h"
#include "tools/content/Character.h"
#include "tools/content/Fighters.h"
#include "tools/content/Soldiers.h"
#include "tools/content/Squad.h"
#include "tools/content/Formations.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Decals.h"
#include "tools/content/Depot.h"
#include "tools/content/GunSmoke.h"
#include "tools/content/EffectObjects.h"
#include "tools/content/Explosives.h"
#include "tools/content/Hub.h"
#include "tools/content/Hud.h"
#include "tools/content/Impacts.h"
#include "tools/content/Interface.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Markers.h"
#include "tools/content/Maxim.h"
#include "tools/content/MenuLevels.h"
#include "tools/content/Nature.h"
#include "tools/content/NpcWeapons.h"
#include "tools/content/Particles.h"
#include "tools/content/PlayerEffects.h"
#include "tools/content/PlayerSounds.h"
#include "tools/content/Props.h"
#include "tools/content/Ridge.h"
#include "tools/content/Settings.h"
#include "tools/content/Skies.h"
#include "tools/content/Sounds.h"
#include "tools/content/Textures.h"
#include "tools/content/Trees.h"
#include "tools/content/Underbrush.h"
#include "tools/content/SunkenLane.h"
#include "tools/content/Village.h"
#include "tools/content/Farm.h"
#include "tools/content/Ford.h"
#include "tools/content/Cause.h"
#include "tools/content/Trestle.h"
#include "tools/content/Beenhere.h"
#include "tools/content/AntietamH.h"
#include "tools/content/Woods.h"
#include "tools/content/Bridge.h"
#include "tools/content/Trap.h"
#include "tools/content/Stairway.h"
#include "tools/content/Forest.h"
#include "tools/content/Crossing.h"
#include "tools/content/Lakes.h"
#include "tools/content/FutureGuns.h"
#include "tools/content/PlayerWeapons.h"
#include "tools/content/ViewModels.h"
#include "tools/content/EnergyGuns.h"
#include "tools/content/Weapons.h"
#include "tools/content/WeaponSounds.h"
#include "tools/content/WeaponIcons.h"

namespace {

// The game cooks a mesh's collision shape once and keeps it beside the mesh
// (".pmsh", ".hull"). A rebuild may change the meshes, so the cooked shapes
// of an earlier build are dropped: left, they would hold the old geometry.
void dropCookedShapes() {
    std::error_code error;
    std::filesystem::recursive_directory_iterator it("base", error), end;
    std::vector<std::filesystem::path> cooked;
    for (; !error && it != end; it.increment(error)) {
        const std::string extension = it->path().extension().string();
        if (extension == ".pmsh" || extension == ".hull")
            cooked.push_back(it->path());
    }
    for (const std::filesystem::path& path : cooked)
        std::filesystem::remove(path, error);
}

} // namespace

int main(int argc, char** argv) {
    using namespace content;
    if (argc != 2) {
        std::fprintf(stderr, "usage: content_builder <folder that holds base/>\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    std::filesystem::current_path(argv[1], error);
    if (error) {
        std::fprintf(stderr, "content_builder: cannot enter %s\n", argv[1]);
        return 1;
    }
    dropCookedShapes();
    buildTextures();
    buildSkies();
    buildEnvironments();
    buildSounds();
    buildPortalSounds();
    buildFootstepSounds();
    buildPlayerSounds();
    buildMovie();
    buildPlayerEffects();
    buildParticles();
    buildEffectObjects();
    buildNature();
    buildTrees();
    buildUnderbrush();
    buildImpacts();
    buildDecals();
    buildInterface();
    buildHud();
    buildPlayerWeaponIcons();
    buildCharacter();
    failures += tools::buildAi() ? 0 : 1;
    buildSoldiers();
    writeSquadCharacters();
    buildFormations();
    buildFighters();
    buildWeapons();
    buildWeaponSounds();
    buildViewModels();
    buildFutureGuns();
    buildPlayerWeapons();
    buildEnergyGuns();
    buildMaxim();
    buildGunSmoke();
    buildExplosives();
    buildArtillery();
    buildNpcWeapons();
    buildLevelDefaults();
    // The levels' props are made as the game makes them, with bodies in a
    // physics world of their own.
    zv::physxOptions.threaded = false;
    const bool physics = zv::initPhysics();
    if (!physics) {
        std::fprintf(stderr, "content_builder: cannot start the physics world\n");
        ++failures;
    } else {
        // Sound objects only load their effects here: the silent device
        // serves, whatever sound hardware the machine has.
        setenv("ALSOFT_DRIVERS", "null", 1);
        soundStarted = zv::initSound();
        buildPropMeshes();
        buildDepot();
        buildRidge();
        buildVillage();
        buildFarm();
        buildFord();
        buildCause();
        buildSunkenLane();
        buildBeenhere();
        buildTrestle();
        buildHeights();
        buildTrap();
        buildStairway();
        buildForest();
        buildCrossing();
        buildLakes();
        buildMenuLevels();
        buildBenchmarkLevels();
        // The woods share their folder, and so its briefing picture, with the
        // battle benchmark: the mission's picture is the one kept.
        buildWoods();
        buildBridge();
        buildHub();
        if (soundStarted)
            zv::shutdownSound();
        // The meshes keep the collision shapes cooked for the world.
        releasePropMeshes();
        zv::shutdownPhysics();
    }
    buildMarkers();
    buildSettings();
    if (failures)
        std::fprintf(stderr, "content_builder: %d files could not be written\n", failures);
    return failures == 0 ? 0 : 1;
}
