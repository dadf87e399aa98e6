// The game state's frame: drawing with "render" off, leaving with "exit",
// and the wait after a finished level.

#include "states/GameState.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/Action.h"
#include "core/Console.h"
#include "core/ConsoleVariable.h"
#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "states/ConsolePanel.h"
#include "states/SDLBootState.h"
#include "render/GL.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/ScriptedInput.h"

namespace {

constexpr int frameWidth = 64, frameHeight = 64;
constexpr int keyEsc = 52, keyBackquote = 90;
constexpr int exitActionId = 1, consoleActionId = 0;

using ScriptedInput = zv::test::QueuedInput;

// Records the texts the console draws.
struct RecordingFont : zv::TextFont {
    float size = 0.0f;
    int blend = 1;
    std::vector<std::string> texts;
    void resetCursor() override {}
    void setSize(float h) override { size = h; }
    float getSize() const override { return size; }
    float getLineSpacing() const override { return 1.0f; }
    void setBlendMode(int mode) override { blend = mode; }
    int getBlendMode() const override { return blend; }
    float measureWidth(std::string_view text) override { return size * 0.5f * static_cast<float>(text.size()); }
    void draw(std::string_view text) override { texts.emplace_back(text); }
};

// A working menu.
struct FrameMenuStub : zv::BaseState {
    int entered = 0;
    void load() override {}
    void enter() override { ++entered; }
    void leave() override {}
};

// A menu that is only a stand-in.
struct StandInMenu : FrameMenuStub {
    // The one difference from FrameMenuStub, and what makes "exit" end the run instead of opening
    // the menu.
    bool isStandIn() const override { return true; }
};

// A global, because swapBuffersHook is given a plain function, which has no object to count in.
int swaps = 0;
void countSwap() {
    ++swaps;
}

// Milliseconds, read by velk::Timer through its callback. It is not put back between cases, so a
// case may rely only on how far it advances the value.
std::uint32_t fakeTicks = 0;
std::uint32_t readFakeTicks() {
    return fakeTicks;
}

class GameStateFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        glViewport(0, 0, frameWidth, frameHeight);
        zv::setInputTranslator(&input);
        // The action map is global and outlives a case, so the actions are added only if this
        // process has not got them yet; the key bindings below are made every time.
        if (zv::gameActionMap.size() < 21 || zv::gameActionMap.action(exitActionId).isNull()) {
            zv::gameActionMap.resize(21);
            zv::gameActionMap.addAction(consoleActionId, "console");
            zv::gameActionMap.addAction(exitActionId, "exit");
        }
        zv::gameActionMap.bindCode(keyEsc, exitActionId);
        zv::gameActionMap.bindCode(keyBackquote, consoleActionId);
        // A key an earlier case left held would give this case no press.
        for (int id : {consoleActionId, exitActionId}) {
            zv::gameActionMap.action(id)->setValue(0.0f);
            zv::gameActionMap.action(id)->clearEdges();
        }
        zv::setConsoleFont(zv::Ref<zv::TextFont>(font = new RecordingFont));
        zv::swapBuffersHook = countSwap;
        swaps = 0;
        velk::Timer::getTicksCallback = readFakeTicks;
        velk::Kernel::destroyInstance();
        velk::Kernel::quitCode = 1;
        zv::Console::instance().setOpen(false);
    }
    void TearDown() override {
        velk::Kernel::destroyInstance();
        // The translator is a member of this fixture, so the global pointer to it must be cleared
        // before the fixture is destroyed.
        zv::setInputTranslator(nullptr);
        zv::swapBuffersHook = nullptr;
        zv::setConsoleFont(zv::Ref<zv::TextFont>());
        velk::Timer::getTicksCallback = nullptr;
        // Set by the finished-level case; left true, it could start the result timer in a later
        // case's frames.
        zv::levelFinished = false;
    }

    // One kernel frame of the top state with these keys pressed.
    void frame(std::vector<zv::InputEvent> keys) {
        // Needs a pushed state, as top() is dereferenced. Only update() runs here, so what a key
        // does must show by the time it returns.
        input.next = std::move(keys);
        velk::Kernel::instance()->top()->update(0.016);
    }

    zv::test::GLTestContext context{frameWidth, frameHeight};
    ScriptedInput input;
    RecordingFont* font = nullptr;
    zv::GameState game;
};

TEST_F(GameStateFrameTest, WithRenderOffTheFrameIsBlackUnderTheConsole) {
    game.render(); // binds "render"
    zv::ConsoleVariableBase* render = zv::findConsoleVariable("render");
    ASSERT_NE(render, nullptr);
    ASSERT_TRUE(render->setFromString("0"));

    zv::Console::instance().setOpen(true);
    zv::Console::instance().appendOutput("still here\n");
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The first render() also swapped and may have drawn text, so both records are emptied to
    // count just the second frame.
    swaps = 0;
    font->texts.clear();
    game.render();

    // Starts white, like the cleared buffer, so a read that wrote nothing could not pass for
    // black.
    unsigned char pixel[4] = {255, 255, 255, 255};
    glReadPixels(frameWidth / 2, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel); // below the panel
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_FALSE(font->texts.empty());
    EXPECT_EQ(swaps, 1);
    // Console variables are found by name across the process, so the value 0 would carry over into
    // later cases.
    render->reset();
}

TEST_F(GameStateFrameTest, ExitOpensAWorkingMenuOnlyWhileTheConsoleIsClosed) {
    FrameMenuStub menu;
    velk::Kernel* kernel = velk::Kernel::instance();
    kernel->addState("GameState", &game);
    kernel->addState("MenuState", &menu);
    ASSERT_TRUE(kernel->push("GameState"));

    zv::Console::instance().setOpen(true);
    frame({{keyEsc, 1.0f}});
    EXPECT_EQ(menu.entered, 0);
    EXPECT_EQ(kernel->top(), &game);
    // The key is let go with the console still open; without this release, the 1.0 sent below
    // would be a held key and not a new press.
    frame({{keyEsc, 0.0f}});

    zv::Console::instance().setOpen(false);
    frame({{keyEsc, 1.0f}});
    EXPECT_EQ(menu.entered, 1);
    EXPECT_EQ(kernel->top(), &menu);
    EXPECT_EQ(velk::Kernel::quitCode, 1);
}

TEST_F(GameStateFrameTest, ExitEndsTheRunWhileTheMenuIsAStandIn) {
    StandInMenu menu;
    velk::Kernel* kernel = velk::Kernel::instance();
    kernel->addState("GameState", &game);
    kernel->addState("MenuState", &menu);
    ASSERT_TRUE(kernel->push("GameState"));

    frame({{keyEsc, 1.0f}});
    EXPECT_EQ(menu.entered, 0);
    EXPECT_EQ(velk::Kernel::quitCode, 0);
}

TEST_F(GameStateFrameTest, AFinishedLevelOutsideABenchmarkOnlyRestartsTheTimer) {
    FrameMenuStub menu;
    velk::Kernel* kernel = velk::Kernel::instance();
    kernel->addState("GameState", &game);
    kernel->addState("MenuState", &menu);
    ASSERT_TRUE(kernel->push("GameState"));
    zv::levelFinished = true;
    zv::benchmarkFromMenu = false;

    // The first frame starts the timer, at 8000 ms it is still running, and at 8001 ms it is
    // stopped and back at 0. levelFinished stays true, so the next frame starts it again, which
    // the second round checks.
    for (int round = 0; round < 2; ++round) {
        frame({});
        EXPECT_TRUE(zv::benchmarkResultTimer.isRunning());
        fakeTicks += 8000;
        frame({});
        EXPECT_TRUE(zv::benchmarkResultTimer.isRunning()); // 8.0 s is not past 8
        fakeTicks += 1;
        frame({});
        EXPECT_FALSE(zv::benchmarkResultTimer.isRunning());
        EXPECT_EQ(zv::benchmarkResultTimer.elapsedMilliseconds(), 0u);
    }
    EXPECT_TRUE(zv::levelFinished);
    EXPECT_EQ(kernel->top(), &game);
    EXPECT_EQ(menu.entered, 0);
    EXPECT_EQ(velk::Kernel::quitCode, 1);
}

} // namespace
