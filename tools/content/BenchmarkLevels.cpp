#include "tools/content/BenchmarkLevels.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "tools/content/ContentWriters.h"
#include "tools/content/Destruction.h"
#include "tools/content/EffectObjectFiles.h"
#include "tools/content/Formations.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Nature.h"
#include "tools/content/Objects.h"
#include "tools/content/PathGrid.h"
#include "tools/content/Props.h"
#include "tools/content/Soldiers.h"
#include "tools/content/Squad.h"
#include "tools/content/Trees.h"
#include "tools/content/Underbrush.h"
#include "tools/content/UnderbrushFiles.h"
#include "world/PlayerEvents.h"
#include "world/Trigger.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// Every benchmark level is a field of 2 x 2 rooms of 32 m, as the ridge is,
// on a ground of its own.
constexpr float cell = 32.0f;
constexpr int benchmarkGroundSteps = 16;
// Seconds of play after which a benchmark level ends itself.
constexpr float runSeconds = 45.0f;

const char* const battleFile = "base/level/Antietam/AntietamBC/AntietamBCBench.hab";
const char* const natureFile = "base/level/Antietam/AntietamFG/AntietamFGBench.hab";
const char* const cityFile = "base/level/new_pompeii/PompeiiABench.hab";
const char* const apexFile = "base/level/Antietam/AntietamE/AntietamE_benchmark.hab";
const char* const trenchFile = "base/level/tannenbergabc/benchmark.hab";
// Named "antietam/antietamH" by the benchmark table: the one folder
// "Antietam" holds it, found whatever the letter case.
const char* const fieldFile = "base/level/Antietam/antietamH/benchmark.hab";

// A gently rolling ground, lower in the middle, so that the two lines of a
// fight see each other across it.
float fieldHeight(float x, float z) {
    const float u = x / (2 * cell), v = z / (2 * cell);
    const float bowl = 0.8f * (std::pow(2.0f * u - 1.0f, 2.0f) + std::pow(2.0f * v - 1.0f, 2.0f));
    return bowl + 0.8f * (fractalNoise(u, v, 3, 3, 311) - 0.5f);
}

zv::Vector4 benchmarkGround(float x, float z) {
    return zv::Vector4(x, fieldHeight(x, z), z, 1.0f);
}

std::vector<Part> fieldRoom(int column, int row) {
    return hillRoom(column, row, cell, benchmarkGroundSteps, fieldHeight, groundMaterial, rockMaterial);
}

// The plan of a field level: its rooms, the physics world started for its
// objects, and the player at the west edge looking east (+x).
LevelPlan startField(const std::string& file, const std::string& title, const std::string& briefing) {
    LevelPlan plan;
    const std::size_t slash = file.rfind('/');
    plan.folder = file.substr(0, slash);
    plan.name = file.substr(slash + 1, file.size() - slash - 1 - 4);
    plan.title = title;
    plan.briefing = briefing;
    plan.level->environmentName = "base/sky/clear/environment.env";
    const char* names[2][2] = {{"southwest", "northwest"}, {"southeast", "northeast"}};
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 2; ++row)
            addRoom(plan, names[column][row], fieldRoom(column, row));
    portalAcrossZ(plan, 0, 1, cell, 0, cell, -4, 20);
    portalAcrossZ(plan, 2, 3, cell, cell, 2 * cell, -4, 20);
    portalAcrossX(plan, 0, 2, cell, 0, cell, -4, 20);
    portalAcrossX(plan, 1, 3, cell, cell, 2 * cell, -4, 20);
    startPhysics();
    return plan;
}

// The level ends itself runSeconds after it starts: a volume that switches
// itself on at once and tells the player that the level is over.
void placeTimedEnd(LevelPlan& plan) {
    zv::Ref<zv::TriggerObject> end = addTriggerVolume(plan, "benchmark_end", cell, 2.0f, cell, 0.5f, 0.5f, 0.5f);
    if (end.isNull()) {
        report(false, plan.folder + ": the level's timed end");
        return;
    }
    zv::Trigger& timer = *end->getTrigger();
    timer.activation = zv::triggerAuto;
    timer.activatorFilter = zv::activatorNobody;
    timer.addConnection("player", zv::EventFactory::create(zv::eventNextLevel), runSeconds);
}

void finishField(LevelPlan& plan, float startX, float startZ) {
    placePlayerStart(plan, zv::Vector4(startX, fieldHeight(startX, startZ) + 1.5f, startZ, 1.0f), -90.0f);
    placeTimedEnd(plan);
    bakePathGrid(plan);
    writeLevel(
        plan,
        [](float u, float v) {
            const float hill = 0.3f + 0.1f * std::sin(u * 9.0f);
            if (v < hill)
                return Colour{0.18f, 0.24f + v * 0.3f, 0.14f};
            return Colour{mix(0.85f, 0.35f, v), mix(0.65f, 0.5f, v), mix(0.45f, 0.8f, v)};
        },
        [](float u, float v) {
            const float h = clamp01((fieldHeight(u * 2 * cell, v * 2 * cell) + 0.5f) / 2.5f);
            return Colour{0.2f + 0.3f * h, 0.35f + 0.3f * h, 0.15f + 0.2f * h};
        });
    endPhysics(plan);
    endBodies(plan);
}

// Two lines of soldiers facing each other across the field's middle, x
// apart from west to east: the player's side (team 1) in the west.
void placeLines(LevelPlan& plan, const std::string& prefix, int perSide, float westX, float eastX, float z0,
                float z1) {
    for (int i = 0; i < perSide; ++i) {
        const float z = perSide > 1 ? z0 + (z1 - z0) * static_cast<float>(i) / static_cast<float>(perSide - 1) : z0;
        const float jitter = 1.5f * (latticeValue(i, 1, 1 << 20, 401) - 0.5f);
        placeNPC(plan, prefix + "_ally_" + std::to_string(i + 1), allySoldierGuy, benchmarkGround(westX + jitter, z),
                 benchmarkGround(eastX, z));
        placeNPC(plan, prefix + "_enemy_" + std::to_string(i + 1), soldierGuy, benchmarkGround(eastX - jitter, z),
                 benchmarkGround(westX, z));
    }
}

// Cover for a fight: crates and barrels scattered between the lines.
void placeCover(LevelPlan& plan, float x0, float x1, int count, std::uint32_t seed) {
    for (int i = 0; i < count; ++i) {
        const float x = x0 + (x1 - x0) * latticeValue(i, 0, 1 << 20, seed);
        const float z = 10.0f + 44.0f * latticeValue(i, 1, 1 << 20, seed);
        if (i % 3 == 2)
            placeBarrel(plan, x, fieldHeight(x, z), z);
        else
            placeCrate(plan, x, fieldHeight(x, z), z, 40.0f * latticeValue(i, 2, 1 << 20, seed));
    }
}

// Houses in rows along streets running east, the first row's doors to the
// south.
void placeTown(LevelPlan& plan, int rows, int columns, float x0, float z0) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const float x = x0 + 11.0f * static_cast<float>(c), z = z0 + 14.0f * static_cast<float>(r);
            placeBuilding(plan, x, fieldHeight(x, z) - 0.2f, z);
        }
}

// Breakable crates in a loose heap and destructables beside them.
void placeBreakables(LevelPlan& plan, float x, float z, int crates, int destructables) {
    for (int i = 0; i < crates; ++i) {
        const float cx = x + 1.3f * static_cast<float>(i % 4), cz = z + 1.3f * static_cast<float>(i / 4);
        placeApexCrate(plan, cx, fieldHeight(cx, cz), cz);
    }
    for (int i = 0; i < destructables; ++i) {
        const float dx = x - 2.0f, dz = z + 2.5f * static_cast<float>(i);
        placeDestructable(plan, dx, fieldHeight(dx, dz) + 0.5f, dz, crateHurtEffect, crateDeadEffect);
    }
}

void plantTrees(LevelPlan& plan) {
    placeGroup(plan, benchmarkGround(cell * 0.5f, cell * 1.5f));
    plantRidgeTrees(plan, fieldHeight);
}

void buildBattle() {
    LevelPlan plan = startField(battleFile, "Benchmark: Battle", "Two lines of riflemen fight across the field.");
    placeLines(plan, "battle", 8, 22.0f, 44.0f, 12.0f, 52.0f);
    placeCover(plan, 26.0f, 40.0f, 9, 403);
    finishField(plan, 6.0f, 32.0f);
}

void buildNatureScene() {
    LevelPlan plan = startField(natureFile, "Benchmark: Nature", "Trees, underbrush, grass and a pond.");
    plantTrees(plan);
    plan.level->grassNames.push_back(ridgeGrassFile);
    placePond(plan, 30.0f, fieldHeight(30.0f, 30.0f) + 0.3f, 30.0f, 10.0f, 7.0f, 1.5f);
    placeUnderbrush(plan, "ferns", ridgeFernsFile, benchmarkGround(12.0f, 32.0f), 0.0f, 14.0f, 20.0f);
    placeUnderbrush(plan, "bushes", ridgeGridFile, benchmarkGround(48.0f, 48.0f), 0.0f, 24.0f, 24.0f);
    placeUnderbrush(plan, "meadow", ridgeMeadowFile, zv::Vector4(cell, 0.0f, cell, 1.0f), 0.0f, 2 * cell,
                    2 * cell);
    finishField(plan, 4.0f, 30.0f);
}

void buildCity() {
    LevelPlan plan = startField(cityFile, "Benchmark: Town", "The streets of a small town.");
    // Ash falls on the town: its roofs and streets are grey with it.
    plan.level->ash = true;
    placeTown(plan, 3, 4, 16.0f, 8.0f);
    placeCover(plan, 14.0f, 56.0f, 6, 409);
    for (int i = 0; i < 3; ++i)
        placeNPC(plan, "townsman_" + std::to_string(i + 1), civilianGuy, benchmarkGround(12.0f, 15.0f + 14.0f * i),
                 benchmarkGround(40.0f, 15.0f + 14.0f * i));
    finishField(plan, 5.0f, 17.0f);
}

// The breakable scenes: crates that burst into chunks and destructables
// among a fight, under trees (the menu's benchmark), in a town's streets and
// before a drilled unit.
void buildApexField() {
    LevelPlan plan = startField(apexFile, "Benchmark: Effects", "A fight among breakable crates.");
    plantTrees(plan);
    placeBreakables(plan, 30.0f, 26.0f, 12, 3);
    placeLines(plan, "effects", 6, 20.0f, 44.0f, 16.0f, 48.0f);
    finishField(plan, 6.0f, 32.0f);
}

void buildApexTown() {
    LevelPlan plan = startField(trenchFile, "Benchmark: Street Fight", "A street fight among breakable crates.");
    placeTown(plan, 2, 3, 20.0f, 14.0f);
    placeBreakables(plan, 28.0f, 34.0f, 8, 2);
    placeLines(plan, "street", 5, 14.0f, 56.0f, 20.0f, 44.0f);
    finishField(plan, 5.0f, 30.0f);
}

void buildApexDrill() {
    LevelPlan plan = startField(fieldFile, "Benchmark: Drill", "A drilled unit faces riflemen behind crates.");
    // The unit faces north (+z), the riflemen wait across the field.
    placeFormation(plan, "bench_drill", benchmarkGround(32.0f, 14.0f), 6, fieldHeight);
    placeBreakables(plan, 28.0f, 28.0f, 12, 3);
    for (int i = 0; i < 6; ++i)
        placeNPC(plan, "drill_enemy_" + std::to_string(i + 1), soldierGuy, benchmarkGround(20.0f + 5.0f * i, 48.0f),
                 benchmarkGround(20.0f + 5.0f * i, 14.0f));
    finishField(plan, 6.0f, 30.0f);
}

} // namespace

std::vector<std::string> benchmarkLevelFiles() {
    return {battleFile, natureFile, cityFile, apexFile, trenchFile, fieldFile};
}

void buildBenchmarkLevels() {
    buildBattle();
    buildNatureScene();
    buildCity();
    buildApexField();
    buildApexTown();
    buildApexDrill();
}

} // namespace content
