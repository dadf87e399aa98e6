// Writes the starting corpus of every harness with the engine's own writers:
// make_seeds <corpus folder>. Each harness gets the folder of its own name
// (without "fuzz_"); the build adds copies of the sample content beside them.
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
#include "weapon/DNGrPistol.h"
#include "weapon/WeaponInventory.h"


// Written by the player's own writers, behind the player harness's selector
// byte.
zv::ByteArray playerSeedRecord(bool carried);

namespace fs = std::filesystem;

namespace {

fs::path gRoot;

fs::path folder(const std::string& harness) {
    const fs::path path = gRoot / harness;
    fs::create_directories(path);
    return path;
}

void save(const std::string& harness, const std::string& name, const zv::ByteArray& bytes) {
    std::ofstream out(folder(harness) / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void saveText(const std::string& harness, const std::string& name, const std::string& text) {
    save(harness, name, zv::ByteArray(text.begin(), text.end()));
}

// A level record behind its version byte, as the record harnesses read it:
// write puts the record in a stream of the current level version.
void saveRecord(const std::string& harness, const std::string& name,
                const std::function<void(zv::FileWriteStream&)>& write) {
    const std::uint8_t version = static_cast<std::uint8_t>(zv::levelFileVersion);
    zv::ByteArray bytes{version};
    zv::MemWriteStream out(&bytes);
    out.setVersion(version);
    write(out);
    save(harness, name, bytes);
}

// The bytes with every unturned rotation in them (the first three columns of
// the identity) turned about a skew axis: a pose that is orthonormal to
// within rounding yet moves when orthonormalised, which the fuzzers would
// hardly make from the seeds' plain poses. Empty when nothing was turned.
zv::ByteArray turned(zv::ByteArray bytes) {
    zv::Matrix4 turn;
    turn.rotateAboutAxis(37.0f, 0);
    turn.rotateAboutAxis(23.0f, 1);
    turn.rotateAboutAxis(71.0f, 2);
    const float unturned[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const auto* from = reinterpret_cast<const std::uint8_t*>(unturned);
    const auto* to = reinterpret_cast<const std::uint8_t*>(turn.M);
    bool any = false;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), from, from + sizeof unturned)) != bytes.end();) {
        at = std::copy(to, to + sizeof unturned, at);
        any = true;
    }
    return any ? bytes : zv::ByteArray();
}

// An object's level record at the current version behind the object
// round-trip harness's kind selector and that version, plainly placed and
// turned.
void saveObjectSeed(zv::Object& object, const std::string& name) {
    const std::uint8_t selector = fuzz::roundTripSelector(object.getKind());
    if (selector == 0xFF)
        return;
    zv::ByteArray bytes{selector, static_cast<std::uint8_t>(zv::levelFileVersion)};
    zv::MemWriteStream out(&bytes);
    out.setVersion(static_cast<int>(zv::levelFileVersion));
    if (!object.writeLevel(out))
        return;
    save("object_roundtrip", name, bytes);
    if (const zv::ByteArray turn = turned(bytes); !turn.empty())
        save("object_roundtrip", name + "_turned", turn);
}

template <class T> void put(zv::ByteArray& bytes, T value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

void levels() {
    for (bool saved : {false, true}) {
        zv::Ref<zv::Level> level = zv::createLevel();
        zv::setCurrentLevel(level);
        level->title = "Seed";
        level->environmentName = "env/seed.env";
        level->grassNames = {"grass/a.grs", "grass/b.grs"};
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        level->write(out, saved);
        save("level", saved ? "saved_game" : "level", bytes);
        level = {};
        zv::unloadLevel(false);
    }
}

// A body with two rooms of the level harness's room mesh, a portal between
// them and one naming a room that is not there (the writer needs rooms
// loaded with GL, so the bytes are laid out here).
void levelWithRooms() {
    zv::ByteArray b;
    put(b, zv::levelFileVersion);
    put(b, std::uint32_t(0));
    put(b, std::uint16_t(0));
    put(b, std::uint32_t(0));
    for (float value : {1.0f, 1.2f, 0.5f, 0.55f})
        put(b, value);
    b.push_back(0);
    put(b, std::uint16_t(2));
    for (std::int32_t id : {3, 5}) {
        // The room's object head: name, id, empty string, one byte.
        for (char c : std::string("Room"))
            b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(0);
        put(b, std::uint64_t(id));
        b.push_back(0);
        b.push_back(0);
        put(b, id);
        put(b, std::uint8_t(1));
        put(b, std::uint32_t(0));
        for (char c : std::string("rooms/hall.mesh"))
            b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(0);
    }
    put(b, std::uint16_t(2));
    for (auto [a, c] : {std::pair{3, 5}, std::pair{3, 9}}) {
        put(b, std::int32_t(a));
        put(b, std::int32_t(c));
        put(b, std::uint8_t(0));
        for (int i = 0; i < 15; ++i)
            put(b, float(i));
    }
    put(b, std::uint16_t(0));
    put(b, zv::levelEndMarker);
    put(b, std::uint8_t(0));
    put(b, std::uint64_t(9));
    put(b, std::uint8_t(1));
    for (char c : std::string("Rooms"))
        b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(0);
    save("level", "rooms", b);
}

// A level holding trigger volumes: a prompt volume sending a delayed event
// to a relay that names its pattern, which passes events on.
void levelWithTriggers() {
    for (bool saved : {false, true}) {
        zv::Ref<zv::Level> level = zv::createLevel();
        zv::setCurrentLevel(level);
        level->title = "Triggers";
        for (int i = 0; i < 2; ++i) {
            zv::PhysicsNodeDesc desc(0);
            desc.addBox(1.0f, 1.0f, 1.0f, zv::Matrix4(), 0, true);
            zv::Ref<zv::TriggerObject> volume(new zv::TriggerObject);
            if (!volume->setShapesFromDesc(desc))
                continue;
            volume->setName(i == 0 ? "lever" : "relay");
            zv::Ref<zv::Trigger> trigger(new zv::Trigger);
            if (i == 0) {
                trigger->activation = zv::triggerPromptOnce;
                trigger->addConnection("relay", zv::EventFactory::create(zv::eventActivate), 2.0f);
                zv::Ref<zv::Event> message = zv::EventFactory::create(zv::eventPlayerMessage);
                static_cast<zv::PlayerMessageEvent&>(*message).text = "Hello";
                trigger->addConnection("player", message, 0.5f);
            } else {
                trigger->relay = true;
                trigger->activatorFilter = zv::activatorNamePattern;
                trigger->namePattern = "guard";
                trigger->addConnection("lever", zv::EventFactory::create(zv::eventCharacterMove), 0.0f);
            }
            volume->setTrigger(trigger);
            volume->setHandle(volume);
            level->allObjects.append(volume);
            saveObjectSeed(*volume, i == 0 ? "trigger_prompt" : "trigger_relay");
        }
        zv::Ref<zv::LogicTrigger> watch(new zv::LogicTrigger);
        watch->mode = zv::logicRecordedCount;
        watch->threshold = 2.0f;
        watch->watchName("relay");
        watch->watchName("guard");
        watch->targetName = "lever";
        watch->setHandle(watch);
        level->allObjects.append(watch);
        zv::Ref<zv::GroupObject> group = zv::GroupObject::create();
        level->allObjects.append(group);
        saveObjectSeed(*watch, "logic_trigger");
        saveObjectSeed(*group, "group");
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        level->write(out, saved);
        save("level", saved ? "saved_triggers" : "triggers", bytes);
        level = {};
        zv::unloadLevel(false);
    }
}

// The sample crate served under a mesh path beside a wooden default
// material, and a physics world without threads: what the object writers
// need. Without a driver it also stands in a silent GL driver, as the tools
// write levels. Everything is closed again on leaving.
class CrateWorld {
public:
    explicit CrateWorld(const std::string& meshPath, bool withoutDriver = false) : mWithoutDriver(withoutDriver) {
        if (mWithoutDriver)
            zv::setGLDriverInfo(&mDriver);
        std::ifstream sample(CINDERVALE_FUZZ_CRATE_MESH, std::ios::binary);
        files.files[meshPath].assign(std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>());
        files.files["base/texturelib/default_mtl.mat"] = "MadeOf Wood\n";
        zv::setStreamReadArchive(&files);
        zv::physxOptions.threaded = false;
        zv::initPhysics();
    }
    ~CrateWorld() {
        zv::Mesh::clearCache();
        zv::clearMaterialCache();
        zv::shutdownPhysics();
        zv::setStreamReadArchive(nullptr);
        if (mWithoutDriver)
            zv::setGLDriverInfo(nullptr);
    }
    CrateWorld(const CrateWorld&) = delete;
    CrateWorld& operator=(const CrateWorld&) = delete;

    fuzz::MemoryFiles files;

private:
    tools::NoDriver mDriver;
    bool mWithoutDriver;
};

// A level body holding an enemy time portal, as a level file and as a saved
// game (whose portal is opening towards a destination), written by the
// portal itself over the sample crate standing in for its sphere.
void levelWithPortal() {
    CrateWorld world(zv::TimePortalObject::sphereMesh, true);
    world.files.files[zv::TimePortalObject::normalMaterial] = "MadeOf Wood\n";
    world.files.files[zv::TimePortalObject::enemyMaterial] = "MadeOf Wood\n";
    for (bool saved : {false, true}) {
        zv::Ref<zv::Level> level = zv::createLevel();
        zv::setCurrentLevel(level);
        level->title = "Portal";
        zv::Ref<zv::TimePortalObject> portal = zv::TimePortalObject::create();
        if (portal.isNull())
            break;
        portal->setName("portal");
        portal->setPosition(zv::Vector4(1.0f, 2.0f, 3.0f, 1.0f));
        portal->setEnemy(true);
        portal->setDestination("base/level/demo/ridge/ridge.hab");
        level->allObjects.append(portal);
        saveObjectSeed(*portal, "time_portal");
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        level->write(out, saved);
        save("level", saved ? "saved_portal" : "portal", bytes);
        level = {};
        zv::unloadLevel(false);
        portal.deleteObject();
    }
}

void events() {
    zv::ByteArray all;
    for (std::uint32_t type = 0; type < 600; ++type) {
        zv::Ref<zv::Event> event = zv::EventFactory::create(type);
        if (event.isNull())
            continue;
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        event->writeWithType(out);
        save("event", "type" + std::to_string(type), bytes);
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    save("event", "all", all);
}

void packages() {
    zv::ByteArray package;
    zv::MemWriteStream out(&package);
    zv::Archiver writer(&out);
    const std::string texts[] = {"first entry", std::string(3000, 'x'), ""};
    const char* names[] = {"base/level/intro.hab", "base/a.txt", "base/empty.txt"};
    for (int i = 0; i < 3; ++i) {
        const zv::ByteArray content(texts[i].begin(), texts[i].end());
        zv::MemReadStream in(&content);
        in.setName(names[i]);
        writer.addFile(in);
    }
    writer.addMarker("APEX_INIT");
    save("archiver", "package", package);
}

void images() {
    struct Shape {
        std::uint32_t width, height;
        std::int32_t components, type;
        const char* name;
        const char* harness;
    };
    const Shape shapes[] = {
        {4, 4, 3, zv::ImageResource::typeUnsignedByte, "rgb.tga", "image_tga"},
        {2, 8, 4, zv::ImageResource::typeUnsignedByte, "rgba.tga", "image_tga"},
        {3, 1, 1, zv::ImageResource::typeUnsignedByte, "grey.tga", "image_tga"},
        {4, 2, 3, zv::ImageResource::typeFloat, "rgb.pfm", "image_pfm"},
        {2, 2, 1, zv::ImageResource::typeFloat, "grey.pfm", "image_pfm"},
        {2, 4, 3, zv::ImageResource::typeHalfFloat, "half.pfm", "image_pfm"},
    };
    for (const Shape& s : shapes) {
        zv::Ref<zv::ImageResource> image =
            zv::ImageResource::create(s.width, s.height, s.components, s.type, true);
        for (std::uint32_t i = 0; i < image->getDataSize(); ++i)
            image->getData()[i] = static_cast<std::uint8_t>(i * 37);
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        if (std::string(s.harness) == "image_tga")
            image->writeTGA(out);
        else
            image->writePFM(out);
        save(s.harness, s.name, bytes);
    }
    // A compressed record: eight 4 x 4 blocks and two lower levels.
    zv::ImageResource image;
    std::vector<std::uint32_t> sizes{16, 8};
    std::vector<std::unique_ptr<std::uint8_t[]>> levels;
    for (std::uint32_t size : sizes) {
        levels.emplace_back(new std::uint8_t[size]);
        std::memset(levels.back().get(), 0x5a, size);
    }
    std::unique_ptr<std::uint8_t[]> top(new std::uint8_t[64]);
    std::memset(top.get(), 0xa5, 64);
    image.setCompressedData(0x83F1, 64, std::move(top), sizes, std::move(levels));
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    image.writeCompressed(out);
    save("image_compressed", "dxt1", bytes);
}

void translations() {
    zv::LanguageControlCenter centre;
    for (int language = 0; language < zv::LanguageControlCenter::languageCount; ++language) {
        centre.table(0)["greeting"][language] = u"Hello, \"world\"\n" + std::u16string(1, u'a' + language);
        centre.table(0)["empty"][language] = u"";
    }
    centre.table(0)["accent"][1] = u"\u00e9t\u00e9";
    const fs::path path = folder("translation") / "table";
    centre.writeTranslationTable(0, path.string());
}

void preferences() {
    zv::AppSettings settings;
    zv::savePreferences(settings, (folder("preferences") / "preferences.cfg").string());
}

void volumeTracks() {
    zv::VolumeTrack track;
    track.values = {0.0f, 0.5f, 1.0f, 0.25f};
    track.count = 4;
    track.duration = 0.1f;
    track.write((folder("volume_track") / "track.vtr").string());
}

// A PCM WAV image: 44-byte header and the samples.
zv::ByteArray wavImage(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint32_t frames) {
    const std::uint32_t dataSize = frames * channels * (bits / 8);
    zv::ByteArray b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(b, std::uint32_t(36 + dataSize));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(b, std::uint32_t(16));
    put(b, std::uint16_t(1));
    put(b, channels);
    put(b, rate);
    put(b, std::uint32_t(rate * channels * bits / 8));
    put(b, std::uint16_t(channels * bits / 8));
    put(b, bits);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(b, dataSize);
    for (std::uint32_t i = 0; i < dataSize; ++i)
        b.push_back(static_cast<std::uint8_t>((i * 53) ^ (i >> 3)));
    return b;
}

void wavs() {
    save("wav", "mono16", wavImage(1, 22050, 16, 300));
    save("wav", "stereo16", wavImage(2, 44100, 16, 200));
    save("wav", "mono8", wavImage(1, 11025, 8, 100));
}

void physicsDescs() {
    zv::PhysicsNodeDesc desc(1);
    zv::Matrix4 pose;
    desc.addBox(1.0f, 2.0f, 0.5f, pose, 3, false);
    desc.addSphere(0.75f, {1.0f, 0.0f, 0.0f, 1.0f}, 1, true);
    desc.addCapsule(0.3f, 1.2f, pose, 2, false);
    for (std::uint8_t version : {std::uint8_t(24), std::uint8_t(33), std::uint8_t(105)}) {
        zv::ByteArray bytes{version};
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        desc.write(out);
        save("physics_desc", "v" + std::to_string(version), bytes);
    }
}

void meshes() {
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    mesh->write(out);
    save("mesh", "single_chunk", bytes);
    // The character's ragdoll: a box chunk per bone, skinned to it.
    zv::Ref<zv::Mesh> ragdoll = content::characterRagdoll();
    if (ragdoll.isValid()) {
        zv::ByteArray ragdollBytes;
        zv::MemWriteStream ragdollOut(&ragdollBytes);
        ragdoll->write(ragdollOut);
        save("mesh", "character_ragdoll", ragdollBytes);
    }
    saveText("joint_file", "character", content::characterJointText());
}

// Cooked-mesh caches as the cooking writes them beside a mesh: a box in one
// chunk, and the same box split into two chunks of different materials
// (per-triangle materials in the cooked data).
void cookedCaches() {
    NxPhysicsSDK& sdk = fuzz::physicsSdk();
    for (std::uint32_t chunks : {1u, 2u}) {
        std::string name = chunks == 1 ? "box.mesh" : "mixed.mesh";
        NxTriangleMeshShapeDesc triangles;
        if (zv::cookTriangleMesh(triangles, *fuzz::boxMesh((folder("physics_mesh_cache") / name).string(), chunks, true),
                                 sdk, false))
            sdk.releaseTriangleMesh(*triangles.meshData);
        NxConvexShapeDesc hull;
        if (zv::cookConvexMesh(hull, *fuzz::boxMesh((folder("convex_hull_cache") / name).string(), chunks, true), sdk))
            sdk.releaseConvexMesh(*hull.meshData);
    }
}

void texts() {
    saveText("console_value", "float", "0.25");
    saveText("console_value", "int", "-17");
    saveText("console_value", "bool", "true");
    saveText("console_value", "hex", "0x7fffffff");
    saveText("console_script", "lines", "set render 0\r\nrun other\n\nbug\rloc");
    saveText("input_script", "walk",
             "# seconds step\n0.5 down w\n2 up w\n2.0 look 120 -8\n1.5 down leftMouse\n1.6 up leftMouse\n"
             "3 console loc\n4 down nokey\nx up w\n");
    saveText("text_tokens", "comments", "// a comment\nword /* block */ 12 -3\n#include b.txt\n");
    saveText("animlogic", "cycle",
             "IdleCount 2\nLayer {\n S a { Default OnlyFrom b }\n S b { OnlyFrom c From a { Speed 2 } }\n"
             " S c { OnlyFrom b FadeTime 0.5 ImpostorFPS 12 }\n}\n");
    saveText("sound_filter", "reverb",
             "ReverbDensity 0.5 ReverbDecayTime 2.0 ReverbGain 0.3 ReverbLateDelay 0.05\n");
    saveText("mesh_rig", "rig", "MChunk body defaultmtl\nPoint p 1 2 3\nRaycast 1\n");
    saveText("guy_file", "keys",
             "Mesh a.mesh Bounds -1 -2 -1 1 2 1 Health 50 Armor 20 ArmorMaterial Future LODFactor 2\n"
             "Team Team1 Team Team3 HorseFeet IgnoreCharacters /* c */ AiConfig x.aiconf\n"
             "Item Prop { Name p Mesh p.mesh Rotate 90 0 1 0 Translate 0 0.5 0 Scale 2 2 2 Shield }\n");
    // The content's gun files, and one of each failure the reader reports.
    for (zv::WeaponType type : {zv::weaponColtNavy, zv::weaponMaxim, zv::weaponStunMarbles, zv::weaponCannon})
        saveText("gun_file", zv::getWeaponShortName(type), content::gunFileText(type));
    saveText("gun_file", "faults",
             "/* c */ class UBER fireTime 1 bogus upgrade reload 4 upgrade melee x meshOffset 1 2 aimZoom\n");
    saveText("gun_file", "unknown", "upgrade firerate 1 fireTime 0.5 upgrade bogus 2 reloadTime 1\n");
    saveText("player_upgrade", "keys",
             "// The first character upgrade: tougher and quicker.\nMaxHealth 125\nHealth 125\nSprintSpeed 9\n");
    saveText("player_upgrade", "comments", "// nothing\n/* at all */ MaxHealth /* cut short */");
    saveText("voice", "guard",
             "// guard\nGroup Alert {\n Chance 50 RareChance 20 Radius 120 Gain 0.8\n"
             " Sound { File base/sound/voice/guard/halt1.wav Caption Halt!\n Pitch 1.1 Echo 1 }\n"
             " Sound { File base/sound/voice/guard/halt2.wav Rare CaptionKey Alert_halt }\n}\n"
             "StartImportant Group Radio { EarPiece 1 Volume 800 Sound { File r.wav } } EndImportant\n"
             "#only base/level/ridge\n Group Ridge { #only x #endonly }\n#endonly\nStopImportant\n");
}

// AI profiles by our writer (a whole profile and one over a base), and a
// brain's saved record with actions on its stack and a formation target.
// A formation's level record as the content builder writes one (two rows,
// named members, an officer and reinforcements), followed by its saved state.
void formationSeeds() {
    zv::Matrix4 at;
    at.setIdentity();
    at.M[12] = 10.0f, at.M[14] = 50.0f;
    zv::Ref<zv::FormationObject> formation = zv::FormationObject::create(at, 2);
    formation->setName("drill");
    for (int i = 0; i < 4; ++i) {
        formation->addSlot();
        formation->slots.back()->occupantName = "drill_" + std::to_string(i + 1);
    }
    formation->officerSlot->occupantName = "drill_officer";
    formation->reinforcementsName = "store";
    const auto version = static_cast<std::uint8_t>(zv::levelFileVersion);
    zv::ByteArray bytes{version};
    zv::MemWriteStream out(&bytes);
    out.setVersion(version);
    formation->writeLevel(out);
    save("formation_record", "drill_record", bytes);
    formation->writeState(out);
    save("formation_record", "drill_with_state", bytes);
    formation.deleteObject();
}

void aiSeeds() {
    zv::AiConfig base;
    base.VisionDistance = 150.0f;
    base.AttackOnlyWhenProvoked = true;
    saveText("aiconf", "base", zv::writeAiConfigText(base, "", nullptr));
    zv::AiConfig berserker = base;
    berserker.AiTypeName = "Berserker";
    berserker.MeleeChargeDistance = 40.0f;
    saveText("aiconf", "over_base", zv::writeAiConfigText(berserker, "base.aiconf", &base) + "/* end */\n");

    zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    zv::Ref<zv::AiBrain> brain = zv::AiBrain::create(nullptr);
    const zv::Vector4 point(4.0f, 0.5f, -9.0f, 1.0f);
    brain->pushAction(zv::actionSeek, zv::SeekInit(point, 3.0f, true, true));
    brain->pushAction(zv::actionWander, zv::WanderInit(zv::Ref<zv::Object>(), 12.0f, 2, 1.0f, 4.0f));
    brain->pushAction(zv::actionRetreat, zv::RetreatInit(zv::Ref<zv::Object>(), 3.0f, zv::unlimitedTime, true));
    brain->pushAction(zv::actionLook, zv::LookInit(zv::Ref<zv::Object>(), point, 1, 5.0f, 30.0f));
    brain->pushAction(zv::actionCower, zv::ActionInit());
    brain->setMode(zv::brainWarden);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    brain->writeState(out);
    save("brain_state", "stack", bytes);
    brain->setActive(false);
    brain = {};

    // Soldiers of each special profile and a horse, attacking, with the
    // brain's pick in front.
    for (std::uint8_t pick = 0; pick < 6; ++pick) {
        zv::Ref<zv::AiBrain> fighter =
            pick == 5 ? zv::createHorseBrain(nullptr) : zv::createSoldierBrain(nullptr, pick);
        fighter->pushAction(zv::actionSeek, zv::SeekInit(point, 3.0f, true, true));
        fighter->pushAction(zv::actionAttack, zv::AttackInit(zv::Ref<zv::Object>(), false, true, true, false, 20.0f));
        zv::ByteArray record(1, pick);
        zv::MemWriteStream recordOut(&record);
        fighter->writeState(recordOut);
        save("special_attack", "variant" + std::to_string(pick), record);
        fighter->setActive(false);
    }
    level = {};
    zv::unloadLevel(false);
}

// Path grids as the content builder bakes them: walls, low cover, enclosed
// cells and their exits among open blocks; and a level that carries one.
void pathGrids() {
    zv::Ref<zv::PathFinder> grid(new zv::PathFinder);
    grid->resize(-2.0f, -2.0f, 3, 2);
    for (std::int32_t z = 0; z < 20; ++z)
        grid->setCellFlags({10, z}, zv::pathSolid);
    grid->setCellFlags({5, 5}, zv::pathLowCover);
    grid->setCellFlags({30, 20}, zv::pathEnclosed);
    grid->setCellFlags({31, 20}, zv::pathExit);
    grid->setCellFlags({40, 3}, zv::pathNoWalk | zv::pathMarked);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    grid->writeGrid(out);
    save("path_grid", "walls", bytes);
    // The old flag values of format 0.
    zv::ByteArray old = bytes;
    old[0] = 0;
    save("path_grid", "format0", old);

    zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    level->pathFinder = grid;
    zv::ByteArray body;
    zv::MemWriteStream levelOut(&body);
    level->write(levelOut, false);
    save("level", "path_grid", body);
    level = {};
    zv::unloadLevel(false);
}

// Post-effect settings as the game saves them: the defaults and a mood.
void postSettings() {
    zv::PostEffectSettings settings;
    settings.save((folder("post_settings") / "defaults").string());
    settings.parse("contrast 1.2 1 0.9 1.1 saturation 0 0 0 0.4 bloomGamma 3.5 sharpness 0.1");
    settings.save((folder("post_settings") / "mood").string());
}

// Impostor sheets as the texture cache stores them; the first byte says
// which sheet of the pair the record stands for.
void impostorCaches() {
    for (bool colour : {true, false}) {
        zv::ByteArray bytes{static_cast<std::uint8_t>(colour ? 0 : 1)};
        const zv::ByteArray record = fuzz::impostorSheetRecord(colour);
        bytes.insert(bytes.end(), record.begin(), record.end());
        save("impostor_cache", colour ? "colour" : "normals", bytes);
    }
}

// The chapter list the content builder writes for the demo levels.
void chapterLists() {
    saveText("chapter_list", "demo", zv::formatChapterList(zv::demoChapterList()));
    saveText("chapter_list", "translated",
             "// comment\nHarvest\r\nbase/level/antietam/antietambc/antietambc.hab 1\n/* x */ Cut\nshort.hab\n");
}

// The credits file the content builder writes, and one with a picture path
// that leaves base/ and a last line without its line feed.
void credits() {
    saveText("credits", "demo", zv::demoCreditsText());
    saveText("credits", "edges", "#Heading\r\nbase/../x.tga\n/abs/pic.tga\n\nlast #line.tga");
}

// Small movies from our own writer, in the container the video state reads.
void movies() {
    std::string fault;
    zv::writeSampleMovie((folder("movie") / "bars.bik").string(), 32, 24, 4, 24, fault);
    zv::writeSampleMovie((folder("movie") / "wide.bik").string(), 64, 16, 3, 25, fault);
    zv::writeSampleMovie((folder("movie") / "tone.bik").string(), 32, 24, 4, 24, fault, 440);
}

// Saved-game headers, camera state and kerning files through their writers.
void gameFiles() {
    zv::SavedGameHeader header;
    header.levelName = "Cinder Yard";
    header.levelPath = "base/level/demo/yard.hab";
    header.appendices = {"base/level/demo/yard_extra.cage"};
    zv::ByteArray bytes;
    {
        zv::MemWriteStream out(&bytes);
        header.write(out);
    }
    save("saved_header", "header", bytes);

    zv::Ref<zv::Level> level = zv::createLevel();
    bytes.clear();
    {
        zv::MemWriteStream out(&bytes);
        level->characterCamera->writeState(out);
        level->orbitCamera->writeState(out);
    }
    save("cameras", "cameras.cam", bytes);

    zv::KerningTable table;
    table.count = 4;
    table.entries = {{0.1f, 0.8f}, {0.0f, 1.0f}, {0.25f, 0.5f}, {0.05f, 0.9f}};
    bytes.clear();
    {
        zv::MemWriteStream out(&bytes);
        table.write(out);
    }
    save("kerning", "table_kern", bytes);
}

// Whole saved games (a header and a saved-game body), an exported weapon
// appendix and an upgrade table.
void saveFiles() {
    zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    level->title = "Seed";
    zv::SavedGameHeader header;
    header.levelName = "yard";
    header.levelPath = "base/level/demo/yard.hab";
    header.appendices = {"base/weapon/gun7.cage"};
    zv::ByteArray bytes;
    {
        zv::MemWriteStream out(&bytes);
        header.write(out);
        level->write(out, true);
    }
    save("saved_game", "quicksave.sav", bytes);
    level = {};
    zv::unloadLevel(false);

    // The weapon's content file is read (and so recorded) from a scratch
    // folder under the name the appendix harness asks for.
    const fs::path corpus = fs::absolute(folder("appendix"));
    const fs::path scratch = fs::temp_directory_path() / ("cindervale-seeds-" + std::to_string(::getpid()));
    const fs::path home = fs::current_path();
    fs::create_directories(scratch / "base/weapon/seed");
    std::ofstream(scratch / "base/weapon/seed/gun.txt", std::ios::binary) << "bang" << '\0';
    fs::current_path(scratch);
    zv::WeaponAppendix::contentLoader = [](int) {
        zv::FileReadStream in("base/weapon/seed/gun.txt");
        return in.isOpen();
    };
    zv::exportAppendix((corpus / "gun7.cage").string(), zv::Ref<zv::CageAppendix>(new zv::WeaponAppendix(7)));
    zv::WeaponAppendix::contentLoader = nullptr;
    fs::current_path(home);
    fs::remove_all(scratch);

    zv::UpgradeTable table;
    table.points = 12;
    for (int r = 0; r < zv::UpgradeTable::rows; ++r)
        for (int c = 0; c < zv::UpgradeTable::columns; ++c)
            table.set(r, c, (r + c) % 4);
    bytes.clear();
    {
        zv::MemWriteStream out(&bytes);
        table.write(out);
    }
    save("upgrade_table", "table", bytes);
}

// The heads-up display's save block: none, then active and finished
// objectives with targets (one still waiting for its object), a 32-bit id
// and a current one.
void hudObjectives() {
    const auto write = [](const zv::PlayerHUD& hud) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        hud.writeSaveState(out);
        return bytes;
    };
    zv::PlayerHUD hud;
    save("hud_objectives", "empty", write(hud));
    const auto objective = [](std::int32_t id, const char16_t* title, const char* goal) {
        zv::Ref<zv::Objective> o(new zv::Objective);
        o->id = id;
        o->title = title;
        o->failureText = u"Too late";
        o->missionType = zv::objectiveKillGoal;
        o->displayGoal = true;
        zv::Ref<zv::ObjectiveTarget> target(new zv::ObjectiveTarget);
        target->label = zv::Objective::eventLabel;
        target->objectName = goal;
        o->targets.push_back(target);
        return o;
    };
    hud.addObjective(objective(1, u"Reach the portal", "depot_portal"));
    hud.addObjective(objective(70000, u"Hold the bridge", ""));
    hud.addObjective(objective(-3, u"Failed", "guard"));
    hud.finishObjective(-3, true);
    save("hud_objectives", "objectives", write(hud));
}

// The hub's briefings as the content builder writes them, and a show with
// every keyword, comments and an objectives block left open.
void slideShows() {
    saveText("slide_show", "briefing", content::briefingFileText(1, "Cross the forest unseen", "Reach the depot"));
    saveText("slide_show", "keywords",
             "/* all */ slidedimensions 1024 768 slide duration 2 layer fadein 0 show 1 fadeout 1 hide 1\n"
             "texture \"base/a.tga\" animatedtexture \"base/b_\" 3 0.5 NOLOOP startposition 0 0 256 256\n"
             "sound soundeffect \"base/c.wav\" starttime 0.5 // speech next\n"
             "Speech officer line_01 slidedimensions 0 5 beginobjectives a b objectivetext c");
}

// The hub's progress: none with no previous level, and completions with an
// id no mission has.
void hubProgress() {
    const auto write = [](const zv::MomMenu& hub) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(zv::momMenuSaveVersion);
        hub.writeSaveState(out);
        return bytes;
    };
    zv::MomMenu hub;
    save("hub_progress", "empty", write(hub));
    hub.mCompletedLevels = {1, 2, 3, 99};
    hub.mPreviousLevel = "base/level/demo/depot/depot.hab";
    save("hub_progress", "completed", write(hub));
}

// The player's saved and carried state (fuzz/seeds_player.cpp; the player's
// headers cannot share a file with the level events').
void playerRecords() {
    save("player_record", "saved", playerSeedRecord(false));
    save("player_record", "carried", playerSeedRecord(true));
}

// Environment texts: every key, comments, repeats and a broken value.
void environments() {
    saveText("environment", "dusk",
             "// dusk\nSkyBox base/sky/dusk/sky.tga CloudBox base/sky/dusk/clouds.tga\n"
             "LightDIM base/sky/dusk/light.pfm ShadowDIM base/sky/dusk/shadow.pfm\n"
             "SkinLightDIM base/sky/dusk/skin_light.pfm SkinShadowDIM base/sky/dusk/skin_shadow.pfm\n"
             "LightSIM0 base/sky/dusk/sim0.pfm ShadowSIM4 base/sky/dusk/ssim4.pfm\n"
             "SkyRotation 35 SunRotation 10 Exposure 1.5 SkinExposure 1 SkyExposure 2 SpecularExposure 0.5\n"
             "LightDirection 0.3 -0.8 0.5 FogDensity 0.0005 FogColor 0.8 0.7 0.6 FogLimit 0.6\n"
             "FogSkyAngle 20 NoShadows GodRaysBrightness 0.5 GodRaysLength 0.25\n"
             "TreeScatterMagnitude 1.1 TreeScatterExponent 30\n");
    saveText("environment", "overhead", "/* noon */ LightDirection 0 -2 0 FogDensity 0.001 FogDensity 0.002");
    saveText("environment", "broken", "FogLimit none LightDirection 0 0 Haze 3 LightSIM9 x");
}

} // namespace

// Mesh object records of each shape kind and body, and one in the old
// physics-object form, written by the objects themselves over the sample
// crate that the mesh object harness serves (first byte: the data version).
void meshObjects() {
    CrateWorld world("props/crate.mesh");
    struct Seed {
        const char* name;
        std::uint16_t shape;
        int body;
    } seeds[] = {{"box_dynamic", zv::meshShapeBox, 1}, {"capsule_dynamic", zv::meshShapeCapsule, 1},
                 {"sphere_static", zv::meshShapeSphere, 0}, {"mesh_kinematic", zv::meshShapeTriangleMesh, 2}};
    for (const Seed& seed : seeds) {
        zv::PhysicsNodeDesc desc(seed.body);
        if (seed.body == 1)
            desc.setDensity(2.0f);
        desc.setPosition(zv::Vector4(1.0f, 2.0f, 3.0f, 1.0f));
        zv::Ref<zv::MeshObject> crate = zv::MeshObject::create("props/crate.mesh", seed.shape, desc);
        if (crate.isNull())
            continue;
        const std::uint8_t version = static_cast<std::uint8_t>(zv::levelFileVersion);
        zv::ByteArray bytes{version};
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        crate->writeLevel(out);
        save("mesh_object", seed.name, bytes);
        if (seed.body == 1) {
            zv::ByteArray old{6};
            zv::MemWriteStream oldOut(&old);
            oldOut.setVersion(6);
            crate->PhysicsObject::writeLevel(oldOut);
            zv::writeString(oldOut, "props/crate.mesh");
            save("mesh_object", std::string(seed.name) + "_v6", old);
        }
        crate.deleteObject();
    }
}

// Machine files of two crates joined by the harness's joint blocks (one to
// the world), an empty machine, and a level holding an empty machine, an
// item, a glue and a platform.
void machines() {
    CrateWorld world("props/crate.mesh");
    std::vector<zv::Ref<zv::MeshObject>> crates;
    std::vector<std::pair<std::uint32_t, zv::MeshObject*>> parts;
    for (int i = 0; i < 2; ++i) {
        zv::PhysicsNodeDesc desc(1);
        desc.setDensity(2.0f);
        desc.setPosition(zv::Vector4(static_cast<float>(i), 1.0f, 0.0f, 1.0f));
        crates.push_back(zv::MeshObject::create("props/crate.mesh", zv::meshShapeBox, desc));
        if (crates.back().isValid())
            parts.emplace_back(static_cast<std::uint32_t>(i + 1), crates.back().get());
    }
    zv::MachineJointRecord hinge, ball;
    hinge.part0 = 1;
    hinge.part1 = 2;
    ball.number = 1;
    ball.part1 = 2;
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    zv::writeMachineFile(out, zv::levelFileVersion, parts, {hinge, ball});
    save("machine", "two_crates", bytes);
    zv::ByteArray empty;
    zv::MemWriteStream emptyOut(&empty);
    zv::writeMachineFile(emptyOut, zv::levelFileVersion, {}, {});
    save("machine", "empty", empty);
    for (zv::Ref<zv::MeshObject>& crate : crates)
        crate.deleteObject();

    world.files.files["machine/empty.mach"].assign(empty.begin(), empty.end());
    world.files.files["machine/empty.joint"] = "";
    zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    world.files.files["base/weapon/coltnavy/colt_npc.mesh"] = world.files.files["props/crate.mesh"];
    zv::Ref<zv::ItemObject> item = zv::ItemObject::create(1);
    if (item.isValid())
        item->addToLevel();
    zv::Ref<zv::GlueObject> glue = zv::GlueObject::create("crate", "cart");
    glue->addToLevel();
    zv::Ref<zv::PlatformObject> platform(new zv::PlatformObject);
    if (platform->initFromFile("props/crate.mesh", zv::meshShapeBox)) {
        platform->setHandle(platform);
        platform->addToLevel();
    }
    zv::Ref<zv::MachineObject> machine = zv::MachineObject::create("machine/empty.mach");
    if (machine.isValid()) {
        machine->setPosition(zv::Vector4(1.0f, 2.0f, 3.0f, 1.0f));
        machine->addToLevel();
        saveObjectSeed(*machine, "machine");
        if (item.isValid())
            saveObjectSeed(*item, "item");
        saveObjectSeed(*glue, "glue");
        if (platform->getPhysicsNode().isValid())
            saveObjectSeed(*platform, "platform");
        zv::ByteArray levelBytes;
        zv::MemWriteStream levelOut(&levelBytes);
        level->write(levelOut, false);
        save("level", "machine", levelBytes);
    }
    level = {};
    zv::unloadLevel(false);
    item.deleteObject();
    glue.deleteObject();
    platform.deleteObject();
    machine.deleteObject();
}

// A level body holding a door, a wall and a light (written by the objects)
// and a sound object record laid out by hand (its writer needs a loaded
// sound); the level harness reads them through the level reader.
void levelWithObjects() {
    CrateWorld world("props/crate.mesh");
    {
        zv::Ref<zv::Level> level = zv::createLevel();
        zv::setCurrentLevel(level);
        level->title = "Objects";
        zv::Ref<zv::DoorObject> door(new zv::DoorObject);
        zv::PhysicsNodeDesc desc(1);
        desc.setDensity(2.0f);
        if (door->init("props/crate.mesh", zv::meshShapeBox, desc)) {
            door->setHandle(door);
            door->addToLevel();
            saveObjectSeed(*door, "door");
        }
        zv::Ref<zv::WallObject> wall(new zv::WallObject);
        if (wall->initWall(zv::Vector4(1.0f, 2.0f, 0.5f, 0.0f), zv::Matrix4(), 16)) {
            wall->setHandle(wall);
            wall->addToLevel();
            saveObjectSeed(*wall, "wall");
        }
        zv::Ref<zv::LightObject> light = zv::LightObject::create();
        light->setPosition(zv::Vector4(2.0f, 3.0f, 4.0f, 1.0f));
        light->addToLevel();
        saveObjectSeed(*light, "light");
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        level->write(out, false);
        save("level", "objects", bytes);

        // The sound record goes in before the end marker; behind the marker
        // come the path-data byte, the name counter, the warp byte and the
        // title.
        zv::ByteArray sound;
        put(sound, std::uint32_t(9));
        for (char c : std::string("Hum"))
            sound.push_back(static_cast<std::uint8_t>(c));
        sound.push_back(0);
        put(sound, std::uint64_t(77));
        sound.push_back(0);
        sound.push_back(0);
        for (char c : std::string("sound/hum.wav"))
            sound.push_back(static_cast<std::uint8_t>(c));
        sound.push_back(0);
        for (float value : {1.0f, 2.0f, 3.0f})
            put(sound, value);
        for (std::uint8_t flag : {1, 1, 0})
            sound.push_back(flag);
        put(sound, 1.0f);
        put(sound, 500.0f);
        sound.push_back(0);
        sound.push_back(0);
        const std::size_t trailer = 4 + 1 + 8 + 1 + level->title.size() + 1;
        if (bytes.size() > trailer) {
            bytes.insert(bytes.end() - static_cast<std::ptrdiff_t>(trailer), sound.begin(), sound.end());
            save("level", "objects_sound", bytes);
        }
        level = {};
        zv::unloadLevel(false);
    }
}

// A level body holding a building of two blocks (the level harness's room
// mesh) and a video camera, written without a GL driver as the tools write
// them.
void levelWithBuilding() {
    CrateWorld world("rooms/hall.mesh", true);
    {
        zv::Ref<zv::Level> level = zv::createLevel();
        zv::setCurrentLevel(level);
        level->title = "Building";
        zv::Ref<zv::BuildingObject> house(new zv::BuildingObject);
        house->setGrid(4.0f, 1.0f);
        house->addBlock(1, 0, 0, 0, 4.0f, "rooms/hall.mesh");
        house->addBlock(2, -1, 1, 3, 6.0f, "rooms/hall.mesh");
        house->finish(zv::Matrix4());
        house->setHandle(house);
        level->allObjects.append(house);
        zv::Ref<zv::VideoCameraObject> camera(new zv::VideoCameraObject);
        camera->setup(64, 32, 50.0f, 0.5f);
        camera->setActive(true);
        camera->setHandle(camera);
        level->allObjects.append(camera);
        saveObjectSeed(*house, "building");
        saveObjectSeed(*camera, "video_camera");
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        level->write(out, false);
        save("level", "building_camera", bytes);
        level = {};
        zv::unloadLevel(false);
        house.deleteObject();
        camera.deleteObject();
    }
}

// Ragdoll records from the ragdoll's own writer: frozen, a corpse, and the
// form before description names.
void ragdolls() {
    fuzz::MemoryFiles files;
    fuzz::addRagdollFiles(files, CINDERVALE_FUZZ_CRATE_MESH);
    zv::setStreamReadArchive(&files);
    struct Seed {
        const char* name;
        bool corpse;
        int version;
    } seeds[] = {{"frozen", false, static_cast<int>(zv::levelFileVersion)},
                 {"corpse", true, static_cast<int>(zv::levelFileVersion)},
                 {"frozen_v36", false, 36}};
    for (const Seed& seed : seeds) {
        zv::Ref<zv::Pose> pose = zv::getSkeleton("ragdoll/body.skel");
        zv::Ref<zv::Mesh> mesh = zv::Mesh::load("ragdoll/body.mesh", false);
        zv::Ref<zv::MeshInstance> instance = zv::MeshInstance::create(mesh, mesh);
        if (pose.isNull() || instance.isNull())
            continue;
        pose->updateWorldTransforms();
        zv::Ref<zv::Object> ragdoll = zv::createPosedRagdoll(instance, pose, "ragdoll/body.skel",
                                                             zv::Vector4(0.0f, 2.0f, 0.0f, 1.0f), 2.0f, seed.corpse);
        zv::ByteArray bytes{static_cast<std::uint8_t>(seed.version)};
        zv::MemWriteStream out(&bytes);
        out.setVersion(seed.version);
        if (ragdoll->writeLevel(out))
            save("ragdoll", seed.name, bytes);
        ragdoll.deleteObject();
    }
    zv::Mesh::clearCache();
    zv::Skeleton::clearCache();
    zv::setStreamReadArchive(nullptr);
}

// The destruction layer's files and the records of its objects and of
// destructables.
void apexSeeds() {
    std::vector<float> box;
    for (int c = 0; c < 8; ++c)
        box.insert(box.end(), {c & 4 ? 1.0f : -1.0f, c & 2 ? 1.0f : -1.0f, c & 1 ? 1.0f : -1.0f});
    std::vector<std::uint8_t> bytes;
    NxWriteChunkedMesh("ZVDA", tools::splitIntoGrid(box, 2, 1, 2, 30.0f, "crate.mat"), bytes);
    save("apex_asset", "destructible", bytes);
    NxWriteChunkedMesh("ZVRM", tools::splitIntoGrid(box, 1, 1, 1, 0.0f, ""), bytes);
    save("apex_asset", "render_mesh", bytes);
    NxEmitterAssetData emitter;
    emitter.sets = {{"tinyForce", 4, 2.0f, 1.0f, 0.0f}, {"0", 2, 1.0f, 0.5f, 10.0f}};
    NxWriteEmitterAsset(emitter, bytes);
    save("apex_asset", "emitter", bytes);
    NxForceFieldDesc field;
    field.kernelConstant = NxVec3(0.0f, 2.0f, 0.0f);
    NXU::writeCollection({field, field}, bytes);
    save("apex_asset", "footsteps", bytes);

    for (const char* name : {"apex/crate.pda", "gusts.awa", "hits.iea"}) {
        zv::Ref<zv::ApexObject> object(new zv::ApexObject);
        object->setAssetName(name);
        zv::ByteArray record{0};
        zv::MemWriteStream out(&record);
        out.setVersion(zv::levelFileVersion);
        object->writeLevel(out);
        save("apex_records", std::string("apex_") + name[0], record);
        object.deleteObject();
    }
    zv::Ref<zv::DestructableObject> target(new zv::DestructableObject);
    target->setup("good.eff", "", "dead.eff", 80.0f, 50.0f, 1.0f, 2.0f);
    target->setTargets("door", "");
    zv::ByteArray record{1};
    zv::MemWriteStream out(&record);
    out.setVersion(zv::levelFileVersion);
    target->writeLevel(out);
    save("apex_records", "destructable", record);
    target.deleteObject();
}

// The round-trip harnesses' seeds from the other harnesses' corpora: the
// same records behind the round-trip harnesses' selector bytes.
void roundTripSeeds() {
    const auto each = [](const std::string& harness, auto derive) {
        if (!fs::is_directory(gRoot / harness))
            return;
        for (const fs::directory_entry& entry : fs::directory_iterator(gRoot / harness)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const zv::ByteArray bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            derive(harness + "_" + entry.path().filename().string(), bytes);
        }
    };
    const auto behind = [](zv::ByteArray prefix, const zv::ByteArray& bytes, std::size_t from = 0) {
        prefix.insert(prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())),
                      bytes.end());
        return prefix;
    };
    const std::uint8_t version = static_cast<std::uint8_t>(zv::levelFileVersion);
    each("level", [&](const std::string& name, const zv::ByteArray& bytes) {
        save("level_roundtrip", name, behind({0}, bytes));
        if (const zv::ByteArray turn = turned(bytes); !turn.empty())
            save("level_roundtrip", name + "_turned", behind({0}, turn));
    });
    each("saved_game", [&](const std::string& name, const zv::ByteArray& bytes) {
        save("level_roundtrip", name, behind({1}, bytes));
        if (const zv::ByteArray turn = turned(bytes); !turn.empty())
            save("level_roundtrip", name + "_turned", behind({1}, turn));
    });
    // The mesh object and ragdoll seeds open with their version byte.
    each("mesh_object", [&](const std::string& name, const zv::ByteArray& bytes) {
        save("object_roundtrip", name, behind({fuzz::roundTripSelector(zv::MeshObject::kind)}, bytes));
    });
    each("ragdoll", [&](const std::string& name, const zv::ByteArray& bytes) {
        save("object_roundtrip", name, behind({fuzz::roundTripSelector(12)}, bytes));
    });
    // Their selector: even, a destruction-layer object; odd, a destructable.
    each("apex_records", [&](const std::string& name, const zv::ByteArray& bytes) {
        if (bytes.empty())
            return;
        const zv::ObjectKind kind = (bytes[0] & 1) ? zv::DestructableObject::kind : zv::ApexObject::kind;
        save("object_roundtrip", name, behind({fuzz::roundTripSelector(kind), version}, bytes, 1));
    });
    // Bit 0: version 105; bit 1: the carried state.
    each("player_record", [&](const std::string& name, const zv::ByteArray& bytes) {
        if (bytes.empty())
            return;
        const std::uint8_t part = static_cast<std::uint8_t>(((bytes[0] & 2) ? 1 : 0) | ((bytes[0] & 1) ? 4 : 0));
        save("save_parts_roundtrip", name, behind({part}, bytes, 1));
    });
    each("upgrade_table", [&](const std::string& name, const zv::ByteArray& bytes) {
        save("save_parts_roundtrip", name, behind({2 | 4}, bytes));
    });
    each("saved_header", [&](const std::string& name, const zv::ByteArray& bytes) {
        save("save_parts_roundtrip", name, behind({3}, bytes));
    });
    each("chapter_list", [&](const std::string& name, const zv::ByteArray& bytes) {
        save("chapter_list_roundtrip", name, bytes);
    });
}

// The content builder's explosive descriptions, one with an include and one
// with every fault the reader reports; turret records as the turret writes
// them, and one in the layout before the weapon's switches and the box.
void explosiveSeeds() {
    for (const content::ExplosiveFile& file : content::explosiveFiles())
        saveText("gren_file", std::filesystem::path(file.path).stem().string(), file.text);
    saveText("gren_file", "faults",
             "foo name A_B shape cylinder weaponType Nothing targetLead 2 3 #include missing.gren\n"
             "propulsionDir 0 0 0 throwSpeed fast damage 3\n");
    zv::Ref<zv::AutoTurretObject> turret(new zv::AutoTurretObject);
    zv::Matrix4 at;
    at.M[12] = 35.0f, at.M[13] = 3.6f, at.M[14] = 4.0f;
    if (!turret->initWeapon(zv::weaponMP34, at)) {
        turret.deleteObject();
        return;
    }
    turret->spread[0] = turret->spread[1] = 0.02f;
    turret->active = true;
    const auto version = static_cast<std::uint8_t>(zv::levelFileVersion);
    zv::ByteArray bytes{version};
    zv::MemWriteStream out(&bytes);
    out.setVersion(version);
    turret->writeLevel(out);
    save("turret_record", "mp34", bytes);
    // The layout before the switches, exact aim and the box (version 61).
    zv::ByteArray old{61};
    zv::MemWriteStream oldOut(&old);
    oldOut.setVersion(61);
    zv::writeValue(oldOut, std::uint16_t(zv::weaponMP34));
    zv::writeValue(oldOut, std::uint8_t(1));
    zv::writeValue(oldOut, std::uint8_t(0));
    zv::writeValue(oldOut, 1.0f);
    zv::writeString(oldOut, "barrel");
    for (int i = 0; i < 3; ++i)
        zv::writeValue(oldOut, 0.02f);
    turret->MatrixObject::writeLevel(oldOut);
    save("turret_record", "mp34_v61", old);
    turret.deleteObject();
}

// Particle system files from the writer the content builder uses: every
// habit with its default keys, a smoke system, and the state record of a
// decal set.
// Grass files and water settings from the content builder's writers (the
// demo's own, defaults, every key once), and water records written by a
// water object over the pond's settings, which the record harness serves.
// Tree files from the content builder's texts; an occlusion file as the
// tree models write one (the oak's volume); tree records written by a tree
// object over the oak the record harness serves, and one naming a path too
// long to keep.
void treeSeeds() {
    const char* names[] = {"oak", "pine", "birch"};
    for (std::size_t k = 0; k < content::treeKindCount() && k < 3; ++k)
        saveText("tree_file", names[k], content::treeFileText(k));
    saveText("tree_file", "every_key",
             "Seed 9\nTrunkHeight 8\nTrunkRadius 0.4\nSides 5\nRings 3\nBranches 2\nBranchLength 2\n"
             "CrownBase 3\nCrownRadius 2\nLeaves 6\nLeafSize 1 2\nClusters 2\nMeshClusters 1\nFronds 2\n"
             "FrondSize 1\nBranchLods 2\nFrondLods 1\nLeafLods 2\nWindMatrices 16\nAtlasGrid 8 2\n"
             "BillboardRow 1\nBillboards 1\nBranchMap a\nBranchNormalMap b\nCompositeMap c.tga.tga\n"
             "CompositeNormalMap d\nCollision 1 0 0 0 0.4 8 0\nCollision 2 1 0 0 0.2 3 0\n");

    CSpeedTreeRT oak;
    const std::string oakText = content::treeFileText(0);
    if (oak.LoadTree(reinterpret_cast<const unsigned char*>(oakText.data()),
                     static_cast<std::uint32_t>(oakText.size())) &&
        oak.Compute(nullptr, 1, true)) {
        CSpeedTreeRT::SGeometry geometry;
        oak.GetGeometry(geometry, CSpeedTreeRT::GeometryLeaves);
        zv::Vector4 minimum, size;
        const std::vector<std::uint8_t> voxels = zv::computeLeafOcclusion(geometry, minimum, size, false);
        zv::Ref<zv::ImageResource> image =
            zv::ImageResource::create(16, 256, 1, zv::ImageResource::typeUnsignedByte, true);
        if (image.isValid() && voxels.size() == 16u * 256u) {
            std::copy(voxels.begin(), voxels.end(), image->getData());
            zv::ByteArray bytes;
            zv::MemWriteStream out(&bytes);
            image->writeTGA(out);
            save("tree_occlusion", "oak", bytes);
        }
    }

    CrateWorld world("props/crate.mesh", true);
    zv::Texture::suspendUploads();
    world.files.files["base/tree/fuzz/oak.spt"] = oakText;
    zv::Ref<zv::KitTreeInstance> instance = zv::createTreeInstance("base/tree/fuzz/oak.spt");
    if (instance.isValid()) {
        zv::Ref<zv::TreeObject> tree(new zv::TreeObject);
        zv::Matrix4 at;
        at.rotate(30.0f, 0.0f, 1.0f, 0.0f);
        at.M[12] = 26.0f;
        at.M[14] = 17.0f;
        instance->setTransform(at);
        tree->setInstance(instance);
        tree->setName("oak");
        saveRecord("tree_record", "oak", [&tree](zv::FileWriteStream& out) { tree->writeLevel(out); });
        // The same record with a path of 300 characters.
        saveRecord("tree_record", "long_path", [&tree, &at](zv::FileWriteStream& out) {
            tree->zv::Object::writeLevel(out);
            zv::writeString(out, "base/tree/fuzz/oak.spt" + std::string(278, 'x'));
            for (float value : at.M)
                zv::writeValue(out, value);
            zv::writeValue(out, std::uint32_t(0));
            zv::writeValue(out, std::uint32_t(0));
        });
        tree.deleteObject();
    }
    instance = zv::Ref<zv::KitTreeInstance>();
    zv::clearTreeCache();
    zv::Texture::resumeUploads();
}

void natureSeeds() {
    saveText("grass_file", "ridge", content::grassFileText(content::ridgeGrass()));
    saveText("grass_file", "defaults", content::grassFileText(content::GrassSettings()));
    content::GrassSettings far;
    far.visibleDistance = 400.0f;
    far.textureImages = 3;
    far.texture = "base/grass/blades.tga";
    saveText("grass_file", "far", content::grassFileText(far));
    saveText("grass_file", "comments", "// only a comment\n/* and a block */\n");
    saveText("tree_wind", "demo", content::windFileText(content::demoWind()));
    saveText("tree_wind", "defaults", content::windFileText(content::WindSettings()));
    saveText("water_settings", "pond", content::waterSettingsText(content::pondWater()));
    content::WaterSettings simple;
    simple.simple = true;
    saveText("water_settings", "simple", content::waterSettingsText(simple));
    saveText("water_settings", "defaults", content::waterSettingsText(content::WaterSettings()));

    CrateWorld world("props/crate.mesh");
    world.files.files["base/water/pond/pond.water"] = content::waterSettingsText(content::pondWater());
    zv::Ref<zv::WaterSurface> surface = zv::loadWaterSettings("base/water/pond/pond.water");
    if (surface.isNull())
        return;
    surface->setPosition(zv::Vector4(16.0f, 0.4f, 9.0f, 0.0f));
    surface->setWidth(6.0f);
    surface->setDepth(5.0f);
    surface->setHeight(1.5f);
    zv::Ref<zv::WaterObject> pond(new zv::WaterObject);
    if (!pond->setSurface(surface)) {
        pond.deleteObject();
        return;
    }
    pond->setName("pond");
    saveRecord("water_record", "pond", [&pond](zv::FileWriteStream& out) { pond->writeLevel(out); });
    // The same record naming a settings file that is not there: read past.
    surface->name = "base/water/none.water";
    saveRecord("water_record", "missing_settings", [&pond](zv::FileWriteStream& out) { pond->writeLevel(out); });
    pond.deleteObject();
}

// Underbrush files from the content builder's writer (the ridge's three,
// defaults, every block key once) and underbrush object records naming the
// ridge's files, which the record harness serves, and a missing one.
void underbrushSeeds() {
    saveText("underbrush_file", "ferns", content::underbrushFileText(content::ridgeFerns()));
    saveText("underbrush_file", "grid", content::underbrushFileText(content::ridgeGrid()));
    saveText("underbrush_file", "meadow", content::underbrushFileText(content::ridgeMeadow()));
    saveText("underbrush_file", "defaults", content::underbrushFileText(content::UnderbrushSettings()));
    content::UnderbrushSettings every = content::ridgeFerns();
    every.colorMask = "base/underbrush/ridge/colour.tga";
    every.forWater = true;
    every.plants.front().alternates = {"base/underbrush/ridge/bush.mesh"};
    every.plants.front().normalMap = "base/underbrush/ridge/fern_normal.tga";
    every.plants.front().specularMap = "base/underbrush/ridge/fern_specular.tga";
    every.plants.front().particle = "base/particle/leaves.pfx";
    saveText("underbrush_file", "every_key", content::underbrushFileText(every));

    const std::uint8_t version = static_cast<std::uint8_t>(zv::levelFileVersion);
    const std::pair<const char*, std::string> records[] = {{"ferns", content::ridgeFernsFile},
                                                           {"grid", content::ridgeGridFile},
                                                           {"meadow", content::ridgeMeadowFile},
                                                           {"missing_file", "base/underbrush/none.ub"}};
    for (const auto& [name, file] : records) {
        zv::Ref<zv::UnderBrushObject> field(new zv::UnderBrushObject);
        field->setName(name);
        field->fileName = file;
        field->width = 12.0f;
        field->depth = 8.0f;
        zv::Matrix4 placed;
        placed.M[12] = 8.5f;
        placed.M[14] = 8.0f;
        field->setTransform(placed);
        zv::ByteArray bytes{version};
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        field->writeLevel(out);
        save("underbrush_record", name, bytes);
        field.deleteObject();
    }
}

void particles() {
    zv::PartFileWriter all;
    all.key("Count", 8u).key("GenerationRate", 4.0f).key("BlendAlpha").key("Texture", std::string("smoke.tga"));
    all.key("SubTextureCount", 2u).key("RotationVariation", 0.5f).key("MaxDistance", 20.0f).key("Lit");
    for (const char* name : zv::pHabitNames())
        all.habit(*zv::createPHabit(name));
    saveText("particle_file", "every_habit", all.text());
    zv::PartFileWriter smoke;
    smoke.key("Count", 30u).key("GenerationRate", 6.0f).key("Size", 2.0f).key("SizeVariation", 0.3f);
    smoke.key("CrossSprite").key("BlendAdd").key("OneShot").key("StartDelay", 0.2f).key("ChildSystem",
                                                                                          std::string("spark.part"));
    zv::PHabitAlphaFade fade;
    fade.FadeInTime = 0.5f;
    fade.LifeTime = 3.0f;
    smoke.habit(fade);
    saveText("particle_file", "smoke", smoke.text());

    const zv::Ref<zv::PSystem> decals = zv::PSystem::parse("Count 3 FlatSprite", "decals.part", false);
    decals->layout(3, decals->attributeFlags | zv::AttrNormal | zv::AttrTangent | zv::AttrBinormal);
    for (std::uint32_t i = 0; i < 3; ++i) {
        for (int k = 0; k < 4; ++k)
            decals->corners[i].corner[k] = zv::Vector3(float(i), float(k), 0.5f);
        decals->normals[i] = zv::Vector3(0.0f, 1.0f, 0.0f);
        decals->flags[i] = i == 1 ? zv::ParticleFree : 0;
    }
    zv::ByteArray record;
    zv::MemWriteStream out(&record);
    decals->write(out);
    save("particle_state", "decals", record);
}

// Particle effect files: every effect the content builder writes.
void effects() {
    for (const auto& [path, text] : content::effectFileTexts()) {
        std::string name = path;
        for (char& c : name)
            c = c == '/' ? '_' : c;
        saveText("effect_file", name, text);
    }
}

// Decal files as the content builder writes them; decal group and projected
// decal records behind the harness's kind byte and version byte.
void decals() {
    for (const auto& [path, text] : content::decalFileTexts())
        if (path.ends_with(".dcl"))
            saveText("decal_file", std::filesystem::path(path).filename().string(), text);
    const auto record = [](std::uint8_t kindByte, std::uint8_t version, zv::Object& object) {
        zv::ByteArray bytes{kindByte, version};
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        object.writeLevel(out);
        return bytes;
    };
    const auto latest = static_cast<std::uint8_t>(zv::levelFileVersion);
    zv::PSystem::parse(content::bulletHoleSetText(), content::bulletHoleSet, true);
    zv::Ref<zv::DecalGroup> group(new zv::DecalGroup);
    if (group->loadDecalSet(content::bulletHoleSet)) {
        zv::PSystem& set = *group->getDecalSet();
        for (std::uint32_t i = 0; i < set.Count; ++i) {
            for (int k = 0; k < 4; ++k)
                set.corners[i].corner[k] = zv::Vector3(float(i), float(k % 2), 0.5f * float(k / 2));
            set.flags[i] = i == 1 ? zv::ParticleFree : 0;
        }
        save("decal_records", "bullet_holes", record(0, latest, *group));
    }
    group.deleteObject();
    zv::clearParticleCache();

    zv::Ref<zv::ProjectionDecalObject> mud(new zv::ProjectionDecalObject);
    mud->load(content::mudDecal);
    mud->mAspectCorrect = true;
    for (const std::uint8_t version : {std::uint8_t(85), std::uint8_t(90), latest})
        save("decal_records", "mud_" + std::to_string(version), record(1, version, *mud));
    zv::Ref<zv::ProjectionDecalObject> road(new zv::ProjectionDecalObject);
    road->load(content::roadDecal);
    road->setName("road_1");
    road->mChain = true;
    road->setNext("road_2");
    road->setPrev("road_0");
    save("decal_records", "road_node", record(1, latest, *road));
    // A decal stored with its geometry: the has-geometry byte set and a
    // small mesh after it.
    zv::ByteArray stored = record(1, latest, *mud);
    stored.back() = 1;
    const zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::MeshChunk& chunk = mesh->chunk(0);
    chunk.vertexCount = 3;
    chunk.positions = new float[9]{0, 0, 0, 1, 0, 0, 0, 0, 1};
    chunk.normals = new float[9]{0, 1, 0, 0, 1, 0, 0, 1, 0};
    chunk.indexCount = 3;
    chunk.indices = new std::uint32_t[3]{0, 1, 2};
    zv::ByteArray meshBytes;
    zv::MemWriteStream meshOut(&meshBytes);
    mesh->write(meshOut);
    stored.insert(stored.end(), meshBytes.begin(), meshBytes.end());
    save("decal_records", "mud_with_geometry", stored);
    mud.deleteObject();
    road.deleteObject();
    zv::clearDecalCaches();
}

// The content's effect object files, and level records of effect objects
// naming them and of particle emitters naming the content's systems (the
// first byte picks the kind: odd 21, even 10; the second is the version).
void effectObjects() {
    for (const auto& [path, text] : content::effectObjectTexts()) {
        std::string name = path;
        for (char& c : name)
            c = c == '/' ? '_' : c;
        saveText("effect_object_file", name, text);
    }
    const std::uint8_t version = static_cast<std::uint8_t>(zv::levelFileVersion);
    // An effect object's record as its writer lays it out: the object head,
    // the matrix (raised by 2) and the file name.
    for (const auto& [path, text] : content::effectObjectTexts()) {
        zv::ByteArray bytes{1, version};
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        zv::writeString(out, "effect");
        zv::writeValue(out, std::uint64_t(21));
        zv::writeString(out, std::string());
        zv::writeValue(out, std::uint8_t(0));
        zv::Matrix4 m;
        m.M[13] = 2.0f;
        for (float value : m.M)
            zv::writeValue(out, value);
        zv::writeString(out, path);
        save("effect_records", "effect_" + path.substr(path.rfind('/') + 1), bytes);
    }
    for (const std::uint8_t v : {version, std::uint8_t(56)}) {
        zv::Ref<zv::ParticleObject> emitter(new zv::ParticleObject);
        emitter->loadFile(content::controlSmokeSystem);
        emitter->setStartOnAdd(false);
        zv::ByteArray bytes{0, v};
        zv::MemWriteStream out(&bytes);
        out.setVersion(v);
        emitter->writeLevel(out);
        save("effect_records", "emitter_v" + std::to_string(v), bytes);
        emitter.deleteObject();
    }
}

// NPC level records at the versions that added fields, and the NPC's part
// of its saved state, as the character writes them.
void npcSeeds() {
    zv::NPCLevelRecord r;
    r.guyName = "base/character/soldier.guy";
    r.placement.M[12] = 40.0f;
    saveRecord("npc_record", "plain", [&](zv::FileWriteStream& out) { zv::writeNPCLevelRecord(out, out.getVersion(), r); });
    zv::NPCLevelRecord aura = r;
    aura.aura = 1;
    aura.auraValue = 0.6f;
    aura.startDead = 1;
    aura.aiMode = 6;
    aura.spotTarget = "alarm";
    aura.alertTarget = "bell";
    saveRecord("npc_record", "aura", [&](zv::FileWriteStream& out) { zv::writeNPCLevelRecord(out, out.getVersion(), aura); });
    for (int version : {8, 30, 41, 70}) {
        zv::ByteArray bytes{static_cast<std::uint8_t>(version)};
        zv::MemWriteStream out(&bytes);
        zv::writeNPCLevelRecord(out, version, aura);
        save("npc_record", "v" + std::to_string(version), bytes);
    }
    zv::NPCStateRecord state;
    zv::ByteArray plain;
    zv::MemWriteStream plainOut(&plain);
    zv::writeNPCStateRecord(plainOut, state);
    save("npc_state", "plain", plain);
    state.stance = 2;
    state.shellShockTimer = 12.0f;
    state.animationPending = 1;
    state.referenceName = "bench";
    state.animationState = "Sit";
    zv::ByteArray pending;
    zv::MemWriteStream pendingOut(&pending);
    zv::writeNPCStateRecord(pendingOut, state);
    save("npc_state", "animation", pending);
}

// AI hint records as a hint writes them, at the current version and at the
// versions before branches, radius and flag; spawn point records and saved
// states as a spawn point writes them.
void squadSeeds() {
    zv::Ref<zv::AiHintObject> hints[3];
    for (int i = 0; i < 3; ++i) {
        hints[i] = zv::Ref<zv::AiHintObject>(new zv::AiHintObject);
        hints[i]->setHandle(hints[i]);
        hints[i]->setName("hint" + std::to_string(i));
        zv::Matrix4 at;
        at.M[12] = 10.0f * float(i);
        hints[i]->setHintType(i == 2 ? 8 : i, at, i == 1 ? 30.0f : 0.0f);
    }
    hints[0]->links[0] = hints[1];
    hints[0]->links[2] = hints[2];
    hints[0]->linkChances = {1.0f, 0.0f, 0.5f, 0.0f};
    hints[0]->hintFlag = true;
    hints[0]->circleRadius = 2.0f;
    saveRecord("hint_record", "branch", [&](zv::FileWriteStream& out) { hints[0]->writeLevel(out); });
    saveRecord("hint_record", "omni", [&](zv::FileWriteStream& out) { hints[2]->writeLevel(out); });
    for (int version : {24, 26, 42, 89}) {
        zv::ByteArray bytes{static_cast<std::uint8_t>(version)};
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        hints[0]->writeLevel(out);
        save("hint_record", "v" + std::to_string(version), bytes);
    }
    for (zv::Ref<zv::AiHintObject>& hint : hints)
        hint.deleteObject();

    zv::Ref<zv::SpawnObject> spawn(new zv::SpawnObject);
    spawn->setHandle(spawn);
    spawn->setName("gate");
    spawn->aura = true;
    spawn->brainMode = 4;
    spawn->spotTargetName = "alarm";
    saveRecord("spawn_record", "plain", [&](zv::FileWriteStream& out) { spawn->writeLevel(out); });
    // The same with a description's name after the transform.
    saveRecord("spawn_record", "soldier", [&](zv::FileWriteStream& out) {
        spawn->MatrixObject::writeLevel(out);
        zv::writeString(out, "base/character/soldier.guy");
        for (int i = 0; i < 5; ++i)
            zv::writeValue(out, std::uint8_t(i & 1));
        zv::writeValue(out, std::int32_t(2));
        zv::writeString(out, "alarm");
        zv::writeString(out, "bell");
    });
    zv::ByteArray state;
    zv::MemWriteStream stateOut(&state);
    spawn->writeState(stateOut);
    save("spawn_state", "empty", state);
    // A state naming two characters and an entry without one.
    zv::ByteArray named;
    zv::MemWriteStream namedOut(&named);
    spawn->Object::writeState(namedOut);
    zv::writeValue(namedOut, std::uint16_t(3));
    for (const char* name : {"gate!NPC1", "", "gate!NPC3"})
        zv::writeString(namedOut, name);
    save("spawn_state", "named", named);
    spawn.deleteObject();
}

// Saved weapons: the DNGr pistol with its rifle on and off, beside a Colt,
// and the sniper system in the mounted place.
void weaponStates() {
    const struct {
        const char* name;
        bool rifle;
        bool sniper;
    } cases[] = {{"pistol_rifle", true, false}, {"pistol_plain", false, true}};
    for (const auto& c : cases) {
        zv::WeaponInventory weapons;
        weapons.addWeapon(zv::weaponColtNavy, 6, 12);
        weapons.addWeapon(zv::weaponSniperPistol, 30, 60);
        if (zv::Ref<zv::Weapon> pistol = weapons.findWeapon(zv::weaponSniperPistol); pistol.isValid())
            static_cast<zv::DNGrPistol*>(pistol.get())->setRifleAttached(c.rifle);
        if (c.sniper)
            weapons.addWeapon(zv::weaponSniperRifle, 5, 20);
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        weapons.writeState(out);
        save("weapon_state", c.name, bytes);
    }
}

// The stun marbles' saved state as the weapon writes it: none out, and
// three out (marbles made and never set up, as the weapon counts them).
void marbleSeeds() {
    zv::Ref<zv::StunMarbles> marbles(new zv::StunMarbles);
    for (int out : {0, 3}) {
        std::vector<zv::Ref<zv::MarbleObject>> made;
        for (int i = 0; i < out; ++i) {
            zv::Ref<zv::MarbleObject> marble(new zv::MarbleObject);
            marble->setHandle(marble);
            made.push_back(marble);
        }
        marbles->liveMarbles = made;
        zv::ByteArray bytes;
        zv::MemWriteStream stream(&bytes);
        marbles->writeState(stream);
        save("marble_state", std::to_string(out) + "_out", bytes);
        marbles->liveMarbles.clear();
        for (zv::Ref<zv::MarbleObject>& marble : made)
            marble.deleteObject();
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
        return 2;
    }
    gRoot = argv[1];
    levels();
    weaponStates();
    levelWithRooms();
    levelWithTriggers();
    levelWithObjects();
    levelWithBuilding();
    levelWithPortal();
    events();
    packages();
    images();
    translations();
    preferences();
    volumeTracks();
    wavs();
    physicsDescs();
    meshes();
    cookedCaches();
    texts();
    gameFiles();
    meshObjects();
    machines();
    saveFiles();
    playerRecords();
    hudObjectives();
    slideShows();
    hubProgress();
    environments();
    movies();
    postSettings();
    impostorCaches();
    chapterLists();
    credits();
    ragdolls();
    apexSeeds();
    roundTripSeeds();
    particles();
    effects();
    effectObjects();
    aiSeeds();
    formationSeeds();
    pathGrids();
    natureSeeds();
    decals();
    treeSeeds();
    explosiveSeeds();
    underbrushSeeds();
    npcSeeds();
    squadSeeds();
    marbleSeeds();
    return 0;
}
