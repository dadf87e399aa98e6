#include "tools/content/Bridge.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ai/AiHintObject.h"
#include "ai/FormationObject.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Destruction.h"
#include "tools/content/EffectObjectFiles.h"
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
#include "tools/content/Units.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/LogicTrigger.h"
#include "world/SpawnObject.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The bridge: meadows either side of a creek that runs north to south,
// the road from the west crossing it on a stone bridge

constexpr float bridgeCell = 32.0f; // a 5 x 2 grid of 32 m squares
constexpr int bridgeColumns = 5, bridgeRows = 2;
constexpr int bridgeSteps = 16;

const std::string bridgeMeadowMaterial = "base/texturelib/bridge/meadow.mat";
const std::string bridgeStoneMaterial = "base/texturelib/bridge/stone.mat";
const std::string bridgeTimberMaterial = "base/texturelib/bridge/timber.mat";

// The creek's line, the road's, and the bridge: its deck from the west bank
// to the east, its width across the road and the top of its deck; the
// barricade stands across the middle of it.
constexpr float bridgeCreekX = 34.0f, roadZ = 24.0f;
constexpr float deckFrom = 22.0f, deckTo = 46.0f, deckHalf = 2.5f, bridgeDeckTop = 0.15f;
constexpr float parapetHeight = 1.0f, parapetThick = 0.4f;
constexpr float barricadeX = bridgeCreekX;

// The ground: a gentle swell, flattened along the road, and the creek's
// valley cut through it.
float bridgeHeight(float x, float z) {
    const float swell = 0.9f * (fractalNoise(x / (2 * bridgeCell), z / (2 * bridgeCell), 3, 3, 601) - 0.5f);
    const float road = std::exp(-(z - roadZ) * (z - roadZ) / 30.0f);
    const float valley = -3.2f * std::exp(-(x - bridgeCreekX) * (x - bridgeCreekX) / 28.0f);
    return swell * (1.0f - road) + valley;
}

float bridgeCreekLevel() {
    return -1.7f;
}

zv::Vector4 bridgeGround(float x, float z) {
    return zv::Vector4(x, bridgeHeight(x, z), z, 1.0f);
}

// On the road (its packed earth on the map): 1 on it, fading beside it.
float roadShare(float x, float z) {
    (void)x;
    return clamp01((2.6f - std::fabs(z - roadZ)) / 1.2f);
}

void writeBridgeTextures() {
    const std::string lib = "base/texturelib/bridge/";
    const auto image = [](const std::string& path, const std::function<Colour(float, float)>& pattern) {
        report(writeImage(path, 128, 128, false, pattern), path);
    };
    image(lib + "meadow.tga", [](float u, float v) {
        // Wet creek-side meadow, rushes in clumps.
        const float n = fractalNoise(u, v, 16, 4, 611);
        const float rush = fractalNoise(u, v, 64, 1, 613);
        return Colour{0.3f + 0.1f * n, 0.45f + 0.18f * rush, 0.18f + 0.06f * n};
    });
    image(lib + "stone.tga", [](float u, float v) {
        // Coursed grey limestone: rows of blocks with dark joints.
        const float n = fractalNoise(u, v, 16, 3, 617);
        const float course = std::fmod(v * 8.0f, 1.0f);
        const float block = std::fmod(u * 4.0f + (std::fmod(v * 8.0f, 2.0f) < 1.0f ? 0.0f : 0.5f), 1.0f);
        const bool joint = course < 0.06f || block < 0.03f;
        const float g = joint ? 0.3f : 0.58f + 0.14f * n;
        return Colour{g, g * 0.97f, g * 0.9f};
    });
    image(lib + "timber.tga", [](float u, float v) {
        // Weathered planks and beams.
        const float grain = fractalNoise(u * 0.1f, v, 64, 2, 619);
        const float g = 0.32f + 0.2f * grain;
        return Colour{g * 1.1f, g * 0.85f, g * 0.6f};
    });
}

// The barricade in its own frame (the middle of the deck at its top, the
// road along x): an overturned cart and three beams across the deck, whole
// and as the pieces the charge throws.
void bridgeWriteBarricade() {
    const std::string folder = "base/effect/bridge/";
    const float half = deckHalf - parapetThick - 0.05f;
    const auto cart = [half](Geometry& g) {
        g.box(-0.7f, 0.0f, -half, 0.7f, 1.1f, half * 0.4f, 1.0f);
        g.box(-0.5f, 1.1f, -half + 0.2f, 0.5f, 1.25f, half * 0.4f - 0.2f, 1.0f);
    };
    const auto beam = [half](Geometry& g, int i) {
        const float x = 0.9f + 0.35f * static_cast<float>(i), y = 0.3f + 0.45f * static_cast<float>(i);
        g.box(x - 0.15f, y - 0.15f, -half, x + 0.15f, y + 0.15f, half, 1.0f);
    };
    Part whole{"timber", bridgeTimberMaterial, {}};
    cart(whole.geometry);
    for (int i = 0; i < 3; ++i)
        beam(whole.geometry, i);
    writeMesh(folder + "barricade.mesh", {whole});
    Part wreck{"timber", bridgeTimberMaterial, {}};
    cart(wreck.geometry);
    writeMesh(folder + "cart.mesh", {wreck});
    for (int i = 0; i < 3; ++i) {
        Part piece{"timber", bridgeTimberMaterial, {}};
        beam(piece.geometry, i);
        writeMesh(folder + "beam" + std::to_string(i + 1) + ".mesh", {piece});
    }
}

// One room of the field; the bridge stands across the first two rooms the
// road runs through, its deck on two piers in the creek's bed, a parapet
// along each side; each room holds the part of it over its own ground.
std::vector<Part> bridgeRoom(int column, int row) {
    std::vector<Part> parts = hillRoom(column, row, bridgeCell, bridgeSteps, bridgeHeight, bridgeMeadowMaterial,
                                       rockMaterial, bridgeColumns, bridgeRows);
    if (row == 0 && column < 2) {
        Part stone{"stone", bridgeStoneMaterial, {}};
        const float roomFrom = static_cast<float>(column) * bridgeCell, roomTo = roomFrom + bridgeCell;
        // A box of the bridge, cut to the room's span along x.
        const auto block = [&](float x0, float y0, float z0, float x1, float y1, float z1) {
            x0 = std::fmax(x0, roomFrom);
            x1 = std::fmin(x1, roomTo);
            if (x1 > x0)
                stone.geometry.box(x0, y0, z0, x1, y1, z1, 2.0f);
        };
        const float z0 = roadZ - deckHalf, z1 = roadZ + deckHalf;
        block(deckFrom, bridgeDeckTop - 0.7f, z0, deckTo, bridgeDeckTop, z1);
        for (const float pier : {bridgeCreekX - 4.0f, bridgeCreekX + 4.0f})
            block(pier - 0.8f, bridgeHeight(pier, roadZ) - 1.0f, z0 - 0.3f, pier + 0.8f, bridgeDeckTop - 0.7f,
                  z1 + 0.3f);
        block(deckFrom + 2.0f, bridgeDeckTop, z0, deckTo - 2.0f, bridgeDeckTop + parapetHeight, z0 + parapetThick);
        block(deckFrom + 2.0f, bridgeDeckTop, z1 - parapetThick, deckTo - 2.0f, bridgeDeckTop + parapetHeight, z1);
        if (!stone.geometry.vertices.empty())
            parts.push_back(stone);
    }
    return parts;
}

void bridgeRooms(LevelPlan& plan) {
    const char* names[bridgeColumns][bridgeRows] = {{"west_road", "west_meadow"},
                                                    {"creek_road", "creek_meadow"},
                                                    {"east_road", "east_meadow"},
                                                    {"far_road", "far_meadow"},
                                                    {"rear_road", "rear_meadow"}};
    for (int column = 0; column < bridgeColumns; ++column)
        for (int row = 0; row < bridgeRows; ++row)
            addRoom(plan, names[column][row], bridgeRoom(column, row));
    const auto index = [](int column, int row) {
        return static_cast<std::size_t>(column * bridgeRows + row);
    };
    for (int column = 0; column < bridgeColumns; ++column)
        portalAcrossZ(plan, index(column, 0), index(column, 1), bridgeCell, column * bridgeCell,
                      (column + 1) * bridgeCell, -6, 24);
    for (int column = 0; column + 1 < bridgeColumns; ++column)
        for (int row = 0; row < bridgeRows; ++row)
            portalAcrossX(plan, index(column, row), index(column + 1, row), (column + 1) * bridgeCell,
                          row * bridgeCell, (row + 1) * bridgeCell, -6, 24);
}

// The company: four riflemen and their officer on the far bank's road,
// facing the bridge. The level's start marches them down the road along a
// chain of two hints to short of the bridge; the barricade's fall sends them
// over it along the assault chain, halting for volleys on sight of the
// player and falling back down the road once half of them are down. Their
// sappers wait at a spawn point south of the road.
void placeCompany(LevelPlan& plan) {
    placeFormation(plan, "bridge_company", bridgeGround(70.0f, roadZ), 4, bridgeHeight, -90.0f, columnRiflemanGuy,
                   columnOfficerGuy);
    placeHints(
        plan,
        {{"bridge_patrol_1", zv::hintSeek, bridgeGround(66.0f, roadZ), {{"bridge_patrol_2", 1.0f}}, 4.5f, -90.0f},
         {"bridge_patrol_2", zv::hintSeek, bridgeGround(62.0f, roadZ), {}, 4.5f, -90.0f},
         {"bridge_assault_1",
          zv::hintSeek,
          bridgeGround(deckTo + 2.0f, roadZ),
          {{"bridge_assault_2", 1.0f}},
          4.5f,
          -90.0f},
         {"bridge_assault_2",
          zv::hintSeek,
          zv::Vector4(barricadeX, bridgeDeckTop, roadZ, 1.0f),
          {{"bridge_assault_3", 1.0f}},
          4.5f,
          -90.0f},
         {"bridge_assault_3", zv::hintSeek, bridgeGround(deckFrom - 2.0f, roadZ), {}, 4.5f, -90.0f},
         // Where the sappers run to: the deck behind the barricade.
         {"bridge_sapper_post",
          zv::hintSeek,
          zv::Vector4(barricadeX + 5.0f, bridgeDeckTop, roadZ, 1.0f),
          {},
          2.0f,
          -90.0f}});
    placeSpawnPoint(plan, "bridge_sappers", laneGrenadierGuy, bridgeGround(76.0f, 6.0f), bridgeGround(barricadeX, roadZ));
}

constexpr std::int32_t bridgeTakeObjective = 1;
constexpr std::int32_t bridgeHoldObjective = 2;
constexpr const char* companyMembers[] = {"bridge_company_1", "bridge_company_2", "bridge_company_3",
                                          "bridge_company_4", "bridge_company_officer"};

zv::Ref<zv::Event> companyOrder(const char* mode) {
    zv::Ref<zv::Event> order = zv::EventFactory::create(zv::eventFormationMode);
    static_cast<zv::FormationModeEvent&>(*order).setMode(mode);
    return order;
}

// The mission's job: the start announces the barricade and marches the
// company down to the bridge; coming to the bridge's west end brings two
// sappers out at a run; the charge laid at the barricade and fired blows it
// (a damage event of the charge's kind), which takes the bridge, sends the
// company over it and announces the hold. The bridge is held once the
// company has fallen back down the far road (or is dead) and the sappers
// are dead: then its far end, entered or stood on, ends the mission.
void placeBridgeJob(LevelPlan& plan) {
    zv::Ref<zv::TriggerObject> start =
        placeSignal(plan, "bridge_start", bridgeGround(2.0f, 2.0f) - zv::Vector4(0, 30, 0, 0), true);
    zv::Ref<zv::TriggerObject> approach =
        addTriggerVolume(plan, "bridge_approach", deckFrom - 3.0f,
                         bridgeHeight(deckFrom - 3.0f, roadZ) + 1.0f, roadZ, 2.5f, 2.0f, 5.0f);
    zv::Ref<zv::TriggerObject> charge = addTriggerVolume(
        plan, "bridge_charge", barricadeX - 2.0f, bridgeDeckTop + 1.0f, roadZ, 1.2f, 1.2f, deckHalf - parapetThick);
    zv::Ref<zv::TriggerObject> breached =
        placeSignal(plan, "bridge_breached", zv::Vector4(barricadeX, bridgeDeckTop - 20.0f, roadZ, 1.0f), false);
    // Where the company flees to: the far road, clear of where it waits.
    zv::Ref<zv::TriggerObject> rally = addTriggerVolume(
        plan, "bridge_rally", 121.0f, bridgeHeight(121.0f, roadZ), roadZ, 39.0f, 6.0f, 20.0f);
    zv::Ref<zv::TriggerObject> farEnd =
        addTriggerVolume(plan, "bridge_far_end", deckTo + 3.0f, bridgeHeight(deckTo + 3.0f, roadZ) + 1.0f,
                         roadZ, 3.0f, 2.0f, 4.0f);
    if (start.isNull() || approach.isNull() || charge.isNull() || breached.isNull() || rally.isNull() ||
        farEnd.isNull())
        return;

    zv::Trigger& begin = *start->getTrigger();
    begin.addConnection("player",
                        announce(plan, bridgeTakeObjective, "Take the bridge: blow the barricade across it.",
                                 "The bridge stays barred.", "bridge_barricade"),
                        6.0f);
    zv::Ref<zv::Event> march = zv::EventFactory::create(zv::eventCharacterMove);
    auto& down = static_cast<zv::CharacterMoveEvent&>(*march);
    down.destination = "bridge_patrol_1";
    down.speedMode = zv::characterSpeedJog;
    begin.addConnection("bridge_company", march, 1.0f);

    zv::Trigger& reached = *approach->getTrigger();
    reached.activation = zv::triggerEnterOnce;
    reached.activatorFilter = zv::activatorPlayerOnly;
    for (const float delay : {0.5f, 1.5f}) {
        zv::Ref<zv::Event> run = zv::EventFactory::create(zv::eventCharacterSpawnAndMove);
        auto& out = static_cast<zv::CharacterSpawnAndMoveEvent&>(*run);
        out.destination = "bridge_sapper_post";
        out.speedMode = zv::characterSpeedRun;
        reached.addConnection("bridge_sappers", run, delay);
    }
    reached.addConnection("player", message(plan, "Sappers are running for the bridge!"), 0.8f);

    zv::Trigger& fuse = *charge->getTrigger();
    fuse.activation = zv::triggerPromptOnce;
    fuse.activatorFilter = zv::activatorPlayerOnly;
    fuse.usePrompt = "Light the charge";
    fuse.useTime = 1.0f;
    fuse.addConnection("player", message(plan, "The fuse is lit: get back!"), 0.0f);
    zv::Ref<zv::Event> blast = zv::EventFactory::create(zv::eventCharacterDamage);
    auto& powder = static_cast<zv::CharacterDamageEvent&>(*blast);
    powder.damageSource = "bridge_charge";
    powder.damageRate = 150.0f;
    powder.damageType = zv::damageExplosive;
    fuse.addConnection("bridge_barricade", blast, 4.0f);

    zv::Trigger& taken = *breached->getTrigger();
    taken.addConnection("player", completion(bridgeTakeObjective), 0.0f);
    zv::Ref<zv::Event> advance = zv::EventFactory::create(zv::eventFormationAdvance);
    auto& counter = static_cast<zv::FormationAdvanceEvent&>(*advance);
    counter.speedMode = zv::formationSpeedJog;
    counter.path = "bridge_assault_1";
    counter.engageThreshold = 0.0f;
    counter.retreatThreshold = 0.5f;
    taken.addConnection("bridge_company", advance, 0.5f);
    taken.addConnection("player", message(plan, "The barricade is down, and their company is coming over!"),
                        0.5f);
    taken.addConnection("player",
                        announce(plan, bridgeHoldObjective,
                                 "Keep the bridge standing: drive them off it and hold its far end.",
                                 "The bridge is lost.", "bridge_far_end"),
                        1.5f);
    taken.addConnection("bridge_rally", zv::EventFactory::create(zv::eventActivate), 0.0f);

    // The company's flight down the far road: the first of them there halts
    // it where it stands (it advances no more), and the bridge's watch on the
    // sappers begins.
    zv::Trigger& fled = *rally->getTrigger();
    fled.enabled = false;
    fled.activation = zv::triggerEnterOnce;
    fled.activatorFilter = zv::activatorTargetsOnly;
    fled.addConnection("bridge_company", companyOrder("march"), 0.0f);
    fled.addConnection("bridge_clear", zv::EventFactory::create(zv::eventActivate), 0.0f);

    // The company dead to a man counts as its flight; the sappers all dead
    // then clear the bridge and its far end ends the mission.
    const zv::Vector4 watchPoint(barricadeX, bridgeDeckTop + 4.0f, roadZ + 6.0f, 1.0f);
    placeLogicTrigger(plan, "bridge_company_down", watchPoint, zv::logicDecidedShare, 1.0f,
                      std::vector<std::string>(std::begin(companyMembers), std::end(companyMembers)),
                      "bridge_clear");
    placeLogicTrigger(plan, "bridge_clear", watchPoint + zv::Vector4(0, 0, 2, 0), zv::logicDecidedShare, 1.0f,
                      {"bridge_sappers"}, "bridge_far_end", false);

    zv::Trigger& held = *farEnd->getTrigger();
    held.enabled = false;
    held.activation = zv::triggerEnterOnce;
    held.activatorFilter = zv::activatorPlayerOnly;
    placeMissionEnd(plan, held, bridgeHoldObjective, "The bridge is ours, and still standing.", 0.5f,
                    bridgeLeaveSeconds, hubLevel);
}

} // namespace

void buildBridge() {
    writeBridgeTextures();
    bridgeWriteBarricade();
    LevelPlan plan;
    const std::string folder = bridgeLevel.substr(0, bridgeLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = bridgeLevel.substr(folder.size() + 1, bridgeLevel.size() - folder.size() - 5);
    plan.title = "The Bridge";
    plan.briefing =
        "Blow the barricade on the stone bridge, throw back their counter-attack and hold the far end.";
    plan.level->environmentName = "base/sky/dusk/environment.env";
    bridgeRooms(plan);
    startPhysics();
    // The creek under the bridge, in two reaches (one per row of rooms).
    for (const float z : {0.5f * bridgeCell, 1.5f * bridgeCell})
        placePond(plan, bridgeCreekX, bridgeCreekLevel(), z, 9.0f, bridgeCell, 2.0f, false);
    placeDestructable(plan, barricadeX, bridgeDeckTop, roadZ, bridgeBarricadeHurtEffect, bridgeBarricadeDeadEffect,
                      bridgeBarricadeEffect, "bridge_breached", "bridge_barricade");
    placeCompany(plan);
    placeBridgeJob(plan);
    placePlayerStart(plan, zv::Vector4(4.0f, bridgeHeight(4.0f, roadZ) + 1.5f, roadZ, 1.0f), -90.0f);
    // A rifle and grenades at the start; the sappers' powder by the bridge's
    // west end, and crates dragged to the far end as cover.
    placeItem(plan, 11, "base/weapon/gewehr/gewehr.mesh", 6.0f, bridgeHeight(6.0f, roadZ + 1.5f) + 0.01f,
              roadZ + 1.5f);
    placeItem(plan, 18, "base/weapon/stickgrenade/stick_grenade.mesh", 6.5f,
              bridgeHeight(6.5f, roadZ - 1.5f) + 0.01f, roadZ - 1.5f);
    placeBarrel(plan, deckFrom - 4.0f, bridgeHeight(deckFrom - 4.0f, roadZ + 4.0f), roadZ + 4.0f);
    placeCrate(plan, deckTo + 4.0f, bridgeHeight(deckTo + 4.0f, roadZ - 4.5f), roadZ - 4.5f, 20.0f);
    placeCrate(plan, deckTo + 5.5f, bridgeHeight(deckTo + 5.5f, roadZ + 4.5f), roadZ + 4.5f, -10.0f);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // The bridge's arch low over the creek at dusk, smoke beyond it.
            const float bank = 0.3f;
            const bool deck = v > bank && v < bank + 0.05f && u > 0.25f && u < 0.75f;
            const bool arch =
                v < bank && v > bank - 0.12f + 0.5f * (u - 0.5f) * (u - 0.5f) && u > 0.3f && u < 0.7f;
            const bool smoke = v > bank + 0.05f && std::hypot(u - 0.65f, v - bank - 0.2f) < 0.1f;
            if (deck || arch)
                return Colour{0.55f, 0.53f, 0.5f};
            if (smoke)
                return Colour{0.6f, 0.58f, 0.55f};
            if (v < bank)
                return std::fabs(u - 0.5f) < 0.15f ? Colour{0.2f, 0.3f, 0.4f} : Colour{0.2f, 0.34f, 0.14f};
            return Colour{mix(0.85f, 0.3f, v), mix(0.5f, 0.32f, v), mix(0.32f, 0.55f, v)};
        },
        [](float u, float v) {
            // From above: the meadows, the road, the creek and the bridge.
            const float x = u * bridgeColumns * bridgeCell, z = v * bridgeRows * bridgeCell;
            const bool onBridge = x > deckFrom && x < deckTo && std::fabs(z - roadZ) < deckHalf;
            if (onBridge)
                return std::fabs(x - barricadeX) < 0.8f ? Colour{0.45f, 0.3f, 0.15f}
                                                        : Colour{0.6f, 0.58f, 0.55f};
            if (bridgeHeight(x, z) < bridgeCreekLevel())
                return Colour{0.2f, 0.35f, 0.55f};
            const float road = roadShare(x, z);
            return Colour{mix(0.32f, 0.55f, road), mix(0.48f, 0.45f, road), mix(0.2f, 0.3f, road)};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
