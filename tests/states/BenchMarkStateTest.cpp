// The benchmark state driven by the scripted harness: screen-mode labels and
// ratio buckets, the options it offers, reports and applies, the command
// loop, and the frame calls of a run.

#include "states/BenchMarkState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/Kernel.h"
#include "core/LogChannel.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "states/LoadingState.h"
#include "states/Preferences.h"
#include "platform/OpenAutomate.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/Texture.h"
#include "tests/support/TestFolder.h"

namespace {

// Converts the labels to UTF-8, so the expected lists can be written as plain string literals.
std::vector<std::string> labelsOf(const std::vector<zv::ScreenMode>& modes) {
    std::vector<std::string> labels;
    for (const auto& m : modes)
        labels.push_back(zv::toUtf8(m.label));
    return labels;
}

// A list of sizes becomes a list of labelled modes. Repeated sizes appear once, the width is
// padded to four places and the height to five, and modes are grouped by their ratio.
TEST(ScreenModes, LabelsAndRatioBuckets) {
    const std::vector<std::pair<int, int>> twoRefreshRates = {{800, 600},  {800, 600},  {1024, 768},
                                                              {1024, 768}, {1280, 720}, {1280, 720}};
    EXPECT_EQ(labelsOf(zv::buildScreenModeList(twoRefreshRates)),
              (std::vector<std::string>{" 800 x  600 (4:3)", "1024 x  768 (4:3)", "1280 x  720 (16:9)"}));

    // The groups come out as 4:3, 16:10, 16:9, 5:4 and then sizes with no known ratio. 1360 / 768
    // is 1.771, close enough to 16:9, while 1280 / 768 is 1.667 and gets no ratio label. That size
    // is given twice, not side by side, and still appears once; 640 x 480 is left out.
    const std::vector<std::pair<int, int>> mixed = {{640, 480},   {1280, 768}, {1360, 768}, {1280, 1024},
                                                    {1680, 1050}, {1920, 1080}, {1600, 1200}, {1280, 768}};
    const auto modes = zv::buildScreenModeList(mixed);
    EXPECT_EQ(labelsOf(modes), (std::vector<std::string>{"1600 x 1200 (4:3)", "1680 x 1050 (16:10)",
                                                          "1360 x  768 (16:9)", "1920 x 1080 (16:9)",
                                                          "1280 x 1024 (5:4)", "1280 x  768"}));
    EXPECT_EQ(modes[2].width, 1360);
    EXPECT_EQ(modes[2].height, 768);
}

// Connects the benchmark state to a scripted harness and a new kernel. A test fills the harness
// with commands or options, calls the state, and reads back what the harness recorded. The flags
// and settings involved are global, so SetUp gives them known values.
class BenchMarkStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An instance left by an earlier test would still hold that test's states, so it is
        // replaced before states are added.
        velk::Kernel::destroyInstance();
        kernel = velk::Kernel::instance();
        kernel->addState("LoadingState", &loading);
        kernel->addState("MenuState", &menu);
        kernel->addState("BenchMarkState", &bench);
        zv::setOpenAutomateHarness(&harness);
        zv::openAutomateActive = 0;
        zv::benchmarkWarmupFrames = 0;
        zv::levelToLoad.clear();
        zv::skipLoadingKey = false;
        zv::openAutomateInitText = "scripted";
        // The modes are set by hand, so the results do not depend on the display of the machine
        // that runs the test.
        bench.screenModes = zv::buildScreenModeList({{800, 600}, {1024, 768}, {1280, 720}});
        settings = zv::getAppSettings();
        // Applying options saves to base/interface/user.cfg below the working directory, so the
        // directory has to exist.
        std::filesystem::create_directories("base/interface");
    }
    void TearDown() override {
        // Harness and states are members of the fixture. The global pointer to the one and the
        // kernel that was given the others have to go before they do.
        zv::setOpenAutomateHarness(nullptr);
        zv::openAutomateActive = 0;
        zv::setAppSettings(settings);
        velk::Kernel::destroyInstance();
    }

    // The value the harness was told for the option, or "-" when none.
    std::string reported(const std::string& name) const {
        // The first entry with the name wins, so a test that reports twice must clear the list in
        // between. The option's type decides which of its value fields is read.
        for (const auto& o : harness.reported)
            if (o.name == name)
                return o.type == zv::OpenAutomateOptionType::enumeration ? o.enumValue
                       : o.type == zv::OpenAutomateOptionType::boolean   ? std::to_string(o.boolValue)
                                                                          : std::to_string(o.intValue);
        return "-";
    }

    zv::test::TestFolder folder{"benchmark", true};
    zv::ScriptedOpenAutomateHarness harness;
    velk::Kernel* kernel = nullptr;
    velk::State loading, menu;
    zv::BenchMarkState bench;
    zv::AppSettings settings;
};

TEST_F(BenchMarkStateTest, EnterConnectsAndRetriesAFailedConnection) {
    harness.acceptConnection = false;
    bench.enter();
    EXPECT_EQ(zv::openAutomateActive, 0);
    // Without a connection the queued command must not be carried out, and the frame hook must
    // leave the warm-up count at 3.
    harness.commands = {{zv::oaCommandGetBenchmarks, ""}};
    bench.runCommands();
    EXPECT_TRUE(harness.benchmarks.empty());
    zv::benchmarkWarmupFrames = 3;
    zv::benchmarkFrameHook();
    EXPECT_EQ(zv::benchmarkWarmupFrames, 3);

    harness.acceptConnection = true;
    bench.enter();
    // The refused attempt counts as well, so two calls of enter() make two connections.
    EXPECT_EQ(harness.connections, 2);
    EXPECT_EQ(harness.initText, "scripted");
    EXPECT_EQ(zv::openAutomateActive, 1);
    // Connecting alone must not report the end of a run, as none was started.
    EXPECT_EQ(harness.ends, 0);
}

TEST_F(BenchMarkStateTest, OptionsAreAnnouncedInOrderWithEveryValue) {
    bench.announceOptions();
    std::vector<std::string> seen;
    // An option with named values is announced once for each value and shows as "name=value". The
    // others are announced once and show the bare name.
    for (const auto& o : harness.announced)
        seen.push_back(o.name + (o.enumValue.empty() ? "" : "=" + o.enumValue));
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Vsync", "Low Resolution Textures", "SS Ambient Occlusion", "Graphics Detail",
                        "APEX Effects=Low", "APEX Effects=Medium", "APEX Effects=High", "Antialiasing=None",
                        "Antialiasing=2x", "Antialiasing=4x", "Antialiasing=6x", "Antialiasing=8x",
                        "Antialiasing=16x", "Anisotropic Texture Filtering=1x", "Anisotropic Texture Filtering=2x",
                        "Anisotropic Texture Filtering=4x", "Anisotropic Texture Filtering=8x",
                        "Anisotropic Texture Filtering=16x", "Screen Resolution= 800 x  600 (4:3)",
                        "Screen Resolution=1024 x  768 (4:3)", "Screen Resolution=1280 x  720 (16:9)"}));
    // Entry 3 is Graphics Detail: three steps from -1 to 2, which gives the four levels -1, 0, 1
    // and 2.
    EXPECT_EQ(harness.announced[3].rangeMin, -1);
    EXPECT_EQ(harness.announced[3].rangeMax, 2);
    EXPECT_EQ(harness.announced[3].rangeSteps, 3);
}

TEST_F(BenchMarkStateTest, CurrentValuesAreReported) {
    zv::AppSettings s = settings;
    // 3 is not one of the offered sample counts, so it is reported as "None".
    s.multisampleSamples = 3;
    s.width = 1024;
    s.height = 768;
    zv::setAppSettings(s);
    zv::apexLevel = 1;
    // 8.5 is reported as 8x. The 3.0 used further down matches no offered level and is reported as
    // 1x, not as the next lower 2x.
    zv::Texture::setDefaultAnisotropy(8.5f);
    zv::renderOptions.setQuality(-1);
    bench.reportOptions();
    EXPECT_EQ(reported("Antialiasing"), "None");
    EXPECT_EQ(reported("APEX Effects"), "Medium");
    EXPECT_EQ(reported("Anisotropic Texture Filtering"), "8x");
    EXPECT_EQ(reported("Graphics Detail"), "-1");
    EXPECT_EQ(reported("Screen Resolution"), "1024 x  768 (4:3)");
    // Reports have an order of their own: here APEX Effects is entry 3, where the announcements
    // have Graphics Detail.
    EXPECT_EQ(harness.reported[3].name, "APEX Effects");

    harness.reported.clear();
    s.multisampleSamples = 16;
    // 1000 x 768 is not in the mode list, and level 7 below is beyond the three named ones.
    // Neither has a name to report, so both options are left out.
    s.width = 1000;
    zv::setAppSettings(s);
    zv::apexLevel = 7;
    zv::Texture::setDefaultAnisotropy(3.0f);
    bench.reportOptions();
    EXPECT_EQ(reported("Antialiasing"), "16x");
    EXPECT_EQ(reported("APEX Effects"), "-");
    EXPECT_EQ(reported("Anisotropic Texture Filtering"), "1x");
    EXPECT_EQ(reported("Screen Resolution"), "-");
    // Level and quality are global and are put back for later tests.
    zv::apexLevel = 2;
    zv::renderOptions.setQuality(2);
}

TEST_F(BenchMarkStateTest, SetOptionsAreAppliedAndSavedToACopy) {
    zv::AppSettings s = settings;
    s.width = 800;
    s.height = 600;
    s.multisampleSamples = 4;
    zv::setAppSettings(s);
    auto enumOption = [](const char* name, const char* value) {
        zv::OpenAutomateOption o;
        o.name = name;
        o.type = zv::OpenAutomateOptionType::enumeration;
        o.enumValue = value;
        return o;
    };
    zv::OpenAutomateOption detail;
    detail.name = "Graphics Detail";
    detail.type = zv::OpenAutomateOptionType::integer;
    detail.intValue = 0;
    // Valid and invalid entries are mixed on purpose. The unlisted resolution and the unknown
    // option are passed over, and the entries after them still take effect.
    harness.optionsToSet = {enumOption("Antialiasing", "None"), enumOption("Screen Resolution", "2000 x 1000"),
                            enumOption("APEX Effects", "Medium"), enumOption("Unknown Option", "x"), detail,
                            enumOption("Anisotropic Texture Filtering", "4x")};
    bench.applyOptions();
    EXPECT_EQ(zv::apexLevel, 1u);
    EXPECT_EQ(zv::renderOptions.getQuality(), 0);
    EXPECT_EQ(zv::Texture::getDefaultAnisotropy(), 4.0f);
    // The live settings keep the size and multisampling until the next start.
    EXPECT_EQ(zv::getAppSettings().multisampleSamples, 4);

    // The saved copy is where the new sample count shows: "None" is stored as 1 while the live
    // settings keep 4. The size stays 800 x 600 because the requested one was not in the list.
    zv::AppSettings saved;
    ASSERT_TRUE(zv::loadPreferences(saved, "base/interface/user.cfg"));
    EXPECT_EQ(saved.multisampleSamples, 1);
    EXPECT_EQ(saved.width, 800);
    EXPECT_EQ(saved.height, 600);

    // The value is the full label of a listed mode, with its padding and ratio. This time the
    // saved size changes.
    harness.optionsToSet = {enumOption("Screen Resolution", "1280 x  720 (16:9)")};
    bench.applyOptions();
    ASSERT_TRUE(zv::loadPreferences(saved, "base/interface/user.cfg"));
    EXPECT_EQ(saved.width, 1280);
    EXPECT_EQ(saved.height, 720);
    zv::apexLevel = 2;
    zv::renderOptions.setQuality(2);
    zv::Texture::setDefaultAnisotropy(1.0f);
}

TEST_F(BenchMarkStateTest, ARunStartsTheLevelAndReportsFramesAfterTheWarmUp) {
    bench.enter();
    // The three commands take two calls. The first call answers the list request and stops at the
    // unknown name, which leaves the last command for the second call.
    harness.commands = {{zv::oaCommandGetBenchmarks, ""},
                        {zv::oaCommandRunBenchmark, "CVL_BENCH_NONE"},
                        {zv::oaCommandRunBenchmark, "CVL_BENCH_CITY"}};
    bench.runCommands(); // the unknown name ends the update and starts nothing
    EXPECT_EQ(harness.benchmarks, std::vector<std::string>{"CVL_BENCH_APEX"});
    EXPECT_FALSE(bench.benchmarkStarted);
    EXPECT_TRUE(zv::levelToLoad.empty());

    bench.runCommands();
    EXPECT_TRUE(bench.benchmarkStarted);
    EXPECT_TRUE(zv::skipLoadingKey);
    // The benchmark name is turned into a level file to load. The key wait after loading is
    // skipped so that the run needs nobody at the keyboard.
    EXPECT_EQ(zv::levelToLoad, "base/level/new_pompeii/PompeiiABench.hab");
    EXPECT_EQ(zv::benchmarkWarmupFrames, 3);

    // Two warm-up frames, the start on the third, then every frame.
    for (int frame = 0; frame < 6; ++frame)
        zv::benchmarkFrameHook();
    // Six calls give four events: the first two only count down, the third sends "start" without a
    // frame, and the last three send one frame each.
    EXPECT_EQ(harness.events, (std::vector<std::string>{"start", "frame", "frame", "frame"}));
    EXPECT_EQ(harness.starts, 1);

    // The level came back: the run ends once.
    bench.enter();
    // The first enter() cleared benchmarkStarted, so this one finds no run to end and the count
    // stays at 1.
    bench.enter();
    EXPECT_EQ(harness.ends, 1);
    EXPECT_FALSE(bench.benchmarkStarted);
}

TEST_F(BenchMarkStateTest, RunHandsTheGameToTheMenu) {
    bench.enter();
    kernel->push("BenchMarkState");
    // The second command shows that a run command ends the loop: the benchmark list is never asked
    // for.
    harness.commands = {{zv::oaCommandRun, ""}, {zv::oaCommandGetBenchmarks, ""}};
    bench.runCommands();
    EXPECT_TRUE(harness.benchmarks.empty());
}

TEST_F(BenchMarkStateTest, ExitLogsAndEndsTheProcess) {
    bench.enter();
    harness.commands = {{zv::oaCommandGetCurrentOptions, ""}, {zv::oaCommandExit, ""}};
    // In the threadsafe style the child process starts the test program anew and runs this test up
    // to the statement, instead of only forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text is matched against the child's standard error, so the warning log is sent there
    // inside the block. Log, command queue and exit of the child do not touch this process.
    EXPECT_EXIT(
        {
            zv::warningLog.addStream(&std::cerr);
            bench.runCommands();
        },
        ::testing::ExitedWithCode(0), "OA_CMD_EXIT!");
}

} // namespace
