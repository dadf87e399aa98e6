#include "tools/content/Ford.h"

#include <cmath>
#include <string>
#include <vector>

#include "tools/content/ContentWriters.h"
#include "tools/content/DecalFiles.h"
#include "tools/content/Decals.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Nature.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Soldiers.h"
#include "world/Event.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The ford: three 24 m squares west to east, the creek in the middle
// one

constexpr float fordCell = 24.0f;
constexpr int fordSteps = 16;

const std::string meadowMaterial = "base/texturelib/ford/meadow.mat";
const std::string fieldstoneMaterial = "base/texturelib/ford/fieldstone.mat";
const std::string shingleMaterial = "base/texturelib/ford/shingle.mat";

// The creek's middle line and the ford across it.
constexpr float creekX = 36.0f, fordZ = 12.0f;
constexpr float creekWidth = 10.0f;
// The mill on the far bank: its walls' outer corners.
constexpr float millX0 = 55.0f, millX1 = 62.0f, millZ0 = 14.0f, millZ1 = 21.0f;
constexpr float millHeight = 4.5f, millWall = 0.5f;

// The ground: low meadow swells, the creek's bed cut into them, shallow at
// the ford.
float fordHeight(float x, float z) {
    const float swell = 0.8f * (fractalNoise(x / (3 * fordCell), z / fordCell, 2, 3, 401) - 0.5f);
    const float shallows = std::exp(-(z - fordZ) * (z - fordZ) / 12.0f);
    const float bed = (2.4f - 1.7f * shallows) * std::exp(-(x - creekX) * (x - creekX) / 10.0f);
    return swell - bed;
}

// The creek's surface: a hand's breadth above the ford's gravel.
float creekLevel() {
    return fordHeight(creekX, fordZ) + 0.45f;
}

zv::Vector4 fordGround(float x, float z) {
    return zv::Vector4(x, fordHeight(x, z), z, 1.0f);
}

float millFloor() {
    return fordHeight(58.5f, 17.5f) + 0.1f;
}

// The level's own textures: meadow grass turning to gravel by the water,
// grey fieldstone courses and silvered shingles.
void writeFordTextures() {
    const std::string lib = "base/texturelib/ford/";
    std::string path = lib + "meadow.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 16, 4, 409);
                          const float blade = fractalNoise(u, v * 0.3f, 64, 1, 419);
                          const float gravel = fractalNoise(u, v, 32, 2, 421) > 0.72f ? 0.12f : 0.0f;
                          return Colour{0.3f + 0.1f * n + gravel, 0.46f + 0.16f * blade + gravel * 0.5f,
                                        0.18f + 0.05f * n + gravel};
                      }),
           path);
    path = lib + "fieldstone.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float row = std::floor(v * 6.0f);
                          const float shifted = u * 4.0f + 0.5f * std::fmod(row, 2.0f);
                          const bool joint =
                              std::fmod(v * 6.0f, 1.0f) < 0.1f || std::fmod(shifted, 1.0f) < 0.06f;
                          const float n = fractalNoise(u, v, 8, 3, 431);
                          const float g = joint ? 0.3f : 0.52f + 0.18f * n;
                          return Colour{g, g * 0.98f, g * 0.93f};
                      }),
           path);
    path = lib + "shingle.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float course = std::fmod(v * 10.0f, 1.0f);
                          const float split =
                              std::fmod(u * 6.0f + 0.5f * std::floor(v * 10.0f), 1.0f) < 0.05f;
                          const float n = fractalNoise(u, v, 16, 2, 433);
                          const float g = (0.38f + 0.15f * n) * (course < 0.12f || split ? 0.6f : 1.0f);
                          return Colour{g, g * 0.95f, g * 0.85f};
                      }),
           path);
}

// One room of the banks; the mill stands in the eastern one.
std::vector<Part> fordRoom(int column) {
    std::vector<Part> parts =
        hillRoom(column, 0, fordCell, fordSteps, fordHeight, meadowMaterial, rockMaterial, 3, 1);
    if (column != 2)
        return parts;
    Part stone{"fieldstone", fieldstoneMaterial, {}}, shingle{"shingle", shingleMaterial, {}};
    const float y = millFloor(), top = y + millHeight, w = millWall;
    Geometry& g = stone.geometry;
    // The floor and the walls; the west wall, towards the creek, has a door
    // and two windows the enemy fires from.
    g.box(millX0, y - 1.5f, millZ0, millX1, y, millZ1, 2.0f);
    g.box(millX0, y - 1.5f, millZ0, millX1, top, millZ0 + w, 2.0f);
    g.box(millX0, y - 1.5f, millZ1 - w, millX1, top, millZ1, 2.0f);
    g.box(millX1 - w, y - 1.5f, millZ0, millX1, top, millZ1, 2.0f);
    g.box(millX0, y - 1.5f, millZ0, millX0 + w, top, 16.8f, 2.0f);
    g.box(millX0, y - 1.5f, 18.2f, millX0 + w, top, millZ1, 2.0f);
    g.box(millX0, y + 2.2f, 16.8f, millX0 + w, top, 18.2f, 2.0f);
    // The wheel's housing on the south side.
    g.box(millX0 + 1.5f, y - 1.5f, millZ0 - 1.2f, millX0 + 4.5f, y + 2.5f, millZ0, 1.0f);
    shingle.geometry.box(millX0 - 0.4f, top, millZ0 - 0.4f, millX1 + 0.4f, top + 0.4f, millZ1 + 0.4f, 2.0f);
    shingle.geometry.box(millX0 + 0.6f, top + 0.4f, millZ0 + 1.0f, millX1 - 0.6f, top + 1.3f, millZ1 - 1.0f,
                         2.0f);
    shingle.geometry.box(millX0 + 1.6f, top + 1.3f, millZ0 + 2.2f, millX1 - 1.6f, top + 1.9f, millZ1 - 2.2f,
                         2.0f);
    parts.push_back(stone);
    parts.push_back(shingle);
    return parts;
}

void fordRooms(LevelPlan& plan) {
    const char* names[] = {"near_bank", "creek", "far_bank"};
    for (int column = 0; column < 3; ++column)
        addRoom(plan, names[column], fordRoom(column));
    portalAcrossX(plan, 0, 1, fordCell, 0, fordCell, -6, 24);
    portalAcrossX(plan, 1, 2, 2 * fordCell, 0, fordCell, -6, 24);
}

// The decals: the road down to the ford and up the far bank to short of the
// mill's door as one ribbon,
// mud trodden into the banks on both sides of the ford (a decal file on the
// near side, the bare material on the far side), a damp stain down the
// mill's west wall and the bullet holes of the fight in it beside the door.
void placeFordDecals(LevelPlan& plan) {
    placeDecalChain(plan, "ford_road", roadDecal,
                    {fordGround(3.0f, 12.0f), fordGround(12.0f, 12.5f), fordGround(21.0f, 12.0f), fordGround(29.0f, 12.0f),
                     fordGround(36.0f, 12.0f), fordGround(43.0f, 12.0f), fordGround(48.0f, 13.5f), fordGround(52.0f, 16.0f)});
    placeProjectedDecal(plan, {mudDecal, fordGround(30.5f, 12.5f)});
    DecalPlacement farMud{decalFolder + "mud.mat", fordGround(41.5f, 11.5f)};
    farMud.aspectCorrect = true;
    placeProjectedDecal(plan, farMud);
    placeProjectedDecal(plan, {stainDecal,
                               zv::Vector4(millX0 - 0.2f, millFloor() + 1.6f, 20.0f, 1.0f),
                               {1, 0, 0, 0},
                               {0, 0, -1, 0}});
    placeBulletHoles(plan, zv::Vector4(millX0 - 0.02f, millFloor() + 1.5f, 15.6f, 1.0f),
                     zv::Vector4(-1.0f, 0.0f, 0.0f, 0.0f));
}

constexpr std::int32_t crossObjective = 1;
constexpr std::int32_t fordHoldObjective = 2;

// The mission's job: the start announces the ford; coming up the far bank
// completes it and starts the hold, whose end brings the brigade across and
// the way back to the hub.
void placeFordJob(LevelPlan& plan) {
    zv::Ref<zv::TriggerObject> start =
        placeSignal(plan, "ford_start", fordGround(2.0f, 2.0f) - zv::Vector4(0, 30, 0, 0), true);
    // The far bank, from the water's edge up to the mill's yard.
    zv::Ref<zv::TriggerObject> bank = addTriggerVolume(
        plan, "ford_far_bank", 46.0f, fordHeight(46.0f, 12.0f) + 1.0f, 12.0f, 3.0f, 4.0f, 11.0f);
    if (start.isNull() || bank.isNull())
        return;
    start->getTrigger()->addConnection("player",
                                       announce(plan, crossObjective, "Cross the creek at the ford.",
                                                "The ford was not taken.", "ford_far_bank"),
                                       0.5f);
    zv::Trigger& hold = *bank->getTrigger();
    hold.activation = zv::triggerEnterOnce;
    hold.activatorFilter = zv::activatorPlayerOnly;
    hold.addConnection("player", completion(crossObjective), 0.0f);
    hold.addConnection("player",
                       announce(plan, fordHoldObjective, "Hold the far bank until the brigade is across.",
                                "The far bank was lost.", "ford_far_bank"),
                       0.5f);
    placeMissionEnd(plan, hold, fordHoldObjective, "The brigade is across: the far bank is held.",
                    fordHoldSeconds, fordLeaveSeconds, hubLevel);
}

} // namespace

void buildFord() {
    writeFordTextures();
    LevelPlan plan;
    const std::string folder = fordLevel.substr(0, fordLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = fordLevel.substr(folder.size() + 1, fordLevel.size() - folder.size() - 5);
    plan.title = "The Ford";
    plan.briefing = "Cross the creek at the ford and hold the far bank until the brigade is across.";
    plan.level->environmentName = "base/sky/clear/environment.env";
    fordRooms(plan);
    startPhysics();
    // The creek from end to end, waist deep but at the ford.
    placePond(plan, creekX, creekLevel(), fordCell * 0.5f, creekWidth, fordCell, 3.0f, false);
    placeFordDecals(plan);
    // The mill's garrison: two at its windows, one behind the wheel house.
    placeNPC(plan, "ford_mill_1", postSoldierGuy, zv::Vector4(millX0 + 1.2f, millFloor(), 15.5f, 1.0f),
             fordGround(36.0f, 12.0f));
    placeNPC(plan, "ford_mill_2", postSoldierGuy, zv::Vector4(millX0 + 1.2f, millFloor(), 19.8f, 1.0f),
             fordGround(36.0f, 12.0f));
    placeNPC(plan, "ford_mill_3", postSoldierGuy, fordGround(55.0f, 11.0f), fordGround(36.0f, 12.0f));
    placeFordJob(plan);
    placePlayerStart(plan, zv::Vector4(4.0f, fordHeight(4.0f, 12.0f) + 1.5f, 12.0f, 1.0f), -90.0f);
    // A Springfield and a Colt beside the start, taken on arrival.
    placeItem(plan, 2, "base/weapon/springfield/springfieldLOW.mesh", 4.5f, fordHeight(4.5f, 11.0f) + 0.01f,
              11.0f);
    placeItem(plan, 1, "base/weapon/coltnavy/colt_npc.mesh", 5.0f, fordHeight(5.0f, 13.0f) + 0.01f, 13.0f);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // Morning over the creek: the far bank and the mill against a
            // pale sky, the water bright between the banks.
            const float land = 0.35f + 0.04f * std::sin(u * 6.0f);
            const bool mill = u > 0.62f && u < 0.8f && v < 0.55f && v > 0.3f;
            const bool roof = u > 0.6f && u < 0.82f && v >= 0.55f &&
                              v < 0.55f + 0.1f * (1.0f - std::fabs(u - 0.71f) / 0.11f);
            if (mill)
                return Colour{0.5f, 0.5f, 0.48f};
            if (roof)
                return Colour{0.35f, 0.33f, 0.3f};
            if (v < 0.2f)
                return Colour{0.55f, 0.65f, 0.7f};
            if (v < land)
                return Colour{0.3f, 0.45f, 0.2f};
            return Colour{mix(0.95f, 0.5f, v), mix(0.9f, 0.65f, v), mix(0.8f, 0.85f, v)};
        },
        [](float u, float v) {
            // The plan from above: the banks, the creek and its ford, the
            // road and the mill.
            const float x = u * 3 * fordCell, z = v * fordCell;
            if (x > millX0 && x < millX1 && z > millZ0 && z < millZ1)
                return Colour{0.55f, 0.55f, 0.52f};
            if (fordHeight(x, z) < creekLevel())
                return Colour{0.2f, 0.4f, 0.55f};
            const float road = clamp01((1.5f - std::fabs(z - fordZ)) / 0.8f) * (x < 50.0f ? 1.0f : 0.0f);
            const float h = clamp01((fordHeight(x, z) + 1.0f) / 2.0f);
            return Colour{mix(0.25f + 0.1f * h, 0.5f, road), mix(0.45f + 0.15f * h, 0.46f, road),
                          mix(0.18f, 0.4f, road)};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
