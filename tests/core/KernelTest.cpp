/*
 * Tests the kernel's state machine and the timer without a window or real time. Fake states write
 * their calls into a shared journal, a fake tick source returns a number the tests advance by
 * hand, and standard output is captured for warnings and the frame-rate report. A typical test
 * registers states, lets scripts in update or render drive run() until quit, then compares the
 * journal with the expected order. The kernel is a singleton with static settings, so the fixture
 * resets the ones it names and destroys the instance after each test.
 */
#include "core/Kernel.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using velk::Kernel;

namespace {

// Milliseconds handed out as the current time. It moves when a test changes it, so frame lengths
// are exact.
std::uint32_t fakeNow = 0;
std::uint32_t fakeTicks() {
    return fakeNow;
}

// Points at the fixture's call list while a KernelTest runs and is null otherwise, in which case
// note() drops the text.
std::vector<std::string>* journal = nullptr;
void note(const std::string& what) {
    if (journal)
        journal->push_back(what);
}

// A state that writes every call into the journal and runs an optional
// script on update and render.
class StateRecorder : public velk::State {
public:
    explicit StateRecorder(std::string name) : name(std::move(name)) {}
    void load() override { note(name + ".load"); }
    void init() override { note(name + ".init"); }
    void unload() override { note(name + ".unload"); }
    void uninit() override { note(name + ".uninit"); }
    void enter() override { note(name + ".enter"); }
    void leave() override { note(name + ".leave"); }
    void update(double dt) override {
        // Stored before the script runs, so onUpdate can read the step of the current frame.
        lastDt = dt;
        note(name + ".update");
        if (onUpdate)
            onUpdate();
    }
    void render() override {
        note(name + ".render");
        if (onRender)
            onRender();
    }
    void postFrame() override { note(name + ".postFrame"); }
    void resized(int dw, int dh) override {
        note(name + ".resized " + std::to_string(dw) + "," + std::to_string(dh));
    }
    void resizedTop(int dw, int dh) override {
        note(name + ".resizedTop " + std::to_string(dw) + "," + std::to_string(dh));
    }

    std::string name;
    std::function<void()> onUpdate;
    std::function<void()> onRender;
    double lastDt = -1;
};

// Boot state with three switches: startUpResult makes start-up fail, installTicks leaves out the
// tick source and acceptMode refuses a new video mode. It has no resized override, so a resize of
// the boot state itself leaves no journal entry.
class Boot : public velk::BootState {
public:
    bool startUp() override {
        note("boot.startUp");
        // The tick source is set during start-up, after SetUp has cleared it; that is what lets a
        // test run the kernel without one.
        if (installTicks)
            velk::Timer::getTicksCallback = fakeTicks;
        return startUpResult;
    }
    void shutdown() override { note("boot.shutdown"); }
    void load() override { note("boot.load"); }
    void init() override { note("boot.init"); }
    void unload() override { note("boot.unload"); }
    void uninit() override { note("boot.uninit"); }
    void enter() override { note("boot.enter"); }
    void leave() override { note("boot.leave"); }
    bool setVideoMode(int w, int h) override {
        // A refused mode leaves width and height as they were.
        if (!acceptMode)
            return false;
        width = w, height = h;
        return true;
    }
    void getSize(int& w, int& h) override { w = width, h = height; }

    bool startUpResult = true;
    bool installTicks = true;
    bool acceptMode = true;
    int width = 400, height = 300;
};

class KernelTest : public ::testing::Test {
protected:
    // These statics outlive the kernel instance, so a value left by an earlier test would change
    // this one. The boot state goes in before a test touches the stack, since it forms the bottom
    // entry.
    void SetUp() override {
        journal = &calls;
        fakeNow = 1000;
        velk::Timer::getTicksCallback = nullptr;
        Kernel::quitCode = 1;
        Kernel::longestFrame = 0;
        kernel = Kernel::instance();
        kernel->setBootState(&boot);
        // Keeps the old buffer so TearDown can put it back. Output is a member and dies with the
        // fixture, and std::cout must not still point into it then.
        oldCout = std::cout.rdbuf(output.rdbuf());
    }
    void TearDown() override {
        std::cout.rdbuf(oldCout);
        // Destroyed while boot and calls still exist, with the journal still set for anything
        // noted on the way.
        Kernel::destroyInstance();
        velk::Timer::getTicksCallback = nullptr;
        journal = nullptr;
    }
    bool called(const std::string& what) const {
        return std::find(calls.begin(), calls.end(), what) != calls.end();
    }
    // Runs state A for 81 frames, the first lasting 50 ms and the others
    // 25 ms; returns the step each update was given.
    std::vector<double> runFramesOf50Then25() {
        StateRecorder a("A");
        kernel->addState("A", &a);
        int frame = 0;
        std::vector<double> dts;
        a.onUpdate = [&] {
            dts.push_back(a.lastDt);
            // The 81st update quits without moving the clock, so 80 frames have passed: 50 + 79 *
            // 25 = 2025 ms. The start of frame 80 lies at exactly 2000 ms, which is not yet past
            // the report limit.
            if (++frame == 81) {
                kernel->quit(0);
                return;
            }
            fakeNow += frame == 1 ? 50 : 25;
        };
        EXPECT_EQ(kernel->run("A"), 0);
        return dts;
    }
    std::vector<std::string> callsAfter(const std::string& marker) const {
        // Searches for the first occurrence and returns what follows it; a marker that was not
        // found gives an empty list, which then fails the comparison.
        auto it = std::find(calls.begin(), calls.end(), marker);
        return it == calls.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, calls.end());
    }

    std::vector<std::string> calls;
    Boot boot;
    Kernel* kernel = nullptr;
    std::ostringstream output;
    std::streambuf* oldCout = nullptr;
};

TEST_F(KernelTest, RunStartFailures) {
    // Boot start-up fails: 3, nothing else runs.
    boot.startUpResult = false;
    EXPECT_EQ(kernel->run("A"), 3);
    // A failed start-up gets no matching shutdown call.
    EXPECT_EQ(calls, std::vector<std::string>{"boot.startUp"});

    // Start state missing: 4, after the boot state started, loaded and initialised.
    calls.clear();
    boot.startUpResult = true;
    EXPECT_EQ(kernel->run("Missing"), 4);
    EXPECT_EQ(calls, (std::vector<std::string>{"boot.startUp", "boot.load", "boot.init"}));
}

TEST_F(KernelTest, RunWithoutTickSourceReturnsOne) {
    boot.installTicks = false;
    StateRecorder a("A");
    kernel->addState("A", &a);
    EXPECT_EQ(kernel->run("A"), 1);
    EXPECT_EQ(output.str(), "ERROR: velk::Timer::getTicksCallback must point to a valid function returning "
                            "millisecond precision\n");
    // The missing tick source is noticed before the start state is entered.
    EXPECT_FALSE(called("A.enter"));
}

TEST_F(KernelTest, LifecycleOrderAndTeardownByName) {
    StateRecorder menu("MenuState"), loading("LoadingState"), game("GameState");
    kernel->addState("MenuState", &menu);
    kernel->addState("LoadingState", &loading);
    kernel->addState("GameState", &game);
    // Quitting in the first update also skips render and postFrame of that frame, so teardown
    // follows LoadingState.update directly.
    loading.onUpdate = [&] { kernel->quit(0); };

    EXPECT_EQ(kernel->run("LoadingState"), 0);
    std::vector<std::string> expected = {
        "boot.startUp", "boot.load", "boot.init",
        // the start state first, then the others in registration order
        "LoadingState.load", "LoadingState.init", "MenuState.load", "MenuState.init", "GameState.load",
        "GameState.init", "LoadingState.enter", "LoadingState.update",
        // teardown in name order; "_BOOT_STATE_" sorts after capitals; nobody leaves
        "GameState.uninit", "GameState.unload", "LoadingState.uninit", "LoadingState.unload",
        "MenuState.uninit", "MenuState.unload", "boot.uninit", "boot.unload", "boot.shutdown"};
    EXPECT_EQ(calls, expected);
}

TEST_F(KernelTest, StackChangesSkipTheRestOfTheFrame) {
    StateRecorder a("A"), b("B");
    kernel->addState("A", &a);
    kernel->addState("B", &b);
    int frames = 0;
    b.onRender = [&] {
        if (++frames == 1)
            kernel->push("A");
    };
    a.onUpdate = [&] {
        // The journal serves as the phase flag: on the first visit B has not updated yet, so A
        // switches; on the second visit it quits with 2, which run() returns.
        if (!called("B.update"))
            kernel->switchTo("B");
        else
            kernel->quit(2);
    };
    EXPECT_EQ(kernel->run("A"), 2);
    std::vector<std::string> loop = callsAfter("A.enter");
    std::vector<std::string> expected = {
        "A.update", "A.leave",  "B.enter",             // switch in update: no render, no postFrame
        "B.update", "B.render", "B.leave",  "A.enter", // push in render: no postFrame
        "A.update",                                    // quit in update: nothing more
        "A.uninit", "A.unload", "B.uninit", "B.unload", "boot.uninit", "boot.unload", "boot.shutdown"};
    EXPECT_EQ(loop, expected);
}

TEST_F(KernelTest, StackOperations) {
    StateRecorder a("A");
    kernel->addState("A", &a);

    // pop with only the boot state leaves it there, leaving and entering again
    kernel->pop();
    // run() was not called; setBootState alone put the boot state on the stack.
    EXPECT_EQ(calls, (std::vector<std::string>{"boot.leave", "boot.enter"}));
    EXPECT_EQ(kernel->top(), &boot);
    ASSERT_EQ(kernel->stack().size(), 1u);

    // unknown names are reported and change nothing
    calls.clear();
    EXPECT_FALSE(kernel->push("Nope"));
    kernel->switchTo("Nope");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(output.str(), "[WRN]: Kernel trying to push invalid state 'Nope', ignoring.\n"
                            "[WRN]: Kernel trying to switch to invalid state 'Nope', ignoring.\n");

    // switching from the boot state replaces it, then puts it back underneath
    EXPECT_TRUE(kernel->push("A"));
    kernel->switchTo("A");
    // Two entries, not three: the switch exchanges the top entry instead of adding one.
    EXPECT_EQ(kernel->stack(), (std::vector<velk::State*>{&boot, &a}));
    kernel->pop();
    EXPECT_EQ(kernel->top(), &boot);
}

TEST_F(KernelTest, AddStateReplacesAndRemoves) {
    StateRecorder a("A"), b("B"), c("C");
    kernel->addState("X", &a);
    kernel->addState("Y", &c);
    kernel->addState("X", &b);
    EXPECT_EQ(kernel->findState("X"), &b);
    // Registering X again keeps its place, so b stands where a stood, ahead of c.
    EXPECT_EQ(kernel->registered(), (std::vector<velk::State*>{&b, &c}));

    // a null state removes the name; the last entry moves into its place
    kernel->addState("X", nullptr);
    EXPECT_EQ(kernel->findState("X"), nullptr);
    EXPECT_EQ(kernel->registered(), (std::vector<velk::State*>{&c}));
}

TEST_F(KernelTest, ResizeNotifiesEveryStateThenTheTop) {
    StateRecorder a("A"), b("B");
    kernel->addState("A", &a);
    kernel->addState("B", &b);
    kernel->push("B");
    calls.clear();
    // The states are told the change, not the new size: 640 - 400 = 240 and 480 - 300 = 180.
    kernel->resize(640, 480);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"A.resized 240,180", "B.resized 240,180", "B.resizedTop 240,180"}));

    calls.clear();
    boot.acceptMode = false;
    kernel->resize(800, 600);
    // The boot state refused the mode, so no state hears of a resize that did not happen.
    EXPECT_TRUE(calls.empty());
}

TEST_F(KernelTest, FrameTimesAndFrameRateReport) {
    // The first frame lasts 50 ms, the others 25 ms. The report comes at the
    // first frame start past 2000 ms: after 80 frames and 2025 ms, so
    // 80 / 2.025 fps and 1 / 0.05 lowest, both in six significant digits.
    const std::vector<double> dts = runFramesOf50Then25();
    EXPECT_EQ(output.str(), "39.5062 fps\t 20 lowest fps\n");
    ASSERT_EQ(dts.size(), 81u);
    EXPECT_DOUBLE_EQ(dts[0], 0.0);
    // A frame is told the length of the one before it: frame 1 has none and gets 0, frame 2 gets
    // the 50 ms.
    EXPECT_DOUBLE_EQ(dts[1], 0.05);
    EXPECT_DOUBLE_EQ(dts[2], 0.025);
}

TEST_F(KernelTest, AFixedStepIsGivenToEveryFrameWhileTheReportStaysReal) {
    // Frames of 50 and 25 ms are each told 0.05 s; the frame-rate report
    // still counts real time.
    Kernel::fixedStep = 0.05;
    const std::vector<double> dts = runFramesOf50Then25();
    // A static that SetUp does not reset; left at 0.05 it would give later tests the wrong steps.
    Kernel::fixedStep = 0.0;
    EXPECT_EQ(output.str(), "39.5062 fps\t 20 lowest fps\n");
    ASSERT_EQ(dts.size(), 81u);
    // This includes the first frame, which gets 0 without a fixed step.
    for (double dt : dts)
        EXPECT_DOUBLE_EQ(dt, 0.05);
}

TEST(TimerTest, ElapsedAcrossStopAndWrap) {
    fakeNow = 0xFFFFFFF0u;
    velk::Timer::getTicksCallback = fakeTicks;
    velk::Timer t;
    t.reset();
    t.start();
    fakeNow += 0x20; // wraps
    // The counter wrapped from 0xFFFFFFF0 to 0x10, and unsigned subtraction still gives 0x20, or
    // 32 ms.
    EXPECT_EQ(t.elapsedMilliseconds(), 0x20u);
    t.stop();
    fakeNow += 100;
    EXPECT_EQ(t.elapsedMilliseconds(), 0x20u);
    t.start();
    fakeNow += 5;
    // Starting again without a reset adds to the earlier time: 32 + 5 = 37 ms. The 100 ms spent
    // stopped are not counted.
    EXPECT_EQ(t.elapsedMilliseconds(), 0x25u);
    EXPECT_DOUBLE_EQ(t.elapsedSeconds(), 0.037);
    velk::Timer::getTicksCallback = nullptr;
}

} // namespace
