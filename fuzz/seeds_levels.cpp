// Seeds of the level, package, object and round-trip harnesses.
#include "SeedWriting.h"
#include "effects/EffectObject.h"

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

// A body's record as a version-6 file holds it: today's layout without the
// compartment byte (behind the pose, density, flags and group) and, for a
// body that moves, without the sleep energy threshold and damping (behind
// the sleep linear velocity).
zv::ByteArray oldBodyRecord(zv::PhysicsNode& node) {
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(static_cast<int>(zv::levelFileVersion));
    node.write(out);
    constexpr std::size_t compartment = 64 + 4 + 4 + 2, sleepEnergy = compartment + 1 + 1 + 4 * 12;
    if (bytes[compartment + 1] != 0)
        bytes.erase(bytes.begin() + sleepEnergy, bytes.begin() + sleepEnergy + 8);
    bytes.erase(bytes.begin() + compartment);
    return bytes;
}

// Mesh object records of each shape kind and body, and each body in the
// old physics-object form, written by the objects themselves over the
// sample crate that the mesh object harness serves (first byte: the data
// version).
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
        zv::ByteArray old{6};
        zv::MemWriteStream oldOut(&old);
        oldOut.setVersion(6);
        crate->Object::writeLevel(oldOut);
        const zv::ByteArray body = oldBodyRecord(*crate->getPhysicsNode());
        old.insert(old.end(), body.begin(), body.end());
        zv::writeString(oldOut, "props/crate.mesh");
        save("mesh_object", std::string(seed.name) + "_v6", old);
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

// A ragdoll's saved state after its record, from its own writers: frozen
// without an arrow, frozen with the arrow that stood in it when its bodies
// were released, and (the record's body flag and the arrow's bone changed)
// one whose arrow names a body the ragdoll does not have. Called with the
// ragdoll's files served.
namespace {

void ragdollStates() {
    zv::Ref<zv::Pose> pose = zv::getSkeleton("ragdoll/body.skel");
    zv::Ref<zv::Mesh> mesh = zv::Mesh::load("ragdoll/body.mesh", false);
    zv::Ref<zv::MeshInstance> instance = zv::MeshInstance::create(mesh, mesh);
    if (pose.isNull() || instance.isNull())
        return;
    pose->updateWorldTransforms();
    zv::Ref<zv::Object> made = zv::createPosedRagdoll(instance, pose, "ragdoll/body.skel",
                                                      zv::Vector4(0.0f, 2.0f, 0.0f, 1.0f), 2.0f, false);
    auto* ragdoll = dynamic_cast<zv::RagdollObject*>(made.get());
    const std::uint8_t version = static_cast<std::uint8_t>(zv::levelFileVersion);
    const auto write = [&] {
        zv::ByteArray bytes{version};
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        if (!ragdoll->writeLevel(out) || !ragdoll->writeState(out))
            bytes.clear();
        return bytes;
    };
    if (ragdoll) {
        save("ragdoll_state", "frozen", write());
        zv::Matrix4 placement;
        placement.rotateAboutAxis(30.0f, 0);
        placement.M[12] = 0.4f;
        placement.M[13] = 2.5f;
        placement.M[14] = -0.2f;
        ragdoll->stuckArrow = zv::ArrowObject::createStuck({}, placement, 12.5f);
        const zv::ByteArray withArrow = write();
        save("ragdoll_state", "frozen_arrow", withArrow);
        // The body flag follows the object's head; the arrow's bone leads
        // its last 70 bytes.
        zv::ByteArray head;
        zv::MemWriteStream headOut(&head);
        headOut.setVersion(version);
        ragdoll->Object::writeLevel(headOut);
        if (withArrow.size() > 1 + head.size() + 70) {
            zv::ByteArray inBone = withArrow;
            inBone[1 + head.size()] = 0;
            inBone[inBone.size() - 70] = 1;
            inBone[inBone.size() - 69] = 0;
            save("ragdoll_state", "arrow_in_missing_bone", inBone);
        }
        ragdoll->stuckArrow.deleteObject();
    }
    made.deleteObject();
}

} // namespace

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
    ragdollStates();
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
    // The other record harnesses' seeds open with their version byte, plainly
    // placed and turned.
    const auto objectSeed = [&](const std::string& name, zv::ObjectKind kind, const zv::ByteArray& bytes) {
        save("object_roundtrip", name, behind({fuzz::roundTripSelector(kind)}, bytes));
        if (const zv::ByteArray turn = turned(bytes); !turn.empty())
            save("object_roundtrip", name + "_turned", behind({fuzz::roundTripSelector(kind)}, turn));
    };
    const std::pair<const char*, zv::ObjectKind> records[] = {
        {"tree_record", zv::TreeObject::kind},
        {"water_record", zv::WaterObject::kind},
        {"underbrush_record", zv::UnderBrushObject::kind},
        {"hint_record", zv::AiHintObject::kind},
        {"spawn_record", zv::SpawnObject::kind},
        {"turret_record", zv::AutoTurretObject::kind},
        {"formation_record", zv::FormationObject::kind}};
    for (const auto& record : records)
        each(record.first, [&](const std::string& name, const zv::ByteArray& bytes) {
            objectSeed(name, record.second, bytes);
        });
    // Their selector: odd, an effect object; even, a particle object.
    each("effect_records", [&](const std::string& name, const zv::ByteArray& bytes) {
        if (!bytes.empty())
            objectSeed(name, (bytes[0] & 1) ? zv::EffectObject::kind : zv::ParticleObject::kind,
                       zv::ByteArray(bytes.begin() + 1, bytes.end()));
    });
    // Their selector: even, a decal group; odd, a projected decal.
    each("decal_records", [&](const std::string& name, const zv::ByteArray& bytes) {
        if (!bytes.empty())
            objectSeed(name, bytes[0] % 2 == 0 ? zv::DecalGroup::kind : zv::ProjectionDecalObject::kind,
                       zv::ByteArray(bytes.begin() + 1, bytes.end()));
    });
    // The text round trip's selector: gun file, particle file, AI profile,
    // grass file, water settings, wind file, effect file, tree file.
    const std::pair<const char*, std::uint8_t> texts[] = {
        {"gun_file", 0},       {"particle_file", 1}, {"aiconf", 2},      {"grass_file", 3},
        {"water_settings", 4}, {"tree_wind", 5},     {"effect_file", 6}, {"tree_file", 7}};
    for (const auto& text : texts)
        each(text.first, [&](const std::string& name, const zv::ByteArray& bytes) {
            save("text_roundtrip", name, behind({text.second}, bytes));
        });
}
