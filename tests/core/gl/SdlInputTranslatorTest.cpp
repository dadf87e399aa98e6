// The SDL translator driven by real SDL2 events: events pushed into SDL's
// queue and SDL2's virtual joysticks, under the offscreen video driver.
#include "core/InputTranslator.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/Kernel.h"
#include "tests/support/GLTestContext.h"

namespace {

using zv::InputEvent;

// Pads attached before the translator opens them, in device order: two
// plain joysticks without a game-controller mapping, and a pad that SDL2
// knows as an Xbox 360 pad by its USB ids, with the raw layout of the Linux
// driver (triggers on axes 2 and 5, right stick on 3 and 4, back on button
// 6, the sticks' presses on 9 and 10, the d-pad as a hat).
constexpr int plainPadA = 0;
constexpr int plainPadB = 1;
constexpr int xboxPad = 2;

int attach(const char* name, SDL_JoystickType type, int axes, int buttons, Uint16 vendor, Uint16 product) {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = static_cast<Uint16>(type);
    d.naxes = static_cast<Uint16>(axes);
    d.nbuttons = static_cast<Uint16>(buttons);
    d.nhats = 1;
    d.vendor_id = vendor;
    d.product_id = product;
    d.name = name;
    return SDL_JoystickAttachVirtualEx(&d);
}

class SdlInputTranslatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Offscreen windows never get the focus, and SDL drops pad input
        // for an application without focus unless told otherwise.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // A window with a GL context, as in the game: the pointer is warped
        // within it.
        gl = new zv::test::GLTestContext(640, 480);
        ASSERT_TRUE(gl->ok()) << gl->error();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        ASSERT_EQ(attach("Test Stick A", SDL_JOYSTICK_TYPE_UNKNOWN, 10, 21, 0, 0), plainPadA);
        ASSERT_EQ(attach("Test Stick B", SDL_JOYSTICK_TYPE_UNKNOWN, 3, 4, 0, 0), plainPadB);
        ASSERT_EQ(attach("Xbox 360 Controller", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 11, 0x045e, 0x028e),
                  xboxPad);
        ASSERT_FALSE(SDL_IsGameController(plainPadA));
        ASSERT_TRUE(SDL_IsGameController(xboxPad));

        ::testing::internal::CaptureStdout();
        translator = new zv::SDLInputTranslator;
        openedOutput = ::testing::internal::GetCapturedStdout();

        // SDL holds back an axis's first motion and sends its initial value
        // along with it; move every axis once so the cases see single events.
        for (int device : {plainPadA, plainPadB, xboxPad}) {
            SDL_Joystick* j = joystick(device);
            ASSERT_NE(j, nullptr);
            for (int i = 0; i < SDL_JoystickNumAxes(j); ++i)
                SDL_JoystickSetVirtualAxis(j, i, 1000);
            translator->pump();
            for (int i = 0; i < SDL_JoystickNumAxes(j); ++i)
                SDL_JoystickSetVirtualAxis(j, i, 0);
            translator->pump();
        }
        // The raw trigger axes of the 360 pad rest at their low end.
        SDL_JoystickSetVirtualAxis(joystick(xboxPad), 2, -32768);
        SDL_JoystickSetVirtualAxis(joystick(xboxPad), 5, -32768);
        translator->pump();
    }

    static void TearDownTestSuite() {
        // The translator leaves its pads open; SDL's shutdown closes them
        // (and removes the virtual ones).
        delete translator;
        translator = nullptr;
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        delete gl;
        gl = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(translator, nullptr);
        translator->pump(); // drop what earlier cases left in the queue
    }

    static SDL_JoystickID instanceOf(int device) { return SDL_JoystickGetDeviceInstanceID(device); }
    static SDL_Joystick* joystick(int device) { return SDL_JoystickFromInstanceID(instanceOf(device)); }

    static void push(const SDL_Event& e) {
        SDL_Event copy = e;
        ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
    }
    static void key(SDL_Keycode sym, bool down, bool repeat = false) {
        SDL_Event e;
        SDL_zero(e);
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        push(e);
    }
    static void mouseButton(int button, bool down) {
        SDL_Event e;
        SDL_zero(e);
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = static_cast<Uint8>(button);
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        push(e);
    }
    static void wheel(int y, bool flipped = false) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        push(e);
    }
    static void motion(int dx, int dy) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        push(e);
    }
    static void hat(int device, Uint8 value) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_JOYHATMOTION;
        e.jhat.which = instanceOf(device);
        e.jhat.value = value;
        push(e);
    }

    // The events of one pump, without the two motion events at its end
    // (which are checked to be there).
    static std::vector<InputEvent> pumpFrame() {
        translator->pump();
        std::vector<InputEvent> events(translator->begin(), translator->end());
        EXPECT_GE(events.size(), 2u);
        if (events.size() < 2)
            return events;
        EXPECT_EQ(events[events.size() - 2].inputCode, 6);
        EXPECT_EQ(events.back().inputCode, 7);
        events.resize(events.size() - 2);
        return events;
    }

    static inline zv::test::GLTestContext* gl = nullptr;
    static inline zv::SDLInputTranslator* translator = nullptr;
    static inline std::string openedOutput;
};

void expectEvents(const std::vector<InputEvent>& got, const std::vector<InputEvent>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].inputCode, want[i].inputCode) << "event " << i;
        EXPECT_EQ(got[i].value, want[i].value) << "event " << i;
    }
}

TEST_F(SdlInputTranslatorTest, EveryPadIsOpenedAndAnnounced) {
    EXPECT_EQ(openedOutput, "found joystick: Test Stick A\n"
                            "found joystick: Test Stick B\n"
                            "found joystick: Xbox 360 Controller\n");
    EXPECT_EQ(translator->findJoystick("xbox 360"), xboxPad);
    EXPECT_EQ(translator->findJoystick("XBOX 360"), xboxPad);
    EXPECT_EQ(translator->findJoystick("stick b"), plainPadB);
    EXPECT_EQ(translator->findJoystick("playstation"), -1);
}

TEST_F(SdlInputTranslatorTest, FrameWithoutInputHasTwoMotionEvents) {
    translator->pump();
    ASSERT_EQ(translator->eventCount(), 2);
    EXPECT_EQ(translator->event(0).inputCode, 6);
    EXPECT_EQ(translator->event(0).value, 0.0f);
    EXPECT_EQ(translator->event(1).inputCode, 7);
    EXPECT_EQ(translator->event(1).value, 0.0f);
    EXPECT_EQ(translator->event(2).inputCode, 0); // past the end
}

TEST_F(SdlInputTranslatorTest, KeysArriveInOrderWithTheirCodes) {
    key(SDLK_a, true);
    key(SDLK_a, false);
    expectEvents(pumpFrame(), {{91, 1.0f}, {91, 0.0f}});

    struct Case {
        SDL_Keycode sym;
        int code; // -1: no event
    };
    const Case cases[] = {
        {SDLK_BACKSPACE, 47},
        {SDLK_TAB, 48},
        {SDLK_CLEAR, 49},
        {SDLK_RETURN, 50},
        {SDLK_PAUSE, 51},
        {SDLK_ESCAPE, 52},
        {SDLK_SPACE, 53},
        {SDLK_PERCENT, -1},
        {SDLK_0, 68},
        {SDLK_BACKQUOTE, 90},
        {SDLK_z, 116},
        {SDLK_DELETE, 117},
        {SDLK_KP_0, 118},
        {SDLK_KP_9, 127},
        {SDLK_KP_PERIOD, 128},
        {SDLK_KP_ENTER, 133},
        {SDLK_KP_EQUALS, 134},
        {SDLK_UP, 135},
        {SDLK_LEFT, 138},
        {SDLK_INSERT, 139},
        {SDLK_PAGEDOWN, 143},
        {SDLK_F1, 144},
        {SDLK_F12, 155},
        {SDLK_F15, 158},
        {SDLK_F16, -1},
        {SDLK_NUMLOCKCLEAR, 159},
        {SDLK_CAPSLOCK, 160},
        {SDLK_RSHIFT, 162},
        {SDLK_LSHIFT, 163},
        {SDLK_LCTRL, 165},
        {SDLK_LALT, 167},
        {SDLK_LGUI, 170},
        {SDLK_RGUI, 171},
        {SDLK_MODE, 172},
        {SDLK_PRINTSCREEN, -1},
        {SDLK_MENU, -1},
        {0xE9, -1},
        {0x100, -1},
        {0x416, -1}, // é, and letters beyond Latin-1
    };
    for (const Case& c : cases) {
        key(c.sym, true);
        std::vector<InputEvent> events = pumpFrame();
        if (c.code < 0) {
            EXPECT_TRUE(events.empty()) << "key " << c.sym;
        } else {
            ASSERT_EQ(events.size(), 1u) << "key " << c.sym;
            EXPECT_EQ(events[0].inputCode, c.code) << "key " << c.sym;
        }
        key(c.sym, false);
        translator->pump();
    }

    // Held keys repeat in SDL2; the game sees one press.
    key(SDLK_w, true);
    key(SDLK_w, true, true);
    key(SDLK_w, true, true);
    expectEvents(pumpFrame(), {{113, 1.0f}});
}

TEST_F(SdlInputTranslatorTest, MouseButtonsAndWheelNotches) {
    mouseButton(SDL_BUTTON_LEFT, true);
    mouseButton(SDL_BUTTON_RIGHT, true);
    mouseButton(SDL_BUTTON_MIDDLE, false);
    mouseButton(SDL_BUTTON_X1, true);
    mouseButton(SDL_BUTTON_X2, false);
    mouseButton(6, true); // no code
    expectEvents(pumpFrame(), {{1, 1.0f}, {3, 1.0f}, {2, 0.0f}, {8, 1.0f}, {9, 0.0f}});

    wheel(-1);
    expectEvents(pumpFrame(), {{5, 1.0f}, {5, 0.0f}});
    wheel(1);
    wheel(1, true);
    expectEvents(pumpFrame(), {{4, 1.0f}, {4, 0.0f}, {5, 1.0f}, {5, 0.0f}});
    wheel(2);
    expectEvents(pumpFrame(), {{4, 1.0f}, {4, 0.0f}, {4, 1.0f}, {4, 0.0f}});
}

TEST_F(SdlInputTranslatorTest, MotionIsSummedOverTheFrame) {
    motion(3, -1);
    key(SDLK_e, true);
    motion(2, 0);
    motion(-1, 4);
    translator->pump();
    ASSERT_EQ(translator->eventCount(), 3);
    EXPECT_EQ(translator->event(0).inputCode, 95);
    EXPECT_EQ(translator->event(1).inputCode, 6);
    EXPECT_EQ(translator->event(1).value, 4.0f);
    EXPECT_EQ(translator->event(2).inputCode, 7);
    EXPECT_EQ(translator->event(2).value, 3.0f);
}

TEST_F(SdlInputTranslatorTest, HatDiagonalsArriveAsTheirDirections) {
    const int p = zv::padInputCode(0, plainPadB);
    hat(plainPadB, SDL_HAT_CENTERED);
    translator->pump();

    hat(plainPadB, SDL_HAT_UP);
    expectEvents(pumpFrame(), {{p | 39, 1.0f}});
    hat(plainPadB, SDL_HAT_RIGHTUP);
    expectEvents(pumpFrame(), {{p | 39, 0.0f}, {p | 39, 1.0f}, {p | 42, 1.0f}});
    hat(plainPadB, SDL_HAT_CENTERED);
    expectEvents(pumpFrame(), {{p | 39, 0.0f}, {p | 42, 0.0f}});
    hat(plainPadB, SDL_HAT_LEFTDOWN);
    hat(plainPadB, SDL_HAT_LEFT);
    expectEvents(pumpFrame(),
                 {{p | 40, 1.0f}, {p | 41, 1.0f}, {p | 40, 0.0f}, {p | 41, 0.0f}, {p | 41, 1.0f}});
    // A position that is no direction releases and presses nothing new.
    hat(plainPadB, SDL_HAT_UP | SDL_HAT_DOWN);
    expectEvents(pumpFrame(), {{p | 41, 0.0f}});
}

TEST_F(SdlInputTranslatorTest, PadAxesAndButtonsOfPlainJoysticks) {
    SDL_Joystick* a = joystick(plainPadA);
    SDL_Joystick* b = joystick(plainPadB);

    struct AxisCase {
        SDL_Joystick* pad;
        int axis;
        Sint16 raw;
        int code;
        float value;
    };
    const AxisCase axes[] = {
        {b, 2, -32768, 32 | (1 << 24), -1.0f},
        {b, 2, 32767, 32 | (1 << 24), 1.0f},
        {a, 8, 100, 38, 0.00306706f},
        {a, 8, 0, 38, 0.0000153f}, // raw 0 sits just above the centre
    };
    for (const AxisCase& c : axes) {
        SDL_JoystickSetVirtualAxis(c.pad, c.axis, c.raw);
        std::vector<InputEvent> events = pumpFrame();
        ASSERT_EQ(events.size(), 1u) << "raw " << c.raw;
        EXPECT_EQ(events[0].inputCode, c.code) << "raw " << c.raw;
        EXPECT_NEAR(events[0].value, c.value, 1e-7f) << "raw " << c.raw;
    }
    EXPECT_EQ(pumpFrame().size(), 0u);

    // Button 19 is the last with a code; button 20 and axis 9 have none.
    SDL_JoystickSetVirtualAxis(a, 9, 12000);
    SDL_JoystickSetVirtualButton(a, 19, 1);
    SDL_JoystickSetVirtualButton(a, 20, 1);
    expectEvents(pumpFrame(), {{29, 1.0f}});
    SDL_JoystickSetVirtualButton(a, 19, 0);
    SDL_JoystickSetVirtualButton(a, 20, 0);
    SDL_JoystickSetVirtualAxis(a, 9, 0);
    expectEvents(pumpFrame(), {{29, 0.0f}});
    SDL_JoystickSetVirtualButton(b, 0, 1);
    expectEvents(pumpFrame(), {{10 | (1 << 24), 1.0f}});
    SDL_JoystickSetVirtualButton(b, 0, 0);
    translator->pump();
}

// The 360 layout comes out of SDL2's game-controller mapping, whatever the
// raw order of the device.
TEST_F(SdlInputTranslatorTest, XboxPadArrivesInThe360Layout) {
    SDL_Joystick* x = joystick(xboxPad);
    ASSERT_NE(x, nullptr);
    const int p = zv::padInputCode(0, xboxPad);
    // Triggers at rest (the raw trigger axes rest at their low end).
    SDL_JoystickSetVirtualAxis(x, 2, -32768);
    SDL_JoystickSetVirtualAxis(x, 5, -32768);
    translator->pump();

    struct AxisCase {
        int rawAxis;
        Sint16 raw;
        int code;
        float value;
    };
    const AxisCase axes[] = {
        {0, -32768, 30, -1.0f},        // left stick horizontal
        {1, 32767, 31, 1.0f},          // left stick vertical
        {4, -32768, 33, -1.0f},        // right stick vertical
        {3, 32767, 34, 1.0f},          // right stick horizontal
        {2, 32767, 32, 1.0f},          // left trigger pushes the shared axis up
        {5, 32767, 32, 0.0000153f},    // both triggers cancel
        {2, -32768, 32, -0.99996948f}, // right trigger alone pulls it down
    };
    for (const AxisCase& c : axes) {
        SDL_JoystickSetVirtualAxis(x, c.rawAxis, c.raw);
        std::vector<InputEvent> events = pumpFrame();
        ASSERT_EQ(events.size(), 1u) << "raw axis " << c.rawAxis;
        EXPECT_EQ(events[0].inputCode, p | c.code) << "raw axis " << c.rawAxis;
        EXPECT_NEAR(events[0].value, c.value, 1e-6f) << "raw axis " << c.rawAxis;
    }

    struct ButtonCase {
        int rawButton;
        int code; // -1: not in the layout
    };
    const ButtonCase buttons[] = {
        {0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}, {6, 16}, {7, 17}, {9, 18}, {10, 19}, {8, -1},
    };
    for (const ButtonCase& c : buttons) {
        SDL_JoystickSetVirtualButton(x, c.rawButton, 1);
        std::vector<InputEvent> events = pumpFrame();
        if (c.code < 0) {
            EXPECT_TRUE(events.empty()) << "raw button " << c.rawButton;
        } else {
            ASSERT_EQ(events.size(), 1u) << "raw button " << c.rawButton;
            EXPECT_EQ(events[0].inputCode, p | c.code) << "raw button " << c.rawButton;
            EXPECT_EQ(events[0].value, 1.0f);
        }
        SDL_JoystickSetVirtualButton(x, c.rawButton, 0);
        translator->pump();
    }

    // The d-pad is the hat. Leaving a diagonal passes through no single
    // direction, though SDL2 reports it as two button releases.
    hat(plainPadA, SDL_HAT_CENTERED);
    translator->pump();
    SDL_JoystickSetVirtualHat(x, 0, SDL_HAT_UP);
    expectEvents(pumpFrame(), {{p | 39, 1.0f}});
    SDL_JoystickSetVirtualHat(x, 0, SDL_HAT_RIGHTUP);
    expectEvents(pumpFrame(), {{p | 39, 0.0f}, {p | 39, 1.0f}, {p | 42, 1.0f}});
    SDL_JoystickSetVirtualHat(x, 0, SDL_HAT_CENTERED);
    expectEvents(pumpFrame(), {{p | 39, 0.0f}, {p | 42, 0.0f}});
    SDL_JoystickSetVirtualHat(x, 0, SDL_HAT_LEFT);
    expectEvents(pumpFrame(), {{p | 41, 1.0f}});
    SDL_JoystickSetVirtualHat(x, 0, SDL_HAT_DOWN);
    expectEvents(pumpFrame(), {{p | 41, 0.0f}, {p | 40, 1.0f}});
    SDL_JoystickSetVirtualHat(x, 0, SDL_HAT_CENTERED);
    expectEvents(pumpFrame(), {{p | 40, 0.0f}});
}

// A d-pad tapped within one frame still shows the tap.
TEST_F(SdlInputTranslatorTest, DpadTapWithinOneFrameIsKept) {
    const int p = zv::padInputCode(0, xboxPad);
    hat(plainPadA, SDL_HAT_CENTERED);
    translator->pump();
    for (bool down : {true, false}) {
        SDL_Event e;
        SDL_zero(e);
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.which = instanceOf(xboxPad);
        e.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
        e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        push(e);
    }
    expectEvents(pumpFrame(), {{p | 40, 1.0f}, {p | 40, 0.0f}});
}

TEST_F(SdlInputTranslatorTest, ResetDropsPendingInput) {
    key(SDLK_a, true);
    motion(5, 5);
    translator->reset();
    ASSERT_EQ(translator->eventCount(), 174);
    for (int i = 0; i < 174; ++i) {
        EXPECT_EQ(translator->event(i).inputCode, i);
        EXPECT_EQ(translator->event(i).value, 0.0f);
    }
    EXPECT_TRUE(pumpFrame().empty());
    EXPECT_EQ(translator->event(0).value, 0.0f);
}

TEST_F(SdlInputTranslatorTest, WarpDoesNotReachTheMotionSums) {
    translator->warpMouse(100, 50);
    EXPECT_EQ(translator->mousePosition(), std::make_pair(100, 50));
    translator->warpMouse(300, 400);
    motion(5, -2);
    translator->pump();
    EXPECT_EQ(translator->mousePosition(), std::make_pair(300, 400));
    ASSERT_EQ(translator->eventCount(), 2);
    EXPECT_EQ(translator->event(0).value, 5.0f);
    EXPECT_EQ(translator->event(1).value, -2.0f);
}

// A resize goes to the framework, which asks the boot state for the mode.
TEST_F(SdlInputTranslatorTest, ResizeReachesTheFramework) {
    struct Boot : velk::BootState {
        bool setVideoMode(int w, int h) override {
            width = w;
            height = h;
            return true;
        }
        int width = 0, height = 0;
    } boot;
    velk::Kernel::instance()->setBootState(&boot);
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_RESIZED;
    e.window.data1 = 1024;
    e.window.data2 = 768;
    push(e);
    EXPECT_TRUE(pumpFrame().empty());
    velk::Kernel::destroyInstance();
    EXPECT_EQ(boot.width, 1024);
    EXPECT_EQ(boot.height, 768);
}

} // namespace
