/*
 * Drives the base state one frame at a time with scripted keys, stick axes and pointer positions,
 * and checks what reaches a recording control that holds the focus. The load step runs once for
 * the suite, from binding files written to a test folder, and fills the global action maps that
 * the tests then share. A test queues events through frame(), which updates the state at once, and
 * then reads the recorder, the actions or the console. Because maps, console, focus and repeat
 * countdown are global, SetUp has to release every key and reset them before a test begins.
 */
#include "states/BaseState.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/Action.h"
#include "core/Console.h"
#include "core/ConsoleVariable.h"
#include "core/InputTranslator.h"
#include "gui/Gui.h"
#include "render/RenderGlobals.h"
#include "tests/support/TestFolder.h"
#include "tests/support/ScriptedInput.h"

namespace {

// These numbers must agree with the codes that the key names in the binding files resolve to. The
// load test checks this for keyDown, padAxis1 and keyBackquote by looking the actions up by code.
constexpr int keyLeft = 138, keyRight = 137, keyUp = 135, keyDown = 136;
constexpr int keyBackquote = 90, keyEnter = 50, keyEsc = 52, mouseLeft = 1;
constexpr int padAxis0 = 30, padAxis1 = 31;

// Input handed to the next pump, and a pointer position of the test's choice.
using ScriptedInput = zv::test::QueuedInput;

// The focused control: records every action it is sent.
class ActionRecorder : public zv::gui::Control {
public:
    bool onGuiAction(int action) override {
        // Nothing is filtered or merged, so a repeated move shows up as a repeated entry.
        actions.push_back(action);
        return true;
    }
    bool onMouseUp(float x, float y) override {
        // The position is kept as it arrives, which lets a test tell window-height units (800 /
        // 600) from pixels (800).
        ups.push_back({x, y});
        return true;
    }
    std::vector<int> actions;
    std::vector<std::pair<float, float>> ups;
};

class BaseStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The load step runs once per process; it reads the binding files
        // from the working directory.
        zv::test::TestFolder folder("basestate", true);
        folder.write("base/interface/guiControls.cfg", "gui_left            left\r\n"
                                                       "gui_right           right\r\n"
                                                       "gui_up              up\r\n"
                                                       "gui_down            down\r\n"
                                                       "gui_activate        enter\r\n"
                                                       "gui_cancel          esc\r\n"
                                                       "gui_leftMouse       leftMouse\r\n"
                                                       "gui_updown          joy0_axis1\r\n"
                                                       "gui_leftright       joy0_axis0\r\n");
        // The play map has no action named "fire", so this line must leave the left mouse button
        // unbound there. The load test checks that.
        folder.write("base/interface/controls.cfg", "console             `\r\n"
                                                    "exit                esc\r\n"
                                                    "fire                leftMouse\r\n");
        // This state is gone when the function returns, but the maps it filled are global. That is
        // why the fixture's own state can be updated without being loaded.
        zv::BaseState state;
        state.load();
    }

    void SetUp() override {
        // The translator and the focus come first, because release() below already runs a frame
        // that takes input from one and may send actions to the other.
        zv::setInputTranslator(&input);
        zv::gui::setFocus(&recorder, true);
        zv::Console::instance().setOpen(false);
        state.updateGuiNavigation(0.0f); // binds "gui.repeat"
        // The lookup result is used without a null check, so the navigation call above has to come
        // first.
        zv::findConsoleVariable("gui.repeat")->reset();
        // A countdown left from an earlier test would hold back the first move of this one.
        zv::guiRepeatCountdown = 0.0f;
        release();
        // Cleared after release(), since the frame it runs may itself send an action.
        recorder.actions.clear();
    }
    void TearDown() override {
        // The recorder is a member and dies with the fixture, so the global focus must let go of
        // it first. The same holds for the translator.
        zv::gui::setFocus(nullptr, true);
        zv::setInputTranslator(nullptr);
        zv::Console::instance().setOpen(false);
    }

    // Lets go of everything the test may hold and runs a frame.
    void release() {
        for (int code : {keyLeft, keyRight, keyUp, keyDown, keyEnter, keyEsc, mouseLeft, padAxis0, padAxis1})
            input.next.push_back({code, 0.0f});
        // No time passes in this frame, so it applies the releases without advancing any repeat.
        frame(0.0);
    }
    // Adds the events behind those already queued and updates the state, so they all take effect
    // within this one frame. A key stays held over later frames until an event with value 0 is
    // sent for it.
    void frame(double dt, std::vector<zv::InputEvent> events = {}) {
        input.next.insert(input.next.end(), events.begin(), events.end());
        state.update(dt);
    }

    ScriptedInput input;
    ActionRecorder recorder;
    zv::BaseState state;
};

// An action's id is its position in the name list, and a lookup by name, by id or by bound code
// must lead to the same object.
TEST_F(BaseStateTest, LoadStepBuildsBothMapsWithTheirBindings) {
    const char* const play[] = {"console",     "exit",        "freezeFrustum", "changeCamera", "saveCameras",
                                "loadCameras", "cameraInput", "explosion",     "badGuy",       "continue",
                                "battle",      "pickGuy",     "formation",     "placeObject",  "quickSave",
                                "quickLoad",   "screenshot",  "speedTime",     "slowTime"};
    // The map has 21 slots but only 19 names; the last two stay empty, as checked after the loop.
    ASSERT_EQ(zv::gameActionMap.size(), 21);
    for (int id = 0; id < 19; ++id) {
        zv::Ref<zv::Action> a = zv::gameActionMap.findByName(play[id]);
        ASSERT_TRUE(a.isValid()) << play[id];
        EXPECT_EQ(a->getId(), id) << play[id];
        EXPECT_EQ(a, zv::gameActionMap.action(id));
    }
    EXPECT_FALSE(zv::gameActionMap.action(19).isValid());
    EXPECT_FALSE(zv::gameActionMap.action(20).isValid());

    const char* const gui[] = {"gui_left",   "gui_right",  "gui_up",        "gui_down",     "gui_activate",
                               "gui_cancel", "gui_updown", "gui_leftright", "gui_leftMouse"};
    ASSERT_EQ(zv::guiActionMap.size(), 9);
    for (int id = 0; id < 9; ++id) {
        zv::Ref<zv::Action> a = zv::guiActionMap.findByName(gui[id]);
        ASSERT_TRUE(a.isValid()) << gui[id];
        EXPECT_EQ(a->getId(), id);
        // The class of the object tells the two kinds apart: the stick axes, ids 6 and 7, are
        // filtered actions and the others are not.
        bool analog = dynamic_cast<zv::FilteredAction*>(a.get()) != nullptr;
        EXPECT_EQ(analog, id == 6 || id == 7) << gui[id];
        EXPECT_EQ(a->getThreshold(), 0.5f);
    }

    EXPECT_EQ(zv::guiActionMap.findByCode(keyDown), zv::guiActionMap.action(zv::guiDown));
    EXPECT_EQ(zv::guiActionMap.findByCode(padAxis1), zv::guiActionMap.action(zv::guiUpDown));
    EXPECT_EQ(zv::gameActionMap.findByCode(keyBackquote), zv::gameActionMap.action(0));
    // The player's lines are not the play map's.
    EXPECT_FALSE(zv::gameActionMap.findByCode(mouseLeft).isValid());
}

TEST_F(BaseStateTest, ALaterLoadChangesNothing) {
    zv::Ref<zv::Action> consoleAction = zv::gameActionMap.action(0);
    // The stream counts of three logs are added up. A second load that attached its outputs again
    // would raise the sum.
    unsigned streams = zv::loadLog.count() + zv::debugLog.count() + zv::errorLog.count();
    std::size_t functions = zv::Console::instance().functions().size();

    zv::BaseState second;
    second.load();

    // Comparing with the reference taken before the load shows that the action is the same object,
    // not an equal new one.
    EXPECT_EQ(zv::gameActionMap.action(0), consoleAction); // not made again
    EXPECT_EQ(zv::gameActionMap.findByCode(keyBackquote), consoleAction);
    EXPECT_EQ(zv::loadLog.count() + zv::debugLog.count() + zv::errorLog.count(), streams);
    EXPECT_EQ(zv::Console::instance().functions().size(), functions);
}

// One direction held from frame 0, frames of 0.1 s: a move at once, the next
// after twice the delay, then one per delay.
TEST_F(BaseStateTest, HeldDirectionRepeatsAfterTwiceTheDelay) {
    // Keys report 1 when held, while a stick axis reports its direction by sign: -1 is up or left,
    // 1 is down or right.
    struct Case {
        const char* label;
        int code;
        float value;
        int expected;
    } cases[] = {
        {"down key", keyDown, 1.0f, zv::guiDown},     {"up key", keyUp, 1.0f, zv::guiUp},
        {"left key", keyLeft, 1.0f, zv::guiLeft},     {"right key", keyRight, 1.0f, zv::guiRight},
        {"stick up", padAxis1, -1.0f, zv::guiUp},     {"stick down", padAxis1, 1.0f, zv::guiDown},
        {"stick left", padAxis0, -1.0f, zv::guiLeft}, {"stick right", padAxis0, 1.0f, zv::guiRight},
    };
    for (const Case& c : cases) {
        // The key of the previous case is still held, and together with the next one it could
        // count as two directions at once. Countdown and record are reset afterwards because the
        // release runs a frame.
        release();
        zv::guiRepeatCountdown = 0.0f;
        recorder.actions.clear();
        std::vector<int> movedAt;
        for (int f = 0; f < 7; ++f) {
            std::size_t before = recorder.actions.size();
            if (f == 0)
                frame(0.1, {{c.code, c.value}});
            else
                frame(0.1);
            // Each action is logged with its frame, so two moves in one frame would put that frame
            // in the list twice and fail the comparison.
            for (std::size_t i = before; i < recorder.actions.size(); ++i) {
                EXPECT_EQ(recorder.actions[i], c.expected) << c.label;
                movedAt.push_back(f);
            }
        }
        // With the default delay of 0.1 s the second move is due 0.2 s after the first. Frame 1 is
        // therefore silent, frame 2 moves, and each later frame moves again.
        EXPECT_EQ(movedAt, (std::vector<int>{0, 2, 3, 4, 5, 6})) << c.label;
    }
}

TEST_F(BaseStateTest, RepeatDelayComesFromTheConsoleVariable) {
    EXPECT_EQ(zv::findConsoleVariable("gui.repeat")->defaultString(), "0.1");
    zv::findConsoleVariable("gui.repeat")->setFromString("0.25");
    std::vector<int> movedAt;
    for (int f = 0; f < 12; ++f) {
        std::size_t before = recorder.actions.size();
        // 0.125 has an exact binary form, so the frame times add up to 0.25 and 0.5 without
        // rounding. The doubled delay is then four frames and the plain one two.
        frame(0.125, f == 0 ? std::vector<zv::InputEvent>{{keyDown, 1.0f}} : std::vector<zv::InputEvent>{});
        if (recorder.actions.size() > before)
            movedAt.push_back(f);
    }
    // At once, after 0.5 s, then every 0.25 s.
    EXPECT_EQ(movedAt, (std::vector<int>{0, 4, 6, 8, 10}));
}

// A horizontal and a vertical direction that go down in the same frame cancel each other, and go
// on doing so while both are held.
TEST_F(BaseStateTest, HorizontalAndVerticalHeldTogetherMoveNothing) {
    const std::pair<int, int> pairs[] = {{keyLeft, keyUp}, {keyRight, keyDown}, {keyUp, keyRight}};
    for (auto [a, b] : pairs) {
        release();
        recorder.actions.clear();
        frame(0.1, {{a, 1.0f}, {b, 1.0f}});
        // Half a second more, well past the 0.2 s after which a single held direction would have
        // repeated.
        for (int f = 0; f < 5; ++f)
            frame(0.1);
        EXPECT_TRUE(recorder.actions.empty()) << a << " with " << b;
    }
}

TEST_F(BaseStateTest, ActivateAndCancelDoNotRepeat) {
    // Enter is never released in this test, so it is still held while escape goes down. Each key
    // must give one action, in the order of the presses, although both are held longer than the
    // repeat delay.
    frame(0.1, {{keyEnter, 1.0f}});
    for (int f = 0; f < 5; ++f)
        frame(0.1);
    frame(0.1, {{keyEsc, 1.0f}});
    for (int f = 0; f < 5; ++f)
        frame(0.1);
    EXPECT_EQ(recorder.actions, (std::vector<int>{zv::guiActivate, zv::guiCancel}));
}

TEST_F(BaseStateTest, ConsoleKeyTogglesTheConsoleAndFreezesTheMenu) {
    zv::Console& console = zv::Console::instance();
    frame(0.1, {{keyBackquote, 1.0f}});
    EXPECT_TRUE(console.isOpen());
    // The key has to come up before its next press can count as a new one. The release itself must
    // not toggle the console.
    frame(0.1, {{keyBackquote, 0.0f}});

    // With the console open, neither a direction nor the activate key may reach the focused
    // control.
    frame(0.1, {{keyDown, 1.0f}});
    frame(0.1, {{keyDown, 0.0f}});
    frame(0.1, {{keyEnter, 1.0f}});
    EXPECT_TRUE(recorder.actions.empty());

    frame(0.1, {{keyBackquote, 1.0f}});
    EXPECT_FALSE(console.isOpen());
}

TEST_F(BaseStateTest, ResetGuiActionsReleasesAHeldKey) {
    // Two states are prepared: right is held from an earlier frame, and enter is pressed in the
    // current one. The reset treats them differently: the held key drops to 0 and reports a
    // release, while the fresh press vanishes with neither a press nor a release left.
    frame(0.1, {{keyRight, 1.0f}});
    frame(0.1, {{keyEnter, 1.0f}}); // right is held from the frame before
    zv::Ref<zv::Action> right = zv::guiActionMap.action(zv::guiRight);
    zv::Ref<zv::Action> activate = zv::guiActionMap.action(zv::guiActivate);
    ASSERT_TRUE(right->isActive());
    ASSERT_TRUE(activate->wasPressed());

    state.resetGuiActions();
    EXPECT_EQ(right->getValue(), 0.0f);
    EXPECT_TRUE(right->wasReleased());
    EXPECT_FALSE(right->isActive());
    EXPECT_FALSE(activate->wasPressed());
    EXPECT_FALSE(activate->wasReleased());
    EXPECT_EQ(activate->getValue(), 0.0f);
}

TEST_F(BaseStateTest, PointerGoesToTheWidgetsInWindowHeightUnits) {
    zv::AppSettings settings;
    settings.width = 800;
    settings.height = 600;
    zv::setAppSettings(settings);

    input.setMouse(400, 300);
    frame(0.1);
    float x = 0, y = 0;
    zv::gui::getPointer(x, y);
    // Both axes are divided by the height, so x can exceed 1 in a wide window: 400 / 600 is about
    // 0.67, and the right edge is at 800 / 600, about 1.33.
    EXPECT_FLOAT_EQ(x, 400.0f / 600.0f);
    EXPECT_FLOAT_EQ(y, 0.5f);

    input.setMouse(800, 600);
    frame(0.1, {{mouseLeft, 1.0f}});
    EXPECT_TRUE(zv::gui::isMouseDown());
    frame(0.1, {{mouseLeft, 0.0f}});
    EXPECT_FALSE(zv::gui::isMouseDown());
    ASSERT_EQ(recorder.ups.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.ups[0].first, 800.0f / 600.0f);
    EXPECT_FLOAT_EQ(recorder.ups[0].second, 1.0f);

    // A widget that took the input: only a held button is let go, at the
    // pointer's pixel position.
    frame(0.1, {{mouseLeft, 1.0f}});
    ASSERT_TRUE(zv::gui::isMouseDown());
    state.guiInput = false;
    // No mouse release is queued here, so the button goes up because of the state itself. The key
    // pressed in the same frame must not become an action.
    frame(0.1, {{keyDown, 1.0f}});
    state.guiInput = true;
    EXPECT_FALSE(zv::gui::isMouseDown());
    ASSERT_EQ(recorder.ups.size(), 2u);
    EXPECT_FLOAT_EQ(recorder.ups[1].first, 800.0f);
    EXPECT_TRUE(recorder.actions.empty());
    // The settings are global, so default ones are put back for the tests that follow.
    zv::setAppSettings(zv::AppSettings{});
}

TEST_F(BaseStateTest, EnterDropsQueuedConsoleCallsAndLeaveDropsTheFocus) {
    zv::Console& console = zv::Console::instance();
    ASSERT_TRUE(console.execute("print hello"));
    // Makes sure a call is waiting; with an empty queue the check after enter() would prove
    // nothing.
    ASSERT_FALSE(console.queue().empty());
    state.enter();
    EXPECT_TRUE(console.queue().empty());

    state.leave();
    EXPECT_EQ(zv::gui::getFocus(), nullptr);
}

} // namespace

namespace {

// The suite's load step has already run here. The functions are only looked up, not called.
TEST_F(BaseStateTest, TheLoadStepRegistersTheGameConsoleFunctions) {
    for (const char* name : {"exit", "quit", "restart", "load", "unload", "create-cage", "jump-state",
                             "push-state", "pop-state"})
        EXPECT_NE(zv::Console::instance().findFunction(name), nullptr) << name;
}

} // namespace
