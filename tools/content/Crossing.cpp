#include "tools/content/Crossing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Nature.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Props.h"
#include "tools/content/Soldiers.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The crossing: two 24 m squares west to east, three south to north,
// the river in the middle row

constexpr float crossingCell = 24.0f;
constexpr int crossingColumns = 2, crossingRows = 3;
constexpr int crossingSteps = 16;

const std::string bankMaterial = "base/texturelib/crossing/bank.mat";
const std::string crossingTimberMaterial = "base/texturelib/trestle/timber.mat";

// The river's middle line and its surface; the bridge's line across it and
// its deck's top.
constexpr float riverZ = 36.0f;
constexpr float riverLevel = 0.0f;
constexpr float bridgeX = 20.0f, bridgeHalfWidth = 1.5f;
constexpr float crossingDeckTop = 0.55f;
constexpr float deckSouth = 26.0f, deckNorth = 46.0f;
// The riflemen's breastwork on the far bank's crest.
constexpr float workZ = 57.0f, workX0 = 8.0f, workX1 = 32.0f;

// The ground: a low swell on the near bank (cover for the start), the
// river's deep bed, and the far bank rising to a crest.
float crossingHeight(float x, float z) {
    const float swell =
        0.5f * (fractalNoise(x / (2 * crossingCell), z / (3 * crossingCell), 2, 3, 601) - 0.5f);
    const float cover = 2.2f * std::exp(-(z - 14.0f) * (z - 14.0f) / 12.0f);
    const float bed = 2.8f * std::exp(-(z - riverZ) * (z - riverZ) / 30.0f);
    const float crest = 2.5f * smoothStep((z - 44.0f) / 14.0f);
    return 0.6f + swell + cover + crest - bed;
}

zv::Vector4 crossingGround(float x, float z) {
    return zv::Vector4(x, crossingHeight(x, z), z, 1.0f);
}

// The banks' grass trodden into clay.
void writeCrossingTextures() {
    const std::string path = "base/texturelib/crossing/bank.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 16, 4, 607);
                          const float blade = fractalNoise(u, v * 0.3f, 64, 1, 613);
                          const float clay = clamp01((fractalNoise(u, v, 4, 2, 617) - 0.5f) * 3.0f);
                          return Colour{mix(0.3f + 0.08f * n, 0.45f, clay),
                                        mix(0.42f + 0.14f * blade, 0.36f, clay),
                                        mix(0.17f + 0.04f * n, 0.24f, clay)};
                      }),
           path);
}

// The pontoon bridge: five boats moored across the river, a plank deck on
// them from bank to bank and a low balk along each side; the breastwork
// of logs on the far crest.
void bridgeParts(std::vector<Part>& parts) {
    Part timber{"timber", crossingTimberMaterial, {}};
    Geometry& g = timber.geometry;
    const float x0 = bridgeX - bridgeHalfWidth, x1 = bridgeX + bridgeHalfWidth;
    g.box(x0, crossingDeckTop - 0.15f, deckSouth, x1, crossingDeckTop, deckNorth, 1.0f);
    g.box(x0 - 0.15f, crossingDeckTop, deckSouth, x0, crossingDeckTop + 0.25f, deckNorth, 1.0f);
    g.box(x1, crossingDeckTop, deckSouth, x1 + 0.15f, crossingDeckTop + 0.25f, deckNorth, 1.0f);
    for (int boat = 0; boat < 5; ++boat) {
        const float z = 30.0f + 3.0f * static_cast<float>(boat);
        g.box(x0 - 0.8f, riverLevel - 0.5f, z - 0.9f, x1 + 0.8f, crossingDeckTop - 0.15f, z + 0.9f, 1.0f);
    }
    parts.push_back(timber);
}

void breastworkParts(int column, std::vector<Part>& parts) {
    Part timber{"timber", crossingTimberMaterial, {}};
    Geometry& g = timber.geometry;
    // Lengths of piled logs along the crest, each in the room it lies in.
    const float from = static_cast<float>(column) * crossingCell, to = from + crossingCell;
    for (float x = std::max(workX0, from); x + 4.0f <= std::min(workX1, to); x += 4.0f) {
        const float y = std::min(crossingHeight(x, workZ), crossingHeight(x + 4.0f, workZ));
        g.box(x, y - 0.5f, workZ - 0.4f, x + 4.0f, y + 1.1f, workZ + 0.4f, 1.0f);
    }
    parts.push_back(timber);
}

std::vector<Part> crossingRoom(int column, int row) {
    std::vector<Part> parts = hillRoom(column, row, crossingCell, crossingSteps, crossingHeight, bankMaterial,
                                       rockMaterial, crossingColumns, crossingRows);
    if (column == 0 && row == 1)
        bridgeParts(parts);
    if (row == 2)
        breastworkParts(column, parts);
    return parts;
}

void crossingRooms(LevelPlan& plan) {
    const char* names[crossingColumns][crossingRows] = {{"near_bank_west", "bridge", "crest_west"},
                                                        {"near_bank_east", "river_east", "crest_east"}};
    for (int column = 0; column < crossingColumns; ++column)
        for (int row = 0; row < crossingRows; ++row)
            addRoom(plan, names[column][row], crossingRoom(column, row));
    // Rooms are numbered column by column: (column, row) is column * 3 + row.
    for (int column = 0; column < crossingColumns; ++column)
        for (int row = 0; row + 1 < crossingRows; ++row)
            portalAcrossZ(plan, column * crossingRows + row, column * crossingRows + row + 1,
                          (row + 1) * crossingCell, column * crossingCell, (column + 1) * crossingCell, -6,
                          24);
    for (int row = 0; row < crossingRows; ++row)
        portalAcrossX(plan, row, crossingRows + row, crossingCell, row * crossingCell,
                      (row + 1) * crossingCell, -6, 24);
}

constexpr std::int32_t crossingCrossObjective = 1;
constexpr std::int32_t takeObjective = 2;

// The riflemen behind the breastwork, looking straight down the far bank
// across the river (the bridge lies well inside their view).
void crossingPlaceRiflemen(LevelPlan& plan) {
    const float posts[][2] = {{12.0f, 59.5f}, {20.0f, 60.0f}, {29.0f, 59.5f}};
    int i = 0;
    for (const auto& p : posts)
        placeNPC(plan, "crossing_rifleman_" + std::to_string(++i), soldierGuy, crossingGround(p[0], p[1]),
                 crossingGround(p[0], riverZ));
}

// The gun crew dug in behind the riflemen: a field gunner and a trench
// rocketeer who lob their shells and rockets onto the bridge, a gunner whose
// MA-22 grenades seek the player out, and a heavy grenadier who meets him at
// the breastwork.
void placeGunCrew(LevelPlan& plan) {
    struct Crewman {
        const char* name;
        const char* guy;
        float x, z;
    };
    const Crewman crew[] = {{"crossing_field_gunner", artilleryGunnerGuy, 10.0f, 66.0f},
                            {"crossing_rocketeer", rocketeerGuy, 30.0f, 66.0f},
                            {"crossing_ma22_gunner", ma22GunnerGuy, 24.0f, 68.0f},
                            {"crossing_heavy_grenadier", heavyGrenadierGuy, 16.0f, 63.0f}};
    for (const Crewman& man : crew)
        placeNPC(plan, man.name, man.guy, crossingGround(man.x, man.z), crossingGround(bridgeX, riverZ));
}

// The mission's job: the start announces the crossing; stepping off the
// bridge onto the far bank completes it and announces the riflemen's
// position; taking the position completes the mission and leaves for the
// hub.
void placeCrossingJob(LevelPlan& plan) {
    zv::Ref<zv::TriggerObject> start =
        placeSignal(plan, "crossing_start", crossingGround(4.0f, 4.0f) - zv::Vector4(0, 30, 0, 0), true);
    zv::Ref<zv::TriggerObject> farBank = addTriggerVolume(
        plan, "crossing_far_bank", bridgeX, crossingHeight(bridgeX, 48.0f) + 1.0f, 48.0f, 4.0f, 3.0f, 2.0f);
    zv::Ref<zv::TriggerObject> position =
        addTriggerVolume(plan, "crossing_position", 0.5f * (workX0 + workX1),
                         crossingHeight(21.0f, 60.0f) + 1.0f, 60.0f, 0.5f * (workX1 - workX0), 3.0f, 2.5f);
    if (start.isNull() || farBank.isNull() || position.isNull())
        return;
    start->getTrigger()->addConnection("player",
                                       announce(plan, crossingCrossObjective,
                                                "Cross the river on the pontoon bridge.",
                                                "The crossing failed.", "crossing_far_bank"),
                                       1.0f);

    zv::Trigger& landed = *farBank->getTrigger();
    landed.activation = zv::triggerEnterOnce;
    landed.activatorFilter = zv::activatorPlayerOnly;
    landed.addConnection("player", completion(crossingCrossObjective), 0.0f);
    landed.addConnection("player",
                         announce(plan, takeObjective, "Take the riflemen's position on the crest.",
                                  "The position was not taken.", "crossing_position"),
                         0.5f);

    zv::Trigger& taken = *position->getTrigger();
    taken.activation = zv::triggerEnterOnce;
    taken.activatorFilter = zv::activatorPlayerOnly;
    placeMissionEnd(plan, taken, takeObjective, "The position is taken: the river is ours.", 0.0f,
                    crossingLeaveSeconds, hubLevel);
}

} // namespace

void buildCrossing() {
    writeCrossingTextures();
    LevelPlan plan;
    const std::string folder = crossingLevel.substr(0, crossingLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = crossingLevel.substr(folder.size() + 1, crossingLevel.size() - folder.size() - 5);
    plan.title = "The Crossing";
    plan.briefing =
        "Cross the river on the pontoon bridge under fire and take the riflemen's position beyond it.";
    plan.level->environmentName = "base/sky/clear/environment.env";
    crossingRooms(plan);
    startPhysics();
    // The river from bank to bank and end to end, over its deep bed.
    placePond(plan, crossingColumns * crossingCell * 0.5f, riverLevel, riverZ, crossingColumns * crossingCell,
              16.0f, 3.0f, false);
    crossingPlaceRiflemen(plan);
    placeGunCrew(plan);
    // The engineers' stores at the bridge's southern foot, and the
    // riflemen's cartridge box and water barrel behind the breastwork.
    placeCrate(plan, bridgeX + 3.0f, crossingHeight(bridgeX + 3.0f, 23.0f), 23.0f, 10.0f);
    placeCrate(plan, bridgeX + 3.4f, crossingHeight(bridgeX + 3.4f, 21.8f), 21.8f, -20.0f);
    placeCrate(plan, 16.0f, crossingHeight(16.0f, 61.5f), 61.5f, 5.0f);
    placeBarrel(plan, 25.0f, crossingHeight(25.0f, 61.8f), 61.8f);
    placeCrossingJob(plan);
    placePlayerStart(plan, zv::Vector4(bridgeX, crossingHeight(bridgeX, 4.0f) + 1.5f, 4.0f, 1.0f), 180.0f);
    // A Springfield and a Colt beside the start, taken on arrival.
    placeItem(plan, 2, "base/weapon/springfield/springfieldLOW.mesh", bridgeX + 1.0f,
              crossingHeight(bridgeX + 1.0f, 5.0f) + 0.01f, 5.0f);
    placeItem(plan, 1, "base/weapon/coltnavy/colt_npc.mesh", bridgeX - 1.0f,
              crossingHeight(bridgeX - 1.0f, 5.0f) + 0.01f, 5.0f);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // Noon over the river: the far crest and its breastwork, the
            // bridge's deck a line across the water.
            const float crest = 0.5f + 0.03f * std::sin(u * 7.0f);
            if (v < 0.22f)
                return Colour{0.3f, 0.42f, 0.2f};
            if (v < 0.3f)
                return std::fabs(u - 0.4f) < 0.05f && v > 0.25f ? Colour{0.35f, 0.25f, 0.15f}
                                                                : Colour{0.2f, 0.35f, 0.45f};
            if (v < crest)
                return u > 0.15f && u < 0.7f && v > crest - 0.04f ? Colour{0.3f, 0.22f, 0.12f}
                                                                  : Colour{0.32f, 0.45f, 0.2f};
            return Colour{mix(0.9f, 0.45f, v), mix(0.9f, 0.6f, v), mix(0.85f, 0.85f, v)};
        },
        [](float u, float v) {
            // The plan from above: the banks, the river, the bridge and the
            // breastwork.
            const float x = u * crossingColumns * crossingCell, z = v * crossingRows * crossingCell;
            if (std::fabs(x - bridgeX) < bridgeHalfWidth && z > deckSouth && z < deckNorth)
                return Colour{0.45f, 0.32f, 0.18f};
            if (std::fabs(z - workZ) < 0.6f && x > workX0 && x < workX1)
                return Colour{0.6f, 0.2f, 0.12f};
            if (crossingHeight(x, z) < riverLevel)
                return Colour{0.2f, 0.38f, 0.55f};
            const float h = clamp01(crossingHeight(x, z) / 3.5f);
            return Colour{0.3f + 0.12f * h, 0.42f + 0.1f * h, 0.2f};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
