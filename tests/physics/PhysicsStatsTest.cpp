// The scene statistics text and file, and the effect reload.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "physics/PhysicsServices.h"
#include "physics/PhysicsStats.h"
#include "physics/PhysicsWorld.h"

namespace {

// An entry holds value, maximum, name and the index of its parent, with 0xFFFFFFFF for none. Each
// ancestor adds "- " before the name.
TEST(PhysxStats, LinesPadValuesToOneColumn) {
    // Values start at column 51: "Actors" is 6 characters plus 45 spaces, "- Dynamic" 9 plus 42. A
    // name of 50 leaves room for a single space.
    const std::string fifty(50, 'n');
    NxSceneStatistic entries[] = {
        {12, 40, "Actors", 0xFFFFFFFFu},
        {3, 5, "Dynamic", 0},
        {1, 2, "Awake", 1},
        {-4, 7, fifty.c_str(), 0xFFFFFFFFu},
    };
    NxSceneStats2 stats{4, entries};
    std::istringstream text(zv::formatPhysxStats(stats));
    std::string line;
    std::getline(text, line);
    // getline removes the newline, so the \r left at the end shows that lines end in \r\n.
    EXPECT_EQ(line, "Actors" + std::string(45, ' ') + "12 \tmax: 40\r");
    std::getline(text, line);
    EXPECT_EQ(line, "- Dynamic" + std::string(42, ' ') + "3 \tmax: 5\r");
    std::getline(text, line);
    EXPECT_EQ(line, "- - Awake" + std::string(42, ' ') + "1 \tmax: 2\r");
    EXPECT_EQ(line.find('1'), 51u);
    std::getline(text, line);
    EXPECT_EQ(line, fifty + " -4 \tmax: 7\r");
}

TEST(PhysxStats, ParentLoopsAndBadIndicesEndTheWalk) {
    NxSceneStatistic entries[] = {
        {1, 1, "A", 1},
        {1, 1, "B", 0},
        {1, 1, "C", 99},
    };
    NxSceneStats2 stats{3, entries};
    // A and B are each other's parent, and C's parent 99 is beyond the three entries. Returning at
    // all is the main check.
    std::string text = zv::formatPhysxStats(stats);
    EXPECT_NE(text.find("C "), std::string::npos);
}

// The statistics file has a relative name, so each test works in its own folder, kept apart from
// other runs by the process id. Teardown leaves the folder before deleting it.
struct StatsFile : ::testing::Test {
    std::filesystem::path previous, folder;
    void SetUp() override {
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() / ("physxstats_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        zv::shutdownPhysics();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
};

TEST_F(StatsFile, TheConsoleWritesTheFileOrSaysWhyNot) {
    zv::EngineConsole::SavePhysxStatsFunction save;
    EXPECT_EQ(save.execute(""), "PhysX simulation is not running.");
    ASSERT_TRUE(zv::initPhysics());
    EXPECT_EQ(save.execute(""), "wrote engine_physxstats.txt");
    // Binary mode keeps the \r on platforms that translate line ends.
    std::ifstream in("engine_physxstats.txt", std::ios::binary);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "Actors" + std::string(45, ' ') + "0 \tmax: 0\r");
}

TEST_F(StatsFile, AFileThatCannotBeCreatedIsAFailure) {
    ASSERT_TRUE(zv::initPhysics());
    // A directory with the file's name makes opening it for writing fail without touching
    // permissions.
    std::filesystem::create_directory("engine_physxstats.txt"); // in the way
    zv::EngineConsole::SavePhysxStatsFunction save;
    EXPECT_EQ(save.execute(""), "could not write engine_physxstats.txt");
    EXPECT_FALSE(zv::writePhysxStats("engine_physxstats.txt"));
}

TEST(EffectReload, AlwaysSucceedsAndReloadsWhenEffectsExist) {
    // Being static, the counter can be used by a lambda without captures; it is reset because it
    // outlives the test.
    static int reloads;
    reloads = 0;
    zv::EngineConsole::ReloadEffectsFunction reload;
    EXPECT_EQ(reload.execute(""), "done.");
    zv::physicsServices.reloadParticleEffects = [] { ++reloads; };
    EXPECT_TRUE(zv::reloadEffects());
    EXPECT_EQ(reloads, 1);
    zv::physicsServices.reloadParticleEffects = nullptr;
}

} // namespace
