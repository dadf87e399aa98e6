#include "tools/content/Objects.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "character/RagdollRecord.h"
#include "core/Stream.h"
#include "physics/PhysicsWorld.h"
#include "render/Material.h"
#include "tools/CharacterSkeleton.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"
#include "tools/content/Units.h"
#include "world/BuildingObject.h"
#include "world/DoorObject.h"
#include "world/GlueObject.h"
#include "world/GroupObject.h"
#include "world/ItemObject.h"
#include "world/LevelFile.h"
#include "world/LightObject.h"
#include "world/LogicTrigger.h"
#include "world/MachineObject.h"
#include "world/MeshObject.h"
#include "world/PlatformObject.h"
#include "world/SoundObject.h"
#include "world/VideoCameraObject.h"
#include "world/WallObject.h"

namespace content {

// A box-shaped trigger volume (half extents hx, hy, hz) at a point; its
// trigger is set up by the caller.
zv::Ref<zv::TriggerObject> addTriggerVolume(LevelPlan& plan, const std::string& name, float x, float y, float z,
                                            float hx, float hy, float hz) {
    zv::PhysicsNodeDesc desc(0);
    desc.addBox(units(hx), units(hy), units(hz), zv::Matrix4(), 0, true);
    desc.setPosition(units(zv::Vector4(x, y, z, 1.0f)));
    zv::Ref<zv::TriggerObject> volume(new zv::TriggerObject);
    if (!volume->setShapesFromDesc(desc))
        return {};
    volume->setName(name);
    volume->setTrigger(zv::Ref<zv::Trigger>(new zv::Trigger));
    addObject(plan, volume);
    return volume;
}

zv::Ref<zv::LogicTrigger> placeLogicTrigger(LevelPlan& plan, const std::string& name, const zv::Vector4& at,
                                            std::int32_t mode, float threshold,
                                            const std::vector<std::string>& watched, const std::string& target,
                                            bool on) {
    zv::Ref<zv::LogicTrigger> trigger(new zv::LogicTrigger);
    trigger->setName(name);
    trigger->setPosition(units(at));
    trigger->mode = mode;
    trigger->threshold = threshold;
    for (const std::string& each : watched)
        trigger->watchName(each);
    trigger->targetName = target;
    trigger->enabled = on;
    addObject(plan, trigger);
    return trigger;
}

namespace {

// A closed box mesh of one chunk, centred on the origin.
void writeBoxMesh(const std::string& path, float hx, float hy, float hz) {
    Part part{"box", crateMaterial, {}};
    part.geometry.box(-hx, -hy, -hz, hx, hy, hz, 1.0f);
    writeMesh(path, {part});
}

} // namespace

void writeCartMachine() {
    writeBoxMesh("base/machine/demo/cart_body.mesh", 0.8f, 0.4f, 0.5f);
    writeBoxMesh("base/machine/demo/cart_lid.mesh", 0.8f, 0.05f, 0.5f);
    std::vector<zv::Ref<zv::MeshObject>> parts;
    for (auto [mesh, y] : {std::pair{"base/machine/demo/cart_body.mesh", 0.4f},
                           std::pair{"base/machine/demo/cart_lid.mesh", 0.85f}}) {
        zv::PhysicsNodeDesc desc(1);
        desc.setDensity(density(20.0f));
        desc.setPosition(units(zv::Vector4(0.0f, y, 0.0f, 1.0f)));
        parts.push_back(zv::MeshObject::create(mesh, zv::meshShapeBox, desc));
    }
    bool ok = parts[0].isValid() && parts[1].isValid();
    if (ok) {
        zv::MachineJointRecord hinge;
        hinge.part0 = 1;
        hinge.part1 = 2;
        hinge.frame0.M[13] = units(0.4f); // the body's top, back edge
        hinge.frame0.M[14] = units(-0.5f);
        hinge.frame1.M[13] = units(-0.05f);
        hinge.frame1.M[14] = units(-0.5f);
        zv::FileWriteStream out(cartMachine);
        ok = out.isOpen() &&
             zv::writeMachineFile(out, zv::levelFileVersion, {{1, parts[0].get()}, {2, parts[1].get()}}, {hinge}) &&
             out.close() == 0;
    }
    report(ok, cartMachine);
    for (zv::Ref<zv::MeshObject>& part : parts)
        part.deleteObject();
    const std::string joints = zv::machineJointFileName(cartMachine);
    std::ofstream text(joints);
    text << "RevoluteJoint 0 {\n    Limit -100 0\n}\n";
    report(static_cast<bool>(text), joints);
}

void placeMachine(LevelPlan& plan, const std::string& file, float x, float y, float z) {
    zv::Ref<zv::MachineObject> machine = zv::MachineObject::create(file);
    if (machine.isNull()) {
        report(false, file);
        return;
    }
    machine->setPosition(units(zv::Vector4(x, y, z, 1.0f)));
    addObject(plan, machine);
}

// The item's mesh is the builder's stand-in for a gun's model: a box lying
// as a gun lies on the floor, long, wide and low, not standing on its narrow
// edge to tip over at the first touch. It is written on every build, so that
// content built before gets the current stand-in; a gun whose own model is
// written (a mesh with its rig beside it, as the cannon's) keeps that model,
// which a stand-in box would leave with a rig that is not its own.
void placeItem(LevelPlan& plan, zv::ItemType type, const std::string& mesh, float x, float y, float z) {
    const std::string rig = mesh.substr(0, mesh.find_last_of('.')) + ".rig";
    if (!std::filesystem::exists(rig))
        writeBoxMesh(mesh, 0.3f, 0.05f, 0.08f);
    if (addItem(plan, type, zv::Vector4(x, y, z, 1.0f)).isNull())
        report(false, mesh);
}

void restItemAt(zv::ItemObject& item, float y) {
    const zv::Ref<zv::Mesh>& mesh = item.getMeshSet().high;
    if (item.isMountedGun() || mesh.isNull())
        return;
    // The lowest of the mesh's bounding box's corners, turned as the item is.
    const zv::Matrix4 placement = item.getTransform();
    const zv::Vector4& low = mesh->getBoundsMin();
    const zv::Vector4& high = mesh->getBoundsMax();
    float lowest = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const zv::Vector4 local((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y,
                                (corner & 4) ? high.z : low.z, 0.0f);
        const float height = placement.M[1] * local.x + placement.M[5] * local.y + placement.M[9] * local.z;
        lowest = corner == 0 ? height : std::min(lowest, height);
    }
    zv::Vector4 at = item.getPosition();
    at.y = y - lowest;
    item.setPosition(at);
}

zv::Ref<zv::ItemObject> addItem(LevelPlan& plan, zv::ItemType type, const zv::Vector4& position) {
    zv::Ref<zv::ItemObject> item = zv::ItemObject::create(type);
    if (item.isNull())
        return {};
    const zv::Vector4 at = units(position);
    item->setPosition(at);
    restItemAt(*item, at.y);
    addObject(plan, item);
    return item;
}

// A platform stands until a move event sends it somewhere.
zv::Ref<zv::PlatformObject> placePlatform(LevelPlan& plan, const std::string& mesh, float x, float y, float z) {
    if (!std::filesystem::exists(mesh))
        writeBoxMesh(mesh, 1.5f, 0.2f, 1.5f);
    zv::Ref<zv::PlatformObject> platform(new zv::PlatformObject);
    if (!platform->initFromFile(mesh, zv::meshShapeBox)) {
        report(false, mesh);
        platform.deleteObject();
        return {};
    }
    platform->setPosition(units(zv::Vector4(x, y, z, 1.0f)));
    // A platform moves on from its own transform, and its record is written
    // from it; setting the body's place leaves that behind, so it takes the
    // body's pose as a physics step would, or it would start at the level's
    // origin.
    platform->updateFromPhysics();
    addObject(plan, platform);
    return platform;
}

// Glue that makes the named child follow the named parent, keeping the
// offset the two have when the level starts.
void placeGlue(LevelPlan& plan, const std::string& child, const std::string& parent) {
    zv::Ref<zv::GlueObject> glue = zv::GlueObject::create(child, parent);
    if (glue.isNull())
        return;
    glue->setKeepOffset(true);
    addObject(plan, glue);
}

// A group of trees: it gathers the trees of a stand into one object. The
// level has no trees yet, so the group stands empty where they will grow.
void placeGroup(LevelPlan& plan, const zv::Vector4& at) {
    zv::Ref<zv::GroupObject> group = zv::GroupObject::create();
    group->setPosition(units(at));
    addObject(plan, group);
}

namespace {

// A door's level record without its mesh loaded (that needs the GL context
// for the materials): exactly a door's record, the mesh object's head, shape
// kind, body description (shapes are built again from the mesh) and mesh
// file name. The game builds the door and its hinge when it loads the level.
class DoorPlacement final : public DescribedPlacement {
public:
    DoorPlacement(const std::string& mesh, const zv::Vector4& at) : DescribedPlacement(1), mMesh(mesh) {
        mDesc.setDensity(density(5.0f));
        mDesc.setPosition(units(at));
        // The damping the door's box takes from its mesh's (plain, wooden)
        // material when the level is read back.
        mDesc.body->linearDamping = zv::getMaterialLinearDamping(zv::madeOfWood);
        mDesc.body->angularDamping = zv::getMaterialAngularDamping(zv::madeOfWood);
    }
    zv::ObjectKind getKind() const override { return zv::DoorObject::kind; }
    const char* getTypeName() const override { return "Door"; }
    bool writeLevel(zv::FileWriteStream& out) override {
        const bool ok = Object::writeLevel(out);
        zv::writeValue(out, static_cast<std::uint16_t>(zv::meshShapeBox));
        mDesc.write(out);
        zv::writeString(out, mMesh);
        return ok;
    }

private:
    std::string mMesh;
};

} // namespace

// A door in a doorway, hinged at the edge that stands at the given point
// (the leaf reaches 1.9 m along +z from it) and named so triggers can swing
// it.
void placeDoor(LevelPlan& plan, const std::string& name, const zv::Vector4& at) {
    const std::string mesh = plan.folder + "/props/door.mesh";
    Part leaf{"door", crateMaterial, {}};
    leaf.geometry.box(-0.05f, -1.25f, 0.0f, 0.05f, 1.25f, 1.9f, 1.0f);
    if (writeMesh(mesh, {leaf}).isNull())
        return;
    zv::Ref<zv::Object> door(new DoorPlacement(mesh, at));
    door->setName(name);
    addObject(plan, door);
}

// A point light; one placed off waits for an activate event.
zv::Ref<zv::LightObject> placeLight(LevelPlan& plan, const zv::Vector4& at, float r, float g, float b,
                                    bool on) {
    zv::Ref<zv::LightObject> light = zv::LightObject::create();
    light->getLight()->setColor(r, g, b);
    light->getLight()->setRadius(units(10.0f));
    light->setPosition(units(at));
    if (!on)
        light->handleEvent(zv::EventFactory::create(zv::eventDeactivate), zv::eventDeactivate);
    addObject(plan, light);
    return light;
}

zv::Ref<zv::SoundObject> placeSound(LevelPlan& plan, const std::string& file, const zv::Vector4& at) {
    if (!soundStarted) {
        std::fprintf(stderr, "content_builder: no sound device, %s is not placed\n", file.c_str());
        return {};
    }
    zv::Ref<zv::SoundObject> sound = zv::SoundObject::createFromFile(file);
    if (sound.isNull()) {
        report(false, file);
        return {};
    }
    sound->getSound()->setLoop(true);
    sound->setPlayOnAdd(true);
    sound->setPosition(units(at));
    addObject(plan, sound);
    return sound;
}

// ---- The player start

namespace {

// Where the player starts and which way he looks: the player's level record
// (its position and the pitch and yaw of its view). The game makes the
// player from it and from base/character/player.guy.
class PlayerStart : public zv::Object {
public:
    PlayerStart(const zv::Vector4& at, float yawDegrees) : mAt(at), mYaw(yawDegrees) {}
    zv::ObjectKind getKind() const override { return 6; }
    zv::Vector4 getPosition() const override { return mAt; }
    void setPosition(const zv::Vector4& p) override { mAt = p; }
    void setTransform(const zv::Matrix4& m) override { mAt = m.column(3); }
    zv::Matrix4 getTransform() const override {
        zv::Matrix4 m;
        m.setTranslation(zv::Vector3(mAt.x, mAt.y, mAt.z));
        return m;
    }
    bool isSavable() const override { return true; }
    bool writeLevel(zv::FileWriteStream& out) override {
        bool ok = zv::Object::writeLevel(out);
        for (float v : {mAt.x, mAt.y, mAt.z, 0.0f, mYaw})
            ok = zv::writeValue(out, v) && ok;
        return ok;
    }

private:
    zv::Vector4 mAt;
    float mYaw;
};

} // namespace

// The yaw looks along -z at 0 and along +x at -90.
// The player is named "player": level scripts address it by that name.
void placePlayerStart(LevelPlan& plan, const zv::Vector4& at, float yawDegrees) {
    zv::Ref<zv::Object> player(new PlayerStart(units(at), yawDegrees));
    player->setName("player");
    addObject(plan, player);
}

// An invisible wall (player-blocking group 14) of the given half size.
void placeWall(LevelPlan& plan, const zv::Vector4& centre, const zv::Vector4& halfExtents) {
    zv::Ref<zv::WallObject> wall(new zv::WallObject);
    zv::Matrix4 pose;
    pose.setTranslation(zv::Vector3(units(centre.x), units(centre.y), units(centre.z)));
    if (wall->initWall(units(halfExtents), pose, zv::WallObject::defaultGroup))
        addObject(plan, wall);
}

namespace {

// The block a wall shows when it is drawn: a unit cube about its middle,
// which the wall stretches to its size.
const std::string wallBlockMesh = "base/prop/block/block.mesh";

} // namespace

void writeWallBlockMesh() {
    Part part{"block", wallMaterial, {}};
    part.geometry.box(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 1.0f);
    writeMesh(wallBlockMesh, {part});
}

// A wall drawn as the stretched block: an ordinary collision box.
void placeBlockWall(LevelPlan& plan, const zv::Vector4& centre, const zv::Vector4& halfExtents) {
    zv::Ref<zv::WallObject> wall(new zv::WallObject);
    zv::Matrix4 pose;
    pose.setTranslation(zv::Vector3(units(centre.x), units(centre.y), units(centre.z)));
    if (!wall->initWall(units(halfExtents), pose, zv::WallObject::defaultGroup))
        return;
    wall->showBlock();
    addObject(plan, wall);
}

namespace {

// The building blocks: a grid cell's worth of room standing on its origin
// (the floor of its storey) with a wall of the demo concrete, and a flat
// roof slab of the panel material.
const std::string buildingBlockMesh = "base/prop/building/room.mesh";
const std::string buildingRoofMesh = "base/prop/building/roof.mesh";
constexpr float buildingGrid = 4.0f;

} // namespace

void writeBuildingBlocks() {
    const float h = 0.5f * buildingGrid;
    Part walls{"walls", wallMaterial, {}};
    walls.geometry.box(-h, 0.0f, -h, h, buildingGrid - 0.2f, h, 1.0f);
    writeMesh(buildingBlockMesh, {walls});
    Part roof{"roof", panelMaterial, {}};
    roof.geometry.box(-h, 0.0f, -h, h, 0.3f, h, 1.0f);
    writeMesh(buildingRoofMesh, {roof});
}

// A small two-storey house of blocks: two rooms side by side, one above,
// roof slabs on top. It is one static mesh and one collider in the game.
void placeBuilding(LevelPlan& plan, float x, float y, float z) {
    zv::Ref<zv::BuildingObject> house(new zv::BuildingObject);
    house->setGrid(units(buildingGrid), 1.0f);
    bool ok = house->addBlock(1, 0, 0, 0, units(buildingGrid), buildingBlockMesh) &&
              house->addBlock(1, 1, 0, 1, units(buildingGrid), buildingBlockMesh) &&
              house->addBlock(2, 0, 0, 2, units(buildingGrid), buildingBlockMesh) &&
              house->addBlock(3, 0, 0, 0, units(0.3f), buildingRoofMesh) &&
              house->addBlock(3, 1, 0, 0, units(0.3f), buildingRoofMesh);
    if (!ok) {
        report(false, buildingBlockMesh);
        house.deleteObject();
        return;
    }
    zv::Matrix4 at;
    at.setTranslation(zv::Vector3(units(x), units(y), units(z)));
    house->finish(at);
    addObject(plan, house);
}

// A video camera looking along the hall. It starts switched off (the
// monitors show black) until an activate event turns it on: an active
// camera draws the scene a second time every frame.
void placeVideoCamera(LevelPlan& plan, const zv::Vector4& at, float turn, const std::string& name) {
    zv::Ref<zv::VideoCameraObject> camera(new zv::VideoCameraObject);
    if (!camera->setup(256, 128, 60.0f, units(0.1f))) {
        report(false, "video camera");
        camera.deleteObject();
        return;
    }
    zv::Matrix4 pose;
    pose.setRotationAboutAxis(turn, 1);
    pose.setTranslation(zv::Vector3(units(at.x), units(at.y), units(at.z)));
    camera->setTransform(pose);
    if (!name.empty())
        camera->setName(name);
    addObject(plan, camera);
}

// A body lying where it fell: a frozen corpse ragdoll of the generated
// character, its bones at their bind pose laid flat on the floor.
void placeRagdoll(LevelPlan& plan, const zv::Vector4& at) {
    namespace body = cindervale::character;
    zv::Ref<zv::Mesh> mesh = zv::Mesh::load("base/character/character.mesh", false);
    if (mesh.isNull()) {
        report(false, "base/character/character.mesh");
        return;
    }
    zv::Ref<zv::Pose> pose(new zv::Pose);
    pose->resize(static_cast<std::uint16_t>(body::boneCount));
    // Lying on its back: the model's up axis along the floor's +x, its face
    // turned up, its arms out along z.
    zv::Matrix4 lying;
    lying.setAxes(zv::Vector4(0, 0, 1, 0), zv::Vector4(1, 0, 0, 0), zv::Vector4(0, 1, 0, 0),
                  zv::Vector3(units(at.x), units(at.y + 0.15f), units(at.z)));
    for (int b = 0; b < body::boneCount; ++b) {
        float p[3];
        body::bindPosition(b, p);
        zv::Matrix4 bone;
        bone.setTranslation(zv::Vector3(units(p[0]), units(p[1]), units(p[2])));
        zv::Matrix4::multiply(pose->bone(static_cast<std::uint32_t>(b)).world, lying, bone);
    }
    zv::Ref<zv::Object> ragdoll = zv::createPosedRagdoll(
        zv::MeshInstance::create(mesh, zv::Ref<zv::Mesh>()), pose, "base/character/anim/character.skel",
        units(zv::Vector4(at.x + 0.9f, at.y + 0.15f, at.z, 1.0f)), units(1.2f), true);
    addObject(plan, ragdoll);
}

} // namespace content
