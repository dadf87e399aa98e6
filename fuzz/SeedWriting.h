/*
 * Gives the seed writers a common base for producing the harnesses' starting inputs. A seed is
 * either assembled as bytes, with put appending raw values to an array that goes to save, or
 * written straight to a file stream by a callback given to saveRecord. Writers that need game
 * objects keep a CrateWorld alive meanwhile, which installs the in-memory files and the physics
 * world for the whole process, so two of them must not overlap.
 */
#pragma once
// What the seed writers of fuzz/make_seeds.cpp and its seeds_*.cpp files share:
// the corpus folder, the savers and the seed writers of each concern.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "character/NPC.h"
#include "weapon/StunMarble.h"
#include "FuzzSupport.h"
#include "ai/ActionInits.h"
#include "ai/FormationObject.h"
#include "ai/AiBrain.h"
#include "ai/HorseBrain.h"
#include "ai/SoldierBrain.h"
#include "ai/PathFinder.h"
#include "ai/AiConfig.h"
#include "tools/NoWindow.h"
#include "fuzz_cooked_cache.h"
#include "fuzz_impostor_cache.h"
#include "fuzz_object_roundtrip.h"
#include "fuzz_ragdoll.h"
#include "anim/Skeleton.h"
#include "character/RagdollObject.h"
#include "character/RagdollRecord.h"

#include "anim/Mesh.h"
#include "core/AppSettings.h"
#include "core/Archiver.h"
#include "core/ControlsList.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "core/Translation.h"
#include "effects/PHabit.h"
#include "effects/PSystem.h"
#include "effects/ParticleObject.h"
#include "effects/PartFileWriter.h"
#include "states/Preferences.h"
#include "gui/ChapterList.h"
#include "gui/CreditState.h"
#include "gui/GlyphTables.h"
#include "gui/MomMenu.h"
#include "gui/PlayerHUD.h"
#include "physics/MeshCooking.h"
#include "platform/MovieDecoder.h"
#include "physics/PhysicsNodeDesc.h"
#include "physics/PhysicsWorld.h"
#include "tools/content/CharacterRagdoll.h"
#include "tools/content/Briefings.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/NatureFiles.h"
#include "tools/content/DecalFiles.h"
#include "effects/DecalGroup.h"
#include "effects/ProjectionDecalObject.h"
#include "tools/content/Trees.h"
#include "tools/content/EffectObjectFiles.h"
#include "tools/content/ExplosiveFiles.h"
#include "tools/content/Impacts.h"
#include "tools/content/Weapons.h"
#include "nature/TreeObject.h"
#include "tools/content/UnderbrushFiles.h"
#include "tools/content/Impacts.h"
#include "tools/content/Weapons.h"
#include "nature/UnderBrushObject.h"
#include "nature/WaterObject.h"
#include "world/TimePortalObject.h"
#include "world/AutoTurretObject.h"
#include "render/GLCaps.h"
#include "render/ImageResource.h"
#include "render/Texture.h"
#include "render/PostEffectSettings.h"
#include "sound/VolumeTrack.h"
#include "world/Camera.h"
#include "world/Appendix.h"
#include "world/BuildingObject.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/GlueObject.h"
#include "world/ItemObject.h"
#include "world/LevelFile.h"
#include "world/MachineObject.h"
#include "world/PlatformObject.h"
#include "world/DoorObject.h"
#include "world/LightObject.h"
#include "world/MeshObject.h"
#include "world/WallObject.h"
#include "platform/ApexEmitter.h"
#include "platform/ForceFieldKit.h"
#include "tools/DestructibleSplit.h"
#include "world/ApexObject.h"
#include "world/DestructableObject.h"
#include "world/GroupObject.h"
#include "world/LogicTrigger.h"
#include "world/PlayerEvents.h"
#include "ai/AiHintObject.h"
#include "world/SavedGame.h"
#include "world/SpawnObject.h"
#include "world/TriggerObject.h"
#include "world/UpgradeTable.h"
#include "world/VideoCameraObject.h"
#include "world/World.h"
#include "weapon/ArrowObject.h"
#include "weapon/DNGrPistol.h"
#include "weapon/WeaponInventory.h"

// Written by the player's own writers, behind the player harness's selector
// byte.
zv::ByteArray playerSeedRecord(bool carried);

namespace fs = std::filesystem;

// Needs one definition in exactly one source. The order in which globals of different sources are
// initialised is not fixed, so other globals' initialisers must not rely on it.
extern fs::path gRoot;

fs::path folder(const std::string& harness);
void save(const std::string& harness, const std::string& name, const zv::ByteArray& bytes);
void saveText(const std::string& harness, const std::string& name, const std::string& text);
// The callback does the writing through the stream it is handed, so a game writer that takes a
// FileWriteStream can be used without going through a byte array.
void saveRecord(const std::string& harness, const std::string& name,
                const std::function<void(zv::FileWriteStream&)>& write);
zv::ByteArray turned(zv::ByteArray bytes);
void saveObjectSeed(zv::Object& object, const std::string& name);

// Appends the value's memory as it lies, in the machine's byte order and with any padding, so T
// must be trivially copyable. The width follows the argument's type: put(bytes,
// std::uint16_t(258)) adds the bytes 2 and 1 on a little-endian machine, while a plain 258 adds
// four bytes where int has four. Cast literals to the width the format wants.
template <class T> void put(zv::ByteArray& bytes, T value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

// The sample crate served under a mesh path beside a wooden default
// material, and a physics world without threads: what the object writers
// need. Without a driver it also stands in a silent GL driver, as the tools
// write levels. Everything is closed again on leaving.
class CrateWorld {
public:
    // The order matters: the archive is installed once both files are in it, and threading is
    // turned off before initPhysics so that the world starts without it. That option is not put
    // back on leaving.
    explicit CrateWorld(const std::string& meshPath, bool withoutDriver = false) : mWithoutDriver(withoutDriver) {
        if (mWithoutDriver)
            zv::setGLDriverInfo(&mDriver);
        // A sample that does not open leaves an empty entry under meshPath: the name is still
        // found, but holds no bytes.
        std::ifstream sample(CINDERVALE_FUZZ_CRATE_MESH, std::ios::binary);
        files.files[meshPath].assign(std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>());
        files.files["base/texturelib/default_mtl.mat"] = "MadeOf Wood\n";
        zv::setStreamReadArchive(&files);
        zv::physxOptions.threaded = false;
        zv::initPhysics();
    }
    ~CrateWorld() {
        // The caches are emptied while physics, the archive and the driver are still in place, so
        // nothing they release outlives what it was made with.
        zv::Mesh::clearCache();
        zv::clearMaterialCache();
        zv::shutdownPhysics();
        // The archive pointer refers to the member files, so it has to be cleared before the
        // members are destroyed, which happens after this body. The driver pointer below follows
        // the same rule.
        zv::setStreamReadArchive(nullptr);
        // Only a driver installed by this object is taken out. It is replaced by null, not by an
        // earlier one, so withoutDriver is for programs that have none of their own.
        if (mWithoutDriver)
            zv::setGLDriverInfo(nullptr);
    }
    // A copy would shut physics down a second time, and the process-wide pointers would still
    // refer to the first object's members.
    CrateWorld(const CrateWorld&) = delete;
    CrateWorld& operator=(const CrateWorld&) = delete;

    // Open to callers, who can add further files while the object lives: names are looked up at
    // each read, and one that is not held here fails to open.
    fuzz::MemoryFiles files;

private:
    tools::NoDriver mDriver;
    bool mWithoutDriver;
};

// The seed writers, by the file that holds them.
void levels();
// These names are in the global namespace, so a helper in another seed source with the same name
// and no parameters would clash at link time unless it is static or in an unnamed namespace.
void levelWithRooms();
void levelWithTriggers();
void levelWithPortal();
void events();
void packages();
void meshObjects();
void machines();
void levelWithObjects();
void levelWithBuilding();
void ragdolls();
void apexSeeds();
void roundTripSeeds();
void images();
void translations();
void preferences();
void volumeTracks();
// Returns its bytes to the caller, unlike the writers around it, which return nothing.
zv::ByteArray wavImage(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint32_t frames);
void wavs();
void physicsDescs();
void meshes();
void cookedCaches();
void texts();
void postSettings();
void impostorCaches();
void chapterLists();
void credits();
void movies();
void gameFiles();
void saveFiles();
void hudObjectives();
void slideShows();
void hubProgress();
void playerRecords();
void environments();
void formationSeeds();
void aiSeeds();
void pathGrids();
void npcSeeds();
void squadSeeds();
void weaponStates();
void marbleSeeds();
void explosiveSeeds();
void treeSeeds();
void natureSeeds();
void underbrushSeeds();
void particles();
void effects();
void decals();
void effectObjects();
