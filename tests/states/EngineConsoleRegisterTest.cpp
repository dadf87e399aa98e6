// The whole engine command set as the shared load step registers it: every
// name, the replacements by later registrations, the help texts and the
// "screenshotres" variable.

#include "states/EngineConsole.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/Console.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "states/GameConsole.h"
#include "gui/PostEffectEditor.h"
#include "physics/PhysicsStats.h"
#include "render/Shader.h"

namespace {

// Registers the three command sets on a console that lives for one test. Their order is part of
// what is tested, because a name registered twice belongs to the last one. Console variables are
// looked up outside this console, through findConsoleVariable.
class EngineConsoleRegisterTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::EngineConsole::registerFunctions(console);
        zv::GameConsole::registerFunctions(console);
        zv::ApexConsole::registerFunctions(console);
    }
    // A dynamic_cast of a null pointer gives null, so an unknown name answers false instead of
    // crashing. A class derived from T would count as T too.
    template <class T> bool is(const char* name) { return dynamic_cast<T*>(console.findFunction(name)) != nullptr; }

    zv::Console console;
};

TEST_F(EngineConsoleRegisterTest, EveryNameIsRegistered) {
    // A new command has to be added by hand: the loop finds names that went missing, not names
    // that came in addition.
    const char* names[] = {
        "check-gl", "load-filter", "phys-version", "load-post", "save-post", "clear-npcs", "kill-npcs", "delete",
        "clear-class", "clear-apex", "clear-meshes", "clear-trees", "clear-items", "clear-water", "clear-doors",
        "clear-sounds", "clear-hints", "clear-particles", "clear-formations", "clear-triggers", "clear-machines",
        "clear-grass", "reload-filters", "reload-shaders", "reload-tex", "reload-effects", "sound", "sound.volume",
        "screenshotmode", "player.teleport", "playtime", "vrd.on", "vrd.off", "ammo", "guns", "guns.reload",
        "guns.upgrade", "guns.points", "exit", "quit", "kill", "clear-dead", "toggle-frustum-update", "pause",
        "mo-health", "health", "flood", "shaders", "memstats", "physxstats", "memdbg", "sounds", "playsound",
        "graphics", "loc", "location", "position", "matrix", "daylight", "night", "sunset", "overcast",
        "pointlight", "forest", "dawn1", "dawn2", "dawn3", "load-env", "shady", "run", "objectstats", "tree-ao",
        "allexplored", "completelvl", "specialize", "guys", "postfx", "perf.reset", "perf.print", "ragdolltest", "bug",
        "debug.crash", "lang.buildsymboltable", "soundtrim", "rollcredits", "apex.foo"};
    for (const char* name : names)
        EXPECT_NE(console.findFunction(name), nullptr) << name;
    // This name belongs to a variable, so it must not also be found as a command.
    EXPECT_EQ(console.findFunction("screenshotres"), nullptr);
    // ASSERT stops the test on null, since the next line uses the pointer.
    ASSERT_NE(zv::findConsoleVariable("screenshotres"), nullptr);
    EXPECT_EQ(zv::findConsoleVariable("screenshotres")->defaultString(), "2048");
    ASSERT_NE(zv::findConsoleVariable("bug.tracker"), nullptr);
    // Compared with the global itself and not with fixed text, so changing the default address
    // does not break the test.
    EXPECT_EQ(zv::findConsoleVariable("bug.tracker")->valueString(), zv::bugTrackerAddress);
}

TEST_F(EngineConsoleRegisterTest, LaterRegistrationsReplaceEarlierOnes) {
    // Both names end up with the game's own function because its set is registered after the
    // engine's, while "kill" below stays with the engine.
    EXPECT_TRUE(is<zv::GameConsole::ExitFunction>("exit"));
    EXPECT_TRUE(is<zv::GameConsole::ExitFunction>("quit"));
    EXPECT_TRUE(is<zv::EngineConsole::KillFunction>("kill"));
    EXPECT_TRUE(is<zv::EngineConsole::ReloadShadersFunction>("shaders"));
    EXPECT_TRUE(is<zv::EngineConsole::ReloadShadersFunction>("reload-shaders"));
    // Two names of one type, yet separate objects: the command is registered twice, not shared.
    EXPECT_NE(console.findFunction("shaders"), console.findFunction("reload-shaders"));
    EXPECT_TRUE(is<zv::EngineConsole::ReloadEffectsFunction>("reload-effects"));
    EXPECT_TRUE(is<zv::EngineConsole::SavePhysxStatsFunction>("physxstats"));
    EXPECT_TRUE(is<zv::PostEffectEditFunction>("postfx"));
    // One function type serves all three commands checked here, and the kind it carries tells them
    // apart: 7, 45, and -1 for "clear-class".
    auto* clearNpcs = dynamic_cast<zv::EngineConsole::ClearClassFunction*>(console.findFunction("clear-npcs"));
    ASSERT_NE(clearNpcs, nullptr);
    EXPECT_EQ(clearNpcs->kind, 7);
    EXPECT_EQ(dynamic_cast<zv::EngineConsole::ClearClassFunction*>(console.findFunction("clear-class"))->kind, -1);
    EXPECT_EQ(dynamic_cast<zv::EngineConsole::ClearClassFunction*>(console.findFunction("clear-apex"))->kind, 45);
}

TEST_F(EngineConsoleRegisterTest, HelpTexts) {
    // The texts are compared whole, as they show details the command name hides: "night" loads the
    // folder night02, whereas "matrix" loads the folder of its own name. "objectstats" and "bug"
    // answer with the general text for a command without help.
    const struct {
        const char* name;
        const char* help;
    } cases[] = {
        {"night", "loads the lighting environment base/sky/night02/environment.env"},
        {"matrix", "loads the lighting environment base/sky/matrix/environment.env"},
        {"load-env", "loads a lighting environment from disk"},
        {"objectstats", "No help available on this topic."},
        {"bug", "No help available on this topic."},
        {"kill", "Exits the app, hard! None of this sissy memory clean-up crap."},
        {"reload-shaders", "Reload all GLSL shaders from disk"},
        {"reload-tex", "Reload all textures from disk"},
        {"clear-dead", "Removes all dead soldiers from the world."},
        {"health", "cheat for full health"},
        {"guns", "cheat for full ammo and arsenal\n era set parameters: civilwar, ww1, ww2, future"},
        {"sounds", "A full sound enema; not sure what will happen to currently playing sounds"},
        {"playsound", "Play a sound from disk"},
        {"load-post", "load global post render effects options from a .post file."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(console.findFunction(c.name)->help(), c.help) << c.name;
    // Only the beginning is fixed, since the text goes on after the colon with something this test
    // does not pin down.
    EXPECT_EQ(console.findFunction("sound.volume")->help().rfind("World Sound Volume: ", 0), 0u);
    // The reply is the same whatever the arguments.
    EXPECT_EQ(console.findFunction("apex.foo")->execute("anything at all"), "bar");
}

TEST_F(EngineConsoleRegisterTest, PhysicsStatisticsWithoutASceneSaySo) {
    // No physics scene is set up here, so the command has to answer in words instead of relying on
    // one.
    EXPECT_EQ(console.findFunction("physxstats")->execute(""), "PhysX simulation is not running.");
}

TEST_F(EngineConsoleRegisterTest, KillEndsTheProcessAtOnce) {
    // The fixture's console may have started threads; the child starts afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so the test program survives. Code 0 is required, and
    // the empty pattern accepts any error output.
    EXPECT_EXIT(console.findFunction("kill")->execute(""), ::testing::ExitedWithCode(0), "");
}

// The hard stop runs no clean-up, but what the logs and the standard output
// still buffer reaches their files first.
TEST_F(EngineConsoleRegisterTest, KillPutsOutWhatTheLogsStillHold) {
    // In this style the child runs the test again from its beginning up to the EXPECT_EXIT, so the
    // two removals below happen there as well, before either file is written.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string output = testing::TempDir() + "kill_stdout.txt";
    const std::string log = testing::TempDir() + "kill_log.txt";
    // A file left by an earlier run could satisfy the reads at the end even if this run wrote
    // nothing.
    std::remove(output.c_str());
    std::remove(log.c_str());
    // The process ends inside execute, so the destructor of the local stream never runs and cannot
    // flush it. The line reaches the disk only because addStream made the stream known to the log
    // and kill flushes it. Code 3 separates a failed redirection from the 0 that kill gives, and a
    // kill that returned would fail the test, as the child would not have exited.
    EXPECT_EXIT(
        {
            // A file behind stdout is fully buffered, as is the log stream.
            if (!std::freopen(output.c_str(), "w", stdout))
                std::_Exit(3);
            std::printf("input script> kill\n");
            std::ofstream file(log);
            zv::errorLog.addStream(&file);
            file << "a line still in the buffer\n";
            console.findFunction("kill")->execute("");
        },
        ::testing::ExitedWithCode(0), "");
    // Runs in the parent, after the child has ended. The stream-buffer iterators keep spaces and
    // line breaks, and a file that cannot be opened reads as empty, which fails the comparisons.
    const auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Exact equality also shows that the text was put out once, not twice.
    EXPECT_EQ(read(output), "input script> kill\n");
    EXPECT_EQ(read(log), "a line still in the buffer\n");
}

} // namespace
