#include "tools/content/Lakes.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ai/AiHintObject.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/DecalFiles.h"
#include "tools/content/Decals.h"
#include "tools/content/EffectObjectFiles.h"
#include "tools/content/EffectObjects.h"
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
#include "tools/content/Units.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/PlatformObject.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The lakes: two lakes joined by a channel, the road north between
// them on a causeway, a wooden bridge where it crosses the channel

constexpr float lakesCell = 32.0f; // a 2 x 2 grid of 32 m squares
constexpr int lakesSteps = 16;

const std::string shoreMaterial = "base/texturelib/lakes/shore.mat";
const std::string lakesTimberMaterial = "base/texturelib/lakes/timber.mat";
const std::string envelopeMaterial = "base/texturelib/lakes/envelope.mat";

// The water's surface is the level's zero; the meadow stands above it and
// the lake beds below.
constexpr float meadowHeight = 0.9f, bedHeight = -2.5f;
// The road runs north along x = roadX; the channel crosses it at channelZ.
constexpr float roadX = 32.0f, roadHalf = 3.0f;
constexpr float channelZ = 30.0f;
// The lakes: ellipses by their centres and radii.
struct Lake {
    float x, z, rx, rz;
};
constexpr Lake westLake{12.0f, 30.0f, 12.0f, 18.0f};
constexpr Lake eastLake{52.0f, 30.0f, 12.0f, 17.0f};
// The bridge: its deck's half length along the road, half width and top
// over the water; the riflemen's line on the far shore.
constexpr float bridgeHalf = 7.0f, lakesDeckHalf = 2.0f, lakesDeckTop = 1.05f, deckThick = 0.15f;
constexpr float approachZ = 14.0f, farShoreZ = 44.0f;
// The airship: its mesh (the origin on the deck's top, the nose along +z),
// and the mesh its body is made from (the deck alone). Moored on the west
// meadow by the start, its deck a step above the grass; it crosses the
// west lake high over the water and lands west of the bridge's near end.
const std::string airshipMesh = "base/level/TannenbergFHI/airship.mesh";
const std::string airshipBodyMesh = "base/level/TannenbergFHI/airshipCOL.mesh";
constexpr float airshipDeckHalfX = 1.5f, airshipDeckHalfZ = 2.5f;
constexpr float airshipMoorX = 23.0f, airshipMoorZ = 8.0f, airshipDeckStep = 0.35f;
constexpr float airshipOverX = 12.0f, airshipOverY = 6.0f, airshipOverZ = 22.0f;
constexpr float airshipLandX = 25.5f, airshipLandZ = 21.0f;
// The hull: its half length and radius, its axis above the deck and ahead
// of the deck's middle.
constexpr float hullHalf = 11.0f, hullRadius = 3.0f, hullAxisY = 8.0f, hullAxisZ = 3.0f;

float lakeShare(const Lake& lake, float x, float z) {
    const float dx = (x - lake.x) / lake.rx, dz = (z - lake.z) / lake.rz;
    return clamp01((1.2f - std::sqrt(dx * dx + dz * dz)) / 0.4f);
}

// 1 in the channel under the bridge, fading to 0 on its banks; it runs
// from one lake into the other.
float channelShare(float x, float z) {
    return clamp01((5.5f - std::fabs(z - channelZ)) / 2.0f) * clamp01((20.0f - std::fabs(x - roadX)) / 4.0f);
}

float lakesHeight(float x, float z) {
    // The road's causeway is level; the meadow beside it lies lower and
    // rolls a little.
    const float road = clamp01((std::fabs(x - roadX) - roadHalf) / 3.0f);
    const float land =
        meadowHeight +
        road * (0.5f * (fractalNoise(x / (2 * lakesCell), z / (2 * lakesCell), 3, 3, 503) - 0.5f) - 0.2f);
    const float water =
        std::fmax(std::fmax(lakeShare(westLake, x, z), lakeShare(eastLake, x, z)), channelShare(x, z));
    return mix(land, bedHeight, water * water * (3.0f - 2.0f * water));
}

zv::Vector4 lakesGround(float x, float z) {
    return zv::Vector4(x, lakesHeight(x, z), z, 1.0f);
}

void writeLakesTextures() {
    const std::string lib = "base/texturelib/lakes/";
    const auto image = [](const std::string& path, const std::function<Colour(float, float)>& pattern) {
        report(writeImage(path, 128, 128, false, pattern), path);
    };
    image(lib + "shore.tga", [](float u, float v) {
        // Wet meadow grass with patches of mud.
        const float n = fractalNoise(u, v, 16, 4, 509);
        const float mud = clamp01((fractalNoise(u, v, 8, 2, 521) - 0.55f) * 5.0f);
        const float blade = fractalNoise(u, v, 64, 1, 523);
        return Colour{mix(0.3f + 0.1f * n, 0.4f, mud), mix(0.45f + 0.15f * blade, 0.32f, mud),
                      mix(0.18f + 0.05f * n, 0.22f, mud)};
    });
    image(lib + "timber.tga", [](float u, float v) {
        // Dark tarred boards, the grain along u.
        const float grain = fractalNoise(u * 0.12f, v, 32, 3, 541);
        const float seam = std::fmod(v * 8.0f, 1.0f) < 0.06f ? 0.5f : 1.0f;
        const float g = (0.22f + 0.18f * grain) * seam;
        return Colour{g * 1.15f, g * 0.9f, g * 0.65f};
    });
}

void writeAirshipTexture() {
    // Doped linen, silver-grey, the gores' seams running along the hull.
    report(writeImage("base/texturelib/lakes/envelope.tga", 128, 128, false,
                      [](float u, float v) {
                          const float seam = std::fmod(u * 6.0f, 1.0f) < 0.04f ? 0.8f : 1.0f;
                          const float n = fractalNoise(u, v, 16, 3, 547);
                          const float g = (0.7f + 0.08f * n) * seam;
                          return Colour{g, g, g * 1.04f};
                      }),
           "base/texturelib/lakes/envelope.tga");
}

// A hull of revolution along z around (0, axisY, axisZ): rings of `around`
// points whose radius follows a rounded nose and a longer tapering tail.
void hull(Geometry& g, int rings, int around) {
    constexpr float pi = 3.14159265f;
    const auto radius = [](float t) {
        // t from -1 (tail) to 1 (nose).
        const float s = t > 0.0f ? std::sqrt(std::fmax(0.0f, 1.0f - t * t * t * t))
                                 : std::pow(std::fmax(0.0f, 1.0f - t * t), 0.7f);
        return hullRadius * s;
    };
    const auto first = static_cast<std::uint32_t>(g.vertices.size());
    for (int i = 0; i <= rings; ++i) {
        const float t = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(rings);
        const float r = radius(t);
        // The slope of the outline gives the normal's lean along the axis.
        const float dt = 0.01f;
        const float slope = (radius(std::fmin(t + dt, 1.0f)) - radius(std::fmax(t - dt, -1.0f))) /
                            ((std::fmin(t + dt, 1.0f) - std::fmax(t - dt, -1.0f)) * hullHalf);
        for (int j = 0; j <= around; ++j) {
            const float a = 2.0f * pi * static_cast<float>(j) / static_cast<float>(around);
            const float c = std::cos(a), sn = std::sin(a);
            Vertex x{};
            x.p[0] = r * c;
            x.p[1] = hullAxisY + r * sn;
            x.p[2] = hullAxisZ + t * hullHalf;
            const float len = std::sqrt(1.0f + slope * slope);
            x.n[0] = c / len;
            x.n[1] = sn / len;
            x.n[2] = -slope / len;
            x.t[0] = -sn, x.t[1] = c, x.t[2] = 0.0f;
            x.b[0] = 0.0f, x.b[1] = 0.0f, x.b[2] = 1.0f;
            x.uv[0] = static_cast<float>(j) / static_cast<float>(around);
            x.uv[1] = x.p[2] / 6.0f;
            g.vertices.push_back(x);
        }
    }
    const auto at = [&](int i, int j) { return first + static_cast<std::uint32_t>(i * (around + 1) + j); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < around; ++j)
            for (const std::uint32_t k :
                 {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i + 1, j)})
                g.indices.push_back(k);
}

// The airship: the hull with its four tail fins and the engine car under
// its nose, and the open platform hung from it on four cables, railed on
// three sides, open at the back where one steps aboard. Only the deck is
// solid: the body is a box around the deck's own mesh.
void writeAirship() {
    Part envelope{"envelope", envelopeMaterial, {}};
    hull(envelope.geometry, 24, 20);
    Geometry& fins = envelope.geometry;
    const float tail = hullAxisZ - hullHalf;
    fins.box(-0.06f, hullAxisY + 1.0f, tail + 0.6f, 0.06f, hullAxisY + 3.6f, tail + 3.6f, 2.0f);
    fins.box(-0.06f, hullAxisY - 3.6f, tail + 0.6f, 0.06f, hullAxisY - 1.0f, tail + 3.6f, 2.0f);
    fins.box(1.0f, hullAxisY - 0.06f, tail + 0.6f, 3.6f, hullAxisY + 0.06f, tail + 3.6f, 2.0f);
    fins.box(-3.6f, hullAxisY - 0.06f, tail + 0.6f, -1.0f, hullAxisY + 0.06f, tail + 3.6f, 2.0f);

    Part timber{"timber", lakesTimberMaterial, {}};
    Geometry& g = timber.geometry;
    const float hx = airshipDeckHalfX, hz = airshipDeckHalfZ;
    g.box(-hx, -0.2f, -hz, hx, 0.0f, hz, 1.0f); // the deck
    for (const float x : {-hx, hx - 0.08f}) {   // the side rails
        for (float z = -hz; z <= hz + 0.01f; z += 1.25f)
            g.box(x, 0.0f, std::fmin(z, hz - 0.08f), x + 0.08f, 1.0f, std::fmin(z, hz - 0.08f) + 0.08f, 1.0f);
        g.box(x, 1.0f, -hz, x + 0.08f, 1.08f, hz, 1.0f);
    }
    g.box(-hx, 1.0f, hz - 0.08f, hx, 1.08f, hz, 1.0f); // the front rail
    g.box(-0.04f, 0.0f, hz - 0.08f, 0.04f, 1.0f, hz, 1.0f);
    // The cables from the deck's corners up into the hull.
    const float hullBottom = hullAxisY - hullRadius;
    for (const float x : {-hx + 0.1f, hx - 0.1f})
        for (const float z : {-hz + 0.1f, hz - 0.1f})
            g.box(x - 0.03f, 1.08f, z - 0.03f, x + 0.03f, hullBottom + 0.4f, z + 0.03f, 1.0f);
    // The engine car under the nose, its struts and its propeller.
    const float carZ = hullAxisZ + 0.45f * hullHalf;
    g.box(-0.7f, hullBottom - 1.3f, carZ - 2.0f, 0.7f, hullBottom - 0.3f, carZ + 1.5f, 1.0f);
    for (const float z : {carZ - 1.6f, carZ + 1.1f})
        g.box(-0.05f, hullBottom - 0.3f, z, 0.05f, hullBottom + 0.3f, z + 0.1f, 1.0f);
    g.box(-0.9f, hullBottom - 0.9f, carZ - 2.15f, 0.9f, hullBottom - 0.7f, carZ - 2.05f, 1.0f);
    writeMesh(airshipMesh, {envelope, timber});

    Part deck{"timber", lakesTimberMaterial, {}};
    deck.geometry.box(-hx, -0.2f, -hz, hx, 0.0f, hz, 1.0f);
    writeMesh(airshipBodyMesh, {deck});
}

void lakesRooms(LevelPlan& plan) {
    const char* names[2][2] = {{"west_shore", "west_lake"}, {"east_shore", "east_lake"}};
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 2; ++row)
            addRoom(plan, names[column][row],
                    hillRoom(column, row, lakesCell, lakesSteps, lakesHeight, shoreMaterial, rockMaterial));
    portalAcrossZ(plan, 0, 1, lakesCell, 0, lakesCell, -6, 24);
    portalAcrossZ(plan, 2, 3, lakesCell, lakesCell, 2 * lakesCell, -6, 24);
    portalAcrossX(plan, 0, 2, lakesCell, 0, lakesCell, -6, 24);
    portalAcrossX(plan, 1, 3, lakesCell, lakesCell, 2 * lakesCell, -6, 24);
}

// The bridge in its own frame (the origin on the water under its middle,
// the road along z): seven sections of deck planks on their stringers, two
// trestle bents standing in the channel and a rail on each side. The whole
// bridge is one mesh; each part is also a mesh of its own, where it stood,
// for the pieces the charge throws.
void writeBridge() {
    const std::string folder = "base/effect/lakes/";
    Part whole{"timber", lakesTimberMaterial, {}};
    const auto piece = [&](const std::string& name, const std::function<void(Geometry&)>& shape) {
        Part part{"timber", lakesTimberMaterial, {}};
        shape(part.geometry);
        writeMesh(folder + name + ".mesh", {part});
        shape(whole.geometry);
    };
    const float sectionLength = 2.0f * bridgeHalf / 7.0f;
    for (int i = 0; i < 7; ++i) {
        const float z0 = -bridgeHalf + sectionLength * static_cast<float>(i), z1 = z0 + sectionLength;
        piece("deck" + std::to_string(i + 1), [&](Geometry& g) {
            // Planks across the road, a finger's gap between them.
            for (float z = z0; z + 0.3f <= z1 + 0.01f; z += 0.32f)
                g.box(-lakesDeckHalf, lakesDeckTop - deckThick, z, lakesDeckHalf, lakesDeckTop, z + 0.3f, 1.0f);
            for (const float x : {-lakesDeckHalf + 0.2f, lakesDeckHalf - 0.5f})
                g.box(x, lakesDeckTop - deckThick - 0.3f, z0, x + 0.3f, lakesDeckTop - deckThick, z1, 1.0f);
        });
    }
    for (int i = 0; i < 2; ++i) {
        const float z = i == 0 ? -2.5f : 2.3f;
        piece("bent" + std::to_string(i + 1), [&](Geometry& g) {
            for (const float x : {-lakesDeckHalf + 0.2f, lakesDeckHalf - 0.5f})
                g.box(x, bedHeight - 0.3f, z, x + 0.3f, lakesDeckTop - deckThick - 0.3f, z + 0.3f, 1.0f);
            g.box(-lakesDeckHalf, lakesDeckTop - deckThick - 0.6f, z - 0.05f, lakesDeckHalf, lakesDeckTop - deckThick - 0.3f,
                  z + 0.35f, 1.0f);
        });
    }
    for (int i = 0; i < 2; ++i) {
        const float x = i == 0 ? -lakesDeckHalf : lakesDeckHalf - 0.12f;
        piece("rail" + std::to_string(i + 1), [&](Geometry& g) {
            for (float z = -bridgeHalf; z < bridgeHalf; z += 2.0f)
                g.box(x, lakesDeckTop, z, x + 0.12f, lakesDeckTop + 0.95f, z + 0.12f, 1.0f);
            g.box(x, lakesDeckTop + 0.95f, -bridgeHalf, x + 0.12f, lakesDeckTop + 1.07f, bridgeHalf, 1.0f);
        });
    }
    writeMesh(folder + "bridge.mesh", {whole});
}

// Three riflemen holding the bridge from the far shore, each by a crate,
// looking down the road.
void placeGuard(LevelPlan& plan) {
    struct Post {
        const char* name;
        float x, z;
    };
    constexpr Post posts[] = {{"lakes_rifleman_1", 28.5f, 41.0f},
                              {"lakes_rifleman_2", 35.5f, 42.0f},
                              {"lakes_rifleman_3", 31.0f, 49.0f}};
    for (const Post& post : posts) {
        placeNPC(plan, post.name, postSoldierGuy, lakesGround(post.x, post.z), lakesGround(roadX, approachZ));
        placeCrate(plan, post.x, lakesHeight(post.x, post.z - 1.4f), post.z - 1.4f, 10.0f);
    }
    placeBarrel(plan, 29.8f, lakesHeight(29.8f, 48.0f), 48.0f);
}

float airshipDeckY(float x, float z) {
    return lakesHeight(x, z) + airshipDeckStep;
}

zv::Ref<zv::Event> flyTo(const std::string& destination) {
    zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventPlatformMove);
    auto& move = static_cast<zv::PlatformMoveEvent&>(*event);
    move.destination = destination;
    move.linearSpeed = units(4.0f);
    move.linearAccel = units(1.0f);
    move.angularAccel = 1.5f;
    move.hugsGround = 0;
    return event;
}

// The airship moored on the west meadow, and its way: out over the west
// lake, then in to land beside the bridge's near end, where it stays.
// Stepping onto its deck gives it its health, shown on the player's display
// while it flies, and casts it off.
void placeAirship(LevelPlan& plan) {
    writeAirship();
    zv::Ref<zv::PlatformObject> airship = placePlatform(
        plan, airshipMesh, airshipMoorX, airshipDeckY(airshipMoorX, airshipMoorZ), airshipMoorZ);
    if (airship.isNull())
        return;
    airship->setName(lakesAirshipName);
    placeHints(plan,
               {{"lakes_airship_over",
                 zv::hintSeek,
                 zv::Vector4(airshipOverX, airshipOverY, airshipOverZ, 1.0f),
                 {{lakesAirshipLandingName, 1.0f}},
                 3.0f},
                {lakesAirshipLandingName,
                 zv::hintSeek,
                 zv::Vector4(airshipLandX, airshipDeckY(airshipLandX, airshipLandZ), airshipLandZ, 1.0f),
                 {},
                 1.0f}});

    const float deck = airshipDeckY(airshipMoorX, airshipMoorZ);
    zv::Ref<zv::TriggerObject> board =
        addTriggerVolume(plan, lakesAirshipBoardName, airshipMoorX, deck + 1.0f, airshipMoorZ,
                         airshipDeckHalfX - 0.1f, 1.0f, airshipDeckHalfZ - 0.1f);
    if (board.isNull())
        return;
    zv::Trigger& aboard = *board->getTrigger();
    aboard.activation = zv::triggerEnterOnce;
    aboard.activatorFilter = zv::activatorPlayerOnly;
    aboard.addConnection(
        "player", message(plan, "The airship casts off: it takes you over the lake to the bridge."), 0.0f);
    zv::Ref<zv::Event> health = zv::EventFactory::create(zv::eventPlatformHealthSetup);
    auto& setup = static_cast<zv::PlatformHealthSetupEvent&>(*health);
    setup.maxHealth = lakesAirshipHealth;
    setup.startFull = 1;
    setup.ignorePlayerDamage = 1;
    aboard.addConnection(lakesAirshipName, health, 0.0f);
    aboard.addConnection(lakesAirshipName, flyTo("lakes_airship_over"), 1.5f);
}

constexpr std::int32_t skirtObjective = 1;
constexpr std::int32_t blowObjective = 2;

// The mission's job: the start announces the road between the lakes; the
// approach sends the riflemen to cover; the bridge's near end completes the
// first objective and announces the second; the charge set on the bridge
// blows it when its fuse has burnt and only then opens the far shore, whose
// reaching completes the mission and leaves for the hub.
void placeLakesJob(LevelPlan& plan) {
    zv::Ref<zv::TriggerObject> start =
        placeSignal(plan, "lakes_start", lakesGround(2.0f, 2.0f) - zv::Vector4(0, 30, 0, 0), true);
    zv::Ref<zv::TriggerObject> approach = addTriggerVolume(plan, "lakes_approach", roadX, meadowHeight + 1.0f,
                                                           approachZ, roadHalf + 4.0f, 2.0f, 2.0f);
    zv::Ref<zv::TriggerObject> nearEnd =
        addTriggerVolume(plan, "lakes_bridge_end", roadX, meadowHeight + 1.0f, channelZ - bridgeHalf - 1.5f,
                         roadHalf, 2.0f, 1.5f);
    zv::Ref<zv::TriggerObject> charge =
        addTriggerVolume(plan, "lakes_charge", roadX, lakesDeckTop + 1.0f, channelZ, lakesDeckHalf, 1.2f, 1.5f);
    zv::Ref<zv::TriggerObject> farShore = addTriggerVolume(
        plan, "lakes_far_shore", roadX, meadowHeight + 1.0f, farShoreZ, roadHalf + 5.0f, 2.5f, 3.0f);
    if (start.isNull() || approach.isNull() || nearEnd.isNull() || charge.isNull() || farShore.isNull())
        return;

    start->getTrigger()->addConnection(
        "player",
        announce(plan, skirtObjective, "Skirt the lakes: follow the road north between them to the bridge.",
                 "The road is lost.", "lakes_bridge_end"),
        1.0f);

    zv::Trigger& seen = *approach->getTrigger();
    seen.activation = zv::triggerEnterOnce;
    seen.activatorFilter = zv::activatorPlayerOnly;
    for (const char* man : {"lakes_rifleman_1", "lakes_rifleman_2", "lakes_rifleman_3"}) {
        zv::Ref<zv::Event> hide = zv::EventFactory::create(zv::eventCharacterHide);
        static_cast<zv::CharacterHideEvent&>(*hide).hideFrom = "player";
        seen.addConnection(man, hide, 0.2f);
    }
    seen.addConnection("player", message(plan, "Riflemen at the far end of the bridge: they take cover."),
                       0.5f);

    zv::Trigger& reached = *nearEnd->getTrigger();
    reached.activation = zv::triggerEnterOnce;
    reached.activatorFilter = zv::activatorPlayerOnly;
    reached.addConnection("player", completion(skirtObjective), 0.0f);
    reached.addConnection("player",
                          announce(plan, blowObjective,
                                   "Blow the bridge: set the charge at its middle and get to the far shore.",
                                   "The bridge still stands.", "lakes_charge"),
                          0.5f);

    zv::Trigger& set = *charge->getTrigger();
    set.activation = zv::triggerPromptOnce;
    set.activatorFilter = zv::activatorPlayerOnly;
    set.usePrompt = "Set the charge";
    set.useTime = 1.0f;
    set.addConnection("player", message(plan, "The fuse is lit: get off the bridge!"), 0.0f);
    set.addConnection("lakes_bridge", zv::EventFactory::create(zv::eventActivate), lakesFuseSeconds);
    set.addConnection("lakes_far_shore", zv::EventFactory::create(zv::eventActivate),
                      lakesFuseSeconds + 0.5f);

    // The far shore waits for the blast: a player already standing there
    // when it opens is taken at once.
    zv::Trigger& across = *farShore->getTrigger();
    across.activation = zv::triggerEnterOnce;
    across.activatorFilter = zv::activatorPlayerOnly;
    across.enabled = false;
    placeMissionEnd(plan, across, blowObjective, "The bridge is down and you are across: back to the lines.",
                    0.0f, lakesLeaveSeconds, hubLevel);
}

} // namespace

void buildLakes() {
    writeLakesTextures();
    writeAirshipTexture();
    writeBridge();
    LevelPlan plan;
    const std::string folder = lakesLevel.substr(0, lakesLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = lakesLevel.substr(folder.size() + 1, lakesLevel.size() - folder.size() - 5);
    plan.title = "The Lakes";
    plan.briefing = "Take the road between the lakes, blow the bridge over their channel and get across.";
    plan.level->environmentName = "base/sky/clear/environment.env";
    lakesRooms(plan);
    startPhysics();
    // One sheet of water over both lakes and the channel; the causeway and
    // the meadows stand above it.
    placePond(plan, roadX, 0.0f, channelZ, 2 * lakesCell - 4.0f, 42.0f, 3.0f, false);
    // Reeds in the shallows along the causeway on both lakes' sides.
    for (const float x : {westLake.x + westLake.rx + 1.5f, eastLake.x - eastLake.rx - 1.5f})
        placeUnderbrush(plan, x < roadX ? "lakes_reeds_west" : "lakes_reeds_east", villageReedsFile,
                        zv::Vector4(x, 1.0f, channelZ, 1.0f), 0.0f, 7.0f, 30.0f);
    placeEffectObject(plan, bridgeEffect, "lakes_bridge", zv::Vector4(roadX, 0.0f, channelZ, 1.0f));
    // The road from the start to the bridge, and on from its far end.
    placeDecalChain(plan, "lakes_road_south", roadDecal,
                    {lakesGround(roadX, 2.0f), lakesGround(roadX, 10.0f), lakesGround(roadX, 17.0f),
                     lakesGround(roadX, channelZ - bridgeHalf)});
    placeDecalChain(plan, "lakes_road_north", roadDecal,
                    {lakesGround(roadX, channelZ + bridgeHalf), lakesGround(roadX, 45.0f), lakesGround(roadX, 53.0f),
                     lakesGround(roadX, 62.0f)});
    placeGuard(plan);
    placeAirship(plan);
    placeLakesJob(plan);
    placePlayerStart(plan, zv::Vector4(roadX, lakesHeight(roadX, 3.0f) + 1.5f, 3.0f, 1.0f), 180.0f);
    // A Gewehr 98 and stick grenades at the start.
    placeItem(plan, 11, "base/weapon/gewehr/gewehr.mesh", roadX + 1.5f,
              lakesHeight(roadX + 1.5f, 4.5f) + 0.01f, 4.5f);
    placeItem(plan, 18, "base/weapon/stickgrenade/stick_grenade.mesh", roadX - 1.5f,
              lakesHeight(roadX - 1.5f, 4.5f) + 0.01f, 4.5f);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // Dusk over flat water, the bridge dark across the middle.
            const float shore = 0.3f + 0.02f * std::sin(u * 17.0f);
            if (v < shore && v > shore - 0.04f && std::fabs(u - 0.5f) < 0.22f)
                return Colour{0.12f, 0.09f, 0.07f};
            if (v < shore - 0.04f)
                return Colour{mix(0.15f, 0.5f, v), mix(0.2f, 0.4f, v), mix(0.3f, 0.5f, v)};
            if (v < shore + 0.03f)
                return Colour{0.14f, 0.2f, 0.1f};
            return Colour{mix(0.85f, 0.3f, v), mix(0.5f, 0.35f, v), mix(0.35f, 0.6f, v)};
        },
        [](float u, float v) {
            // The plan from above: the lakes, the road and the bridge.
            const float x = u * 2 * lakesCell, z = v * 2 * lakesCell;
            if (std::fabs(x - roadX) < lakesDeckHalf && std::fabs(z - channelZ) < bridgeHalf)
                return Colour{0.4f, 0.28f, 0.16f};
            if (lakesHeight(x, z) < 0.0f)
                return Colour{0.2f, 0.33f, 0.5f};
            if (std::fabs(x - roadX) < roadHalf)
                return Colour{0.6f, 0.52f, 0.38f};
            return Colour{0.32f, 0.45f, 0.22f};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
