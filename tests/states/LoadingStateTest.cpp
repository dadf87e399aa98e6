// The loading state: the trivia it picks, the progress bands, the load
// itself with its timing line, the wait for a key and the failed load.

#include "states/LoadingState.h"
#include "states/BaseState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/LogChannel.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "world/Level.h"
#include "world/LevelLoader.h"
#include "world/SavedGame.h"
#include "world/World.h"
#include "tests/support/ScriptedInput.h"

namespace {

using zv::test::LogCapture;

// The time the timers see, in milliseconds: adding 1500 shows up as 1.5 seconds in the timing
// line. It is not set back between tests, which is fine as they only ever add to it.
std::uint32_t fakeNow = 0;
std::uint32_t fakeTicks() {
    return fakeNow;
}

// Input handed to the next pump.
using ScriptedInput = zv::test::QueuedInput;

// Counts its frames instead of drawing them.
class CountingLoadingState : public zv::LoadingState {
public:
    void render() override { ++frames; }
    int frames = 0;
};

// Stands in for the game, so the loading state has something to hand over to.
class NullState : public velk::State {};

TEST(LoadingStateTrivia, KeyListByLevelPath) {
    struct Case {
        const char* path;
        // The index wraps around at the length of the list the path selects. For Antietam 24 is
        // the last key and 25 is key 0 again. The mission list has 13 keys, so 13 gives 0 and 127
        // gives 127 - 9 * 13 = 10; it also serves paths that match no rule, the empty one
        // included.
        unsigned index;
        const char* key;
    } cases[] = {
        {"base/level/Antietam/a.hab", 24, "loadtrivia_ant24"},
        {"base/level/Antietam/a.hab", 25, "loadtrivia_ant0"},
        {"base/level/trestle/t.hab", 17, "loadtrivia_tan1"},
        {"base/level/pow_1/pow_2.hab", 9, "loadtrivia_pow0"},
        {"base/level/pompeii/p.hab", 10, "loadtrivia_pom1"},
        {"base/level/zuv_secret/z.hab", 9, "loadtrivia_zuv1"}, // the first rule wins
        {"base/level/secret/s.hab", 4, "loadtrivia_sec1"},
        {"base/level/antietam/a.hab", 13, "loadtrivia_mis0"}, // exact case only
        {"", 127, "loadtrivia_mis10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zv::LoadingState::triviaKey(c.path, c.index), c.key) << c.path;
}

TEST(LoadingStateTrivia, BenchmarkShowsItsLabel) {
    CountingLoadingState state;
    // The word counts in a folder as well as in the file name, and with a small or a capital first
    // letter. The label then replaces the trivia.
    for (const char* path : {"base/level/benchmark/b.hab", "base/level/Benchmark.hab"}) {
        state.levelFile = path;
        EXPECT_EQ(state.triviaText(), u"BENCHMARK") << path;
    }
}

TEST(LoadingStateTrivia, EnterDrawsTheIndexFromTheSeed) {
    CountingLoadingState state;
    state.randomSeed = 12345;
    state.enter();
    // Unsigned 32-bit arithmetic, as in the state itself. For 12345 the new seed is 2644521496;
    // shifted right by 16 that is 40352, and its low 7 bits give index 32. The mask keeps the
    // index within 0 to 127.
    const std::uint32_t next = 12345u * 214013u + 2531011u;
    EXPECT_EQ(state.randomSeed, next);
    EXPECT_EQ(state.triviaIndex, (next >> 16) & 0x7F);
    EXPECT_LT(state.triviaIndex, 128);
}

TEST(LoadingScreen, BandsGrowWithTheSquareRootOfProgress) {
    // An 800 x 400 picture on an 800 x 600 screen: full width, 100 px
    // above and below.
    const zv::LoadingBands half = zv::loadingBands(800, 600, 800, 400, std::sqrt(0.25f));
    EXPECT_FLOAT_EQ(half.upperRight - half.upperLeft, 400.0f);
    // The upper band is fixed at the right edge and grows to the left; the lower one starts at the
    // left edge and grows to the right.
    EXPECT_FLOAT_EQ(half.upperRight, 800.0f);
    EXPECT_FLOAT_EQ(half.lowerLeft, 0.0f);
    EXPECT_FLOAT_EQ(half.lowerRight, 400.0f);
    // Heights count upwards from the bottom of the screen. The picture's top is at 100 + 400 =
    // 500, and the band's top lies 0.14739 * 400 = 58.956 below it, at about 441.
    EXPECT_FLOAT_EQ(half.upperTop, 500.0f - 0.14739f * 400.0f);
    EXPECT_FLOAT_EQ(half.upperBottom, 500.0f - 0.155177f * 400.0f);
    EXPECT_FLOAT_EQ(half.lowerTop, 500.0f - 0.78809f * 400.0f);
    EXPECT_FLOAT_EQ(half.lowerBottom, 500.0f - 0.79587f * 400.0f);
    const zv::LoadingBands none = zv::loadingBands(800, 600, 800, 400, 0.0f);
    // At 0 both bands have no width and sit at the edges they grow from.
    EXPECT_FLOAT_EQ(none.upperLeft, 800.0f);
    EXPECT_FLOAT_EQ(none.lowerRight, 0.0f);
}

// Runs the real loader on a small level written to the test folder, with a clock and input the
// test controls. The quit code, the flags and the level to load are globals shared with the rest
// of the process, which is why they are set here.
class LoadingStateRun : public ::testing::Test {
protected:
    zv::test::TestFolder folder{"loadingstate", true};
    ScriptedInput input;
    NullState game;

    void SetUp() override {
        // The clock is replaced before anything starts a timer, so all the times in a test come
        // from fakeNow.
        velk::Timer::getTicksCallback = fakeTicks;
        zv::setInputTranslator(&input);
        velk::Kernel::instance()->addState("GameState", &game);
        velk::Kernel::quitCode = 1;
        zv::autoClose = false;
        zv::skipLoadingKey = false;
        zv::loadFailureReturnsToMenu = false;
        zv::resetSaveCounters();
        std::filesystem::create_directories("base/level/yard");
        zv::Ref<zv::Level> level = zv::createLevel();
        level->title = "Yard";
        // The stream closes at the end of SetUp, so the file is complete before a test body loads
        // it.
        zv::FileWriteStream out("base/level/yard/yard.hab");
        level->write(out, false);
    }
    void TearDown() override {
        zv::unloadLevel(true);
        // The scripted input is a member of the fixture, so the global pointer to it must be
        // cleared before the fixture goes.
        zv::setInputTranslator(nullptr);
        velk::Kernel::destroyInstance();
        velk::Timer::getTicksCallback = nullptr;
        zv::levelToLoad.clear();
        zv::autoClose = false;
        zv::skipLoadingKey = false;
    }
};

TEST_F(LoadingStateRun, LoadsThenWaitsForAKeyBeforeTheGame) {
    CountingLoadingState state;
    zv::levelToLoad = "base/level/yard/yard.hab";
    state.load();
    state.enter();
    {
        LogCapture loads(zv::loadLog);
        fakeNow += 1500;
        // The load happens inside this one update. The time since enter counts, so the 1500 ms
        // added above appear in the timing line.
        state.update(0.0);
        const std::string text = loads.text();
        const std::size_t at = text.find("total loading time:\t");
        // Fatal, as the position found is where the next search starts.
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_NE(text.find(" seconds\n", at), std::string::npos) << text;
        EXPECT_NE(text.find("1.5"), std::string::npos) << text;
    }
    EXPECT_TRUE(state.waitingForKey);
    EXPECT_GE(state.frames, 1); // the first frame, at fraction 0
    EXPECT_EQ(state.levelFile, "base/level/yard/yard.hab");
    ASSERT_NE(zv::currentLevelPointer(), nullptr);
    EXPECT_EQ(zv::currentLevelPointer()->title, "Yard");
    EXPECT_FALSE(zv::worldNeedsInit);

    // Mouse motion is no key.
    input.next = {{6, 3.0f}, {7, -1.0f}};
    state.update(0.0);
    EXPECT_FALSE(state.fadeTimer.isRunning());
    // A key starts the fade; the game follows once it is over.
    input.next = {{50, 1.0f}};
    state.update(0.0);
    EXPECT_TRUE(state.fadeTimer.isRunning());
    fakeNow += 200;
    state.update(0.0);
    // 200 ms into the fade the state still waits; at 400 ms it is over and the game is on top.
    EXPECT_TRUE(state.waitingForKey);
    fakeNow += 200;
    state.update(0.0);
    EXPECT_FALSE(state.waitingForKey);
    EXPECT_EQ(velk::Kernel::instance()->top(), &game);
}

TEST_F(LoadingStateRun, SkipFlagCountsAsAKey) {
    CountingLoadingState state;
    zv::levelToLoad = "base/level/yard/yard.hab";
    zv::skipLoadingKey = true;
    state.enter();
    state.update(0.0);
    // The first update loads the level, the second takes the flag for a key press. No input was
    // queued, so nothing else can have started the fade.
    state.update(0.0);
    EXPECT_TRUE(state.fadeTimer.isRunning());
    fakeNow += 400;
    state.update(0.0);
    // The flag is used up by one load, so the next level waits for a real key again.
    EXPECT_FALSE(zv::skipLoadingKey);
    EXPECT_EQ(velk::Kernel::instance()->top(), &game);
}

TEST_F(LoadingStateRun, AutoCloseQuitsAfterTheLoad) {
    CountingLoadingState state;
    zv::levelToLoad = "base/level/yard/yard.hab";
    zv::autoClose = true;
    state.enter();
    state.update(0.0);
    EXPECT_EQ(velk::Kernel::quitCode, 1); // still loading in this frame
    // The load and the quit fall into separate updates: the code is still 1 after the first and
    // becomes 0 in the second.
    state.update(0.0);
    EXPECT_EQ(velk::Kernel::quitCode, 0);
}

TEST_F(LoadingStateRun, FailedLoadEndsWithTheFailureCode) {
    CountingLoadingState state;
    zv::levelToLoad = "base/level/none.hab";
    LogCapture errors(zv::errorLog);
    state.enter();
    state.update(0.0);
    EXPECT_EQ(velk::Kernel::quitCode, zv::loadFailedQuitCode);
    EXPECT_NE(errors.text().find("world failed to load level\n"), std::string::npos) << errors.text();
    // A failed load goes straight to the quit code; there is no level to wait for a key with.
    EXPECT_FALSE(state.waitingForKey);
}

TEST_F(LoadingStateRun, ALevelStartedFromTheMenuThatFailsGoesBackToTheMenu) {
    struct Menu : zv::BaseState {
        bool standIn = false;
        int entered = 0;
        void enter() override { ++entered; }
        bool isStandIn() const override { return standIn; }
    } menu;
    CountingLoadingState state;
    velk::Kernel* kernel = velk::Kernel::instance();
    kernel->addState("MenuState", &menu);
    kernel->addState("LoadingState", &state);
    // The menu has to lie on the stack before the level starts, or there would be nothing to
    // return to.
    ASSERT_TRUE(kernel->push("MenuState"));
    // A file that opens but is no level.
    folder.write("base/level/broken.hab", "not a level at all");
    // The working menu comes first: its round ends with the menu on top again, which is where the
    // second round has to begin.
    for (bool standIn : {false, true}) {
        menu.standIn = standIn;
        menu.entered = 0;
        velk::Kernel::quitCode = 1;
        LogCapture errors(zv::errorLog);
        // startLevel only checks that the file is there, so it succeeds; the bad content shows in
        // the update that loads it.
        ASSERT_TRUE(zv::LoadingState::startLevel("base/level/broken.hab"));
        EXPECT_EQ(kernel->top(), &state);
        state.update(0.0);
        EXPECT_NE(errors.text().find("world failed to load level\n"), std::string::npos) << errors.text();
        if (!standIn) {
            // A working menu takes the player back; the run goes on.
            EXPECT_EQ(kernel->top(), &menu);
            EXPECT_EQ(menu.entered, 1);
            EXPECT_EQ(velk::Kernel::quitCode, 1);
            // The wish to return to the menu is cleared once used, so it cannot affect a later
            // load.
            EXPECT_FALSE(zv::loadFailureReturnsToMenu);
        } else {
            // Without one there is nowhere to go back to.
            EXPECT_EQ(velk::Kernel::quitCode, zv::loadFailedQuitCode);
        }
        EXPECT_EQ(zv::currentLevelPointer(), nullptr);
    }
}

TEST_F(LoadingStateRun, SavedGameShowsItsLevel) {
    zv::levelToLoad = "base/level/yard/yard.hab";
    // Loading the level leaves a restart save behind. SetUp reset the save counters, so its number
    // is 1 and the path below is known.
    ASSERT_TRUE(zv::loadLevel("base/level/yard/yard.hab", nullptr));
    zv::levelToLoad = "base/save/restart1.sav";
    EXPECT_EQ(zv::LoadingState::levelFileToShow(), "base/level/yard/yard.hab");
    // A save that does not open shows its own path.
    zv::levelToLoad = "base/save/none.sav";
    EXPECT_EQ(zv::LoadingState::levelFileToShow(), "base/save/none.sav");
}

TEST_F(LoadingStateRun, StartLevelChecksThePath) {
    {
        LogCapture errors(zv::errorLog);
        EXPECT_FALSE(zv::LoadingState::startLevel("base/level/none.hab"));
        EXPECT_EQ(errors.text(), "Failed to find level file:\nbase/level/none.hab\n");
        // The path is taken over only after the file was found, so a failed start leaves the old
        // value, here an empty one.
        EXPECT_EQ(zv::levelToLoad, "");
    }
    EXPECT_TRUE(zv::LoadingState::startLevel("base/level/yard/yard.hab"));
    EXPECT_EQ(zv::levelToLoad, "base/level/yard/yard.hab");
    // An empty path without a level keeps the previous one; with a level it
    // restarts that level.
    zv::levelToLoad = "base/level/other.hab";
    EXPECT_TRUE(zv::LoadingState::startLevel(""));
    EXPECT_EQ(zv::levelToLoad, "base/level/other.hab");
    ASSERT_TRUE(zv::loadLevel("base/level/yard/yard.hab", nullptr));
    EXPECT_TRUE(zv::LoadingState::startLevel(""));
    // The path comes from the loaded level and replaces other.hab, which was still set from the
    // call before.
    EXPECT_EQ(zv::levelToLoad, "base/level/yard/yard.hab");
}

} // namespace
