#include "tools/content/Farm.h"

#include <cmath>
#include <string>
#include <vector>

#include "ai/AiHintObject.h"
#include "ai/FormationObject.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/DecalFiles.h"
#include "tools/content/Decals.h"
#include "tools/content/Formations.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Props.h"
#include "tools/content/Soldiers.h"
#include "tools/content/Squad.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/PlayerEvents.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The farm: a lane across stubble fields to a walled yard with the
// farmhouse and its barn

constexpr float farmCell = 32.0f; // two 32 m squares, west to east
constexpr int farmSteps = 16;

const std::string yardMaterial = "base/texturelib/farm/yard.mat";
const std::string timberMaterial = "base/texturelib/farm/timber.mat";
const std::string roofMaterial = "base/texturelib/farm/roof.mat";

// The yard's wall: its corners and the gate in its west side.
constexpr float yardX0 = 46.0f, yardX1 = 62.0f, yardZ0 = 5.0f, yardZ1 = 27.0f;
constexpr float gateFrom = 13.0f, gateTo = 19.0f;
// The farmhouse against the yard's east wall, its door facing the gate.
constexpr float houseX0 = 53.0f, houseX1 = 61.0f, houseZ0 = 11.0f, houseZ1 = 21.0f;
constexpr float farmDoorFrom = 14.8f, farmDoorTo = 17.2f, farmDoorTop = 2.3f;
constexpr float wallThickness = 0.3f, houseHeight = 3.2f;
// The barn in the yard's north-west corner.
constexpr float barnX0 = 47.0f, barnX1 = 53.0f, barnZ0 = 21.0f, barnZ1 = 26.5f;

// The ground: low waves of fields, flattening into the yard.
float farmHeight(float x, float z) {
    const float waves = 0.9f * (fractalNoise(x / (2 * farmCell), z / farmCell, 2, 3, 307) - 0.5f);
    const float yard = std::exp(-((x - 54.0f) * (x - 54.0f) + (z - 16.0f) * (z - 16.0f)) / 120.0f);
    return waves * (1.0f - yard) + 0.3f * yard;
}

zv::Vector4 farmGround(float x, float z) {
    return zv::Vector4(x, farmHeight(x, z), z, 1.0f);
}

float houseFloor() {
    return farmHeight(57.0f, 16.0f) + 0.15f;
}

// The farm's own textures: trodden earth with stubble rows, grey boards and
// red roof tiles.
void writeFarmTextures() {
    const std::string lib = "base/texturelib/farm/";
    std::string path = lib + "yard.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 16, 4, 311);
                          const float stubble = fractalNoise(u * 0.25f, v, 64, 1, 313);
                          const float row = 0.5f + 0.5f * std::sin(u * 2 * 3.14159265f * 10.0f + 1.5f * n);
                          return Colour{0.5f + 0.12f * n + 0.1f * stubble * row,
                                        0.42f + 0.1f * n + 0.08f * row, 0.26f + 0.06f * n};
                      }),
           path);
    path = lib + "timber.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float grain = fractalNoise(u * 0.05f, v, 32, 3, 317);
                          const float seam = std::fmod(u * 8.0f, 1.0f) < 0.06f ? 0.55f : 1.0f;
                          const float g = (0.42f + 0.2f * grain) * seam;
                          return Colour{g, g * 0.97f, g * 0.9f};
                      }),
           path);
    path = lib + "roof.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 8, 3, 331);
                          const float course = std::fmod(v * 12.0f, 1.0f);
                          const float shade = course < 0.15f ? 0.6f : 1.0f;
                          return Colour{(0.55f + 0.15f * n) * shade, (0.2f + 0.06f * n) * shade,
                                        (0.15f + 0.04f * n) * shade};
                      }),
           path);
}

// A box of walls of the given height standing on the ground from (x0, z0)
// to (x1, z1), leaving out the span from..to of its west side (from = to:
// no opening), the opening's top at `top` above the floor (0: open to the
// sky).
void walls(Geometry& g, float x0, float z0, float x1, float z1, float floor, float height, float from,
           float to, float top) {
    const float w = wallThickness, base = floor - 1.5f, crown = floor + height;
    g.box(x0, base, z0, x1, crown, z0 + w, 2.0f);
    g.box(x0, base, z1 - w, x1, crown, z1, 2.0f);
    g.box(x1 - w, base, z0, x1, crown, z1, 2.0f);
    if (from >= to) {
        g.box(x0, base, z0, x0 + w, crown, z1, 2.0f);
        return;
    }
    g.box(x0, base, z0, x0 + w, crown, from, 2.0f);
    g.box(x0, base, to, x0 + w, crown, z1, 2.0f);
    if (top > 0.0f)
        g.box(x0, floor + top, from, x0 + w, crown, to, 2.0f);
}

// One room of the fields; the farm stands in the eastern one.
std::vector<Part> farmRoom(int column, int row) {
    std::vector<Part> parts =
        hillRoom(column, row, farmCell, farmSteps, farmHeight, yardMaterial, rockMaterial, 2, 1);
    if (column != 1)
        return parts;
    Part timber{"timber", timberMaterial, {}}, roof{"roof", roofMaterial, {}};
    const float floor = houseFloor(), yard = farmHeight(54.0f, 16.0f);
    // The yard's wall, chest high, open at the gate.
    walls(timber.geometry, yardX0, yardZ0, yardX1, yardZ1, yard, 1.3f, gateFrom, gateTo, 0.0f);
    // The farmhouse: its floor, its walls with the door, a tiled roof in two
    // steps and a chimney.
    timber.geometry.box(houseX0, floor - 1.5f, houseZ0, houseX1, floor, houseZ1, 2.0f);
    walls(timber.geometry, houseX0, houseZ0, houseX1, houseZ1, floor, houseHeight, farmDoorFrom, farmDoorTo, farmDoorTop);
    const float eaves = floor + houseHeight;
    roof.geometry.box(houseX0 - 0.4f, eaves, houseZ0 - 0.4f, houseX1 + 0.4f, eaves + 0.5f, houseZ1 + 0.4f,
                      2.0f);
    roof.geometry.box(houseX0 + 1.0f, eaves + 0.5f, houseZ0 + 0.6f, houseX1 - 1.0f, eaves + 1.4f,
                      houseZ1 - 0.6f, 2.0f);
    roof.geometry.box(houseX0 + 2.5f, eaves + 1.4f, houseZ0 + 1.6f, houseX1 - 2.5f, eaves + 2.0f,
                      houseZ1 - 1.6f, 2.0f);
    timber.geometry.box(houseX1 - 2.0f, eaves, houseZ1 - 2.5f, houseX1 - 1.2f, eaves + 3.2f, houseZ1 - 1.7f,
                        1.0f);
    // The barn: closed boards under a low roof, its doors shut.
    const float barnFloor = farmHeight(50.0f, 24.0f);
    walls(timber.geometry, barnX0, barnZ0, barnX1, barnZ1, barnFloor, 4.0f, 0.0f, 0.0f, 0.0f);
    roof.geometry.box(barnX0 - 0.4f, barnFloor + 4.0f, barnZ0 - 0.4f, barnX1 + 0.4f, barnFloor + 4.5f,
                      barnZ1 + 0.4f, 2.0f);
    roof.geometry.box(barnX0 + 0.8f, barnFloor + 4.5f, barnZ0 + 1.0f, barnX1 - 0.8f, barnFloor + 5.4f,
                      barnZ1 - 1.0f, 2.0f);
    parts.push_back(timber);
    parts.push_back(roof);
    return parts;
}

void farmRooms(LevelPlan& plan) {
    addRoom(plan, "fields", farmRoom(0, 0));
    addRoom(plan, "farm", farmRoom(1, 0));
    portalAcrossX(plan, 0, 1, farmCell, 0, farmCell, -4, 24);
}

// The column on the player's side: four riflemen and their officer at the
// west end of the lane, facing east, and the lane's three hints to the gate.
void placeFarmColumn(LevelPlan& plan) {
    placeFormation(plan, "farm_column", farmGround(10.0f, 16.0f), 4, farmHeight, 90.0f);
    placeHints(plan,
               {{"farm_march_1", zv::hintSeek, farmGround(22.0f, 15.0f), {{"farm_march_2", 1.0f}}, 4.5f, 90.0f},
                {"farm_march_2", zv::hintSeek, farmGround(33.0f, 17.0f), {{"farm_march_3", 1.0f}}, 4.5f, 90.0f},
                {"farm_march_3", zv::hintSeek, farmGround(43.0f, 16.0f), {}, 4.5f, 90.0f}});
}

// The lava bombers holding the farm, one of each range. They see too short
// a way to spot the column on the lane, and join the yard's guards when the
// fight at the gate starts: the near one in the yard's south strip and the
// medium one in its south-east corner, the way from the gate to the door
// open to them past the farmhouse's corner, and the far one out in the field
// south of the gate. Each has a clear field of fire to the gate and the lane's
// end, no friend in its way. All face the gate.
void placeLavaBombers(LevelPlan& plan) {
    struct Bomber {
        const char* name;
        const char* guy;
        float x, z;
    };
    const Bomber bombers[] = {{"farm_lava_bomber_near", lavaBomberNearGuy, 54.0f, 9.0f},
                              {"farm_lava_bomber_medium", lavaBomberMediumGuy, 56.5f, 6.5f},
                              {"farm_lava_bomber_far", lavaBomberFarGuy, 44.0f, 2.0f}};
    for (const Bomber& bomber : bombers)
        placeNPC(plan, bomber.name, bomber.guy, farmGround(bomber.x, bomber.z),
                 farmGround(yardX0, 0.5f * (gateFrom + gateTo)));
}

constexpr std::int32_t farmObjective = 1;
constexpr std::int32_t endObjective = 2;

// The mission's job. The start puts the player in the column's ranks and
// sends it down the lane; at the gate the column breaks up and lets him go;
// entering the farmhouse completes the mission and the campaign: the level
// ends and the credits roll.
void placeFarmJob(LevelPlan& plan) {
    const float floor = houseFloor();
    zv::Ref<zv::TriggerObject> start =
        placeSignal(plan, "farm_start", farmGround(2.0f, 2.0f) - zv::Vector4(0, 30, 0, 0), true);
    // Before the gate, where the column's rear, the player's place, comes to
    // a halt.
    zv::Ref<zv::TriggerObject> gate =
        addTriggerVolume(plan, "farm_gate", 39.5f, farmHeight(39.5f, 16.0f) + 1.0f, 16.0f, 2.5f, 3.0f, 6.0f);
    // The farmhouse's room, inside its walls and clear of the door.
    zv::Ref<zv::TriggerObject> house = addTriggerVolume(
        plan, "farm_house", 0.5f * (houseX0 + houseX1) + 0.5f, floor + 1.2f, 0.5f * (houseZ0 + houseZ1),
        0.5f * (houseX1 - houseX0) - 1.2f, 1.2f, 0.5f * (houseZ1 - houseZ0) - 1.0f);
    if (start.isNull() || gate.isNull() || house.isNull())
        return;

    zv::Trigger& begin = *start->getTrigger();
    begin.addConnection("player",
                        announce(plan, farmObjective, "March with the column to the farm.",
                                 "The column never reached the farm.", "farm_gate"),
                        0.5f);
    zv::Ref<zv::Event> advance = zv::EventFactory::create(zv::eventFormationAdvance);
    auto& order = static_cast<zv::FormationAdvanceEvent&>(*advance);
    order.speedMode = zv::formationSpeedJog;
    order.path = "farm_march_1";
    // The column keeps marching whoever it sees: the fight is the player's.
    order.engageThreshold = 20.0f;
    order.retreatThreshold = 0.0f;
    begin.addConnection("farm_column", advance, 1.0f);
    // The column takes no orders with the player in its ranks: it is sent
    // off first, and he falls in as it steps off.
    zv::Ref<zv::Event> join = zv::EventFactory::create(zv::eventCharacterJoinFormation);
    auto& ranks = static_cast<zv::CharacterJoinFormationEvent&>(*join);
    ranks.formation = "farm_column";
    ranks.teleportToPosition = 1;
    begin.addConnection("player", join, 1.5f);
    begin.addConnection("player", message(plan, "Keep in the ranks: the column marches on the farm."), 2.5f);

    zv::Trigger& halt = *gate->getTrigger();
    halt.activation = zv::triggerEnterOnce;
    halt.activatorFilter = zv::activatorPlayerOnly;
    halt.addConnection("player", completion(farmObjective), 0.0f);
    zv::Ref<zv::Event> dismiss = zv::EventFactory::create(zv::eventFormationMode);
    static_cast<zv::FormationModeEvent&>(*dismiss).setMode("break");
    halt.addConnection("farm_column", dismiss, 0.5f);
    halt.addConnection("player",
                       message(plan, "The column halts at the gate. The farmhouse is yours to take."), 0.6f);
    halt.addConnection(
        "player",
        announce(plan, endObjective, "End it: get into the farmhouse.", "The farmhouse held.", "farm_house"),
        1.0f);

    zv::Trigger& end = *house->getTrigger();
    end.activation = zv::triggerEnterOnce;
    end.activatorFilter = zv::activatorPlayerOnly;
    placeMissionEnd(plan, end, endObjective, "It is over. The war is done with you.", 0.0f, farmEndSeconds,
                    "");
    end.addConnection("player", zv::EventFactory::create(zv::eventPlayerGotoCredits),
                      farmEndSeconds + farmCreditsSeconds);
}

} // namespace

void buildFarm() {
    writeFarmTextures();
    LevelPlan plan;
    const std::string folder = farmLevel.substr(0, farmLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = farmLevel.substr(folder.size() + 1, farmLevel.size() - folder.size() - 5);
    plan.title = "The Farm";
    plan.briefing = "March with the column to the farm, then go in alone and end it.";
    plan.level->environmentName = "base/sky/clear/environment.env";
    farmRooms(plan);
    startPhysics();
    // The yard's clutter: crates by the barn, a barrel at the house's door.
    placeCrate(plan, 48.5f, farmHeight(48.5f, 19.5f), 19.5f, 10.0f);
    placeCrate(plan, 49.8f, farmHeight(49.8f, 19.2f), 19.2f, -20.0f);
    placeBarrel(plan, 52.0f, farmHeight(52.0f, 13.5f), 13.5f);
    // The cart track from the start to the gate and on to the door.
    placeDecalChain(plan, "farm_lane", roadDecal,
                    {farmGround(4.0f, 16.0f), farmGround(12.0f, 16.0f), farmGround(22.0f, 15.0f), farmGround(33.0f, 17.0f),
                     farmGround(41.0f, 16.0f), farmGround(47.0f, 16.0f), farmGround(52.5f, 16.0f)});
    // Two of the enemy left in the yard, watching the gate; the first by the
    // south wall, out of the bombers' line of fire.
    placeNPC(plan, "farm_guard_1", postSoldierGuy, farmGround(50.5f, 6.0f), farmGround(40.0f, 16.0f));
    placeNPC(plan, "farm_guard_2", postSoldierGuy, farmGround(56.0f, 24.5f), farmGround(40.0f, 16.0f));
    placeLavaBombers(plan);
    placeFarmColumn(plan);
    placeFarmJob(plan);
    placePlayerStart(plan, zv::Vector4(5.0f, farmHeight(5.0f, 16.0f) + 1.5f, 16.0f, 1.0f), -90.0f);
    // A Springfield at the start, taken on arrival: the ranks shoulder it.
    placeItem(plan, 2, "base/weapon/springfield/springfieldLOW.mesh", 5.5f, farmHeight(5.5f, 15.0f) + 0.01f,
              15.0f);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // Noon over the fields; the farmhouse and its chimney on the
            // skyline.
            const float land = 0.32f + 0.03f * std::sin(u * 7.0f);
            const bool house = u > 0.6f && u < 0.85f && v < 0.5f;
            const bool roof =
                u > 0.58f && u < 0.87f && v < 0.5f + 0.12f * (1.0f - std::fabs(u - 0.725f) / 0.145f);
            const bool chimney = u > 0.8f && u < 0.82f && v < 0.66f;
            if (house)
                return Colour{0.45f, 0.43f, 0.4f};
            if (roof || chimney)
                return Colour{0.5f, 0.18f, 0.13f};
            if (v < land)
                return Colour{0.55f, 0.47f, 0.28f};
            return Colour{mix(0.75f, 0.35f, v), mix(0.8f, 0.5f, v), mix(0.85f, 0.8f, v)};
        },
        [](float u, float v) {
            // The plan from above: the fields, the lane, the yard and the
            // roofs.
            const float x = u * 2 * farmCell, z = v * farmCell;
            if (x > houseX0 && x < houseX1 && z > houseZ0 && z < houseZ1)
                return Colour{0.55f, 0.2f, 0.15f};
            if (x > barnX0 && x < barnX1 && z > barnZ0 && z < barnZ1)
                return Colour{0.5f, 0.25f, 0.18f};
            const bool wall =
                x > yardX0 && x < yardX1 && z > yardZ0 && z < yardZ1 &&
                (x < yardX0 + 0.6f || x > yardX1 - 0.6f || z < yardZ0 + 0.6f || z > yardZ1 - 0.6f) &&
                !(x < yardX0 + 0.6f && z > gateFrom && z < gateTo);
            if (wall)
                return Colour{0.3f, 0.3f, 0.3f};
            const float lane = clamp01((1.8f - std::fabs(z - 16.0f)) / 1.0f) * (x < yardX0 ? 1.0f : 0.0f);
            const float h = clamp01((farmHeight(x, z) + 1.0f) / 2.0f);
            return Colour{mix(0.6f + 0.1f * h, 0.45f, lane), mix(0.52f + 0.1f * h, 0.35f, lane),
                          mix(0.3f, 0.22f, lane)};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
