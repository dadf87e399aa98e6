// The game's console functions and the console's answer to a value of the
// wrong kind.

#include "states/GameConsole.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/ConsoleFunctions.h"
#include "core/ConsoleVariable.h"
#include "core/Kernel.h"
#include "core/Startup.h"
#include "states/LoadingState.h"
#include "tests/support/TestFolder.h"

namespace {

// A kernel state that records how often it was entered.
struct CountingState : velk::State {
    // Lets a test tell whether a command really changed the kernel's state, and how many times,
    // without running a real state.
    int entered = 0;
    void enter() override { ++entered; }
};

// Runs the commands by name, through a console they were registered in, against a kernel with
// three counting states. The states are members whose addresses the kernel is given, so TearDown
// destroys the kernel while they still exist.
class GameConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The kernel is a single shared instance. Dropping the old one first gives every test an
        // empty stack and no states from an earlier test.
        velk::Kernel::destroyInstance();
        kernel = velk::Kernel::instance();
        kernel->addState("LoadingState", &loading);
        kernel->addState("GameState", &game);
        kernel->addState("MenuState", &menu);
        zv::GameConsole::registerFunctions(console);
        // The commands write these globals, so they are set back before every test; otherwise a
        // level or a recording switch from one test would show up in the next.
        zv::levelToLoad.clear();
        zv::makeCage = false;
        zv::makeCageOnce = false;
        // 1 is neither the code of exit and quit, 0, nor that of restart, 2, so any write by a
        // command is visible.
        velk::Kernel::quitCode = 1;
    }
    void TearDown() override { velk::Kernel::destroyInstance(); }

    // Looks the command up as the console does and runs it. An unknown name fails the test but
    // does not stop it, so the null check is needed and an empty reply is returned.
    std::string run(const std::string& name, const std::string& arguments) {
        zv::Function* f = console.findFunction(name);
        EXPECT_NE(f, nullptr) << name;
        return f ? f->execute(arguments) : std::string();
    }

    // The files a test writes here are found by the commands under the same relative paths.
    zv::test::TestFolder folder{"gameconsole", true};
    zv::Console console;
    velk::Kernel* kernel = nullptr;
    CountingState loading, game, menu;
};

TEST_F(GameConsoleTest, RegistersTheNineFunctionsWithTheirHelp) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"exit", "Exits the app with memory clean-up."},
        {"restart", "Restarts the app entirely."},
        {"quit", "Exits the app with memory clean-up."},
        {"load", "Load a level!"},
        {"unload", "No help available on this topic."},
        {"create-cage", "Type level path, and no extention: base/path/levelname"},
        {"jump-state", "No help available on this topic."},
        {"push-state", "No help available on this topic."},
        {"pop-state", "No help available on this topic."},
    };
    for (const auto& [name, help] : table) {
        zv::Function* f = console.findFunction(name);
        // Fatal, unlike the help check below, because that one uses the pointer.
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->help(), help) << name;
    }
}

TEST_F(GameConsoleTest, ExitQuitAndRestartDifferOnlyInTheirCode) {
    // Set beforehand so that the last check can show that none of the three commands clears it.
    zv::levelToLoad = "base/level/demo/depot/depot.hab";
    EXPECT_EQ(run("exit", ""), "exiting...");
    EXPECT_EQ(velk::Kernel::quitCode, 0);
    // exit has already left 0 here. Without going back to 1, a quit that wrote nothing would pass
    // as well.
    velk::Kernel::quitCode = 1;
    EXPECT_EQ(run("quit", ""), "exiting...");
    EXPECT_EQ(velk::Kernel::quitCode, 0);
    EXPECT_EQ(run("restart", ""), "restarting...");
    EXPECT_EQ(velk::Kernel::quitCode, 2);
    // The next pass starts from the same level.
    EXPECT_EQ(zv::levelToLoad, "base/level/demo/depot/depot.hab");
}

TEST_F(GameConsoleTest, LoadTriesThePathThenTheLevelFolder) {
    // The two files cover the two places in turn: the first is found under the path as typed, the
    // second only once base/level/ is put in front.
    folder.write("maps/direct.hab", "x");
    folder.write("base/level/Antietam/AntietamBC/AntietamBC.hab", "x");

    EXPECT_EQ(run("load", "maps/direct.hab"), "Loading file \"maps/direct.hab\"");
    EXPECT_EQ(zv::levelToLoad, "maps/direct.hab");
    // The command enters the loading state itself, within the call.
    EXPECT_EQ(loading.entered, 1);

    EXPECT_EQ(run("load", "Antietam/AntietamBC/AntietamBC.hab"),
              "Loading file \"base/level/Antietam/AntietamBC/AntietamBC.hab\"");
    // The remembered path is the one that was found, with the folder in front, not the text that
    // was typed.
    EXPECT_EQ(zv::levelToLoad, "base/level/Antietam/AntietamBC/AntietamBC.hab");

    EXPECT_EQ(run("load", "nowhere.hab"), "Invalid file path \"nowhere.hab\"");
    // A file found in neither place changes nothing: the level from the last good call stays, and
    // the count below remains at 2, one for each successful load.
    EXPECT_EQ(zv::levelToLoad, "base/level/Antietam/AntietamBC/AntietamBC.hab");
    EXPECT_EQ(loading.entered, 2);
}

TEST_F(GameConsoleTest, StateFunctionsCheckTheNameFirst) {
    EXPECT_EQ(run("push-state", ""), "must provide a kernel state name");
    EXPECT_EQ(run("push-state", "Nope"), "no kernel state by that name");
    EXPECT_EQ(run("jump-state", ""), "must provide a kernel state name");
    EXPECT_EQ(run("jump-state", "Nope"), "no kernel state by that name");
    // All four refused calls must leave the stack untouched, so the sizes reported below start
    // from 0.
    EXPECT_TRUE(kernel->stack().empty());

    EXPECT_EQ(run("push-state", "GameState"), "done, stack size is now 1");
    EXPECT_EQ(run("push-state", "MenuState"), "done, stack size is now 2");
    // A jump replaces the top without popping below it.
    EXPECT_EQ(run("jump-state", "GameState"), "done");
    // The stack went from GameState to GameState, MenuState, and the jump turned it into GameState
    // twice. The same state may therefore stand on the stack more than once. The size is checked
    // fatally before the top is read.
    ASSERT_EQ(kernel->stack().size(), 2u);
    EXPECT_EQ(kernel->top(), &game);
    EXPECT_EQ(run("pop-state", ""), "done, stack size is now 1");
}

TEST_F(GameConsoleTest, CreateCageChecksTheLevelBeforeAnything) {
    folder.write("base/level/demo/demo.hab", "level");

    // No level: nothing is created, recording stays off, no state change.
    EXPECT_EQ(run("create-cage", "base/level/none/none"), "Failed to open the hab file");
    EXPECT_FALSE(std::filesystem::exists(folder.path("base/level/none/none.cage")));
    EXPECT_FALSE(zv::makeCage);
    EXPECT_EQ(loading.entered, 0);

    // A folder that cannot hold the package.
    folder.write("base/level/blocked/blocked.hab", "level");
    // A folder bearing the package's own name cannot be opened as a file. The level file exists
    // this time, so the command gets past its first check and fails at the package.
    std::filesystem::create_directories(folder.path("base/level/blocked/blocked.cage"));
    EXPECT_EQ(run("create-cage", "base/level/blocked/blocked"),
              "Failed to create a cage: base/level/blocked/blocked.cage");
    EXPECT_FALSE(zv::makeCage);

    // The argument has no extension; the command derives both names from it, .hab for the level to
    // load and .cage for the package.
    EXPECT_EQ(run("create-cage", "base/level/demo/demo"), "Created a cage: base/level/demo/demo.cage");
    EXPECT_EQ(zv::levelToLoad, "base/level/demo/demo.hab");
    EXPECT_TRUE(zv::makeCage);
    // Recording was off before, so the command marks it as switched on for one time. When it is
    // already on, as in the next test, this mark stays false.
    EXPECT_TRUE(zv::makeCageOnce);
    // Exactly one entry in the whole test, so neither of the two failed calls went to the loading
    // state.
    EXPECT_EQ(loading.entered, 1);
    // The loader writes the package; no empty one is left in its place.
    EXPECT_FALSE(std::filesystem::exists(folder.path("base/level/demo/demo.cage")));
}

TEST_F(GameConsoleTest, CreateCageKeepsAnExistingPackageAndTheCommandLineSwitch) {
    folder.write("base/level/demo/demo.hab", "level");
    folder.write("base/level/demo/demo.cage", "package");
    zv::makeCage = true; // "-makecage"
    EXPECT_EQ(run("create-cage", "base/level/demo/demo"), "Created a cage: base/level/demo/demo.cage");
    // "package" is 7 bytes long, so the existing file was neither emptied nor replaced by the
    // check whether it can be written.
    EXPECT_EQ(std::filesystem::file_size(folder.path("base/level/demo/demo.cage")), 7u);
    EXPECT_TRUE(zv::makeCage);
    // Recording was on before the command ran, so it is not marked as belonging to this one load.
    EXPECT_FALSE(zv::makeCageOnce);
}

TEST(ConsoleSetTest, AValueOfTheWrongKindChangesNothingAndShowsTheUsage) {
    // The variables and their bindings are static, so the addresses handed to bindConsoleVariable
    // remain valid until the program ends.
    static float speed = 1.5f;
    static bool flag = true;
    static int count = 3;
    static auto speedVar = zv::bindConsoleVariable("test.set.speed", &speed);
    static auto flagVar = zv::bindConsoleVariable("test.set.flag", &flag);
    static auto countVar = zv::bindConsoleVariable("test.set.count", &count);
    zv::CVarSetFunction set;
    struct Case {
        const char* line;
        const char* reply;
        // These three are the values expected after the line has run, not what the line sets.
        float speed;
        bool flag;
        int count;
    };
    // The rows run in order and build on each other: the 2.5 from the fifth row is still expected
    // in the last two, and the false flag in the last one.
    const Case cases[] = {
        {"test.set.speed fast", "Usage: set [varname] [value]", 1.5f, true, 3},
        {"test.set.speed ", "", 1.5f, true, 3}, // no value: nothing to answer
        {"test.set.flag maybe", "Usage: set [varname] [value]", 1.5f, true, 3},
        {"test.set.count x1", "Usage: set [varname] [value]", 1.5f, true, 3},
        {"test.set.speed 2.5", "", 2.5f, true, 3},
        {"test.set.flag 0", "", 2.5f, false, 3},
        {"test.set.count 7", "", 2.5f, false, 7},
    };
    // All three variables are checked after every line, so a value that lands in the wrong
    // variable is noticed too.
    for (const Case& c : cases) {
        EXPECT_EQ(set.execute(c.line), c.reply) << c.line;
        EXPECT_EQ(speed, c.speed) << c.line;
        EXPECT_EQ(flag, c.flag) << c.line;
        EXPECT_EQ(count, c.count) << c.line;
    }
}

} // namespace
