#include "tools/content/Woods.h"

#include <cmath>
#include <string>
#include <vector>

#include "tools/content/ContentWriters.h"
#include "tools/content/EffectObjectFiles.h"
#include "tools/content/EffectObjects.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Props.h"
#include "tools/content/Soldiers.h"
#include "tools/content/Trees.h"
#include "tools/content/Units.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/SoundObject.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The woods: a slope rising from the south-west to a battery's knoll

constexpr float woodsCell = 32.0f; // a 2 x 2 grid of 32 m squares
constexpr int woodsSteps = 16;

const std::string litterMaterial = "base/texturelib/woods/litter.mat";
const std::string coatMaterial = "base/texturelib/woods/coat.mat";
const std::string clothMaterial = "base/texturelib/woods/cloth.mat";

// The clearing in the middle of the woods and the battery's knoll.
constexpr float clearingX = 30.0f, clearingZ = 32.0f;
constexpr float knollX = 51.0f, knollZ = 52.0f;

float woodsHeight(float x, float z) {
    const float slope = 0.04f * (x + z);
    const float swell = 0.9f * (fractalNoise(x / (2 * woodsCell), z / (2 * woodsCell), 3, 3, 307) - 0.5f);
    const float knoll = 1.8f * std::exp(-((x - knollX) * (x - knollX) + (z - knollZ) * (z - knollZ)) / 120.0f);
    return slope + swell + knoll;
}

zv::Vector4 woodsGround(float x, float z) {
    return zv::Vector4(x, woodsHeight(x, z), z, 1.0f);
}

// The wood's trees: a band across the middle of the slope, thinning around
// the clearing and leaving the battery's field of fire open.
const std::vector<TreePlanting>& woodsTrees() {
    static const std::vector<TreePlanting> trees = {
        {12.0f, 22.0f, 30.0f, 1},  {20.0f, 27.0f, 200.0f, 0}, {16.0f, 38.0f, 110.0f, 2}, {24.0f, 44.0f, 60.0f, 1},
        {38.0f, 24.0f, 250.0f, 2}, {42.0f, 33.0f, 10.0f, 1},  {36.0f, 42.0f, 160.0f, 0}, {8.0f, 46.0f, 300.0f, 1},
        {46.0f, 20.0f, 90.0f, 0},  {28.0f, 52.0f, 220.0f, 2},
    };
    return trees;
}

// The level's textures: leaf litter, a bay coat and the caparison's cloth.
void writeWoodsTextures() {
    const std::string lib = "base/texturelib/woods/";
    std::string path = lib + "litter.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 16, 4, 311);
                          const float leaf = fractalNoise(u, v, 48, 1, 313);
                          const float moss = clamp01((fractalNoise(u, v, 4, 2, 317) - 0.45f) * 3.0f);
                          return Colour{0.36f + 0.16f * leaf - 0.12f * moss, 0.26f + 0.08f * n + 0.1f * moss,
                                        0.12f + 0.05f * n};
                      }),
           path);
    path = lib + "coat.tga";
    report(writeImage(path, 64, 64, false,
                      [](float u, float v) {
                          const float hair = fractalNoise(u * 0.2f, v, 32, 2, 331);
                          const float g = 0.3f + 0.1f * hair;
                          return Colour{g * 1.25f, g * 0.75f, g * 0.45f};
                      }),
           path);
    path = lib + "cloth.tga";
    report(writeImage(path, 64, 64, false,
                      [](float u, float v) {
                          const bool hem = v < 0.12f || std::fmod(u * 4.0f, 1.0f) < 0.06f;
                          const float weave = 0.9f + 0.1f * std::sin(u * 200.0f) * std::sin(v * 200.0f);
                          return hem ? Colour{0.75f, 0.62f, 0.25f}
                                     : Colour{0.12f * weave, 0.16f * weave, 0.34f * weave};
                      }),
           path);
}

std::vector<Part> woodsRoom(int column, int row) {
    return hillRoom(column, row, woodsCell, woodsSteps, woodsHeight, litterMaterial, rockMaterial);
}

void woodsRooms(LevelPlan& plan) {
    const char* names[2][2] = {{"approach", "woods_west"}, {"woods_east", "battery"}};
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 2; ++row)
            addRoom(plan, names[column][row], woodsRoom(column, row));
    portalAcrossZ(plan, 0, 1, woodsCell, 0, woodsCell, -4, 24);
    portalAcrossZ(plan, 2, 3, woodsCell, woodsCell, 2 * woodsCell, -4, 24);
    portalAcrossX(plan, 0, 2, woodsCell, 0, woodsCell, -4, 24);
    portalAcrossX(plan, 1, 3, woodsCell, woodsCell, 2 * woodsCell, -4, 24);
}

// A picket at the wood's southern edge, looking down the slope at the
// start; the horseman waits among the trees north of the clearing.
void placeWoodsCharacters(LevelPlan& plan) {
    placeNPC(plan, "woods_picket", postSoldierGuy, woodsGround(26.0f, 22.0f), woodsGround(4.0f, 4.0f));
    placeNPC(plan, "woods_horseman", horsemanGuy, woodsGround(34.0f, 46.0f), woodsGround(clearingX, clearingZ));
}

constexpr std::int32_t woodsScoutObjective = 1;
constexpr std::int32_t markObjective = 2;

// The mission's job: the start announces the woods; coming to their edge
// sends the picket to cover; reaching the clearing completes the first
// objective and announces the guns; reaching the guns marks them with smoke,
// completes the mission and leaves for the hub.
void placeWoodsJob(LevelPlan& plan) {
    zv::Ref<zv::TriggerObject> start =
        placeSignal(plan, "woods_start", woodsGround(2.0f, 2.0f) - zv::Vector4(0, 30, 0, 0), true);
    zv::Ref<zv::TriggerObject> edge =
        addTriggerVolume(plan, "woods_edge", 22.0f, woodsHeight(22.0f, 16.0f) + 1.0f, 16.0f, 12.0f, 4.0f, 3.0f);
    zv::Ref<zv::TriggerObject> clearing = addTriggerVolume(plan, "woods_clearing", clearingX,
                                                           woodsHeight(clearingX, clearingZ) + 1.0f, clearingZ,
                                                           5.0f, 3.0f, 5.0f);
    zv::Ref<zv::TriggerObject> battery = addTriggerVolume(plan, "woods_battery", knollX,
                                                          woodsHeight(knollX, knollZ) + 1.0f, knollZ, 5.0f, 3.0f, 4.0f);
    if (start.isNull() || edge.isNull() || clearing.isNull() || battery.isNull())
        return;

    start->getTrigger()->addConnection(
        "player",
        announce(plan, woodsScoutObjective, "Scout the woods: reach the clearing in their middle.",
                 "The woods are lost.", "woods_clearing"),
        1.0f);

    zv::Trigger& cover = *edge->getTrigger();
    cover.activation = zv::triggerEnterOnce;
    cover.activatorFilter = zv::activatorPlayerOnly;
    zv::Ref<zv::Event> hide = zv::EventFactory::create(zv::eventCharacterHide);
    static_cast<zv::CharacterHideEvent&>(*hide).hideFrom = "player";
    cover.addConnection("woods_picket", hide, 0.2f);
    cover.addConnection("player", message(plan, "A picket at the wood's edge: he runs for cover."), 0.5f);

    zv::Trigger& scouted = *clearing->getTrigger();
    scouted.activation = zv::triggerEnterOnce;
    scouted.activatorFilter = zv::activatorPlayerOnly;
    scouted.addConnection("player", completion(woodsScoutObjective), 0.0f);
    scouted.addConnection("player",
                          announce(plan, markObjective, "Mark the guns on the knoll north-east of the woods.",
                                   "The guns were not marked.", "woods_battery"),
                          0.5f);
    scouted.addConnection("player", message(plan, "Hooves in the trees: a horseman!"), 1.0f);

    zv::Trigger& marked = *battery->getTrigger();
    marked.activation = zv::triggerEnterOnce;
    marked.activatorFilter = zv::activatorPlayerOnly;
    marked.addConnection("woods_marker", zv::EventFactory::create(zv::eventActivate), 0.0f);
    marked.addConnection("player", completion(markObjective), 0.5f);
    marked.addConnection("player", message(plan, "The guns are marked: back to the lines."), 0.5f);
    marked.addConnection("player", leaveFor(hubLevel), woodsLeaveSeconds);
}

// The horse in the horseman's pelvis frame (his bind pose stands the pelvis
// 1 m above his feet, facing +z): its back under his seat, a caparison to
// the fetlocks over his legs, four legs, the neck, head and tail.
void writeHorseMesh() {
    Part coat{"coat", coatMaterial, {}}, cloth{"cloth", clothMaterial, {}};
    Geometry& g = coat.geometry;
    g.box(-0.28f, -0.5f, -0.95f, 0.28f, -0.02f, 0.95f, 1.0f);
    for (const float x : {-0.18f, 0.12f})
        for (const float z : {-0.75f, 0.65f})
            g.box(x, -1.0f, z, x + 0.1f, -0.45f, z + 0.12f, 1.0f);
    // The neck rises forward in three steps; the head reaches out and down.
    g.box(-0.13f, -0.25f, 0.8f, 0.13f, 0.15f, 1.1f, 1.0f);
    g.box(-0.12f, 0.05f, 0.95f, 0.12f, 0.45f, 1.2f, 1.0f);
    g.box(-0.11f, 0.3f, 1.1f, 0.11f, 0.6f, 1.3f, 1.0f);
    g.box(-0.1f, 0.28f, 1.25f, 0.1f, 0.5f, 1.72f, 1.0f);
    g.box(-0.09f, 0.58f, 1.18f, -0.04f, 0.72f, 1.24f, 1.0f);
    g.box(0.04f, 0.58f, 1.18f, 0.09f, 0.72f, 1.24f, 1.0f);
    g.box(-0.05f, -0.55f, -1.08f, 0.05f, -0.1f, -0.95f, 1.0f);
    // The caparison hangs from the saddle to a hand above the ground.
    cloth.geometry.box(-0.34f, -0.88f, -0.85f, 0.34f, -0.05f, 0.78f, 1.0f);
    cloth.geometry.box(-0.3f, -0.05f, -0.35f, 0.3f, 0.05f, 0.25f, 1.0f);
    writeMesh(horseMesh, {coat, cloth});
}

// The horse's three gaits as the loops its footsteps play while it moves:
// each a bar of hoof beats (a knock of noise over a low thud), the walk's
// four even beats, the trot's two and the gallop's three-beat roll.
void writeHorseGaits() {
    struct Gait {
        const char* file;
        float bar;
        std::vector<float> beats; // within the bar, 0 ... 1
    };
    const Gait gaits[] = {
        {"base/sound/horses/horsewalk2.wav", 1.2f, {0.0f, 0.25f, 0.5f, 0.75f}},
        {"base/sound/horses/horsetrot2.wav", 0.7f, {0.0f, 0.5f}},
        {"base/sound/horses/horsegallop2.wav", 0.45f, {0.0f, 0.12f, 0.24f}},
    };
    for (const Gait& gait : gaits) {
        const bool written = writeSound(gait.file, gait.bar, [&gait](float t) {
            float sum = 0.0f;
            for (const float beat : gait.beats) {
                const float since = t - beat * gait.bar;
                if (since < 0.0f || since > 0.12f)
                    continue;
                const float knock = std::exp(-since * 90.0f) * noiseAt(t, 4000.0f);
                const float thud = std::exp(-since * 35.0f) * std::sin(2.0f * pi * 95.0f * since);
                sum += 0.5f * knock + 0.6f * thud;
            }
            return sum;
        });
        report(written, gait.file);
    }
}

} // namespace

void writeHorseman() {
    writeHorseMesh();
    writeHorseGaits();
    writeText(horsemanGuy,
              guyInUnits(std::string("// A horseman: a soldier on his horse, riding down whoever he sees.\n") +
                         soldierBodyKeys() +
                         "Health 150\nMaxHealth 150\nWalkSpeed 3\nJogSpeed 6\nRunSpeed 9\nTeam Team2\n"
                         "AiConfig base/ai/mountedhorse.aiconf\nHorseFeet\n"
                         "Item Horse {\n    Name horse\n    Mesh " +
                         horseMesh + "\n    Bone pelvis\n    Drop 0\n}\n"));
}

void buildWoods() {
    writeWoodsTextures();
    writeHorseman();
    LevelPlan plan;
    const std::string folder = woodsLevel.substr(0, woodsLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = woodsLevel.substr(folder.size() + 1, woodsLevel.size() - folder.size() - 5);
    plan.title = "The Woods";
    plan.briefing = "Scout the woods on the slope ahead, then mark the enemy's guns beyond them.";
    plan.level->environmentName = "base/sky/dusk/environment.env";
    woodsRooms(plan);
    startPhysics();
    placeGroup(plan, woodsGround(28.0f, 34.0f));
    plantTrees(plan, woodsTrees(), woodsHeight);
    // The wind in the tree tops over the clearing: louder as it blows harder.
    if (zv::Ref<zv::SoundObject> wind = placeSound(plan, "base/sound/ambient/wind.wav", woodsGround(30.0f, 36.0f));
        wind.isValid()) {
        wind->setName("woods_wind");
        wind->setFollowWind(true);
    }
    // The battery: two cannons on the knoll, their ammunition crates and a
    // powder barrel beside them, and the smoke pot that marks them.
    placeItem(plan, 27, "base/weapon/cannon/cannon.mesh", knollX - 2.5f, woodsHeight(knollX - 2.5f, knollZ),
              knollZ);
    placeItem(plan, 27, "base/weapon/cannon/cannon.mesh", knollX + 2.5f, woodsHeight(knollX + 2.5f, knollZ - 1.0f),
              knollZ - 1.0f);
    placeCrate(plan, knollX, woodsHeight(knollX, knollZ + 2.5f), knollZ + 2.5f, 20.0f);
    placeCrate(plan, knollX + 1.2f, woodsHeight(knollX + 1.2f, knollZ + 2.8f), knollZ + 2.8f, -10.0f);
    placeBarrel(plan, knollX - 1.5f, woodsHeight(knollX - 1.5f, knollZ + 2.6f), knollZ + 2.6f);
    placeEffectObject(plan, gunMarkerEffect, "woods_marker", woodsGround(knollX, knollZ - 2.0f));
    placeWoodsCharacters(plan);
    placeWoodsJob(plan);
    placePlayerStart(plan, zv::Vector4(4.0f, woodsHeight(4.0f, 4.0f) + 1.5f, 4.0f, 1.0f), -135.0f);
    // A Gewehr 98 and a Luger beside the start, taken on arrival.
    placeItem(plan, 11, "base/weapon/gewehr/gewehr.mesh", 6.0f, woodsHeight(6.0f, 4.5f) + 0.01f, 4.5f);
    placeItem(plan, 13, "base/weapon/luger/luger_npc.mesh", 4.5f, woodsHeight(4.5f, 6.0f) + 0.01f, 6.0f);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // Dusk over the wooded slope, the guns' barrels on the skyline.
            const float land = 0.3f + 0.15f * u + 0.04f * std::sin(u * 37.0f);
            const float crowns = land + 0.08f * std::fabs(std::sin(u * 23.0f));
            const bool gun = u > 0.78f && u < 0.86f && v > land + 0.02f && v < land + 0.035f;
            if (gun || v < land)
                return Colour{0.1f, 0.12f, 0.08f};
            if (v < crowns && u < 0.7f)
                return Colour{0.08f, 0.2f, 0.1f};
            return Colour{mix(0.8f, 0.25f, v), mix(0.45f, 0.3f, v), mix(0.3f, 0.55f, v)};
        },
        [](float u, float v) {
            // The plan from above: the woods, the clearing and the knoll.
            const float x = u * 2 * woodsCell, z = v * 2 * woodsCell;
            if (std::hypot(x - knollX, z - knollZ) < 4.0f)
                return Colour{0.7f, 0.2f, 0.15f};
            for (const TreePlanting& t : woodsTrees())
                if (std::hypot(x - t.x, z - t.z) < 3.0f)
                    return Colour{0.1f, 0.3f, 0.12f};
            const float h = clamp01(woodsHeight(x, z) / 6.0f);
            return Colour{0.45f + 0.2f * h, 0.42f + 0.15f * h, 0.25f};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
