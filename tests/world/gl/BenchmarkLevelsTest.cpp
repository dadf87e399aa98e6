// The benchmark mode's levels the content builder writes into the build's
// base/: each opens under the exact name the benchmark table gives (the two
// letter cases of "Antietam" both reach the one folder), reads without an
// error line, holds what its benchmark is about, and ends itself: a volume
// switching itself on sends the player the level's end after a delay, so
// that a run started from the menu finishes.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "anim/Mesh.h"
#include "core/LogChannel.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "physics/PhysicsWorld.h"
#include "render/Environment.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "states/BenchMarkState.h"
#include "tests/support/GLTestContext.h"
#include "tests/world/gl/BuiltContentFixture.h"
#include "tests/support/LogCapture.h"
#include "world/ApexObject.h"
#include "world/BuildingObject.h"
#include "world/DestructableObject.h"
#include "world/GroupObject.h"
#include "world/Level.h"
#include "world/PlayerEvents.h"
#include "world/Trigger.h"
#include "world/TriggerObject.h"
#include "world/World.h"
#include "nature/UnderBrushObject.h"
#include "nature/WaterObject.h"
#include "character/Character.h"

namespace {

using zv::Ref;

// What each benchmark's level holds at least.
struct Contents {
    const char* benchmark;
    int characters;
    int trees;
    int underbrush;
    int water;
    int buildings;
    int breakables; // the destruction layer's crates
    int destructables;
};

const Contents expected[] = {
    {"CVL_BENCH_BATTLE", 16, 0, 0, 0, 0, 0, 0},
    {"CVL_BENCH_NATURE", 0, 8, 3, 1, 0, 0, 0},
    {"CVL_BENCH_CITY", 3, 0, 0, 0, 12, 0, 0},
    {"CVL_BENCH_APEX", 12, 8, 0, 0, 0, 12, 3},
    {"CVL_BENCH_WW1_APEX", 10, 0, 0, 0, 6, 8, 2},
    {"CVL_BENCH_CW_APEX", 13, 0, 0, 0, 0, 12, 3},
};

void PrintTo(const Contents& c, std::ostream* out) {
    *out << c.benchmark;
}

const char* levelFileOf(const char* benchmark) {
    for (const zv::BenchmarkLevel& b : zv::benchmarkLevels)
        if (std::strcmp(b.name, benchmark) == 0)
            return b.levelFile;
    return nullptr;
}

class BenchmarkLevelsTest : public worldtest::BuiltContentFixture<testing::TestWithParam<Contents>> {
protected:
    // The destruction layer runs, so that its objects are made.
    void beforePhysics() override {
        apexLevel = zv::apexLevel;
        zv::apexLevel = 2;
    }
    void afterPhysics() override { zv::apexLevel = apexLevel; }

    std::uint32_t apexLevel = 0;
};

TEST_P(BenchmarkLevelsTest, LoadsUnderItsListedNameWithItsContentsAndEndsItself) {
    const Contents& c = GetParam();
    const char* path = levelFileOf(c.benchmark);
    ASSERT_NE(path, nullptr) << "the benchmark table lists " << c.benchmark;
    zv::test::LogCapture errors(zv::errorLog);
    Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    {
        zv::FileReadStream in(path);
        ASSERT_TRUE(in.isOpen()) << path;
        ASSERT_TRUE(level->load(in, false, nullptr)) << path;
    }
    EXPECT_TRUE(level->environment.isValid());
    EXPECT_GE(level->rooms.size(), 4u);

    int characters = 0, trees = 0, underbrush = 0, water = 0, buildings = 0, breakables = 0, destructables = 0;
    zv::TriggerObject* end = nullptr;
    for (const Ref<zv::Object>& object : level->allObjects) {
        if (object.isNull())
            continue;
        switch (object->getKind()) {
        case zv::npcKind: ++characters; break;
        case zv::UnderBrushObject::kind: ++underbrush; break;
        case zv::WaterObject::kind: ++water; break;
        case zv::BuildingObject::kind: ++buildings; break;
        case zv::ApexObject::kind: ++breakables; break;
        case zv::DestructableObject::kind: ++destructables; break;
        case zv::GroupObject::kind:
            trees += static_cast<int>(object->getGroupMemberCount());
            break;
        case zv::TriggerObject::kind:
            if (object->getName() == "benchmark_end")
                end = static_cast<zv::TriggerObject*>(object.get());
            break;
        default: break;
        }
    }
    EXPECT_GE(characters, c.characters);
    EXPECT_GE(trees, c.trees);
    EXPECT_GE(underbrush, c.underbrush);
    EXPECT_GE(water, c.water);
    EXPECT_GE(buildings, c.buildings);
    EXPECT_GE(breakables, c.breakables);
    EXPECT_GE(destructables, c.destructables);

    ASSERT_NE(end, nullptr) << "the level's timed end";
    const Ref<zv::Trigger> timer = end->getTrigger();
    ASSERT_TRUE(timer.isValid());
    EXPECT_EQ(timer->activation, zv::triggerAuto);
    ASSERT_EQ(timer->connectionCount(), 1u);
    zv::TriggerConnection& connection = timer->connection(0);
    EXPECT_EQ(connection.targetName, "player");
    ASSERT_TRUE(connection.event.isValid());
    EXPECT_EQ(connection.event->getType(), static_cast<std::uint32_t>(zv::eventNextLevel));
    // Long enough to measure, short enough for a run from the menu.
    EXPECT_GE(connection.delay, 20.0f);
    EXPECT_LE(connection.delay, 120.0f);

    // Reading the level's message table is announced on the error channel by
    // design; it is a notice, nothing else may be there.
    std::string text = errors.text();
    const std::string notice = std::string("LOADING MESSAGE TRANSLATION: \"");
    for (std::size_t at; (at = text.find(notice)) != std::string::npos;)
        text.erase(at, text.find('\n', at) + 1 - at);
    EXPECT_EQ(text, "");
}

INSTANTIATE_TEST_SUITE_P(EveryBenchmark, BenchmarkLevelsTest, testing::ValuesIn(expected),
                         [](const testing::TestParamInfo<Contents>& info) {
                             return std::string(info.param.benchmark);
                         });

} // namespace
