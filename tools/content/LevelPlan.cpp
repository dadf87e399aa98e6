#include "tools/content/LevelPlan.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "core/Stream.h"
#include "core/Translation.h"
#include "render/Material.h"
#include "tools/NoWindow.h"
#include "tools/content/Lettering.h"
#include "tools/content/Units.h"
#include "world/LevelFile.h"
#include "world/MachineObject.h"
#include "world/RoomObject.h"

namespace content {

// Placed objects build their bodies in a physics world and sound objects
// load their effects: both are started while the levels are made.
bool soundStarted = false;

// Places a world object of any kind; the level writer stores it when its kind
// is one the level file keeps. A kind's placing function builds the object
// with its settings and hands it here.
void addObject(LevelPlan& plan, const zv::Ref<zv::Object>& object) {
    if (object.isNull())
        return;
    object->setHandle(object);
    plan.level->allObjects.append(object);
}

// A room from its mesh; ids count from 1 in the order of addition.
void addRoom(LevelPlan& plan, const std::string& roomName, const std::vector<Part>& parts) {
    zv::Ref<zv::Mesh> mesh = writeMesh(plan.folder + "/rooms/" + roomName + ".mesh", parts);
    if (mesh.isNull())
        return;
    zv::Ref<zv::Room> room(new zv::Room);
    room->id = static_cast<std::int32_t>(plan.rooms.size() + 1);
    room->meshInstance = zv::MeshInstance::create(mesh, zv::Ref<zv::Mesh>());
    zv::Ref<zv::RoomObject> object(new zv::RoomObject);
    object->setRoom(room);
    addObject(plan, object);
    plan.level->rooms.append(object);
    plan.rooms.push_back(room);
}

// A portal between two rooms (indices into plan.rooms) through the four
// corners, in drawing order; the normal points from the first room into the
// second.
void addPortal(LevelPlan& plan, std::size_t a, std::size_t b, const float corners[4][3],
               const float normal[3]) {
    if (a >= plan.rooms.size() || b >= plan.rooms.size())
        return;
    zv::Ref<zv::Portal> portal(new zv::Portal);
    portal->roomA = plan.rooms[a];
    portal->roomB = plan.rooms[b];
    portal->normal = zv::Vector4(normal[0], normal[1], normal[2], 0);
    for (int i = 0; i < 4; ++i)
        portal->corners[i] = units(zv::Vector4(corners[i][0], corners[i][1], corners[i][2], 1));
    plan.rooms[a]->addPortal(portal);
    plan.rooms[b]->addPortal(portal);
    plan.level->portals.push_back(portal);
}

// A vertical portal in the plane x = at, over z0 ... z1 and y0 ... y1, from
// the room on the lower x side into the one on the higher.
void portalAcrossX(LevelPlan& plan, std::size_t a, std::size_t b, float at, float z0, float z1, float y0,
                   float y1) {
    const float corners[4][3] = {{at, y0, z0}, {at, y0, z1}, {at, y1, z1}, {at, y1, z0}};
    const float normal[3] = {1, 0, 0};
    addPortal(plan, a, b, corners, normal);
}

void portalAcrossZ(LevelPlan& plan, std::size_t a, std::size_t b, float at, float x0, float x1, float y0,
                   float y1) {
    const float corners[4][3] = {{x0, y0, at}, {x1, y0, at}, {x1, y1, at}, {x0, y1, at}};
    const float normal[3] = {0, 0, 1};
    addPortal(plan, a, b, corners, normal);
}

// The glyph sheet the briefing pictures are lettered with (the loading
// screen's own font).
constexpr char briefingFont[] = "base/interface/cvlfont_noglow.tga";

// Writes the level file, its message table (through the level writer, which
// asks for the level's texts) and its pictures.
void writeLevel(LevelPlan& plan, const std::function<Colour(float, float)>& briefing,
                const std::function<Colour(float, float)>& map) {
    const std::string path = plan.folder + "/" + plan.name + ".hab";
    makeParent(path);
    plan.level->title = plan.title;
    plan.texts.insert(plan.texts.begin(), {plan.title, plan.briefing});
    zv::languageControlCenter.table(zv::levelMessageTable).clear();
    zv::levelMessageTexts = [&plan](std::vector<std::string>& texts) {
        texts = plan.texts;
        return true;
    };
    {
        zv::FileWriteStream out(path);
        report(out.isOpen() && plan.level->write(out, false) && out.close() == 0, path);
    }
    zv::levelMessageTexts = nullptr;
    const std::string table = zv::messageTranslationPath(path);
    report(std::filesystem::exists(table), table);
    // The briefing picture carries the level's name and its briefing, between
    // the loading screen's two progress bands.
    std::string picture = plan.folder + "/briefing.tga";
    Lettering title(briefingFont), text(briefingFont);
    title.addLine(plan.title, 0.5f, 0.74f, 0.13f, 2.0f);
    text.addText(plan.briefing, 60, 0.5f, 0.29f, 0.06f, 2.0f);
    report(writeImage(picture, 512, 256, false,
                      [&](float u, float v) {
                          Colour c = briefing(u, v);
                          // A soft shadow down and to the right, then the ink.
                          const float shadow = std::fmax(title.coverage(u - 0.004f, v + 0.008f),
                                                         text.coverage(u - 0.003f, v + 0.006f));
                          const float ink = std::fmax(title.coverage(u, v), text.coverage(u, v));
                          const float dark = 1.0f - 0.6f * shadow;
                          return Colour{mix(c.r * dark, 0.96f, ink), mix(c.g * dark, 0.93f, ink),
                                        mix(c.b * dark, 0.86f, ink)};
                      }),
           picture);
    picture = plan.folder + "/" + plan.name + "_map.tga";
    report(writeImage(picture, 256, 256, false, map), picture);
}

// Ends the level's bodies (the physics world goes after them).
void endBodies(LevelPlan& plan) {
    for (zv::Ref<zv::Object>& body : plan.bodies)
        body.deleteObject();
    plan.bodies.clear();
}

// Objects loaded from their files (machines, items, platforms) read their
// meshes from disk with plain materials and no GL driver, within the physics
// world main starts for all the levels.
void startPhysics() {
    static tools::NoDriver driver;
    static tools::PlainMaterialFiles files;
    zv::setGLDriverInfo(&driver);
    zv::setStreamReadArchive(&files);
}

// The bodies go before the world that holds them.
void endPhysics(LevelPlan& plan) {
    for (std::uint32_t i = 0; i < plan.level->allObjects.size(); ++i) {
        zv::Ref<zv::Object> object = plan.level->allObjects[i];
        if (object.isValid() && (object->isPhysical() || object->getKind() == zv::MachineObject::kind))
            object.deleteObject();
    }
    zv::Mesh::clearCache();
    zv::clearMaterialCache();
    zv::setStreamReadArchive(nullptr);
    zv::setGLDriverInfo(nullptr);
}

} // namespace content
