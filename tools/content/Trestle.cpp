#include "tools/content/Trestle.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ai/AiHintObject.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Props.h"
#include "tools/content/Soldiers.h"
#include "tools/content/Squad.h"
#include "tools/content/Units.h"
#include "world/Event.h"
#include "world/PlatformObject.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The trestle: two plateaus, the ravine between them, the railway
// running north (+z) over a timber trestle

constexpr float trestleCell = 32.0f; // a 2 x 2 grid of 32 m squares
constexpr int trestleSteps = 16;

const std::string scrubMaterial = "base/texturelib/trestle/scrub.mat";
const std::string trestleTimberMaterial = "base/texturelib/trestle/timber.mat";
const std::string ballastMaterial = "base/texturelib/trestle/ballast.mat";
const std::string ironMaterial = "base/texturelib/trestle/iron.mat";
const std::string boxcarMaterial = "base/texturelib/trestle/boxcar.mat";

const std::string engineMesh = "base/level/trestle/engine.mesh";
const std::string flatcarMesh = "base/level/trestle/flatcar.mesh";
const std::string boxcarMesh = "base/level/trestle/boxcar.mesh";

// The line's centre, the ravine's middle and its half width, the top of the
// sleepers and of the rails.
constexpr float lineX = 24.0f;
constexpr float ravineZ = 32.0f, ravineHalf = 9.0f;
constexpr float deckTop = 0.5f, railTop = 0.65f;
// The cars: each car's mesh stands on the rails with its origin on them,
// its length along +z; where each stands at the south halt and where it
// stops at the north halt (the engine leads).
constexpr float engineLength = 6.0f, flatcarLength = 6.0f, boxcarLength = 6.0f;
constexpr float engineStartZ = 19.5f, flatcarStartZ = 12.5f, boxcarStartZ = 5.5f;
constexpr float rideLength = 34.5f;
constexpr float flatcarDeck = 1.2f; // above the rails
// The south halt's platform beside the flatcar, along z.
constexpr float platformFrom = 8.0f, platformTo = 17.0f;
// How far the engine draws the flatcar on once the boxcar is uncoupled.
constexpr float pullOn = 4.0f;

// The ground: low plateaus of dry scrub cut by the ravine; flat along the
// line's bed.
float trestleHeight(float x, float z) {
    const float bed = clamp01((std::fabs(x - lineX) - 3.0f) / 5.0f);
    const float rough = 0.9f * bed * (fractalNoise(x / (2 * trestleCell), z / (2 * trestleCell), 3, 3, 307) - 0.5f);
    const float across = (z - ravineZ) / ravineHalf;
    const float ravine = -11.0f * std::exp(-across * across * 2.2f);
    // The stream's bed wanders a little east and west.
    const float wander = 0.8f * std::sin(x * 0.15f);
    return rough + ravine + (ravine < -6.0f ? wander * (-ravine - 6.0f) / 5.0f : 0.0f) - 0.1f;
}

zv::Vector4 trestleGround(float x, float z) {
    return zv::Vector4(x, trestleHeight(x, z), z, 1.0f);
}

void writeTrestleTextures() {
    const std::string lib = "base/texturelib/trestle/";
    const auto image = [](const std::string& path, const std::function<Colour(float, float)>& pattern) {
        report(writeImage(path, 128, 128, false, pattern), path);
    };
    image(lib + "scrub.tga", [](float u, float v) {
        const float n = fractalNoise(u, v, 16, 4, 311);
        const float tuft = fractalNoise(u, v, 64, 1, 313);
        return Colour{0.52f + 0.16f * n, 0.47f + 0.12f * tuft, 0.26f + 0.06f * n};
    });
    image(lib + "timber.tga", [](float u, float v) {
        // Creosoted timber: dark grain along v.
        const float grain = fractalNoise(u * 8.0f, v * 0.5f, 16, 3, 317);
        const float g = 0.2f + 0.14f * grain;
        return Colour{g * 1.25f, g, g * 0.75f};
    });
    image(lib + "ballast.tga", [](float u, float v) {
        const float stone = fractalNoise(u, v, 64, 2, 331);
        const float g = 0.38f + 0.25f * stone;
        return Colour{g, g * 0.95f, g * 0.9f};
    });
    image(lib + "iron.tga", [](float u, float v) {
        const float n = fractalNoise(u, v, 8, 3, 337);
        const float g = 0.12f + 0.08f * n;
        return Colour{g, g, g * 1.1f};
    });
    image(lib + "boxcar.tga", [](float u, float v) {
        // Oxide-red boards with dark seams.
        const float seam = std::fabs(std::sin(u * 3.14159265f * 8.0f)) < 0.08f ? 0.5f : 1.0f;
        const float n = fractalNoise(u, v, 16, 3, 347);
        return Colour{(0.45f + 0.12f * n) * seam, (0.16f + 0.05f * n) * seam, (0.1f + 0.04f * n) * seam};
    });
}

// The cars' meshes: the origin on the rails, the length along +z.
void writeTrainMeshes() {
    {
        Part iron{"iron", ironMaterial, {}};
        Geometry& g = iron.geometry;
        const float h = 0.5f * engineLength;
        g.box(-1.0f, 0.0f, -h + 0.4f, 1.0f, 0.7f, h - 0.4f, 1.0f);         // the running gear
        g.box(-1.3f, 0.7f, -h, 1.3f, 1.0f, h, 1.0f);                        // the frame
        g.box(-0.85f, 1.0f, -0.6f, 0.85f, 2.4f, h - 0.2f, 1.0f);            // the boiler
        g.box(-0.3f, 2.4f, h - 1.2f, 0.3f, 3.2f, h - 0.6f, 0.5f);           // the chimney
        g.box(-1.3f, 1.0f, -h, 1.3f, 3.0f, -0.6f, 1.0f);                    // the cab
        g.box(-1.4f, 3.0f, -h - 0.1f, 1.4f, 3.15f, -0.5f, 1.0f);            // its roof
        report(writeMesh(engineMesh, {iron}).isValid(), engineMesh);
    }
    {
        Part iron{"iron", ironMaterial, {}}, deck{"deck", trestleTimberMaterial, {}};
        const float h = 0.5f * flatcarLength;
        for (const float z : {-h + 1.0f, h - 1.0f})
            iron.geometry.box(-1.0f, 0.0f, z - 0.7f, 1.0f, 0.8f, z + 0.7f, 1.0f);
        iron.geometry.box(-1.3f, 0.8f, -h, 1.3f, 0.95f, h, 1.0f);
        deck.geometry.box(-1.4f, 0.95f, -h, 1.4f, flatcarDeck, h, 2.0f);
        report(writeMesh(flatcarMesh, {iron, deck}).isValid(), flatcarMesh);
    }
    {
        Part iron{"iron", ironMaterial, {}}, body{"body", boxcarMaterial, {}};
        const float h = 0.5f * boxcarLength;
        for (const float z : {-h + 1.0f, h - 1.0f})
            iron.geometry.box(-1.0f, 0.0f, z - 0.7f, 1.0f, 0.8f, z + 0.7f, 1.0f);
        iron.geometry.box(-1.3f, 0.8f, -h, 1.3f, 0.95f, h, 1.0f);
        body.geometry.box(-1.4f, 0.95f, -h, 1.4f, 3.2f, h, 3.2f);
        iron.geometry.box(-1.5f, 3.2f, -h - 0.1f, 1.5f, 3.35f, h + 0.1f, 1.0f);
        report(writeMesh(boxcarMesh, {iron, body}).isValid(), boxcarMesh);
    }
}

// One room of the field. The line runs through the two rooms of column 0
// (x up to 32): its ballast on the plateaus, the trestle's deck, bents and
// braces over the ravine, and the rails the whole way.
std::vector<Part> trestleRoom(int column, int row) {
    std::vector<Part> parts =
        hillRoom(column, row, trestleCell, trestleSteps, trestleHeight, scrubMaterial, rockMaterial);
    if (column != 0)
        return parts;
    Part timber{"timber", trestleTimberMaterial, {}}, ballast{"ballast", ballastMaterial, {}}, iron{"iron", ironMaterial, {}};
    const float z0 = row * trestleCell, z1 = z0 + trestleCell;
    // The bed: ballast where the ground carries it, the deck where the ravine
    // falls away.
    const float deckFrom = ravineZ - 16.0f, deckTo = ravineZ + 16.0f;
    const auto span = [&](Geometry& g, float from, float to, float y0, float y1, float halfWidth) {
        from = std::fmax(from, z0), to = std::fmin(to, z1);
        if (from < to)
            g.box(lineX - halfWidth, y0, from, lineX + halfWidth, y1, to, 2.0f);
    };
    span(ballast.geometry, z0, deckFrom, -0.6f, deckTop - 0.15f, 2.2f);
    span(ballast.geometry, deckTo, z1, -0.6f, deckTop - 0.15f, 2.2f);
    span(timber.geometry, deckFrom, deckTo, deckTop - 0.35f, deckTop, 2.0f);
    // Sleepers on the ballast, a short timber every 0.8 m.
    for (float z = z0 + 0.4f; z < z1; z += 0.8f)
        if (z < deckFrom || z > deckTo)
            timber.geometry.box(lineX - 1.3f, deckTop - 0.15f, z - 0.12f, lineX + 1.3f, deckTop, z + 0.12f, 1.0f);
    // The south halt's timber platform east of the line, its top a little
    // under the flatcar's deck, with steps up from the south.
    if (row == 0) {
        const float top = railTop + flatcarDeck - 0.05f, x0 = lineX + 1.6f, x1 = lineX + 5.0f;
        timber.geometry.box(x0, -0.5f, platformFrom, x1, top, platformTo, 2.0f);
        for (int i = 0; i < 6; ++i) {
            const float z = platformFrom - 0.6f * (6 - i);
            timber.geometry.box(x0, -0.5f, z, x1, top * (i + 1) / 7.0f, platformFrom, 2.0f);
        }
    }
    // The rails.
    for (const float x : {lineX - 0.75f, lineX + 0.75f})
        iron.geometry.box(x - 0.08f, deckTop, z0, x + 0.08f, railTop, z1, 1.0f);
    // The bents: two posts each from the ravine's floor to the deck, a cap
    // under the deck, a sill on the ground and a cross brace, every 4 m.
    for (float z = deckFrom + 2.0f; z < deckTo; z += 4.0f) {
        if (z < z0 || z >= z1)
            continue;
        const float floor = std::fmin(trestleHeight(lineX - 1.6f, z), trestleHeight(lineX + 1.6f, z)) - 0.5f;
        if (floor > deckTop - 1.0f)
            continue;
        for (const float x : {lineX - 1.6f, lineX + 1.6f})
            timber.geometry.box(x - 0.18f, floor, z - 0.18f, x + 0.18f, deckTop - 0.35f, z + 0.18f, 1.0f);
        timber.geometry.box(lineX - 2.1f, deckTop - 0.6f, z - 0.22f, lineX + 2.1f, deckTop - 0.35f, z + 0.22f, 1.0f);
        timber.geometry.box(lineX - 2.1f, floor, z - 0.25f, lineX + 2.1f, floor + 0.6f, z + 0.25f, 1.0f);
        for (float y = floor + 2.0f; y < deckTop - 2.0f; y += 3.0f)
            timber.geometry.box(lineX - 1.5f, y, z - 0.1f, lineX + 1.5f, y + 0.25f, z + 0.1f, 1.0f);
    }
    for (Part* part : {&timber, &ballast, &iron})
        if (!part->geometry.vertices.empty())
            parts.push_back(*part);
    return parts;
}

void trestleRooms(LevelPlan& plan) {
    const char* names[2][2] = {{"south_halt", "north_halt"}, {"south_scrub", "north_scrub"}};
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 2; ++row)
            addRoom(plan, names[column][row], trestleRoom(column, row));
    portalAcrossZ(plan, 0, 1, trestleCell, 0, trestleCell, -14, 24);
    portalAcrossZ(plan, 2, 3, trestleCell, trestleCell, 2 * trestleCell, -14, 24);
    portalAcrossX(plan, 0, 2, trestleCell, 0, trestleCell, -14, 24);
    portalAcrossX(plan, 1, 3, trestleCell, trestleCell, 2 * trestleCell, -14, 24);
}

struct Car {
    const char* name;
    const std::string* mesh;
    float startZ;
};
const Car cars[] = {{"trestle_engine", &engineMesh, engineStartZ},
                    {"trestle_flatcar", &flatcarMesh, flatcarStartZ},
                    {"trestle_boxcar", &boxcarMesh, boxcarStartZ}};

// The train at the south halt, and for each car the hint it stops at in the
// north halt, straight ahead of it on the line. Each car steers at its own
// hint, so the three move as one and stop together.
void placeTrain(LevelPlan& plan) {
    std::vector<HintPlace> stops;
    for (const Car& car : cars) {
        if (zv::Ref<zv::PlatformObject> platform = placePlatform(plan, *car.mesh, lineX, railTop, car.startZ);
            platform.isValid())
            platform->setName(car.name);
        stops.push_back({std::string(car.name) + "_stop", zv::hintSeek,
                         zv::Vector4(lineX, railTop, car.startZ + rideLength, 1.0f), {}, 0.3f, 0.0f});
    }
    for (const Car& car : {cars[0], cars[1]})
        stops.push_back({std::string(car.name) + "_on", zv::hintSeek,
                         zv::Vector4(lineX, railTop, car.startZ + rideLength + pullOn, 1.0f), {}, 0.3f, 0.0f});
    placeHints(plan, stops);
}

zv::Ref<zv::Event> moveTo(const std::string& destination, float metresPerSecond) {
    zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventPlatformMove);
    auto& move = static_cast<zv::PlatformMoveEvent&>(*event);
    move.destination = destination;
    move.linearSpeed = units(metresPerSecond);
    move.linearAccel = units(1.5f);
    move.angularAccel = 1.0f;
    move.hugsGround = 0;
    return event;
}

// Two guards at the north halt, watching the trestle.
void placeGuards(LevelPlan& plan) {
    placeNPC(plan, "trestle_guard_1", soldierGuy, trestleGround(17.0f, 58.0f), trestleGround(lineX, 30.0f));
    placeNPC(plan, "trestle_guard_2", postSoldierGuy, trestleGround(37.0f, 54.0f), trestleGround(lineX, 30.0f));
}

constexpr std::int32_t boardObjective = 1;
constexpr std::int32_t uncoupleObjective = 2;

// The mission's job: the start announces the train; climbing onto the
// flatcar completes it, gives the flatcar its health (on the HUD while it
// rides) and sends the three cars across the trestle; at the north halt the
// coupling pin between the flatcar and the boxcar can be pulled, and the
// engine draws the flatcar on, leaving the boxcar standing: the mission
// ends.
void placeTrestleJob(LevelPlan& plan) {
    const float deck = railTop + flatcarDeck;
    zv::Ref<zv::TriggerObject> board = addTriggerVolume(plan, "trestle_board", lineX, deck + 1.0f, flatcarStartZ,
                                                        1.4f, 1.0f, 0.5f * flatcarLength);
    // Between the flatcar's and the boxcar's ends where they stop, reaching
    // out beside the line where a man on the ground can pull the pin.
    const float couplingZ = flatcarStartZ + rideLength - 0.5f * (flatcarStartZ - boxcarStartZ);
    zv::Ref<zv::TriggerObject> coupling =
        addTriggerVolume(plan, "trestle_coupling", lineX, railTop + 1.0f, couplingZ, 2.5f, 2.2f, 1.6f);
    zv::Ref<zv::TriggerObject> start =
        placeSignal(plan, "trestle_start", trestleGround(4.0f, 4.0f) - zv::Vector4(0, 30, 0, 0), true);
    if (board.isNull() || coupling.isNull() || start.isNull())
        return;

    start->getTrigger()->addConnection(
        "player",
        announce(plan, boardObjective, "Board the train at the halt.", "The train has gone.", "trestle_flatcar"),
        1.0f);

    zv::Trigger& aboard = *board->getTrigger();
    aboard.activation = zv::triggerEnterOnce;
    aboard.activatorFilter = zv::activatorPlayerOnly;
    aboard.addConnection("player", completion(boardObjective), 0.0f);
    aboard.addConnection("player", message(plan, "All aboard: the train pulls out across the trestle."), 0.3f);
    zv::Ref<zv::Event> health = zv::EventFactory::create(zv::eventPlatformHealthSetup);
    auto& setup = static_cast<zv::PlatformHealthSetupEvent&>(*health);
    setup.maxHealth = 200.0f;
    setup.startFull = 1;
    setup.ignorePlayerDamage = 1;
    aboard.addConnection("trestle_flatcar", health, 0.0f);
    for (const Car& car : cars)
        aboard.addConnection(car.name, moveTo(std::string(car.name) + "_stop", 4.0f), 1.0f);
    aboard.addConnection("player",
                         announce(plan, uncoupleObjective, "Uncouple the boxcar at the north halt.",
                                  "The stores are lost.", "trestle_coupling"),
                         2.0f);
    // The pin is free once the train stands at the north halt.
    aboard.addConnection("trestle_coupling", zv::EventFactory::create(zv::eventActivate), trestleRideSeconds);

    zv::Trigger& pin = *coupling->getTrigger();
    pin.enabled = false;
    pin.activation = zv::triggerPromptOnce;
    pin.activatorFilter = zv::activatorPlayerOnly;
    pin.usePrompt = "Pull the coupling pin";
    pin.useTime = 0.5f;
    pin.addConnection("player", completion(uncoupleObjective), 0.0f);
    pin.addConnection("player", message(plan, "Uncoupled: the boxcar stands, the engine draws on."), 0.2f);
    for (const Car& car : {cars[0], cars[1]})
        pin.addConnection(car.name, moveTo(std::string(car.name) + "_on", 1.5f), 0.5f);
    pin.addConnection("player", leaveFor(hubLevel), trestleLeaveSeconds);
}

} // namespace

void buildTrestle() {
    writeTrestleTextures();
    writeTrainMeshes();
    LevelPlan plan;
    const std::string folder = trestleLevel.substr(0, trestleLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = trestleLevel.substr(folder.size() + 1, trestleLevel.size() - folder.size() - 5);
    plan.title = "The Trestle";
    plan.briefing = "Board the train at the south halt, ride it over the trestle and uncouple the enemy's boxcar.";
    plan.level->environmentName = "base/sky/dusk/environment.env";
    trestleRooms(plan);
    startPhysics();
    placeTrain(plan);
    placeGuards(plan);
    placeTrestleJob(plan);
    // Crates of stores on the south halt's platform beside the line.
    placeCrate(plan, lineX - 4.0f, trestleHeight(lineX - 4.0f, 10.0f), 10.0f, 10.0f);
    placeCrate(plan, lineX - 4.2f, trestleHeight(lineX - 4.2f, 11.4f), 11.4f, -12.0f);
    // The start faces the halt's steps; a Gewehr 98 lies beside it.
    placePlayerStart(plan, zv::Vector4(lineX + 3.3f, trestleHeight(lineX + 3.3f, 2.0f) + 1.5f, 2.0f, 1.0f), 180.0f);
    placeItem(plan, 11, "base/weapon/gewehr/gewehr.mesh", lineX + 4.5f, trestleHeight(lineX + 4.5f, 2.6f) + 0.01f,
              2.6f);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // The trestle's bents dark against a dusk sky over the ravine.
            const float land = 0.25f + 0.25f * std::pow(std::fabs(u - 0.5f) * 2.0f, 2.0f);
            const bool deck = v > 0.5f && v < 0.53f;
            const bool bent = v < 0.5f && v > land - 0.05f && std::fmod(u * 10.0f, 1.0f) < 0.08f;
            if (deck || bent)
                return Colour{0.1f, 0.07f, 0.06f};
            if (v < land)
                return Colour{0.3f + v * 0.3f, 0.25f + v * 0.2f, 0.12f};
            return Colour{mix(0.85f, 0.25f, v), mix(0.5f, 0.3f, v), mix(0.3f, 0.55f, v)};
        },
        [](float u, float v) {
            // From above: the scrub, the ravine's depth and the line.
            const float x = u * 2 * trestleCell, z = v * 2 * trestleCell;
            if (std::fabs(x - lineX) < 1.0f)
                return Colour{0.25f, 0.2f, 0.15f};
            const float h = clamp01((trestleHeight(x, z) + 11.0f) / 12.0f);
            return Colour{0.25f + 0.3f * h, 0.22f + 0.25f * h, 0.12f + 0.1f * h};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
