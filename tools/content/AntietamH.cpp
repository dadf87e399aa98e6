#include "tools/content/AntietamH.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tools/content/Artillery.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Explosives.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Props.h"
#include "tools/content/Soldiers.h"
#include "tools/content/Squad.h"
#include "tools/content/Units.h"
#include "world/AutoTurretObject.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The heights: trampled meadow rising to a bare crown in the
// north-east, the battery's earthwork on it

constexpr float heightsCell = 32.0f; // a 2 x 2 grid of 32 m squares
constexpr int heightsSteps = 16;

const std::string antietamMeadowMaterial = "base/texturelib/heights/meadow.mat";
const std::string earthMaterial = "base/texturelib/heights/earth.mat";

// The crown's centre and height, and the battery's two guns on it, facing
// down the slope toward the start.
constexpr float crownX = 46.0f, crownZ = 46.0f, crownHeight = 7.0f;
constexpr float gunTurn = -135.0f; // from +z toward the south-west
struct AntietamGun {
    const char* gun;
    const char* turret;
    float x, z;
};
constexpr AntietamGun guns[] = {{"heights_gun_1", "heights_battery_1", 43.0f, 47.5f},
                        {"heights_gun_2", "heights_battery_2", 47.5f, 43.0f}};

float heightsHeight(float x, float z) {
    const float dx = x - crownX, dz = z - crownZ;
    const float hill = crownHeight * std::exp(-(dx * dx + dz * dz) / 420.0f);
    const float swell = 0.7f * (fractalNoise(x / (2 * heightsCell), z / (2 * heightsCell), 3, 3, 401) - 0.5f);
    return hill + swell;
}

zv::Vector4 antietamGround(float x, float z) {
    return zv::Vector4(x, heightsHeight(x, z), z, 1.0f);
}

void writeHeightsTextures() {
    const std::string lib = "base/texturelib/heights/";
    const auto image = [](const std::string& path, const std::function<Colour(float, float)>& pattern) {
        report(writeImage(path, 128, 128, false, pattern), path);
    };
    image(lib + "meadow.tga", [](float u, float v) {
        // Late-summer grass trodden into paths.
        const float n = fractalNoise(u, v, 16, 4, 409);
        const float blade = fractalNoise(u, v, 64, 1, 419);
        return Colour{0.38f + 0.12f * n, 0.46f + 0.16f * blade, 0.2f + 0.05f * n};
    });
    image(lib + "earth.tga", [](float u, float v) {
        // Dug clay, the battery's parapet.
        const float n = fractalNoise(u, v, 16, 3, 421);
        const float clod = fractalNoise(u, v, 48, 1, 431);
        return Colour{0.46f + 0.14f * n, 0.34f + 0.1f * clod, 0.22f + 0.05f * n};
    });
}

// One room; the crown's earthwork, a low parapet of dug earth in front of
// the guns, stands in the north-east room.
std::vector<Part> heightsRoom(int column, int row) {
    std::vector<Part> parts =
        hillRoom(column, row, heightsCell, heightsSteps, heightsHeight, antietamMeadowMaterial, rockMaterial);
    if (column == 1 && row == 1) {
        Part earth{"earth", earthMaterial, {}};
        // The parapet: short banks of earth on the line from the north-west
        // to the south-east, in front (south-west) of the guns, with a gap
        // between them where the way comes up.
        for (const float t : {-4.5f, -2.5f, 2.5f, 4.5f}) {
            const float x = crownX - 2.5f + t * 0.7071f, z = crownZ - 2.5f - t * 0.7071f;
            const float y = heightsHeight(x, z);
            earth.geometry.box(x - 1.1f, y - 1.0f, z - 1.1f, x + 1.1f, y + 0.9f, z + 1.1f, 2.0f);
        }
        parts.push_back(earth);
    }
    return parts;
}

void heightsRooms(LevelPlan& plan) {
    const char* names[2][2] = {{"meadow", "west_slope"}, {"south_slope", "crown"}};
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 2; ++row)
            addRoom(plan, names[column][row], heightsRoom(column, row));
    portalAcrossZ(plan, 0, 1, heightsCell, 0, heightsCell, -4, 30);
    portalAcrossZ(plan, 2, 3, heightsCell, heightsCell, 2 * heightsCell, -4, 30);
    portalAcrossX(plan, 0, 2, heightsCell, 0, heightsCell, -4, 30);
    portalAcrossX(plan, 1, 3, heightsCell, heightsCell, 2 * heightsCell, -4, 30);
}

// The battery: two cannons on the crown, each with its gun's turret at its
// muzzle, quiet until the player comes onto the slope; two gunners beside
// them.
void placeBattery(LevelPlan& plan) {
    for (const AntietamGun& gun : guns) {
        const std::uint32_t before = plan.level->allObjects.count;
        placeItem(plan, 27, "base/weapon/cannon/cannon.mesh", gun.x, heightsHeight(gun.x, gun.z), gun.z);
        if (plan.level->allObjects.count > before) {
            zv::Object& cannon = *plan.level->allObjects[plan.level->allObjects.count - 1];
            cannon.setName(gun.gun);
            zv::Matrix4 m;
            m.rotate(gunTurn, 0.0f, 1.0f, 0.0f);
            const zv::Vector4 at = cannon.getPosition();
            m.M[12] = at.x, m.M[13] = at.y, m.M[14] = at.z;
            cannon.setTransform(m);
        }
        // The muzzle, 1.3 m ahead of the trunnions down the slope.
        const float muzzleX = gun.x - 0.92f, muzzleZ = gun.z - 0.92f;
        placeTurret(plan, gun.turret, zv::weaponArtillery,
                    zv::Vector4(muzzleX, heightsHeight(gun.x, gun.z) + 0.85f, muzzleZ, 1.0f), "heights_slope");
        for (std::uint32_t i = 0; i < plan.level->allObjects.count; ++i)
            if (auto* turret = dynamic_cast<zv::AutoTurretObject*>(plan.level->allObjects[i].get());
                turret && turret->getName() == gun.turret) {
                // A shell every few seconds from each gun, falling about the
                // player rather than on him.
                turret->rateScale = 0.5f;
                turret->spread[0] = 0.08f;
                turret->spread[1] = 0.02f;
            }
    }
    placeNPC(plan, "heights_gunner_1", postSoldierGuy, antietamGround(41.0f, 50.0f), antietamGround(20.0f, 20.0f));
    placeNPC(plan, "heights_gunner_2", postSoldierGuy, antietamGround(50.5f, 41.5f), antietamGround(20.0f, 20.0f));
    placeBarrel(plan, crownX + 2.5f, heightsHeight(crownX + 2.5f, crownZ + 2.5f), crownZ + 2.5f);
    placeCrate(plan, crownX + 3.5f, heightsHeight(crownX + 3.5f, crownZ + 1.0f), crownZ + 1.0f, 20.0f);
}

// A howitzer and a trench rocket launcher left dug in on the meadow below
// the heights, a short walk up from the start: the player may shell the
// battery on the crown from afar before he storms it.
void placeFieldPieces(LevelPlan& plan) {
    struct Piece {
        zv::ItemType item;
        const char* mesh;
        float x, z;
    };
    const Piece pieces[] = {{23, "base/prop/ww1/germanartillery/ger_howitzer.mesh", 14.0f, 8.0f},
                            {24, "base/prop/ww1/trenchrocket/trenchrocketbase2.mesh", 8.0f, 14.0f}};
    for (const Piece& piece : pieces) {
        const std::uint32_t before = plan.level->allObjects.count;
        placeItem(plan, piece.item, piece.mesh, piece.x, heightsHeight(piece.x, piece.z), piece.z);
        if (plan.level->allObjects.count == before)
            continue;
        // Its barrel (along its negative z) laid on the crown.
        zv::Object& placed = *plan.level->allObjects[plan.level->allObjects.count - 1];
        zv::Matrix4 m;
        m.rotate(std::atan2(piece.x - crownX, piece.z - crownZ) * 180.0f / pi, 0.0f, 1.0f, 0.0f);
        const zv::Vector4 at = placed.getPosition();
        m.M[12] = at.x, m.M[13] = at.y, m.M[14] = at.z;
        placed.setTransform(m);
    }
}

constexpr std::int32_t stormObjective = 1;
constexpr std::int32_t silenceObjective = 2;

// The mission's job: the start gives the player his two riflemen and the
// heights to storm; the slope brings the battery's fire on him; the crown
// completes the first objective and breaks his squad up to fight on its
// own; spiking the guns silences the battery and ends the mission.
void placeHeightsJob(LevelPlan& plan) {
    placeNPC(plan, "heights_rifleman_1", allySoldierGuy, antietamGround(6.5f, 3.5f), antietamGround(crownX, crownZ));
    placeNPC(plan, "heights_rifleman_2", allySoldierGuy, antietamGround(3.5f, 6.5f), antietamGround(crownX, crownZ));
    zv::Ref<zv::TriggerObject> start =
        placeSignal(plan, "heights_start", antietamGround(4.0f, 4.0f) - zv::Vector4(0, 30, 0, 0), true);
    // The slope: the hill's south-western face, from about half way up.
    zv::Ref<zv::TriggerObject> slope = addTriggerVolume(plan, "heights_slope", 34.0f, heightsHeight(34.0f, 34.0f) + 1.0f,
                                                        34.0f, 6.0f, 4.0f, 6.0f);
    zv::Ref<zv::TriggerObject> crown = addTriggerVolume(plan, "heights_crown", crownX - 3.0f,
                                                        heightsHeight(crownX - 3.0f, crownZ - 3.0f) + 1.0f,
                                                        crownZ - 3.0f, 3.0f, 3.0f, 3.0f);
    // Behind the parapet between the two guns, where they can be spiked.
    zv::Ref<zv::TriggerObject> spike = addTriggerVolume(plan, "heights_battery", crownX,
                                                        heightsHeight(crownX, crownZ) + 1.0f, crownZ, 2.5f, 2.5f, 2.5f);
    if (start.isNull() || slope.isNull() || crown.isNull() || spike.isNull())
        return;

    zv::Trigger& begin = *start->getTrigger();
    for (const char* man : {"heights_rifleman_1", "heights_rifleman_2"}) {
        zv::Ref<zv::Event> join = zv::EventFactory::create(zv::eventCharacterJoinFormation);
        static_cast<zv::CharacterJoinFormationEvent&>(*join).formation = "player";
        begin.addConnection(man, join, 0.5f);
    }
    begin.addConnection("player",
                        announce(plan, stormObjective, "Storm the heights north-east of the meadow.",
                                 "The heights hold.", "heights_crown"),
                        8.0f);

    zv::Trigger& under = *slope->getTrigger();
    under.activation = zv::triggerEnterOnce;
    under.activatorFilter = zv::activatorPlayerOnly;
    for (const AntietamGun& gun : guns) {
        zv::Ref<zv::Event> fire = zv::EventFactory::create(zv::eventCharacterAttack);
        static_cast<zv::CharacterAttackEvent&>(*fire).target = "player";
        under.addConnection(gun.turret, fire, 0.5f);
    }
    under.addConnection("player", message(plan, "The battery has seen you: up the slope, quickly!"), 0.3f);

    zv::Trigger& top = *crown->getTrigger();
    top.activation = zv::triggerEnterOnce;
    top.activatorFilter = zv::activatorPlayerOnly;
    top.addConnection("player", completion(stormObjective), 0.0f);
    zv::Ref<zv::Event> scatter = zv::EventFactory::create(zv::eventFormationMode);
    static_cast<zv::FormationModeEvent&>(*scatter).setMode("break");
    top.addConnection("player", scatter, 0.2f);
    top.addConnection("player", message(plan, "Break, men: every man to cover!"), 0.2f);
    top.addConnection("player",
                      announce(plan, silenceObjective, "Silence the battery: spike its guns.",
                               "The battery fires on.", "heights_battery"),
                      0.8f);

    zv::Trigger& spiked = *spike->getTrigger();
    spiked.activation = zv::triggerPromptOnce;
    spiked.activatorFilter = zv::activatorPlayerOnly;
    spiked.usePrompt = "Spike the guns";
    spiked.useTime = 1.0f;
    for (const AntietamGun& gun : guns)
        spiked.addConnection(gun.turret, zv::EventFactory::create(zv::eventDeactivate), 0.0f);
    spiked.addConnection("player", completion(silenceObjective), 0.0f);
    spiked.addConnection("player", message(plan, "The guns are spiked: the battery is silent."), 0.3f);
    spiked.addConnection("player", leaveFor(hubLevel), heightsLeaveSeconds);
}

} // namespace

void buildHeights() {
    writeHeightsTextures();
    writeCannonModel();
    LevelPlan plan;
    const std::string folder = heightsLevel.substr(0, heightsLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = heightsLevel.substr(folder.size() + 1, heightsLevel.size() - folder.size() - 5);
    plan.title = "The Heights";
    plan.briefing = "Storm the heights with your two riflemen and silence the battery on their crown.";
    plan.level->environmentName = "base/sky/dusk/environment.env";
    heightsRooms(plan);
    startPhysics();
    placeHeightsJob(plan);
    placeBattery(plan);
    placeFieldPieces(plan);
    placePlayerStart(plan, zv::Vector4(4.0f, heightsHeight(4.0f, 4.0f) + 1.5f, 4.0f, 1.0f), -135.0f);
    placeItem(plan, 11, "base/weapon/gewehr/gewehr.mesh", 5.5f, heightsHeight(5.5f, 5.0f) + 0.01f, 5.0f);
    placeItem(plan, 18, "base/weapon/stickgrenade/stick_grenade.mesh", 5.0f, heightsHeight(5.0f, 6.0f) + 0.01f,
              6.0f);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // The hill against a smoky sky, the battery's guns on its crown.
            const float hill = 0.2f + 0.35f * std::exp(-(u - 0.7f) * (u - 0.7f) * 12.0f);
            const bool gun = v > hill && v < hill + 0.04f && std::fabs(u - 0.66f) < 0.05f;
            const bool smoke = v > hill + 0.04f && std::hypot(u - 0.6f, v - hill - 0.15f) < 0.08f;
            if (gun)
                return Colour{0.1f, 0.08f, 0.06f};
            if (smoke)
                return Colour{0.6f, 0.58f, 0.55f};
            if (v < hill)
                return Colour{0.3f, 0.38f + v * 0.2f, 0.16f};
            return Colour{mix(0.8f, 0.35f, v), mix(0.6f, 0.4f, v), mix(0.45f, 0.55f, v)};
        },
        [](float u, float v) {
            // From above: the meadow greener low, the crown and its guns.
            const float x = u * 2 * heightsCell, z = v * 2 * heightsCell;
            for (const AntietamGun& gun : guns)
                if (std::hypot(x - gun.x, z - gun.z) < 1.2f)
                    return Colour{0.1f, 0.1f, 0.1f};
            const float h = clamp01(heightsHeight(x, z) / crownHeight);
            return Colour{0.3f + 0.25f * h, 0.45f - 0.05f * h, 0.18f + 0.05f * h};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
