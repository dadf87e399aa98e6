#include "tools/content/SunkenLane.h"

#include <cmath>
#include <string>
#include <vector>

#include "tools/content/ContentWriters.h"
#include "tools/content/DecalFiles.h"
#include "tools/content/Decals.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Props.h"
#include "tools/content/Soldiers.h"
#include "world/Level.h"
#include "world/PlayerEvents.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The lane: a farm track worn deep across two fields

constexpr float laneCell = 32.0f; // a 2 x 2 grid of 32 m squares
constexpr int laneSteps = 16;

const std::string stubbleMaterial = "base/texturelib/lane/stubble.mat";
const std::string stoneMaterial = "base/texturelib/lane/fieldstone.mat";
const std::string railMaterial = "base/texturelib/lane/rails.mat";

// The lane's line across the field from west to east, swinging a little
// north and south, and how deep it is worn.
constexpr float laneDepth = 1.8f;
float laneZ(float x) {
    return 22.0f + 2.0f * std::sin(x / 11.0f);
}

// The stone wall across the north field the riflemen hold, and the cannon on
// the lane's north lip.
constexpr float wallZ = 44.0f, wallX0 = 18.0f, wallX1 = 46.0f, wallHeight = 1.1f;
constexpr float cannonX = 32.0f;

// The ground: the fields rise gently to the north; the lane is cut into them.
float laneHeight(float x, float z) {
    const float swell = 0.7f * (fractalNoise(x / (2 * laneCell), z / (2 * laneCell), 2, 3, 307) - 0.5f);
    const float rise = 0.05f * z;
    const float d = z - laneZ(x);
    const float cut = -laneDepth * std::exp(-d * d / 7.0f);
    return swell + rise + cut;
}

zv::Vector4 laneGround(float x, float z) {
    return zv::Vector4(x, laneHeight(x, z), z, 1.0f);
}

// The cannon stands on the lane's north lip.
zv::Vector4 cannonSpot() {
    return laneGround(cannonX, laneZ(cannonX) + 3.6f);
}

// The level's own textures: late-summer stubble, grey field stone and the
// weathered rails of the fences.
void writeLaneTextures() {
    const std::string lib = "base/texturelib/lane/";
    std::string path = lib + "stubble.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 16, 4, 311);
                          const float rows = 0.5f + 0.5f * std::sin(u * 2 * 3.14159265f * 24.0f + 3.0f * n);
                          const float straw = fractalNoise(u, v, 64, 1, 313);
                          return Colour{0.55f + 0.15f * straw - 0.08f * rows,
                                        0.48f + 0.12f * n - 0.06f * rows, 0.22f + 0.05f * n};
                      }),
           path);
    path = lib + "fieldstone.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          // Rounded stones laid in courses with dark joints.
                          const float course = v * 6.0f;
                          const float shift = static_cast<float>(static_cast<int>(course) % 2) * 0.5f;
                          const float fu = std::fmod(u * 5.0f + shift, 1.0f), fv = std::fmod(course, 1.0f);
                          const float edge =
                              std::fmin(std::fmin(fu, 1.0f - fu) * 2.0f, std::fmin(fv, 1.0f - fv) * 2.0f);
                          const float joint = clamp01(edge * 6.0f);
                          const float n = fractalNoise(u, v, 16, 3, 317);
                          const float g = (0.35f + 0.25f * n) * (0.35f + 0.65f * joint);
                          return Colour{g, g * 0.97f, g * 0.9f};
                      }),
           path);
    path = lib + "rails.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float grain = fractalNoise(u * 0.1f, v, 32, 3, 331);
                          const float g = 0.28f + 0.22f * grain;
                          return Colour{g * 1.05f, g * 0.9f, g * 0.7f};
                      }),
           path);
}

// One room of the field; the lane runs through the southern two, the stone
// wall stands in the northern two.
std::vector<Part> laneRoom(int column, int row) {
    std::vector<Part> parts =
        hillRoom(column, row, laneCell, laneSteps, laneHeight, stubbleMaterial, rockMaterial);
    Part stone{"stone", stoneMaterial, {}}, rails{"rails", railMaterial, {}};
    const float x0 = column * laneCell, x1 = x0 + laneCell;
    if (row == 1) {
        // The wall in stretches of 2 m following the ground, from below it.
        for (float x = std::fmax(wallX0, x0); x < std::fmin(wallX1, x1) - 0.01f; x += 2.0f) {
            const float y = laneHeight(x + 1.0f, wallZ);
            stone.geometry.box(x, y - 0.8f, wallZ - 0.35f, x + 2.0f, y + wallHeight, wallZ + 0.35f, 1.5f);
        }
    }
    if (row == 0) {
        // A post-and-rail fence along the lane's south lip, with a gap
        // where the path from the south comes down into it.
        for (float x = x0 + 1.0f; x < x1; x += 3.0f) {
            if (std::fabs(x - 12.0f) < 2.5f)
                continue;
            const float z = laneZ(x) - 3.4f;
            const float y = laneHeight(x, z);
            rails.geometry.box(x - 0.08f, y - 0.4f, z - 0.08f, x + 0.08f, y + 1.3f, z + 0.08f, 1.0f);
            if (std::fabs(x + 3.0f - 12.0f) >= 2.5f && x + 3.0f < x1) {
                const float z2 = laneZ(x + 3.0f) - 3.4f;
                for (const float h : {0.55f, 1.1f})
                    rails.geometry.box(x, y + h - 0.05f, std::fmin(z, z2) - 0.05f, x + 3.0f, y + h + 0.05f,
                                       std::fmax(z, z2) + 0.05f, 1.0f);
            }
        }
    }
    if (!stone.geometry.vertices.empty())
        parts.push_back(stone);
    if (!rails.geometry.vertices.empty())
        parts.push_back(rails);
    return parts;
}

void laneRooms(LevelPlan& plan) {
    const char* names[2][2] = {{"lane_west", "field_west"}, {"lane_east", "field_east"}};
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 2; ++row)
            addRoom(plan, names[column][row], laneRoom(column, row));
    portalAcrossZ(plan, 0, 1, laneCell, 0, laneCell, -4, 24);
    portalAcrossZ(plan, 2, 3, laneCell, laneCell, 2 * laneCell, -4, 24);
    portalAcrossX(plan, 0, 2, laneCell, 0, laneCell, -4, 24);
    portalAcrossX(plan, 1, 3, laneCell, laneCell, 2 * laneCell, -4, 24);
}

// Three riflemen behind the stone wall, facing the lane. One in three
// Nagants carries grenades, so one of them throws into the lane when the
// player stands still in it.
void placeRiflemen(LevelPlan& plan) {
    for (int i = 0; i < 3; ++i) {
        const float x = 24.0f + 8.0f * i;
        placeNPC(plan, "lane_rifleman_" + std::to_string(i + 1), laneGrenadierGuy, laneGround(x, wallZ + 1.2f),
                 laneGround(x, laneZ(x)));
    }
}

constexpr std::int32_t laneHoldObjective = 1;
constexpr std::int32_t reliefObjective = 2;

// The mission's job: the start announces the lane; entering it starts the
// hold, whose end announces the wait for the relief; the relief's coming
// ends the level back at the hub.
void placeLaneJob(LevelPlan& plan) {
    const float z = laneZ(cannonX);
    zv::Ref<zv::TriggerObject> lane =
        addTriggerVolume(plan, "lane_hold", cannonX, laneHeight(cannonX, z) + 1.0f, z, 14.0f, 2.5f, 2.2f);
    zv::Ref<zv::TriggerObject> start =
        placeSignal(plan, "lane_start", laneGround(2.0f, 2.0f) - zv::Vector4(0, 30, 0, 0), true);
    if (lane.isNull() || start.isNull())
        return;
    start->getTrigger()->addConnection("player",
                                       announce(plan, laneHoldObjective,
                                                "Hold the sunken lane: take the cannon at its head.",
                                                "The lane is lost.", "lane_hold"),
                                       8.0f);

    zv::Trigger& hold = *lane->getTrigger();
    hold.activation = zv::triggerEnterOnce;
    hold.activatorFilter = zv::activatorPlayerOnly;
    hold.addConnection(
        "player", message(plan, "Riflemen behind the wall: keep your head down in the lane."), 0.5f);
    hold.addConnection("player", completion(laneHoldObjective), laneHoldSeconds);
    hold.addConnection("player",
                       announce(plan, reliefObjective, "Stay in the lane until the relief comes.",
                                "The lane has fallen.", "lane_hold"),
                       laneHoldSeconds + 0.5f);
    placeMissionEnd(plan, hold, reliefObjective, "The relief has come up the lane: well held.",
                    laneHoldSeconds + laneReliefSeconds, laneLeaveSeconds, hubLevel);
}

} // namespace

void buildSunkenLane() {
    writeLaneTextures();
    LevelPlan plan;
    const std::string folder = sunkenLaneLevel.substr(0, sunkenLaneLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = sunkenLaneLevel.substr(folder.size() + 1, sunkenLaneLevel.size() - folder.size() - 5);
    plan.title = "The Sunken Lane";
    plan.briefing = "Hold the sunken lane with its cannon until the relief comes.";
    plan.level->environmentName = "base/sky/dusk/environment.env";
    // Ash from the burning farm settles on the fields and the wall.
    plan.level->ash = true;
    laneRooms(plan);
    startPhysics();
    // Powder kegs and crates by the cannon, shot crates along the wall.
    const zv::Vector4 cannon = cannonSpot();
    placeBarrel(plan, cannonX - 2.5f, laneHeight(cannonX - 2.5f, cannon.z - 0.5f), cannon.z - 0.5f);
    placeCrate(plan, cannonX + 2.6f, laneHeight(cannonX + 2.6f, cannon.z - 0.8f), cannon.z - 0.8f, 12.0f);
    placeCrate(plan, 21.0f, laneHeight(21.0f, wallZ - 1.5f), wallZ - 1.5f, -20.0f);
    // The lane's floor, a track of ruts from end to end.
    std::vector<zv::Vector4> track;
    for (float x = 2.0f; x < 63.0f; x += 6.0f)
        track.push_back(laneGround(x, laneZ(x)));
    placeDecalChain(plan, "lane_track", roadDecal, track);
    placeRiflemen(plan);
    placeLaneJob(plan);
    placePlayerStart(plan, zv::Vector4(8.0f, laneHeight(8.0f, 5.0f) + 1.5f, 5.0f, 1.0f), -160.0f);
    // A Springfield and a Colt at the start; stick grenades and hand bombs by
    // the cannon, where the lane is held; the cannon facing north across the
    // field.
    placeItem(plan, 2, "base/weapon/springfield/springfieldLOW.mesh", 9.5f, laneHeight(9.5f, 6.0f) + 0.01f,
              6.0f);
    placeItem(plan, 1, "base/weapon/coltnavy/colt_npc.mesh", 7.0f, laneHeight(7.0f, 7.0f) + 0.01f, 7.0f);
    const float stores = laneZ(cannonX - 4.0f);
    placeItem(plan, 18, "base/weapon/stickgrenade/stick_grenade.mesh", cannonX - 4.0f,
              laneHeight(cannonX - 4.0f, stores) + 0.01f, stores);
    placeItem(plan, 21, "base/weapon/handbomb/handbomb.mesh", cannonX - 5.0f,
              laneHeight(cannonX - 5.0f, stores) + 0.01f, stores);
    placeItem(plan, 27, "base/weapon/cannon/cannon.mesh", cannon.x, cannon.y, cannon.z);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // Evening over the fields: the wall's line, ash in the sky.
            const float land = 0.35f + 0.04f * std::sin(u * 7.0f);
            const bool wallLine = v < land + 0.03f && v > land - 0.01f && u > 0.25f && u < 0.75f;
            if (wallLine)
                return Colour{0.3f, 0.29f, 0.27f};
            if (v < land)
                return Colour{0.45f - v * 0.3f, 0.38f - v * 0.2f, 0.15f};
            const float haze = fractalNoise(u, v, 4, 3, 337);
            return Colour{mix(0.75f, 0.45f, v) * (0.8f + 0.2f * haze), mix(0.5f, 0.4f, v),
                          mix(0.35f, 0.45f, v)};
        },
        [](float u, float v) {
            // The plan from above: the fields, the lane, the wall.
            const float x = u * 2 * laneCell, z = v * 2 * laneCell;
            if (x > wallX0 && x < wallX1 && std::fabs(z - wallZ) < 0.8f)
                return Colour{0.45f, 0.44f, 0.42f};
            const float lane = clamp01((2.5f - std::fabs(z - laneZ(x))) / 1.0f);
            const float h = clamp01((laneHeight(x, z) + 1.0f) / 5.0f);
            return Colour{mix(0.55f + 0.15f * h, 0.45f, lane), mix(0.48f + 0.1f * h, 0.35f, lane),
                          mix(0.22f, 0.25f, lane)};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
