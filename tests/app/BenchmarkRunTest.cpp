// The whole game, headless, in benchmark mode: a harness asks for the
// benchmarks and runs the battle; the battle's level loads under its listed
// name, its soldiers think, and the frames after the warm-up reach the
// harness. The run is quit once enough frames were reported.

#include <gtest/gtest.h>

#include <string>

#include "ai/AiBrain.h"
#include "core/Startup.h"
#include "platform/OpenAutomate.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "world/Level.h"
#include "world/World.h"

namespace benchmarkruntest {

namespace {

constexpr int framesWanted = 5;

struct RunRecord {
    std::string levelPath;
    std::size_t brains = 0;
    bool quitting = false;
};
RunRecord run;

TEST(BenchmarkRunTest, TheBattleRunsThroughTheBenchmarkMode) {
    zv::test::HeadlessGame game("benchmarkrun");
    static zv::ScriptedOpenAutomateHarness harness;
    harness = zv::ScriptedOpenAutomateHarness();
    harness.commands = {{zv::oaCommandGetBenchmarks, ""}, {zv::oaCommandRunBenchmark, "CVL_BENCH_BATTLE"}};
    run = RunRecord();
    harness.onFrame = [](double) {
        if (run.quitting || harness.frameTimes.size() < static_cast<std::size_t>(framesWanted))
            return;
        run.quitting = true;
        if (zv::Level* level = zv::currentLevelPointer())
            run.levelPath = level->filePath;
        run.brains = zv::getBrainList().size();
        zv::test::quit();
    };
    zv::setOpenAutomateHarness(&harness);
    const int code = game.run({"-openautomate", "benchmark test"});
    zv::setOpenAutomateHarness(nullptr);
    zv::openAutomateInitText.clear();

    EXPECT_EQ(code, 0);
    EXPECT_EQ(harness.connections, 1);
    EXPECT_EQ(harness.initText, "benchmark test");
    EXPECT_EQ(harness.starts, 1) << "the level loaded and its measurement started";
    EXPECT_GE(harness.frameTimes.size(), static_cast<std::size_t>(framesWanted));
    EXPECT_EQ(run.levelPath, "base/level/Antietam/AntietamBC/AntietamBCBench.hab");
    // Both lines of the battle think: eight soldiers a side.
    EXPECT_GE(run.brains, 16u);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace benchmarkruntest
