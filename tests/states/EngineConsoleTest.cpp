// The engine's console commands for the program's own machinery: the quality
// preset, the script runner, the pause and screenshot switches, the play
// clock and the statistics files.

#include "states/EngineConsole.h"
#include "states/EngineConsolePost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Console.h"
#include "core/ConsoleVariable.h"
#include "core/PerfHUD.h"
#include "render/RenderOptions.h"
#include "tests/support/TestFolder.h"

namespace {

// Records the argument of every call under its name.
struct RecordingFunction : zv::Function {
    // The list is taken by reference, so several functions can share one and their calls appear in
    // the order they ran.
    explicit RecordingFunction(std::vector<std::string>& calls, std::string name)
        : calls(calls), name(std::move(name)) {}
    // The argument follows the name after one space, and an empty argument adds nothing: "a"
    // called with "1" is stored as "a 1", "b" without one as "b".
    std::string execute(const std::string& arguments) override {
        calls.push_back(name + (arguments.empty() ? "" : " " + arguments));
        return {};
    }
    // Owned by the test, not by this object, so the list has to be alive whenever the function is
    // called.
    std::vector<std::string>& calls;
    std::string name;
};

// Works on the one console of the process, because that is where the commands type their lines. A
// command therefore has two stages in these tests: execute queues the lines, and runTyped carries
// them out.
class EngineConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::Console& console = zv::Console::instance();
        // The console outlasts a single test, so lines still queued from an earlier one would
        // otherwise run here.
        console.clearQueue();
        console.setOpen(true);
    }
    // Runs the lines the commands typed into the console.
    void runTyped() { zv::Console::instance().update(); }

    zv::test::TestFolder folder{"engineconsole", true};
};

TEST_F(EngineConsoleTest, GraphicsAppliesTheNamedQualityAndRejectsOthers) {
    zv::EngineConsole::GraphicsSettingsFunction graphics;
    // A quality may be given by its number, from -1 to 2, or by its name in any case; the reply
    // always uses the upper-case name.
    const struct {
        const char* argument;
        int level;
        const char* reply;
    } cases[] = {{"MED", 1, "Graphics quality set to MED"},   {"med", 1, "Graphics quality set to MED"},
                 {"-1", -1, "Graphics quality set to POOR"},  {"Poor", -1, "Graphics quality set to POOR"},
                 {"0", 0, "Graphics quality set to LOW"},     {"high", 2, "Graphics quality set to HIGH"}};
    for (const auto& c : cases) {
        // Starts from a quality other than the expected one, so a command that changes nothing is
        // caught: level 2 starts from 0, the others from 2.
        zv::renderOptions.setQuality(c.level == 2 ? 0 : 2);
        EXPECT_EQ(graphics.execute(c.argument), c.reply) << c.argument;
        EXPECT_EQ(zv::renderOptions.getQuality(), c.level) << c.argument;
    }
    zv::renderOptions.setQuality(0);
    // One number past the range, nothing, a longer word and a trailing space: the argument has to
    // match whole and is not trimmed. The quality must stay at the 0 set above.
    for (const char* unknown : {"3", "", "medium", "1 "}) {
        EXPECT_EQ(graphics.execute(unknown), std::string("Unknown quality setting \"") + unknown + "\"!");
        EXPECT_EQ(zv::renderOptions.getQuality(), 0) << unknown;
    }
}

TEST_F(EngineConsoleTest, RunFindsTheScriptByItsPathRules) {
    zv::EngineConsole::RunScriptFunction run;
    // An empty argument is answered with the usage and never turned into a path.
    EXPECT_EQ(run.execute(""), "Usage: run [path to script file]");
    // "base/scripts/" goes in front unless the argument already begins with "base/", and ".con"
    // goes at the end unless the name has it. The ending ".console" counts as having it, so
    // "scripts/a.console" gains just the folder, even though that doubles "scripts".
    const struct {
        const char* argument;
        const char* opened;
    } cases[] = {{"test", "base/scripts/test.con"},
                 {"base/x.con", "base/x.con"},
                 {"scripts/a.console", "base/scripts/scripts/a.console"},
                 {"base/y", "base/y.con"}};
    for (const auto& c : cases) {
        // Asking before the file exists makes the reply name the path that was tried. Creating
        // exactly that file must then turn the reply into "Done.", even though the script is
        // empty.
        EXPECT_EQ(run.execute(c.argument), std::string("Cannot find script file ") + c.opened + "!");
        folder.write(c.opened, "");
        EXPECT_EQ(run.execute(c.argument), "Done.") << c.argument;
    }
}

TEST_F(EngineConsoleTest, RunTypesEveryLineOfTheScript) {
    std::vector<std::string> calls;
    zv::Console& console = zv::Console::instance();
    // Two names share one list, so the order between different commands is checked as well.
    console.registerFunction("a", zv::Ref<zv::Function>(new RecordingFunction(calls, "a")));
    console.registerFunction("b", zv::Ref<zv::Function>(new RecordingFunction(calls, "b")));
    zv::EngineConsole::RunScriptFunction run;

    // CR LF gives an empty line between the two, which the console ignores;
    // the final line break adds nothing.
    folder.write("base/scripts/s.con", "a 1\r\nb\n\na 2\n");
    // "Done." means that the lines were queued. Nothing is recorded until runTyped updates the
    // console.
    EXPECT_EQ(run.execute("s"), "Done.");
    runTyped();
    EXPECT_EQ(calls, (std::vector<std::string>{"a 1", "b", "a 2"}));
    // Script lines enter the history just like typed ones.
    EXPECT_EQ(console.history().back(), "a 2");

    // A line naming nothing is answered as a typed one; the script goes on.
    calls.clear();
    // A carriage return alone ends a line too, so this is two lines: "nothing here" and "b".
    folder.write("base/scripts/t.con", "nothing here\rb");
    EXPECT_EQ(run.execute("t"), "Done.");
    runTyped();
    EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
    EXPECT_NE(console.output().find("invalid command 'nothing here'"), std::string::npos);
}

TEST_F(EngineConsoleTest, PauseTwiceRestoresTheSwitches) {
    // Mixed starting values, so that pausing and unpausing each have something to change.
    bool render = false, worldUpdate = true, physUpdate = false, aiUpdate = true;
    float sleep = 0.5f;
    auto v1 = zv::bindConsoleVariable("render", &render);
    auto v2 = zv::bindConsoleVariable("world.update", &worldUpdate);
    auto v3 = zv::bindConsoleVariable("phys.update", &physUpdate);
    auto v4 = zv::bindConsoleVariable("ai.update", &aiUpdate);
    auto v5 = zv::bindConsoleVariable("time.sleep", &sleep);

    zv::EngineConsole::PauseFunction pause;
    EXPECT_EQ(pause.execute(""), "Paused");
    // The switches change through lines typed into the console, so they must be run before the
    // values are looked at.
    runTyped();
    EXPECT_FALSE(render || worldUpdate || physUpdate || aiUpdate);
    // Paused, the sleep time is 0.1 and not the 0.5 from before. The comparison allows for
    // rounding, since 0.1 has no exact binary form.
    EXPECT_FLOAT_EQ(sleep, 0.1f);

    EXPECT_EQ(pause.execute("ignored"), "Unpaused");
    runTyped();
    // Unpausing sets fixed values and does not bring back the earlier ones: render and phys.update
    // began as false and are now true, and the sleep time goes from 0.1 to 0 although it began at
    // 0.5.
    EXPECT_TRUE(render && worldUpdate && physUpdate && aiUpdate);
    EXPECT_EQ(sleep, 0.0f);
    EXPECT_EQ(pause.help(), "Pause most of the game's execution so it will play nicer with other processes usage.");
}

TEST_F(EngineConsoleTest, ScreenshotModeNamesTheVariableThatExists) {
    // Starts as in normal play, with the interface shown and both cheats off, the opposite of what
    // the mode sets.
    bool gui = true, god = false, ghost = false;
    auto v1 = zv::bindConsoleVariable("render.gui", &gui);
    auto v2 = zv::bindConsoleVariable("god", &god);
    auto v3 = zv::bindConsoleVariable("player.ghost", &ghost);

    zv::EngineConsole::ScreenShotModeFunction mode;
    const std::string on = mode.execute("");
    // The number in brackets is the value of the variable "screenshotres", whose default is 2048.
    EXPECT_EQ(on, "Screenshot mode enabled.\nYour resolution is [2048], you can change it with "
                  "'set screenshotres x' (maximum is 4096)");
    runTyped();
    EXPECT_TRUE(!gui && god && ghost);
    // A second call switches the mode off. Its reply begins with a line break, unlike the first
    // one.
    EXPECT_EQ(mode.execute(""), "\nScreenshot mode disengaged");
    runTyped();
    EXPECT_TRUE(gui && !god && !ghost);
}

TEST_F(EngineConsoleTest, PlaytimeShowsHoursMinutesSeconds) {
    zv::EngineConsole::PlayTimeFunction playtime;
    // The clock is moved by a difference, so the present time is subtracted to land exactly on
    // 3725.5 s. That is 3600 + 120 + 5.5, hence 1:2:5, with the fraction dropped and no leading
    // zeros.
    zv::advanceGameTime(3725.5 - zv::getGameTime());
    EXPECT_EQ(playtime.execute(""), "Current Playtime: 1:2:5");
    // 360000 s are 100 hours, which shows that hours do not wrap into days. The 59.9 s left over
    // read as 59, cut and not rounded up to a minute.
    zv::advanceGameTime(360000.0 + 59.9 - zv::getGameTime());
    EXPECT_EQ(playtime.execute(""), "Current Playtime: 100:0:59");
}

TEST_F(EngineConsoleTest, MemstatsWritesBothFilesOrSaysWhichFailed) {
    zv::EngineConsole::SaveMemStatsFunction memstats;
    // Arguments that only control the recording write no files, and neither does an unknown one.
    // Case counts: "Dump" is refused, while "dump" does the same as no argument.
    EXPECT_EQ(memstats.execute("start"), "Memory statistics recording");
    EXPECT_EQ(memstats.execute("unfilterdelete"), "No longer filtering calls to delete and free");
    EXPECT_EQ(memstats.execute("Dump"), "unknown argument");
    EXPECT_FALSE(std::filesystem::exists("engine_vidstats.txt"));
    EXPECT_FALSE(std::filesystem::exists("engine_soundstats.txt"));

    const std::string both = "VRAM stats printed to \"engine_vidstats.txt\"\n"
                             "OpenAL stats printed to \"engine_soundstats.txt\"\n";
    EXPECT_EQ(memstats.execute(""), both);
    EXPECT_TRUE(std::filesystem::exists("engine_vidstats.txt"));
    EXPECT_TRUE(std::filesystem::exists("engine_soundstats.txt"));
    EXPECT_EQ(memstats.execute("dump"), both);

    // A name taken by a folder cannot be written: the reply says so.
    std::filesystem::remove("engine_vidstats.txt");
    std::filesystem::create_directory("engine_vidstats.txt");
    // The two files are independent: the first one failing does not keep the second from being
    // written, and each has its own line in the reply.
    EXPECT_EQ(memstats.execute(""), "could not write engine_vidstats.txt\n"
                                    "OpenAL stats printed to \"engine_soundstats.txt\"\n");
    // The file just written has to go first, as a folder cannot be created under a name in use.
    std::filesystem::remove("engine_soundstats.txt");
    std::filesystem::create_directory("engine_soundstats.txt");
    EXPECT_EQ(memstats.execute(""), "could not write engine_vidstats.txt\n"
                                    "could not write engine_soundstats.txt\n");
}

TEST_F(EngineConsoleTest, FixedRepliesAndFailures) {
    EXPECT_EQ(zv::EngineConsole::PhysicsVersionFunction().execute(""), "PhysX version 2.8.1");
    EXPECT_EQ(zv::EngineConsole::CRTDebugFunction().execute(""), "No win32 CRT dbg calls available.");
    EXPECT_EQ(zv::EngineConsole::ReloadSoundsFunction().execute(""), "Sounds reloaded! (hopefully)");
    EXPECT_EQ(zv::EngineConsole::PerfHUDReset().execute(""), "PerfHUD stats reset.");
    EXPECT_EQ(zv::EngineConsole::VRDConnectFunction().execute(""), "I'ma gonna connect you to VRD");
    // An empty path is tried like any other and fails; no default file is loaded.
    EXPECT_EQ(zv::EngineConsole::LoadPostFunction().execute(""), "Couldn't load post effect file from \"\"");
    EXPECT_EQ(zv::EngineConsole::LoadFilterFunction().execute("none.fil"),
              "failed to load sound filter file \"none.fil\"");
    EXPECT_EQ(zv::EngineConsole::BuildCharacterTable().execute("missing.txt"),
              "Failure - cannot open specified file");
    // Sets the volume, which the function object does not keep to itself alone: this object is
    // gone after the line.
    EXPECT_EQ(zv::EngineConsole::SoundVolumeFunction().execute("0.5"), "World Sound Volume Set: 0.5");
    zv::EngineConsole::SoundVolumeFunction volume;
    // Without a number the command answers with its help text and does not treat the empty
    // argument as 0.
    EXPECT_EQ(volume.execute(""), volume.help());
    EXPECT_EQ(volume.help().rfind("World Sound Volume: ", 0), 0u);
}

// A clock moved by hand, without GPU timer queries.
struct StepClock : zv::SystemPerfHUDBackend {
    // Counted in nanoseconds as far as the results below show: 2000000 steps are printed as 2 ms.
    std::int64_t now = 0;
    // Reports success without doing anything to the thread.
    bool pinThread() override { return true; }
    std::int64_t readCounter() override { return now; }
};

// perf.print lists every region from the detailed level up, the GPU level
// included, and gives each renderer pass that ran the clock that timed it.
TEST_F(EngineConsoleTest, PerfPrintMarksHowEachPassWasTimed) {
    StepClock clock;
    // The backend is a pointer to a local object, so it has to be taken back before the test ends
    // and the clock is gone.
    zv::PerfHUD::setBackend(&clock);
    // Level 3 must give the same lines as level 2: without GPU queries the pass is still timed, by
    // the processor's clock, and marked "cpu".
    for (int level : {2, 3}) {
        zv::PerfHUD::level = level;
        // The printed figures are averages over framesPerAverage frames. Twice that many frames
        // contain one whole averaging period wherever the count stood at the start.
        for (int frame = 0; frame < 2 * zv::PerfHUD::framesPerAverage; ++frame) {
            zv::PerfHUD::beginFrame();
            zv::PerfHUD::beginTimer(zv::PerfHUD::timerRender, zv::PerfHUD::timerPostFx);
            // 2 ms inside the pass and then 8 ms outside it make a frame of 10 ms, so the pass
            // takes 2 / 10 = 20 % of it.
            clock.now += 2000000;
            zv::PerfHUD::endTimer(zv::PerfHUD::timerRender, zv::PerfHUD::timerPostFx);
            clock.now += 8000000;
            zv::PerfHUD::endFrame();
            zv::PerfHUD::postFrame();
        }
        const std::string printed = zv::EngineConsole::PerfHUDPrint().execute("");
        EXPECT_NE(printed.find("\nperf: World\t"), std::string::npos) << level;
        // The clock's name stands in a last column after the share.
        EXPECT_NE(printed.find("\nperf:   post fx\t2 ms\t20 %\tcpu"), std::string::npos) << level << printed;
        // This pass never ran. It is still listed with zeros, but the line ends right after the
        // share, with no clock named.
        EXPECT_NE(printed.find("\nperf:   water\t0 ms\t0 %\n"), std::string::npos) << level << printed;
    }
    // Level and backend are shared by the whole program, so both are reset for later tests.
    zv::PerfHUD::level = 0;
    zv::PerfHUD::setBackend(nullptr);
}

TEST_F(EngineConsoleTest, ParseFloatReadsTheLeadingNumber) {
    // Reading stops at the first character that cannot belong to the number, and the rest is
    // ignored. An exponent still belongs to it: "-1e2x" is -1 times 100.
    EXPECT_FLOAT_EQ(zv::parseFloat("2.5 m"), 2.5f);
    EXPECT_FLOAT_EQ(zv::parseFloat("-1e2x"), -100.0f);
    // Text without a leading number gives 0, so a caller cannot tell it from a real "0".
    EXPECT_EQ(zv::parseFloat("x"), 0.0f);
}

} // namespace
