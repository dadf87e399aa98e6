#include "tools/content/Cause.h"

#include <cmath>
#include <string>
#include <vector>

#include "effects/PHabit.h"
#include "effects/PartFileWriter.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Decals.h"
#include "tools/content/EffectObjects.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Objectives.h"
#include "tools/content/Objects.h"
#include "tools/content/Particles.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Soldiers.h"
#include "weapon/WeaponType.h"
#include "world/Event.h"
#include "world/PlayerEvents.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// ---- The heath: two 24 m squares west to east, the crater and the barn in
// the eastern one

constexpr float causeCell = 24.0f;
constexpr int causeSteps = 16;

const std::string heathMaterial = "base/texturelib/cause/heath.mat";
const std::string brickMaterial = "base/texturelib/cause/brick.mat";

constexpr float craterX = 32.0f, craterZ = 12.0f;
// The barn's walls' outer corners; its roof burnt away.
constexpr float causeBarnX0 = 38.0f, causeBarnX1 = 44.0f, causeBarnZ0 = 15.0f, causeBarnZ1 = 21.0f;

// The ground: a dry heath, the crater's bowl with its thrown-up rim.
float causeHeight(float x, float z) {
    const float heath = 0.7f * (fractalNoise(x / (2 * causeCell), z / causeCell, 2, 3, 503) - 0.5f);
    const float r = std::hypot(x - craterX, z - craterZ);
    const float bowl = -1.6f * std::exp(-r * r / 6.0f);
    const float rim = 0.5f * std::exp(-(r - 3.2f) * (r - 3.2f) / 1.5f);
    return heath + bowl + rim;
}

zv::Vector4 causeGround(float x, float z) {
    return zv::Vector4(x, causeHeight(x, z), z, 1.0f);
}

void writeCauseTextures() {
    const std::string lib = "base/texturelib/cause/";
    std::string path = lib + "heath.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 16, 4, 509);
                          const float tuft = fractalNoise(u, v * 0.4f, 64, 1, 521);
                          const float sand = clamp01((0.45f - n) * 4.0f);
                          return Colour{mix(0.5f + 0.1f * tuft, 0.68f, sand),
                                        mix(0.46f + 0.12f * tuft, 0.6f, sand), mix(0.24f, 0.42f, sand)};
                      }),
           path);
    path = lib + "brick.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float row = std::floor(v * 16.0f);
                          const float shifted = u * 8.0f + 0.5f * std::fmod(row, 2.0f);
                          const bool joint =
                              std::fmod(v * 16.0f, 1.0f) < 0.12f || std::fmod(shifted, 1.0f) < 0.06f;
                          const float n = fractalNoise(u, v, 8, 3, 523);
                          // Soot from the top down.
                          const float soot = clamp01(v * 1.4f - 0.2f + 0.3f * n);
                          const float k = (joint ? 0.55f : 0.75f + 0.2f * n) * (1.0f - 0.75f * soot);
                          return Colour{0.62f * k, 0.3f * k, 0.22f * k};
                      }),
           path);
}

// The embers: glowing cross sprites rising from the crater and fading,
// drawn with their own additive material.
void writeEmbers() {
    const std::string folder = "base/particle/cause/";
    const std::string texture = folder + "ember.tga";
    report(writeImage(texture, 32, 32, true,
                      [](float u, float v) {
                          const float heat = clamp01(1.0f - std::hypot(u - 0.5f, v - 0.5f) * 2.0f);
                          return additiveSprite({1.0f, 0.35f + 0.5f * heat, 0.1f * heat, heat});
                      }),
           texture);
    writeText(causeEmberMaterial,
              "// The crater's embers: a glowing speck added to the picture.\nMadeOf Silent\n"
              "NoShadows\nPhongEnvironment {\n    BlendMode Add\n    DiffuseMap " +
                  texture + "\n}\n");
    zv::PartFileWriter part;
    part.key("Count", 48u).key("GenerationRate", 12.0f).key("Size", 0.06f).key("CrossLength", 3.0f);
    part.key("CrossSprite").key("Material", causeEmberMaterial).key("BlendAdd");
    zv::PHabitRandomSpawn bed;
    bed.Radius = 1.5f;
    bed.Speed = 0.6f;
    bed.Dimensions[1] = 0;
    zv::PHabitGravity rise;
    rise.Acceleration = 1.2f;
    zv::PHabitAlphaFade fade;
    fade.FadeInTime = 0.3f;
    fade.FadeOutTime = 1.2f;
    fade.LifeTime = 3.0f;
    part.habit(bed).habit(rise).habit(zv::PHabitVacillate()).habit(fade).habit(zv::PHabitMove());
    writeText(causeEmbersSystem,
              "// The cause's crater: embers rising from the burnt ground.\n" + part.text());
}

std::vector<Part> causeRoom(int column) {
    std::vector<Part> parts =
        hillRoom(column, 0, causeCell, causeSteps, causeHeight, heathMaterial, rockMaterial, 2, 1);
    if (column != 1)
        return parts;
    // The barn's walls, broken off at uneven heights; the gable end to the
    // east still stands, the west wall is half down.
    Part brick{"brick", brickMaterial, {}};
    Geometry& g = brick.geometry;
    const float y = causeHeight(41.0f, 18.0f), w = 0.4f;
    g.box(causeBarnX0, y - 1.5f, causeBarnZ0, causeBarnX1, y + 3.2f, causeBarnZ0 + w, 2.0f);
    g.box(causeBarnX0, y - 1.5f, causeBarnZ1 - w, causeBarnX0 + 3.0f, y + 2.4f, causeBarnZ1, 2.0f);
    g.box(causeBarnX0 + 3.0f, y - 1.5f, causeBarnZ1 - w, causeBarnX1, y + 1.2f, causeBarnZ1, 2.0f);
    g.box(causeBarnX1 - w, y - 1.5f, causeBarnZ0, causeBarnX1, y + 4.2f, causeBarnZ1, 2.0f);
    g.box(causeBarnX1 - w, y + 4.2f, causeBarnZ0 + 1.5f, causeBarnX1, y + 5.2f, causeBarnZ1 - 1.5f, 2.0f);
    g.box(causeBarnX0, y - 1.5f, causeBarnZ0, causeBarnX0 + w, y + 1.0f, 17.0f, 2.0f);
    g.box(causeBarnX0, y - 1.5f, 19.0f, causeBarnX0 + w, y + 2.0f, causeBarnZ1, 2.0f);
    // A fallen beam across the barn's floor.
    g.box(causeBarnX0 + 1.0f, y, 17.6f, causeBarnX1 - 1.2f, y + 0.35f, 18.0f, 1.0f);
    parts.push_back(brick);
    return parts;
}

void causeRooms(LevelPlan& plan) {
    addRoom(plan, "heath", causeRoom(0));
    addRoom(plan, "crater", causeRoom(1));
    portalAcrossX(plan, 0, 1, causeCell, 0, causeCell, -4, 24);
}

// What the night left: scorch marks thrown about the crater, the embers in
// it, dust drifting off it, and the burst of the barn's last wall, which
// waits for the player.
void placeCauseEffects(LevelPlan& plan) {
    std::vector<zv::Vector4> marks;
    for (int i = 0; i < 10; ++i) {
        const float a = 0.63f * static_cast<float>(i) + 0.4f * latticeValue(i, 5, 1 << 20, 511);
        const float r = 3.8f + 2.2f * latticeValue(i, 6, 1 << 20, 512);
        marks.push_back(causeGround(craterX + r * std::cos(a), craterZ + r * std::sin(a)));
    }
    placeScorchMarks(plan, "cause_scorch", demoScorchSystem, marks, 0.9f);
    placeParticleEmitter(plan, causeEmbersSystem, "cause_embers", causeGround(craterX, craterZ));
    placeParticleEmitter(plan, demoDustSystem, "cause_dust",
                         causeGround(craterX - 2.0f, craterZ + 2.5f) + zv::Vector4(0.0f, 1.0f, 0.0f, 0.0f));
    if (zv::Ref<zv::ParticleObject> debris =
            placeParticleEmitter(plan, demoDebrisSystem, "cause_debris",
                                 causeGround(causeBarnX0 + 0.5f, 18.0f) + zv::Vector4(0.0f, 1.5f, 0.0f, 0.0f));
        debris.isValid()) {
        debris->setStartOnAdd(false);
        debris->setDeleteWhenFinished(false);
    }
}

constexpr std::int32_t findObjective = 1;
constexpr std::int32_t returnObjective = 2;

// The mission's job: the start announces the search; coming down into the
// crater completes it, brings the barn's wall down and opens the way back;
// coming back to the start ends the mission.
void placeCauseJob(LevelPlan& plan) {
    zv::Ref<zv::TriggerObject> start =
        placeSignal(plan, "cause_start", causeGround(2.0f, 2.0f) - zv::Vector4(0, 30, 0, 0), true);
    zv::Ref<zv::TriggerObject> crater = addTriggerVolume(
        plan, "cause_crater", craterX, causeHeight(craterX, craterZ) + 1.0f, craterZ, 2.5f, 2.0f, 2.5f);
    zv::Ref<zv::TriggerObject> back = addTriggerVolume(
        plan, "cause_return", 4.0f, causeHeight(4.0f, 12.0f) + 1.0f, 12.0f, 3.0f, 3.0f, 4.0f);
    if (start.isNull() || crater.isNull() || back.isNull())
        return;
    start->getTrigger()->addConnection("player",
                                       announce(plan, findObjective, "Find the cause: follow the smoke east.",
                                                "The cause was not found.", "cause_crater"),
                                       0.5f);
    zv::Trigger& found = *crater->getTrigger();
    found.activation = zv::triggerEnterOnce;
    found.activatorFilter = zv::activatorPlayerOnly;
    found.addConnection("player", completion(findObjective), 0.0f);
    found.addConnection("cause_debris", zv::EventFactory::create(zv::eventActivate), 0.3f);
    found.addConnection("player", message(plan, "The barn's last wall gives way."), 0.5f);
    found.addConnection("cause_return", zv::EventFactory::create(zv::eventActivate), 0.5f);
    // What lies in the crater: a pouch of glass marbles that stun whoever
    // they burst by, come down from no time of ours; the player takes them.
    zv::Ref<zv::Event> marbles = zv::EventFactory::create(zv::eventPickupWeapon);
    auto& pouch = static_cast<zv::PickupWeaponEvent&>(*marbles);
    pouch.weapon = zv::weaponStunMarbles;
    pouch.extraRounds = 6;
    found.addConnection("player", marbles, 0.5f);
    found.addConnection("player",
                        announce(plan, returnObjective, "Bring it back to where you started.",
                                 "It was never brought back.", "cause_return"),
                        1.0f);
    // Closed until the crater is found.
    zv::Trigger& home = *back->getTrigger();
    home.activation = zv::triggerEnterOnce;
    home.activatorFilter = zv::activatorPlayerOnly;
    home.enabled = false;
    placeMissionEnd(plan, home, returnObjective, "It is brought back. Now we know the cause.", 0.0f,
                    causeLeaveSeconds, hubLevel);
}

} // namespace

void buildCause() {
    writeCauseTextures();
    writeEmbers();
    LevelPlan plan;
    const std::string folder = causeLevel.substr(0, causeLevel.find_last_of('/'));
    plan.folder = folder;
    plan.name = causeLevel.substr(folder.size() + 1, causeLevel.size() - folder.size() - 5);
    plan.title = "The Cause";
    plan.briefing = "Something came down on the heath in the night. Find it and bring it back.";
    plan.level->environmentName = "base/sky/clear/environment.env";
    causeRooms(plan);
    startPhysics();
    placeCauseEffects(plan);
    // A sentry left by the barn, looking out over the heath.
    placeNPC(plan, "cause_sentry", postSoldierGuy, causeGround(45.5f, 12.0f), causeGround(20.0f, 12.0f));
    placeCauseJob(plan);
    placePlayerStart(plan, zv::Vector4(4.0f, causeHeight(4.0f, 12.0f) + 1.5f, 12.0f, 1.0f), -90.0f);
    // What lies in the crater: a gun of no make anyone knows.
    placeItem(plan, 7, "base/weapon/mp34/mp34_npc.mesh", craterX, causeHeight(craterX, craterZ) + 0.01f,
              craterZ);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            // Morning on the heath: smoke rising over the broken barn.
            const float land = 0.3f + 0.03f * std::sin(u * 9.0f);
            const bool barn = u > 0.62f && u < 0.82f && v < 0.3f + 0.18f * std::fabs(std::sin(u * 40.0f));
            const float smoke =
                std::exp(-((u - 0.55f - 0.3f * (v - 0.3f)) * (u - 0.55f - 0.3f * (v - 0.3f))) / 0.004f);
            if (barn && v >= land - 0.05f)
                return Colour{0.15f, 0.08f, 0.07f};
            if (v < land)
                return Colour{0.3f, 0.26f, 0.15f};
            const Colour sky{mix(0.9f, 0.3f, v), mix(0.5f, 0.3f, v), mix(0.3f, 0.5f, v)};
            return Colour{mix(sky.r, 0.35f, smoke), mix(sky.g, 0.33f, smoke), mix(sky.b, 0.32f, smoke)};
        },
        [](float u, float v) {
            // The plan from above: the heath, the crater and its scorch, the
            // barn's walls.
            const float x = u * 2 * causeCell, z = v * causeCell;
            const bool wall =
                x > causeBarnX0 && x < causeBarnX1 && z > causeBarnZ0 && z < causeBarnZ1 &&
                (x < causeBarnX0 + 0.5f || x > causeBarnX1 - 0.5f || z < causeBarnZ0 + 0.5f || z > causeBarnZ1 - 0.5f);
            if (wall)
                return Colour{0.4f, 0.2f, 0.15f};
            const float r = std::hypot(x - craterX, z - craterZ);
            if (r < 6.0f)
                return Colour{0.2f + 0.03f * r, 0.17f + 0.03f * r, 0.12f + 0.02f * r};
            const float h = clamp01((causeHeight(x, z) + 1.0f) / 2.0f);
            return Colour{0.5f + 0.1f * h, 0.45f + 0.1f * h, 0.25f};
        });
    endPhysics(plan);
    endBodies(plan);
}

} // namespace content
