#include "tools/content/Trap.h"

#include <cmath>
#include <string>
#include <vector>

#include "tools/content/ContentWriters.h"
#include "tools/content/EffectObjectFiles.h"
#include "tools/content/EffectObjects.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Props.h"
#include "tools/content/Soldiers.h"
#include "tools/content/ViewModels.h"
#include "world/Event.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The ravine: a flat floor running north between steep banks

constexpr float trapCell = 24.0f; // a 2 x 2 grid of 24 m squares
constexpr int trapSteps = 16;

const std::string gravelMaterial = "base/texturelib/trap/gravel.mat";
const std::string trapTimberMaterial = "base/texturelib/trap/timber.mat";

// The ravine's floor runs along x = floorX, flat within floorHalf of it; the
// guard laser crosses it at wireZ, the log swings at deadfallZ, the
// barricade closes it at barricadeZ and the way out lies beyond.
constexpr float floorX = 24.0f, floorHalf = 5.0f;
constexpr float wireZ = 14.0f, deadfallZ = 24.0f, barricadeZ = 36.0f, exitZ = 43.0f;
// The frame the log hangs from: its crossbar's height over the floor.
constexpr float frameHeight = 6.2f;

float trapHeight(float x, float z) {
    const float across = clamp01((std::fabs(x - floorX) - floorHalf) / 6.0f);
    const float bank = 4.0f * across * across * (3.0f - 2.0f * across);
    const float rough = 0.5f * (fractalNoise(x / (2 * trapCell), z / (2 * trapCell), 4, 3, 409) - 0.5f);
    return 0.03f * z + bank + rough * (0.3f + across);
}

zv::Vector4 trapGround(float x, float z) {
    return zv::Vector4(x, trapHeight(x, z), z, 1.0f);
}

float floorAt(float z) {
    return trapHeight(floorX, z);
}

void writeTrapTextures() {
    const std::string lib = "base/texturelib/trap/";
    std::string path = lib + "gravel.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 32, 3, 419);
                          const float stone = clamp01((fractalNoise(u, v, 64, 1, 421) - 0.55f) * 4.0f);
                          const float g = 0.4f + 0.15f * n + 0.15f * stone;
                          return Colour{g, g * 0.95f, g * 0.85f};
                      }),
           path);
    path = lib + "timber.tga";
    report(writeImage(path, 64, 64, false,
                      [](float u, float v) {
                          const float grain = fractalNoise(u * 0.15f, v, 32, 3, 431);
                          const float g = 0.3f + 0.2f * grain;
                          return Colour{g * 1.2f, g * 0.9f, g * 0.6f};
                      }),
           path);
}

// One room of the ravine; the frame the log hangs from and the laser's post
// stand in the rooms they fall in.
std::vector<Part> trapRoom(int column, int row) {
    std::vector<Part> parts = hillRoom(column, row, trapCell, trapSteps, trapHeight, gravelMaterial, rockMaterial);
    Part timber{"timber", trapTimberMaterial, {}};
    Geometry& g = timber.geometry;
    const float x0 = column * trapCell, z0 = row * trapCell;
    const auto inRoom = [x0, z0](float x, float z) {
        return x >= x0 && x < x0 + trapCell && z >= z0 && z < z0 + trapCell;
    };
    // The frame: a post on each side of the floor and the crossbar over
    // them (standing in the room of its west post).
    const float y = floorAt(deadfallZ);
    if (inRoom(floorX - 4.0f, deadfallZ)) {
        for (const float x : {floorX - 4.2f, floorX + 4.0f})
            g.box(x, y - 1.0f, deadfallZ - 0.15f, x + 0.3f, y + frameHeight + 0.3f, deadfallZ + 0.15f, 1.0f);
        g.box(floorX - 4.2f, y + frameHeight, deadfallZ - 0.18f, floorX + 4.3f, y + frameHeight + 0.3f,
              deadfallZ + 0.18f, 1.0f);
    }
    // The laser's post on the west edge of the floor.
    if (inRoom(floorX - floorHalf, wireZ))
        g.box(floorX - floorHalf - 0.2f, floorAt(wireZ) - 0.5f, wireZ - 0.08f, floorX - floorHalf - 0.05f,
              floorAt(wireZ) + 1.15f, wireZ + 0.08f, 1.0f);
    if (!g.vertices.empty())
        parts.push_back(timber);
    return parts;
}

void trapRooms(LevelPlan& plan) {
    const char* names[2][2] = {{"ravine_west", "ravine_northwest"}, {"ravine_east", "ravine_northeast"}};
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 2; ++row)
            addRoom(plan, names[column][row], trapRoom(column, row));
    portalAcrossZ(plan, 0, 1, trapCell, 0, trapCell, -4, 24);
    portalAcrossZ(plan, 2, 3, trapCell, trapCell, 2 * trapCell, -4, 24);
    portalAcrossX(plan, 0, 2, trapCell, 0, trapCell, -4, 24);
    portalAcrossX(plan, 1, 3, trapCell, trapCell, 2 * trapCell, -4, 24);
}

// The log on its ropes, hanging from its pivot at the crossbar, and its
// looped swing along the ravine; the effect's origin is on the floor under
// the crossbar.
void writeDeadfall() {
    ViewModel log;
    const std::string folder = "base/effect/trap/";
    log.meshPath = folder + "deadfall.mesh";
    log.skeletonPath = folder + "deadfall.skel";
    log.animationFolder = folder;
    log.logicPath = folder + "deadfall.alogic";
    log.bones = {{"root", {0.0f, 0.0f, 0.0f}, -1}, {"pivot", {0.0f, frameHeight, 0.0f}, 0}};
    // The two ropes from the crossbar, and the log lying across the ravine
    // at their ends.
    const float bottom = 1.0f;
    log.boxes = {{"rope", 1, {-1.05f, bottom + 0.4f, -0.03f}, {-0.99f, frameHeight, 0.03f}},
                 {"rope", 1, {0.99f, bottom + 0.4f, -0.03f}, {1.05f, frameHeight, 0.03f}},
                 {"log", 1, {-1.6f, bottom, -0.22f}, {1.6f, bottom + 0.44f, 0.22f}},
                 {"log", 1, {-1.75f, bottom + 0.05f, -0.18f}, {-1.6f, bottom + 0.39f, 0.18f}}};
    log.materials = {{"rope", folder + "rope.mat"}, {"log", folder + "log.mat"}};
    // A pendulum swinging 55 degrees either side of hanging, once in 3 s.
    log.clips = {{"Swing", "swing.anim", 3.0f, "Default", [](float t, std::vector<BoneMotion>& bones) {
                      bones[1].pitch = 55.0f * std::sin(2.0f * pi * t / 3.0f);
                  }}};
    for (const auto& [file, texture] :
         {std::pair<std::string, std::string>{"rope.mat", "base/texturelib/trap/timber.tga"},
          std::pair<std::string, std::string>{"log.mat", "base/texturelib/trap/timber.tga"}})
        writeText(folder + file, "// The trap's swinging log.\nVertexSkin\nMadeOf Wood\nPhongEnvironment {\n"
                                 "    DiffuseMap " + texture + "\n}\n");
    report(writeViewModel(log), log.meshPath);
}

// The barricade across the ravine's north end: five planks nailed across
// two posts, whole and as the pieces its charge throws (each in the
// barricade's own frame, where it stood).
void writeBarricade() {
    const std::string folder = "base/effect/trap/";
    Part posts{"posts", trapTimberMaterial, {}}, planks{"planks", trapTimberMaterial, {}};
    int count = 0;
    for (const float x : {-4.5f, 4.2f}) {
        Part post{"posts", trapTimberMaterial, {}};
        post.geometry.box(x, -0.5f, -0.15f, x + 0.3f, 2.4f, 0.15f, 1.0f);
        posts.geometry.box(x, -0.5f, -0.15f, x + 0.3f, 2.4f, 0.15f, 1.0f);
        writeMesh(folder + "post" + std::to_string(++count) + ".mesh", {post});
    }
    for (int i = 0; i < 5; ++i) {
        Part plank{"planks", trapTimberMaterial, {}};
        const float y = 0.1f + 0.45f * static_cast<float>(i);
        plank.geometry.box(-5.0f, y, 0.15f, 5.0f, y + 0.35f, 0.3f, 1.0f);
        planks.geometry.box(-5.0f, y, 0.15f, 5.0f, y + 0.35f, 0.3f, 1.0f);
        writeMesh(folder + "plank" + std::to_string(i + 1) + ".mesh", {plank});
    }
    writeMesh(folder + "barricade.mesh", {posts, planks});
}

// Two riflemen of the short-sighted guard on the east bank above the
// barricade, facing down the ravine: they see the player only as he comes
// to the beam.
void placeAmbush(LevelPlan& plan) {
    placeNPC(plan, "trap_rifleman_1", postSoldierGuy, trapGround(34.0f, 30.0f), trapGround(floorX, wireZ));
    placeNPC(plan, "trap_rifleman_2", postSoldierGuy, trapGround(35.0f, 34.0f), trapGround(floorX, wireZ));
}

constexpr std::int32_t springObjective = 1;
constexpr std::int32_t escapeObjective = 2;

// The mission's job: the start lights the beam and announces it; breaking
// the beam springs the trap (the log swings, the barricade blows, the
// riflemen on the bank see the player as he comes near) and announces the way out; the
// way out completes the mission and leaves for the hub.
void placeTrapJob(LevelPlan& plan) {
    zv::Ref<zv::TriggerObject> start =
        placeSignal(plan, "trap_start", trapGround(2.0f, 2.0f) - zv::Vector4(0, 30, 0, 0), true);
    zv::Ref<zv::TriggerObject> wire = addTriggerVolume(plan, "trap_wire", floorX, floorAt(wireZ) + 1.0f, wireZ,
                                                       floorHalf + 1.0f, 1.2f, 0.4f);
    zv::Ref<zv::TriggerObject> exit =
        addTriggerVolume(plan, "trap_exit", floorX, floorAt(exitZ) + 1.0f, exitZ, floorHalf + 1.0f, 2.0f, 2.0f);
    if (start.isNull() || wire.isNull() || exit.isNull())
        return;

    zv::Trigger& begin = *start->getTrigger();
    begin.addConnection("trap_laser", zv::EventFactory::create(zv::eventActivate), 0.0f);
    begin.addConnection("player",
                        announce(plan, springObjective, "Spring the trap: break the guard beam across the ravine.",
                                 "The trap was not sprung.", "trap_wire"),
                        1.0f);

    zv::Trigger& sprung = *wire->getTrigger();
    sprung.activation = zv::triggerEnterOnce;
    sprung.activatorFilter = zv::activatorPlayerOnly;
    sprung.addConnection("trap_laser", zv::EventFactory::create(zv::eventDeactivate), 0.0f);
    sprung.addConnection("trap_deadfall", zv::EventFactory::create(zv::eventActivate), 0.3f);
    sprung.addConnection("trap_barricade", zv::EventFactory::create(zv::eventActivate), 1.5f);
    sprung.addConnection("player", completion(springObjective), 0.5f);
    sprung.addConnection("player", message(plan, "The trap is sprung: the barricade is down, run for it!"),
                         1.6f);
    sprung.addConnection("player",
                         announce(plan, escapeObjective, "Get out alive: past the log and through the barricade.",
                                  "You did not get out.", "trap_exit"),
                         2.0f);

    zv::Trigger& out = *exit->getTrigger();
    out.activation = zv::triggerEnterOnce;
    out.activatorFilter = zv::activatorPlayerOnly;
    out.addConnection("player", completion(escapeObjective), 0.0f);
    out.addConnection("player", message(plan, "Out of the ravine: back to the lines."), 0.0f);
    out.addConnection("player", leaveFor(hubLevel), 3.0f);
}

} // namespace

void buildTrap() {
    writeTrapTextures();
    writeDeadfall();
    writeBarricade();
    LevelPlan plan;
    const std::string folder = trapLevel.substr(0, trapLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = trapLevel.substr(folder.size() + 1, trapLevel.size() - folder.size() - 5);
    plan.title = "The Trap";
    plan.briefing = "Spring the enemy's trap in the ravine, then get out alive.";
    plan.level->environmentName = "base/sky/dusk/environment.env";
    trapRooms(plan);
    startPhysics();
    // The guard beam from its post across the floor (the effect's beam runs
    // along its z axis: turned to run east).
    placeEffectObject(plan, guardLaserEffect, "trap_laser",
                      zv::Vector4(floorX - floorHalf - 0.1f, floorAt(wireZ), wireZ, 1.0f), 90.0f);
    placeEffectObject(plan, deadfallEffect, "trap_deadfall", zv::Vector4(floorX, floorAt(deadfallZ), deadfallZ, 1.0f));
    placeEffectObject(plan, barricadeEffect, "trap_barricade",
                      zv::Vector4(floorX, floorAt(barricadeZ), barricadeZ, 1.0f));
    placeAmbush(plan);
    placeTrapJob(plan);
    placePlayerStart(plan, zv::Vector4(floorX, floorAt(3.0f) + 1.5f, 3.0f, 1.0f), 180.0f);
    // A crate and a barrel left by the laser's post, a Gewehr 98 and stick
    // grenades at the start.
    placeCrate(plan, floorX - 3.5f, floorAt(wireZ - 2.0f), wireZ - 2.0f, 25.0f);
    placeBarrel(plan, floorX - 3.8f, floorAt(wireZ - 0.8f), wireZ - 0.8f);
    placeItem(plan, 11, "base/weapon/gewehr/gewehr.mesh", floorX + 1.5f, floorAt(4.5f) + 0.01f, 4.5f);
    placeItem(plan, 18, "base/weapon/stickgrenade/stick_grenade.mesh", floorX - 1.5f, floorAt(4.5f) + 0.01f, 4.5f);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // The ravine at dusk: its banks dark on both sides, the red beam
            // across its floor.
            const float bank = 0.25f + 0.5f * std::fabs(u - 0.5f) * std::fabs(u - 0.5f) * 4.0f;
            if (std::fabs(v - 0.2f) < 0.006f && std::fabs(u - 0.5f) < 0.2f)
                return Colour{1.0f, 0.1f, 0.05f};
            if (v < bank)
                return Colour{0.15f + 0.1f * v, 0.13f + 0.08f * v, 0.1f};
            return Colour{mix(0.8f, 0.25f, v), mix(0.45f, 0.3f, v), mix(0.3f, 0.55f, v)};
        },
        [](float u, float v) {
            // The plan from above: the floor, the banks, the beam and the
            // barricade.
            const float x = u * 2 * trapCell, z = v * 2 * trapCell;
            if (std::fabs(z - wireZ) < 0.4f && std::fabs(x - floorX) < floorHalf)
                return Colour{0.9f, 0.1f, 0.05f};
            if (std::fabs(z - barricadeZ) < 0.5f && std::fabs(x - floorX) < floorHalf)
                return Colour{0.5f, 0.35f, 0.2f};
            const float h = clamp01(trapHeight(x, z) / 5.0f);
            return Colour{0.55f - 0.25f * h, 0.5f - 0.2f * h, 0.42f - 0.15f * h};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
