#include "tools/content/Stairway.h"

#include <cmath>
#include <string>
#include <vector>

#include "tools/content/ContentWriters.h"
#include "tools/content/Destruction.h"
#include "tools/content/EffectObjectFiles.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Props.h"
#include "world/Event.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The cliff: a flat foot, a steep face and the terrace above it

constexpr float stairCell = 24.0f; // a 2 x 2 grid of 24 m squares
constexpr int stairSteps = 16;

const std::string stairwayScrubMaterial = "base/texturelib/stairway/scrub.mat";
const std::string stairwayStoneMaterial = "base/texturelib/stairway/stone.mat";
const std::string gateTimberMaterial = "base/texturelib/stairway/oak.mat";

// The cliff rises between cliffFrom and cliffTo (along z) to the terrace's
// height; the stairway climbs it along x = stairX from stairFrom, one step
// of stepRise in every stepRun, to the terrace's edge.
constexpr float cliffFrom = 20.0f, cliffTo = 26.0f, terraceHeight = 6.0f;
constexpr float stairX = 24.0f, stairHalf = 1.6f, stairFrom = 14.0f;
constexpr float stepRise = 0.2f, stepRun = 0.4f;
// The terrace's wall runs north along x = wallX; its gate fills the gap
// from stairwayGateFrom to stairwayGateTo along z.
constexpr float wallX = 38.0f, wallFrom = 28.0f, wallTo = 47.0f, stairwayGateFrom = 34.0f, stairwayGateTo = 37.0f;
constexpr float stairwayWallHeight = 3.5f;

float stairHeight(float x, float z) {
    const float s = clamp01((z - cliffFrom) / (cliffTo - cliffFrom));
    const float rough = 0.4f * (fractalNoise(x / (2 * stairCell), z / (2 * stairCell), 4, 3, 503) - 0.5f);
    return terraceHeight * s * s * (3.0f - 2.0f * s) + rough;
}

zv::Vector4 stairwayGround(float x, float z) {
    return zv::Vector4(x, stairHeight(x, z), z, 1.0f);
}

// The stairway's last step meets the terrace at cliffTo.
int stepCount() {
    return static_cast<int>(std::ceil((stairHeight(stairX, cliffTo) + 0.05f) / stepRise));
}

float stairTop() {
    return stairFrom + static_cast<float>(stepCount()) * stepRun;
}

void writeStairwayTextures() {
    const std::string lib = "base/texturelib/stairway/";
    std::string path = lib + "scrub.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 16, 4, 509);
                          const float tuft = clamp01((fractalNoise(u, v, 48, 1, 511) - 0.5f) * 3.0f);
                          return Colour{0.45f + 0.12f * n - 0.1f * tuft, 0.42f + 0.1f * n + 0.08f * tuft,
                                      0.3f + 0.05f * n};
                      }),
           path);
    path = lib + "stone.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          // Courses of dressed stone with dark joints.
                          const float row = std::fmod(v * 8.0f, 1.0f);
                          const float shift = std::fmod(std::floor(v * 8.0f), 2.0f) * 0.5f;
                          const float column = std::fmod(u * 4.0f + shift, 1.0f);
                          const bool joint = row < 0.06f || column < 0.03f;
                          const float g = joint ? 0.3f : 0.62f + 0.15f * fractalNoise(u, v, 16, 3, 521);
                          return Colour{g, g * 0.97f, g * 0.9f};
                      }),
           path);
    path = lib + "oak.tga";
    report(writeImage(path, 64, 64, false,
                      [](float u, float v) {
                          // Dark oak boards with iron straps.
                          const bool strap = std::fabs(v - 0.3f) < 0.04f || std::fabs(v - 0.75f) < 0.04f;
                          const float board = std::fmod(u * 6.0f, 1.0f) < 0.05f ? 0.6f : 1.0f;
                          const float g = (0.22f + 0.1f * fractalNoise(u * 0.2f, v, 32, 2, 523)) * board;
                          return strap ? Colour{0.15f, 0.15f, 0.16f} : Colour{g * 1.3f, g * 0.95f, g * 0.6f};
                      }),
           path);
}

std::vector<Part> stairwayRoom(int column, int row) {
    std::vector<Part> parts =
        hillRoom(column, row, stairCell, stairSteps, stairHeight, stairwayScrubMaterial, rockMaterial);
    Part stone{"stone", stairwayStoneMaterial, {}};
    Geometry& g = stone.geometry;
    const float x0 = column * stairCell, z0 = row * stairCell;
    const auto inRoom = [x0, z0](float x, float z) {
        return x >= x0 && x < x0 + stairCell && z >= z0 && z < z0 + stairCell;
    };
    // The stairway: each step a block from below the ground to its tread,
    // with a low parapet along both sides.
    for (int i = 0; i < stepCount(); ++i) {
        const float z = stairFrom + static_cast<float>(i) * stepRun;
        if (!inRoom(stairX, z))
            continue;
        const float tread = static_cast<float>(i + 1) * stepRise;
        g.box(stairX - stairHalf, std::fmin(stairHeight(stairX, z), tread) - 1.0f, z, stairX + stairHalf, tread,
              z + stepRun, 2.0f);
        for (const float side : {-stairHalf - 0.3f, stairHalf})
            g.box(stairX + side, tread - 1.0f, z, stairX + side + 0.3f, tread + 0.6f, z + stepRun, 2.0f);
    }
    // The terrace's wall, the gap of its gate left open (the gate is the
    // destructable's).
    if (inRoom(wallX, wallFrom) || inRoom(wallX, wallTo - 1.0f)) {
        const float y = stairHeight(wallX, 0.5f * (wallFrom + wallTo)) - 1.0f;
        const float top = stairHeight(wallX, 0.5f * (wallFrom + wallTo)) + stairwayWallHeight;
        const float from = std::fmax(wallFrom, z0), to = std::fmin(wallTo, z0 + stairCell);
        if (from < stairwayGateFrom)
            g.box(wallX - 0.3f, y, from, wallX + 0.3f, top, std::fmin(stairwayGateFrom, to), 2.0f);
        if (to > stairwayGateTo)
            g.box(wallX - 0.3f, y, std::fmax(stairwayGateTo, from), wallX + 0.3f, top, to, 2.0f);
        // The gate's lintel spans the gap in the room that holds it.
        if (inRoom(wallX, stairwayGateFrom))
            g.box(wallX - 0.35f, top - 0.6f, stairwayGateFrom - 0.2f, wallX + 0.35f, top + 0.2f, stairwayGateTo + 0.2f, 2.0f);
    }
    if (!g.vertices.empty())
        parts.push_back(stone);
    return parts;
}

void stairwayRooms(LevelPlan& plan) {
    const char* names[2][2] = {{"foot_west", "terrace_west"}, {"foot_east", "terrace_east"}};
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 2; ++row)
            addRoom(plan, names[column][row], stairwayRoom(column, row));
    portalAcrossZ(plan, 0, 1, stairCell, 0, stairCell, -4, 24);
    portalAcrossZ(plan, 2, 3, stairCell, stairCell, 2 * stairCell, -4, 24);
    portalAcrossX(plan, 0, 2, stairCell, 0, stairCell, -4, 24);
    portalAcrossX(plan, 1, 3, stairCell, stairCell, 2 * stairCell, -4, 24);
}

// The gate, in its own frame (the middle of the gap at the ground, the
// leaves facing -x): two plank leaves and the beam barring them, whole and
// as the pieces a blast throws.
void writeGate() {
    const std::string folder = "base/effect/stairway/";
    const float half = 0.5f * (stairwayGateTo - stairwayGateFrom);
    Part whole{"gate", gateTimberMaterial, {}};
    const auto leaf = [half](Geometry& g, float side) {
        g.box(-0.08f, 0.0f, side < 0 ? -half : 0.02f, 0.08f, stairwayWallHeight - 0.6f, side < 0 ? -0.02f : half, 1.0f);
    };
    const auto bar = [half](Geometry& g) { g.box(-0.32f, 1.2f, -half - 0.1f, -0.1f, 1.5f, half + 0.1f, 1.0f); };
    leaf(whole.geometry, -1.0f);
    leaf(whole.geometry, 1.0f);
    bar(whole.geometry);
    writeMesh(folder + "gate.mesh", {whole});
    Part left{"gate", gateTimberMaterial, {}}, right{"gate", gateTimberMaterial, {}}, beam{"gate", gateTimberMaterial, {}};
    leaf(left.geometry, -1.0f);
    leaf(right.geometry, 1.0f);
    bar(beam.geometry);
    writeMesh(folder + "gate_left.mesh", {left});
    writeMesh(folder + "gate_right.mesh", {right});
    writeMesh(folder + "gate_bar.mesh", {beam});
}

constexpr std::int32_t climbObjective = 1;
constexpr std::int32_t gateObjective = 2;

// The mission's job: the start announces the stairway; its foot switches
// the camera at its head on; its head completes the first objective and
// announces the gate; the gate's end opens the way and leaves for the hub.
void placeStairwayJob(LevelPlan& plan) {
    zv::Ref<zv::TriggerObject> start =
        placeSignal(plan, "stair_start", stairwayGround(2.0f, 2.0f) - zv::Vector4(0, 30, 0, 0), true);
    zv::Ref<zv::TriggerObject> foot = addTriggerVolume(plan, "stair_foot", stairX, stepRise + 1.0f, stairFrom - 1.0f,
                                                       stairHalf + 1.0f, 1.5f, 1.5f);
    const float topZ = stairTop() + 2.0f;
    zv::Ref<zv::TriggerObject> head = addTriggerVolume(plan, "stair_head", stairX, stairHeight(stairX, topZ) + 1.0f,
                                                       topZ, stairHalf + 2.0f, 2.0f, 2.0f);
    zv::Ref<zv::TriggerObject> opened =
        placeSignal(plan, "stair_gate_open", stairwayGround(wallX + 3.0f, 0.5f * (stairwayGateFrom + stairwayGateTo)), false);
    if (start.isNull() || foot.isNull() || head.isNull() || opened.isNull())
        return;

    start->getTrigger()->addConnection(
        "player",
        announce(plan, climbObjective, "Climb the stairway up the cliff.", "The stairway is lost.", "stair_head"),
        1.0f);

    zv::Trigger& watched = *foot->getTrigger();
    watched.activation = zv::triggerEnterOnce;
    watched.activatorFilter = zv::activatorPlayerOnly;
    watched.addConnection("stair_camera", zv::EventFactory::create(zv::eventActivate), 0.0f);
    watched.addConnection("player", message(plan, "A camera at the head of the stairway turns to you."), 0.3f);

    zv::Trigger& climbed = *head->getTrigger();
    climbed.activation = zv::triggerEnterOnce;
    climbed.activatorFilter = zv::activatorPlayerOnly;
    climbed.addConnection("player", completion(climbObjective), 0.0f);
    climbed.addConnection("player",
                          announce(plan, gateObjective, "Open the gate in the terrace's wall: strike its bar until it gives way.",
                                   "The gate stayed shut.", "stair_gate"),
                          0.5f);

    zv::Trigger& open = *opened->getTrigger();
    open.addConnection("player", completion(gateObjective), 0.5f);
    open.addConnection("player", message(plan, "The gate is open: the way is clear."), 0.5f);
    open.addConnection("player", leaveFor(hubLevel), 4.0f);
}

} // namespace

void buildStairway() {
    writeStairwayTextures();
    writeGate();
    LevelPlan plan;
    const std::string folder = stairwayLevel.substr(0, stairwayLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = stairwayLevel.substr(folder.size() + 1, stairwayLevel.size() - folder.size() - 5);
    plan.title = "The Stairway";
    plan.briefing = "Climb the stairway up the cliff and open the gate of the terrace above.";
    plan.level->environmentName = "base/sky/dusk/environment.env";
    stairwayRooms(plan);
    startPhysics();
    // The supply cart at the stairway's foot, and the camera on a bracket at
    // its head looking down the steps.
    placeMachine(plan, cartMachine, stairX + 4.0f, stairHeight(stairX + 4.0f, stairFrom - 3.0f), stairFrom - 3.0f);
    placeVideoCamera(plan, zv::Vector4(stairX + stairHalf + 1.0f, stairHeight(stairX, cliffTo) + 3.0f, cliffTo + 1.0f, 1.0f),
                     180.0f, "stair_camera");
    // The gate: whole, smoking once hurt, blown apart at its end.
    const float gateMiddle = 0.5f * (stairwayGateFrom + stairwayGateTo);
    placeDestructable(plan, wallX, stairHeight(wallX, gateMiddle), gateMiddle, gateHurtEffect, gateDeadEffect,
                      gateEffect, "stair_gate_open", "stair_gate");
    placeStairwayJob(plan);
    placePlayerStart(plan, zv::Vector4(stairX, stairHeight(stairX, 3.0f) + 1.5f, 3.0f, 1.0f), 180.0f);
    // The cart's load beside it: a crate and a barrel. A Gewehr 98 at the
    // start (its butt breaks the gate's bar); stick grenades by the cart.
    placeCrate(plan, stairX + 6.5f, stairHeight(stairX + 6.5f, stairFrom - 2.0f), stairFrom - 2.0f, 10.0f);
    placeBarrel(plan, stairX + 6.6f, stairHeight(stairX + 6.6f, stairFrom - 3.6f), stairFrom - 3.6f);
    placeItem(plan, 11, "base/weapon/gewehr/gewehr.mesh", stairX - 1.5f, stairHeight(stairX - 1.5f, 4.5f) + 0.01f,
              4.5f);
    placeItem(plan, 18, "base/weapon/stickgrenade/stick_grenade.mesh", stairX + 2.0f,
              stairHeight(stairX + 2.0f, stairFrom - 1.0f) + 0.01f, stairFrom - 1.0f);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // The cliff at dusk, the stairway's pale line climbing it and the
            // wall along its top.
            const float cliff = 0.25f + 0.3f * clamp01((u - 0.3f) * 3.0f);
            const bool stair = std::fabs(u - 0.3f - (v - 0.25f)) < 0.02f && v < cliff + 0.01f && v > 0.22f;
            const bool wall = u > 0.55f && v > cliff && v < cliff + 0.08f;
            if (stair)
                return Colour{0.75f, 0.72f, 0.65f};
            if (wall)
                return Colour{0.5f, 0.48f, 0.44f};
            if (v < cliff)
                return Colour{0.2f + 0.1f * v, 0.2f + 0.08f * v, 0.14f};
            return Colour{mix(0.8f, 0.25f, v), mix(0.45f, 0.3f, v), mix(0.3f, 0.55f, v)};
        },
        [](float u, float v) {
            // The plan from above: the foot, the cliff, the stairway, the
            // terrace and its wall.
            const float x = u * 2 * stairCell, z = v * 2 * stairCell;
            if (std::fabs(x - stairX) < stairHalf && z > stairFrom && z < stairTop())
                return Colour{0.8f, 0.78f, 0.7f};
            if (std::fabs(x - wallX) < 0.5f && z > wallFrom && z < wallTo)
                return z > stairwayGateFrom && z < stairwayGateTo ? Colour{0.6f, 0.4f, 0.2f} : Colour{0.45f, 0.43f, 0.4f};
            const float h = clamp01(stairHeight(x, z) / terraceHeight);
            return Colour{0.5f - 0.1f * h, 0.48f - 0.05f * h, 0.35f};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
