#include "tools/content/Beenhere.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/content/ContentWriters.h"
#include "tools/content/EffectObjects.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/Particles.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Props.h"
#include "tools/content/Soldiers.h"
#include "tools/content/Units.h"
#include "world/BuildingObject.h"
#include "world/Event.h"
#include "world/LogicTrigger.h"
#include "world/PlayerEvents.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The ground: burnt flats north of the ravine, a 3 x 3 grid of 32 m
// squares, the dead line running north (+z) along x = beenhereLineX

constexpr float groundCell = 32.0f;
constexpr int groundSteps = 16;
constexpr float beenhereLineX = 40.0f;
constexpr float bedTop = 0.35f, beenhereRailTop = 0.5f, railHalfGauge = 0.72f;

const std::string cindersMaterial = "base/texturelib/beenhere/cinders.mat";
const std::string beenhereBrickMaterial = "base/texturelib/beenhere/brick.mat";
const std::string slateMaterial = "base/texturelib/beenhere/slate.mat";
const std::string railsMaterial = "base/texturelib/beenhere/rails.mat";

// The platform beside the line and the station behind it (its blocks on a
// 6 m grid, the building's origin at the first block's middle).
constexpr float platformX0 = 41.8f, platformX1 = 46.0f, platformZ0 = 34.0f, platformZ1 = 66.0f;
constexpr float platformTop = 0.9f;
constexpr float stationGrid = 6.0f;
constexpr float stationX = 50.0f, stationZ = 44.0f;
constexpr float hallHeight = 5.8f, roofHeight = 0.4f;

const std::string hallBlock = "base/prop/beenhere/hall.mesh";
const std::string ruinBlock = "base/prop/beenhere/ruin.mesh";
const std::string roofBlock = "base/prop/beenhere/roof.mesh";

float flatsHeight(float x, float z) {
    const float n = fractalNoise(x / (3 * groundCell), z / (3 * groundCell), 4, 3, 1501) - 0.5f;
    // Flattened under the line and the station so both stand level.
    const float bed = clamp01((std::fabs(x - beenhereLineX) - 3.0f) / 6.0f);
    const float yard = clamp01(std::max(std::fabs(x - 55.0f) - 14.0f, std::fabs(z - 50.0f) - 20.0f) / 6.0f);
    return 0.9f * n * std::min(bed, yard);
}

float groundAt(float x, float z) {
    return flatsHeight(x, z);
}

void writeBeenhereTextures() {
    const std::string lib = "base/texturelib/beenhere/";
    std::string path = lib + "cinders.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 16, 4, 1503);
                          const float ash = clamp01((fractalNoise(u, v, 6, 2, 1505) - 0.45f) * 3.0f);
                          const float g = 0.18f + 0.14f * n + 0.25f * ash;
                          return Colour{g * 1.05f, g, g * 0.92f};
                      }),
           path);
    path = lib + "brick.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          // Courses of brick, sooted in streaks from the top.
                          const float row = std::fmod(v * 16.0f, 1.0f);
                          const float shift = std::fmod(std::floor(v * 16.0f), 2.0f) * 0.5f;
                          const float column = std::fmod(u * 8.0f + shift, 1.0f);
                          const bool joint = row < 0.1f || column < 0.05f;
                          const float soot = 0.55f + 0.45f * fractalNoise(u * 4.0f, v * 0.5f, 8, 2, 1507);
                          const float n = 0.85f + 0.15f * fractalNoise(u, v, 32, 2, 1509);
                          return joint ? Colour{0.45f * soot, 0.43f * soot, 0.4f * soot}
                                       : Colour{0.62f * soot * n, 0.3f * soot * n, 0.22f * soot * n};
                      }),
           path);
    path = lib + "slate.tga";
    report(writeImage(path, 64, 64, false,
                      [](float u, float v) {
                          const bool edge = std::fmod(v * 8.0f, 1.0f) < 0.08f;
                          const float g = (edge ? 0.12f : 0.26f) + 0.08f * fractalNoise(u, v, 16, 2, 1511);
                          return Colour{g, g * 1.02f, g * 1.1f};
                      }),
           path);
    path = lib + "rails.tga";
    report(writeImage(path, 64, 64, false,
                      [](float u, float v) {
                          const float rust = fractalNoise(u, v, 16, 3, 1513);
                          return Colour{0.3f + 0.2f * rust, 0.18f + 0.08f * rust, 0.12f};
                      }),
           path);
}

// The station's blocks, each standing on its origin in the middle of its
// grid cell: a whole brick hall, a hall burnt down to broken walls, and a
// slab of the slate roof.
void writeStationBlocks() {
    const float h = 0.5f * stationGrid;
    Part hall{"brick", beenhereBrickMaterial, {}};
    hall.geometry.box(-h, 0.0f, -h, h, hallHeight, h, 2.0f);
    writeMesh(hallBlock, {hall});
    Part ruin{"brick", beenhereBrickMaterial, {}};
    // Four walls 0.4 thick, broken off at uneven heights; the floor within
    // is open to the sky.
    const float t = 0.4f;
    const float tops[4][3] = {{3.1f, 4.6f, 2.2f}, {5.2f, 3.4f, 1.6f}, {2.6f, 1.2f, 3.8f}, {4.1f, 2.8f, 5.0f}};
    for (int piece = 0; piece < 3; ++piece) {
        const float a = -h + piece * (2 * h / 3), b = a + 2 * h / 3;
        ruin.geometry.box(a, 0.0f, -h, b, tops[0][piece], -h + t, 2.0f);
        ruin.geometry.box(a, 0.0f, h - t, b, tops[1][piece], h, 2.0f);
        ruin.geometry.box(-h, 0.0f, a, -h + t, tops[2][piece], b, 2.0f);
        ruin.geometry.box(h - t, 0.0f, a, h, tops[3][piece], b, 2.0f);
    }
    writeMesh(ruinBlock, {ruin});
    Part roof{"slate", slateMaterial, {}};
    roof.geometry.box(-h - 0.3f, 0.0f, -h - 0.3f, h + 0.3f, roofHeight, h + 0.3f, 2.0f);
    writeMesh(roofBlock, {roof});
}

// The station's daylight, baked into its blocks: the sky's light, less at
// the foot of the walls, and the low evening sun on the faces turned to it.
zv::Vector4 stationLight(const zv::Vector4& at, const zv::Vector4& normal) {
    const zv::Vector4 sun(-0.55f, 0.45f, -0.7f, 0.0f);
    const float sunLength = std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
    const float facing =
        std::max(0.0f, (normal.x * sun.x + normal.y * sun.y + normal.z * sun.z) / sunLength);
    const float height = metresOf(at.y) - groundAt(stationX, stationZ);
    const float open = 0.45f + 0.55f * clamp01(height / 3.0f);
    const float sky = 0.3f + 0.15f * std::max(0.0f, normal.y);
    return zv::Vector4(sky * open + 0.85f * facing, (sky + 0.02f) * open + 0.62f * facing,
                       (sky + 0.08f) * open + 0.42f * facing, 1.0f);
}

// Two halls and two ruins in an L beside the platform, the roof left only
// on the halls; its light baked into its colours.
void placeStation(LevelPlan& plan) {
    zv::Ref<zv::BuildingObject> station(new zv::BuildingObject);
    station->setName("beenhere_station_house");
    station->setGrid(units(stationGrid), 1.0f);
    const bool ok = station->addBlock(1, 0, 0, 0, units(hallHeight), hallBlock) &&
                    station->addBlock(1, 0, 1, 0, units(hallHeight), hallBlock) &&
                    station->addBlock(1, 0, 2, 1, units(hallHeight), ruinBlock) &&
                    station->addBlock(1, 1, 0, 2, units(hallHeight), ruinBlock) &&
                    station->addBlock(2, 0, 0, 0, units(roofHeight), roofBlock) &&
                    station->addBlock(2, 0, 1, 0, units(roofHeight), roofBlock);
    if (!ok) {
        report(false, hallBlock);
        station.deleteObject();
        return;
    }
    zv::Matrix4 at;
    at.setTranslation(zv::Vector3(units(stationX), units(groundAt(stationX, stationZ)), units(stationZ)));
    station->bakeStaticColors(at, stationLight);
    station->finish(at);
    addObject(plan, station);
}

std::vector<Part> flatsRoom(int column, int row) {
    std::vector<Part> parts =
        hillRoom(column, row, groundCell, groundSteps, flatsHeight, cindersMaterial, rockMaterial, 3, 3);
    const float z0 = row * groundCell, z1 = z0 + groundCell;
    const float x0 = column * groundCell, x1 = x0 + groundCell;
    Part line{"line", railsMaterial, {}};
    Geometry& g = line.geometry;
    if (beenhereLineX >= x0 && beenhereLineX < x1) {
        // The ballast bed, sleepers every 0.8 m (some burnt away) and the
        // two rails.
        g.box(beenhereLineX - 1.6f, -0.5f, z0, beenhereLineX + 1.6f, bedTop, z1, 2.0f);
        for (float z = z0 + 0.4f; z < z1; z += 0.8f)
            if (fractalNoise(z / 96.0f, 0.3f, 24, 1, 1515) > 0.3f)
                g.box(beenhereLineX - 1.25f, bedTop, z - 0.12f, beenhereLineX + 1.25f, bedTop + 0.08f, z + 0.12f, 1.0f);
        for (const float side : {-railHalfGauge, railHalfGauge})
            g.box(beenhereLineX + side - 0.04f, bedTop, z0, beenhereLineX + side + 0.04f, beenhereRailTop, z1, 1.0f);
    }
    Part platform{"platform", rockMaterial, {}};
    if (platformX0 < x1 && platformX1 > x0 && platformZ0 < z1 && platformZ1 > z0)
        platform.geometry.box(std::max(platformX0, x0), -0.5f, std::max(platformZ0, z0), std::min(platformX1, x1),
                              platformTop, std::min(platformZ1, z1), 2.0f);
    if (!g.vertices.empty())
        parts.push_back(line);
    if (!platform.geometry.vertices.empty())
        parts.push_back(platform);
    return parts;
}

void flatsRooms(LevelPlan& plan) {
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            addRoom(plan, "flats_" + std::to_string(column) + "_" + std::to_string(row), flatsRoom(column, row));
    // Room index = column x 3 + row.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 2; ++row)
            portalAcrossZ(plan, column * 3 + row, column * 3 + row + 1, (row + 1) * groundCell, column * groundCell,
                          (column + 1) * groundCell, -4, 24);
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 3; ++row)
            portalAcrossX(plan, column * 3 + row, (column + 1) * 3 + row, (column + 1) * groundCell,
                          row * groundCell, (row + 1) * groundCell, -4, 24);
}

constexpr std::int32_t beenhereReturnObjective = 1;
constexpr std::int32_t beenhereFindObjective = 2;

// The mission's job. The start announces the walk up the line; the
// platform's end completes it and announces the soldier in the aura. The
// logic trigger watching him fires once he is dead: the paradox signal
// calls the agents (the time battle), and its later connections count only
// once the battle has snapped back (a trigger stands still while a battle
// runs): they complete the second objective and leave for the hub.
void placeBeenhereJob(LevelPlan& plan) {
    zv::Ref<zv::TriggerObject> start =
        placeSignal(plan, "beenhere_start", zv::Vector4(beenhereLineX, groundAt(beenhereLineX, 4.0f) - 30.0f, 4.0f, 1.0f), true);
    zv::Ref<zv::TriggerObject> platform =
        addTriggerVolume(plan, "beenhere_platform", beenhereLineX, beenhereRailTop + 1.0f, platformZ0 + 1.0f, 4.0f, 1.5f, 2.0f);
    zv::Ref<zv::TriggerObject> paradox =
        placeSignal(plan, "beenhere_paradox", zv::Vector4(beenhereLineX + 4.0f, groundAt(beenhereLineX, 80.0f), 80.0f, 1.0f), false);
    if (start.isNull() || platform.isNull() || paradox.isNull())
        return;

    start->getTrigger()->addConnection(
        "player",
        announce(plan, beenhereReturnObjective, "Walk up the dead line to the station you stood in before.",
                 "The way back is lost.", "beenhere_platform"),
        1.0f);

    zv::Trigger& reached = *platform->getTrigger();
    reached.activation = zv::triggerEnterOnce;
    reached.activatorFilter = zv::activatorPlayerOnly;
    reached.addConnection("player", completion(beenhereReturnObjective), 0.0f);
    reached.addConnection("player", message(plan, "The burnt walls are the ones you remember. Someone waits on the platform."),
                          0.3f);
    reached.addConnection("player",
                          announce(plan, beenhereFindObjective,
                                   "Find what was left: the soldier in the blue light should not be here.",
                                   "What was left is gone.", "beenhere_stranger"),
                          0.6f);

    placeLogicTrigger(plan, "beenhere_watch", zv::Vector4(beenhereLineX + 4.0f, 2.0f, 78.0f, 1.0f), zv::logicDecidedShare,
                      1.0f, {"beenhere_stranger"}, "beenhere_paradox");

    zv::Trigger& called = *paradox->getTrigger();
    zv::Ref<zv::Event> battle = zv::EventFactory::create(zv::eventPlayerAgentBattle);
    static_cast<zv::PlayerAgentBattleEvent&>(*battle).punishmentLevel = beenhereBattleLevel;
    called.addConnection("player", battle, 0.0f);
    called.addConnection("player", message(plan, "Time stops. They have come for you."), 0.0f);
    placeMissionEnd(plan, called, beenhereFindObjective, "Time runs again. Nothing is left here for you.",
                    beenhereAfterBattle, beenhereLeaveSeconds, hubLevel);
}

} // namespace

void buildBeenhere() {
    writeBeenhereTextures();
    writeStationBlocks();
    LevelPlan plan;
    const std::string folder = beenhereLevel.substr(0, beenhereLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = beenhereLevel.substr(folder.size() + 1, beenhereLevel.size() - folder.size() - 5);
    plan.title = "Been Here Before";
    plan.briefing = "Go back up the line past the trestle to the burnt station, and find what was left there.";
    plan.level->environmentName = "base/sky/dusk/environment.env";
    flatsRooms(plan);
    startPhysics();
    placeStation(plan);
    placeBeenhereJob(plan);
    // The soldier in the aura, a heavy gunner from the future, on the
    // platform's north end looking down the line at the player's approach.
    placeAuraNPC(plan, "beenhere_stranger", "base/character/future_medium.guy",
                 zv::Vector4(44.0f, platformTop, 60.0f, 1.0f), zv::Vector4(beenhereLineX, 0.0f, 20.0f, 1.0f), 0.8f);
    placePlayerStart(plan, zv::Vector4(beenhereLineX, beenhereRailTop + 1.5f, 6.0f, 1.0f), 180.0f);
    // Rain over the burnt station, falling wherever the player goes.
    placeParticleEmitter(plan, demoRainSystem, "beenhere_rain",
                         zv::Vector4(beenhereLineX, beenhereRailTop + 10.0f, 6.0f, 1.0f));
    // What the fire left: a crate and barrels on the platform, a rifle by
    // the line.
    placeCrate(plan, 43.2f, platformTop, 40.0f, 15.0f);
    placeBarrel(plan, 44.6f, platformTop, 41.2f);
    placeBarrel(plan, 44.2f, platformTop, 52.5f);
    placeItem(plan, 11, "base/weapon/gewehr/gewehr.mesh", beenhereLineX - 2.5f, groundAt(beenhereLineX - 2.5f, 10.0f) + 0.01f, 10.0f);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // Dusk over the burnt station: its broken walls against the sky,
            // the line running to it.
            const float skyline = 0.3f + ((u > 0.45f && u < 0.8f) ? 0.18f + 0.06f * std::sin(u * 40.0f) : 0.0f);
            if (v < 0.3f && std::fabs(u - 0.35f - (0.3f - v) * 0.6f) < 0.02f)
                return Colour{0.35f, 0.22f, 0.15f};
            if (v < skyline)
                return v < 0.3f ? Colour{0.16f, 0.14f, 0.13f} : Colour{0.3f, 0.16f, 0.12f};
            return Colour{mix(0.75f, 0.2f, v), mix(0.4f, 0.22f, v), mix(0.3f, 0.45f, v)};
        },
        [](float u, float v) {
            // The plan from above: the line, the platform, the station.
            const float x = u * 3 * groundCell, z = v * 3 * groundCell;
            if (std::fabs(x - beenhereLineX) < 1.6f)
                return Colour{0.45f, 0.35f, 0.28f};
            if (x > platformX0 && x < platformX1 && z > platformZ0 && z < platformZ1)
                return Colour{0.55f, 0.55f, 0.52f};
            if (x > stationX - 3.0f && x < stationX + 9.0f && z > stationZ - 3.0f && z < stationZ + 15.0f)
                return Colour{0.5f, 0.25f, 0.2f};
            return Colour{0.22f, 0.2f, 0.18f};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
