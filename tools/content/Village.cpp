#include "tools/content/Village.h"

#include <cmath>
#include <fstream>
#include <iterator>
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
#include "tools/content/Nature.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Props.h"
#include "tools/content/Soldiers.h"
#include "tools/content/Squad.h"
#include "tools/content/Underbrush.h"
#include "tools/content/UnderbrushFiles.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/PlayerEvents.h"
#include "world/SpawnObject.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The village: farmland, a hamlet, a pond and a church on a rise

constexpr float villageCell = 32.0f; // a 2 x 2 grid of 32 m squares
constexpr int villageSteps = 16;

const std::string fieldMaterial = "base/texturelib/village/field.mat";
const std::string plasterMaterial = "base/texturelib/village/plaster.mat";
const std::string thatchMaterial = "base/texturelib/village/thatch.mat";

// The church: its walls' outer corners, its floor and the west door.
constexpr float churchX0 = 44.0f, churchX1 = 54.0f, churchZ0 = 14.0f, churchZ1 = 26.0f;
constexpr float churchDoorFrom = 18.8f, churchDoorTo = 21.2f, churchDoorTop = 2.6f;
constexpr float churchWall = 0.4f, churchHeight = 5.0f;

// The pond in the hollow west of the hamlet.
constexpr float pondX = 10.0f, pondZ = 40.0f, pondWidth = 9.0f, pondDepth = 13.0f;

// The ground: a gentle swell of fields, the church's rise to the east and the
// pond's hollow to the west.
float villageHeight(float x, float z) {
    const float swell = 0.8f * (fractalNoise(x / (2 * villageCell), z / (2 * villageCell), 2, 3, 211) - 0.5f);
    const float rise = 2.2f * std::exp(-((x - 49.0f) * (x - 49.0f) + (z - 20.0f) * (z - 20.0f)) / 160.0f);
    const float hollow = -1.6f * std::exp(-((x - pondX) * (x - pondX) / 20.0f + (z - pondZ) * (z - pondZ) / 40.0f));
    return swell + rise + hollow;
}

float churchFloor() {
    return villageHeight(49.0f, 20.0f) + 0.15f;
}

float pondLevel() {
    return villageHeight(pondX, pondZ) + 0.9f;
}

zv::Vector4 villageGround(float x, float z) {
    return zv::Vector4(x, villageHeight(x, z), z, 1.0f);
}

// The lane (on the map): a dirt track from the start to the square and on
// up the rise to the church's door. 1 on the lane, fading to 0 beside it.
float laneShare(float x, float z) {
    const auto segment = [x, z](float ax, float az, float bx, float bz) {
        const float dx = bx - ax, dz = bz - az;
        const float t = clamp01(((x - ax) * dx + (z - az) * dz) / (dx * dx + dz * dz));
        return std::hypot(x - (ax + t * dx), z - (az + t * dz));
    };
    const float d = std::fmin(segment(6.0f, 6.0f, 25.0f, 20.0f), segment(25.0f, 20.0f, 44.0f, 20.0f));
    return clamp01((2.2f - d) / 1.2f);
}

// The level's own textures: meadow grass worn to dirt along furrows, lime
// plaster and straw thatch.
void writeVillageTextures() {
    const std::string lib = "base/texturelib/village/";
    std::string path = lib + "field.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 16, 4, 221);
                          const float furrow = 0.5f + 0.5f * std::sin(v * 2 * 3.14159265f * 8.0f + 2.0f * n);
                          const float tuft = fractalNoise(u, v, 64, 1, 223);
                          return Colour{0.42f + 0.14f * n - 0.06f * furrow, 0.55f + 0.18f * tuft - 0.08f * furrow,
                                        0.2f + 0.06f * n};
                      }),
           path);
    path = lib + "plaster.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 8, 4, 227);
                          const float stain = clamp01((0.25f - v) * 4.0f) * 0.15f;
                          const float g = 0.78f + 0.12f * n - stain;
                          return Colour{g, g * 0.96f, g * 0.88f};
                      }),
           path);
    path = lib + "thatch.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float straw = fractalNoise(u * 0.1f, v, 64, 2, 229);
                          const float g = 0.35f + 0.25f * straw;
                          return Colour{g * 1.1f, g * 0.85f, g * 0.45f};
                      }),
           path);
}

// The enemy column's descriptions, made from the guard's soldier as the
// drilled riflemen are: the guard's side, the riflemen's profile.
void writeColumnCharacters() {
    std::ifstream guardFile(soldierGuy);
    std::string text((std::istreambuf_iterator<char>(guardFile)), std::istreambuf_iterator<char>());
    const auto swap = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos)
            report(false, "the column's descriptions (no \"" + from + "\")");
        else
            text.replace(at, from.size(), to);
    };
    swap("AiConfig base/ai/soldier.aiconf", "AiConfig base/ai/rifleman.aiconf");
    writeText(columnRiflemanGuy, "// A rifleman of the enemy column, drilled in formation.\n" + text);
    swap("Voice base/character/soldier.voice", std::string("Voice ") + officerVoice);
    writeText(columnOfficerGuy, "// The enemy column's officer: he calls the orders.\n" + text + "Officer 1\n");
}

// One room of the field; the hamlet's two cottages stand in the south-west
// room, the church in the south-east.
std::vector<Part> villageRoom(int column, int row) {
    std::vector<Part> parts =
        hillRoom(column, row, villageCell, villageSteps, villageHeight, fieldMaterial, rockMaterial);
    Part plaster{"plaster", plasterMaterial, {}}, thatch{"thatch", thatchMaterial, {}};
    // A cottage: plaster walls from below the ground, a thatched roof
    // overhanging them.
    const auto cottage = [&](float x0, float z0, float x1, float z1) {
        const float y = villageHeight(0.5f * (x0 + x1), 0.5f * (z0 + z1));
        plaster.geometry.box(x0, y - 1.0f, z0, x1, y + 3.0f, z1, 2.0f);
        thatch.geometry.box(x0 - 0.4f, y + 3.0f, z0 - 0.4f, x1 + 0.4f, y + 3.6f, z1 + 0.4f, 2.0f);
        thatch.geometry.box(x0 + 0.6f, y + 3.6f, z0 + 0.6f, x1 - 0.6f, y + 4.4f, z1 - 0.6f, 2.0f);
    };
    if (column == 0 && row == 0) {
        cottage(13.0f, 25.0f, 19.0f, 30.0f);
        cottage(29.0f, 26.0f, 31.5f, 31.0f);
    }
    if (column == 1 && row == 0) {
        const float y = churchFloor(), w = churchWall, top = y + churchHeight;
        Geometry& g = plaster.geometry;
        // The floor, then the walls: the west wall leaves the door, with a
        // lintel over it.
        g.box(churchX0, y - 1.5f, churchZ0, churchX1, y, churchZ1, 2.0f);
        g.box(churchX0, y - 1.5f, churchZ0, churchX1, top, churchZ0 + w, 2.0f);
        g.box(churchX0, y - 1.5f, churchZ1 - w, churchX1, top, churchZ1, 2.0f);
        g.box(churchX1 - w, y - 1.5f, churchZ0, churchX1, top, churchZ1, 2.0f);
        g.box(churchX0, y - 1.5f, churchZ0, churchX0 + w, top, churchDoorFrom, 2.0f);
        g.box(churchX0, y - 1.5f, churchDoorTo, churchX0 + w, top, churchZ1, 2.0f);
        g.box(churchX0, y + churchDoorTop, churchDoorFrom, churchX0 + w, top, churchDoorTo, 2.0f);
        // The altar at the east end and the tower over the north-west corner.
        g.box(churchX1 - 2.0f, y, 19.0f, churchX1 - 1.0f, y + 1.0f, 21.0f, 1.0f);
        g.box(churchX0, top, churchZ1 - 3.5f, churchX0 + 3.5f, y + 11.0f, churchZ1, 2.0f);
        thatch.geometry.box(churchX0 - 0.3f, top, churchZ0 - 0.3f, churchX1 + 0.3f, top + 0.4f, churchZ1 + 0.3f, 2.0f);
        thatch.geometry.box(churchX0 + 3.5f, top + 0.4f, churchZ0 + 1.5f, churchX1, top + 1.6f, churchZ1 - 1.5f, 2.0f);
        thatch.geometry.box(churchX0 - 0.2f, y + 11.0f, churchZ1 - 3.7f, churchX0 + 3.7f, y + 11.4f, churchZ1 + 0.2f,
                            1.0f);
    }
    if (!plaster.geometry.vertices.empty())
        parts.push_back(plaster);
    if (!thatch.geometry.vertices.empty())
        parts.push_back(thatch);
    return parts;
}

void villageRooms(LevelPlan& plan) {
    const char* names[2][2] = {{"hamlet", "pond"}, {"church", "orchard"}};
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 2; ++row)
            addRoom(plan, names[column][row], villageRoom(column, row));
    portalAcrossZ(plan, 0, 1, villageCell, 0, villageCell, -4, 24);
    portalAcrossZ(plan, 2, 3, villageCell, villageCell, 2 * villageCell, -4, 24);
    portalAcrossX(plan, 0, 2, villageCell, 0, villageCell, -4, 24);
    portalAcrossX(plan, 1, 3, villageCell, villageCell, 2 * villageCell, -4, 24);
}

// The column: four riflemen and their officer waiting in the orchard north
// of the hamlet, facing south. Entering the hamlet sends them marching down
// a chain of three hints to the foot of the church's rise; on sight of the
// player they halt and fire volleys, and once half of them are down they
// fall back the way they came. The reserve's spawn point refills the ranks
// when they fall below three in five.
void placeColumn(LevelPlan& plan) {
    zv::Ref<zv::FormationObject> column = placeFormation(plan, "village_column", villageGround(26.0f, 57.0f), 4,
                                                         villageHeight, 180.0f, columnRiflemanGuy, columnOfficerGuy);
    if (column.isValid()) {
        column->reinforcementsName = "village_reserve";
        column->reinforceRatio = 0.6f;
    }
    placeHints(plan, {{"village_march_1", zv::hintSeek, villageGround(30.0f, 46.0f), {{"village_march_2", 1.0f}}, 4.5f,
                       180.0f},
                      {"village_march_2", zv::hintSeek, villageGround(33.0f, 37.0f), {{"village_march_3", 1.0f}}, 4.5f,
                       148.0f},
                      {"village_march_3", zv::hintSeek, villageGround(37.0f, 27.0f), {}, 4.5f, 124.0f}});
    // The reserve waits in the orchard's far corner, out of the way.
    placeSpawnPoint(plan, "village_reserve", columnRiflemanGuy, villageGround(60.0f, 60.0f), villageGround(40.0f, 40.0f));
}

// Two sentries in the hamlet's square, looking down the lane toward the
// start. Entering the square sends the second to cover from the player.
void placeGarrison(LevelPlan& plan) {
    placeNPC(plan, "village_sentry_1", postSoldierGuy, villageGround(24.0f, 21.0f), villageGround(6.0f, 6.0f));
    placeNPC(plan, "village_sentry_2", postSoldierGuy, villageGround(28.0f, 17.5f), villageGround(6.0f, 6.0f));
}

constexpr std::int32_t churchObjective = 1;
constexpr std::int32_t holdObjective = 2;

// The mission's job: the start announces the church; entering the square
// starts the column's march; entering the church completes the first
// objective, calls the reserve to the column and starts the hold, whose end
// brings the relief and the way back to the hub.
void placeVillageJob(LevelPlan& plan) {
    const float floor = churchFloor();
    // The church's nave, inside its walls and clear of the door.
    zv::Ref<zv::TriggerObject> church = addTriggerVolume(
        plan, "village_church", 0.5f * (churchX0 + churchX1) + 0.3f, floor + 1.2f, 0.5f * (churchZ0 + churchZ1),
        0.5f * (churchX1 - churchX0) - 1.0f, 1.2f, 0.5f * (churchZ1 - churchZ0) - 1.0f);
    zv::Ref<zv::TriggerObject> square = addTriggerVolume(plan, "village_square", 25.0f, villageHeight(25.0f, 19.0f) + 1.0f,
                                                         19.0f, 7.0f, 3.0f, 7.0f);
    zv::Ref<zv::TriggerObject> start = placeSignal(plan, "village_start", villageGround(2.0f, 2.0f) - zv::Vector4(0, 30, 0, 0), true);
    if (church.isNull() || square.isNull() || start.isNull())
        return;

    start->getTrigger()->addConnection(
        "player",
        announce(plan, churchObjective, "Reach the church on the rise east of the village.",
                 "The church is lost.", "village_church"),
        8.0f);

    zv::Trigger& march = *square->getTrigger();
    march.activation = zv::triggerEnterOnce;
    march.activatorFilter = zv::activatorPlayerOnly;
    zv::Ref<zv::Event> advance = zv::EventFactory::create(zv::eventFormationAdvance);
    auto& order = static_cast<zv::FormationAdvanceEvent&>(*advance);
    order.speedMode = zv::formationSpeedJog;
    order.path = "village_march_1";
    order.engageThreshold = 0.0f;
    order.retreatThreshold = 0.5f;
    march.addConnection("village_column", advance, 0.0f);
    march.addConnection(
        "player", message(plan, "Drums in the north: a column is marching on the village."), 0.5f);
    zv::Ref<zv::Event> hide = zv::EventFactory::create(zv::eventCharacterHide);
    static_cast<zv::CharacterHideEvent&>(*hide).hideFrom = "player";
    march.addConnection("village_sentry_2", hide, 0.2f);

    zv::Trigger& hold = *church->getTrigger();
    hold.activation = zv::triggerEnterOnce;
    hold.activatorFilter = zv::activatorPlayerOnly;
    hold.addConnection("player", completion(churchObjective), 0.0f);
    hold.addConnection("player",
                       announce(plan, holdObjective, "Hold the church until the relief comes.",
                                "The church has fallen.", "village_church"),
                       0.5f);
    // Two of the reserve come out and join the column.
    for (const float delay : {1.0f, 1.2f})
        hold.addConnection("village_reserve", zv::EventFactory::create(zv::eventActivate), delay);
    zv::Ref<zv::Event> join = zv::EventFactory::create(zv::eventCharacterJoinFormation);
    static_cast<zv::CharacterJoinFormationEvent&>(*join).formation = "village_column";
    hold.addConnection("village_reserve", join, 1.6f);
    placeMissionEnd(plan, hold, holdObjective, "The relief has come: the church is held.", villageHoldSeconds,
                    villageLeaveSeconds, hubLevel);
}

} // namespace

void buildVillage() {
    writeVillageTextures();
    writeColumnCharacters();
    LevelPlan plan;
    const std::string folder = villageLevel.substr(0, villageLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = villageLevel.substr(folder.size() + 1, villageLevel.size() - folder.size() - 5);
    plan.title = "The Village";
    plan.briefing = "Reach the church beyond the village and hold it until the relief comes.";
    plan.level->environmentName = "base/sky/dusk/environment.env";
    villageRooms(plan);
    startPhysics();
    // Carts' crates by the first cottage, drums by the church's door.
    placeCrate(plan, 20.5f, villageHeight(20.5f, 26.0f), 26.0f, 15.0f);
    placeCrate(plan, 20.6f, villageHeight(20.6f, 27.3f), 27.3f, -8.0f);
    placeBarrel(plan, 42.5f, villageHeight(42.5f, 17.0f), 17.0f);
    placeBarrel(plan, 42.6f, villageHeight(42.6f, 23.0f), 23.0f);
    // Two houses of blocks, off the lane: by the south edge east of the
    // square, and north of the square between it and the pond.
    writeBuildingBlocks();
    placeBuilding(plan, 36.0f, villageHeight(38.0f, 4.0f) - 0.2f, 1.0f);
    placeBuilding(plan, 19.0f, villageHeight(21.0f, 42.0f) - 0.2f, 37.0f);
    // The pond in the hollow, reeds standing in it along its banks.
    placePond(plan, pondX, pondLevel(), pondZ, pondWidth, pondDepth, 2.0f, false);
    placeUnderbrush(plan, "village_reeds", villageReedsFile, zv::Vector4(pondX, pondLevel() + 1.0f, pondZ, 1.0f),
                    0.0f, pondWidth + 2.0f, pondDepth + 2.0f);
    // The wind over the open field between the hamlet and the church:
    // louder as it blows harder.
    if (zv::Ref<zv::SoundObject> wind = placeSound(plan, "base/sound/ambient/wind.wav", villageGround(38.0f, 36.0f));
        wind.isValid()) {
        wind->setName("village_wind");
        wind->setFollowWind(true);
    }
    // The lane from the start through the square up to the church's door.
    placeDecalChain(plan, "village_lane", roadDecal,
                    {villageGround(7.0f, 7.0f), villageGround(13.0f, 11.5f), villageGround(19.0f, 16.0f), villageGround(25.0f, 20.0f),
                     villageGround(32.0f, 20.0f), villageGround(38.0f, 20.0f), villageGround(43.5f, 20.0f)});
    placeGarrison(plan);
    placeColumn(plan);
    placeVillageJob(plan);
    placePlayerStart(plan, zv::Vector4(4.0f, villageHeight(4.0f, 4.0f) + 1.5f, 4.0f, 1.0f), -135.0f);
    // A Gewehr 98, a Luger and stick grenades beside the start, taken on
    // arrival.
    placeItem(plan, 11, "base/weapon/gewehr/gewehr.mesh", 6.0f, villageHeight(6.0f, 4.5f) + 0.01f, 4.5f);
    placeItem(plan, 13, "base/weapon/luger/luger_npc.mesh", 4.5f, villageHeight(4.5f, 6.0f) + 0.01f, 6.0f);
    placeItem(plan, 18, "base/weapon/stickgrenade/stick_grenade.mesh", 5.5f, villageHeight(5.5f, 6.5f) + 0.01f,
              6.5f);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // Dusk over the fields, the church and its tower dark against it.
            const float land = 0.3f + 0.05f * std::sin(u * 5.0f);
            const bool nave = u > 0.55f && u < 0.8f && v < 0.52f;
            const bool tower = u > 0.55f && u < 0.62f && v < 0.7f;
            const bool roof = u > 0.55f && u < 0.8f && v < 0.52f + 0.1f * (0.125f - std::fabs(u - 0.675f)) * 8.0f;
            if (tower || nave || roof)
                return Colour{0.12f, 0.1f, 0.12f};
            if (v < land)
                return Colour{0.12f, 0.16f + v * 0.2f, 0.08f};
            return Colour{mix(0.85f, 0.25f, v), mix(0.45f, 0.3f, v), mix(0.3f, 0.55f, v)};
        },
        [](float u, float v) {
            // The plan from above: fields, lanes, the pond and the buildings.
            const float x = u * 2 * villageCell, z = v * 2 * villageCell;
            if (x > churchX0 && x < churchX1 && z > churchZ0 && z < churchZ1)
                return Colour{0.85f, 0.82f, 0.75f};
            if (villageHeight(x, z) < pondLevel())
                return Colour{0.2f, 0.35f, 0.55f};
            if ((x > 13 && x < 19 && z > 25 && z < 30) || (x > 29 && x < 31.5f && z > 26 && z < 31))
                return Colour{0.7f, 0.6f, 0.4f};
            const float h = clamp01((villageHeight(x, z) + 1.0f) / 4.0f);
            const float lane = laneShare(x, z);
            return Colour{mix(0.3f + 0.2f * h, 0.55f, lane), mix(0.45f + 0.2f * h, 0.45f, lane),
                          mix(0.2f, 0.3f, lane)};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
