#include "platform/SdlInput.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace zv {

std::int32_t keySymbolOfSdlKey(std::int32_t k) {
    // Keys that produce a character carry it as their code in SDL2, as in
    // the classic numbering. Characters beyond Latin-1 would land on the
    // keypad and function-key symbols, so they have none.
    if (!(k & SDLK_SCANCODE_MASK))
        return (k >= 0 && k < 256) ? k : 0;
    switch (k) {
    case SDLK_CLEAR:
        return 12;
    case SDLK_PAUSE:
        return 19;
    case SDLK_KP_0:
        return 256;
    case SDLK_KP_1:
        return 257;
    case SDLK_KP_2:
        return 258;
    case SDLK_KP_3:
        return 259;
    case SDLK_KP_4:
        return 260;
    case SDLK_KP_5:
        return 261;
    case SDLK_KP_6:
        return 262;
    case SDLK_KP_7:
        return 263;
    case SDLK_KP_8:
        return 264;
    case SDLK_KP_9:
        return 265;
    case SDLK_KP_PERIOD:
        return 266;
    case SDLK_KP_DIVIDE:
        return 267;
    case SDLK_KP_MULTIPLY:
        return 268;
    case SDLK_KP_MINUS:
        return 269;
    case SDLK_KP_PLUS:
        return 270;
    case SDLK_KP_ENTER:
        return 271;
    case SDLK_KP_EQUALS:
        return 272;
    case SDLK_UP:
        return 273;
    case SDLK_DOWN:
        return 274;
    case SDLK_RIGHT:
        return 275;
    case SDLK_LEFT:
        return 276;
    case SDLK_INSERT:
        return 277;
    case SDLK_HOME:
        return 278;
    case SDLK_END:
        return 279;
    case SDLK_PAGEUP:
        return 280;
    case SDLK_PAGEDOWN:
        return 281;
    case SDLK_F1:
        return 282;
    case SDLK_F2:
        return 283;
    case SDLK_F3:
        return 284;
    case SDLK_F4:
        return 285;
    case SDLK_F5:
        return 286;
    case SDLK_F6:
        return 287;
    case SDLK_F7:
        return 288;
    case SDLK_F8:
        return 289;
    case SDLK_F9:
        return 290;
    case SDLK_F10:
        return 291;
    case SDLK_F11:
        return 292;
    case SDLK_F12:
        return 293;
    case SDLK_F13:
        return 294;
    case SDLK_F14:
        return 295;
    case SDLK_F15:
        return 296;
    case SDLK_NUMLOCKCLEAR:
        return 300;
    case SDLK_CAPSLOCK:
        return 301;
    case SDLK_SCROLLLOCK:
        return 302;
    case SDLK_RSHIFT:
        return 303;
    case SDLK_LSHIFT:
        return 304;
    case SDLK_RCTRL:
        return 305;
    case SDLK_LCTRL:
        return 306;
    case SDLK_RALT:
        return 307;
    case SDLK_LALT:
        return 308;
    // The Windows/Super keys; SDL2 has no separate meta keys (309, 310).
    case SDLK_LGUI:
        return 311;
    case SDLK_RGUI:
        return 312;
    case SDLK_MODE:
        return 313;
    default:
        return 0;
    }
}

namespace {

// The Xbox 360 layout's button number of each SDL game-controller button;
// -1 for buttons the layout does not have (the d-pad is the hat).
int layoutButton(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
        return 0;
    case SDL_CONTROLLER_BUTTON_B:
        return 1;
    case SDL_CONTROLLER_BUTTON_X:
        return 2;
    case SDL_CONTROLLER_BUTTON_Y:
        return 3;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return 4;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return 5;
    case SDL_CONTROLLER_BUTTON_BACK:
        return 6;
    case SDL_CONTROLLER_BUTTON_START:
        return 7;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
        return 8;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
        return 9;
    default:
        return -1;
    }
}

std::int32_t dpadBit(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return hatUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return hatDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return hatLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return hatRight;
    default:
        return 0;
    }
}

} // namespace

struct SdlInput::Impl {
    // One opened pad: a plain joystick, or a game controller when SDL has
    // a mapping for it.
    struct Pad {
        SDL_Joystick* joystick = nullptr;
        SDL_GameController* controller = nullptr; // set when opened with a mapping
        SDL_JoystickID instance = -1;
        int device = 0;
        std::string name;
        // The 360 layout reports both triggers on one axis, so each trigger's
        // last value is kept to form it.
        int leftTrigger = 0;
        int rightTrigger = 0;
        std::int32_t dpad = hatCentred;
    };

    std::vector<Pad> pads;
    // Events made from one SDL event (a wheel turn of several notches gives
    // several), handed out before the queue is read again. Cleared, not
    // freed, when drained.
    std::vector<PlatformInputEvent> pending;
    std::size_t next = 0;

    Pad* findPad(SDL_JoystickID instance) {
        for (Pad& p : pads)
            if (p.instance == instance)
                return &p;
        return nullptr;
    }

    void add(const PlatformInputEvent& e) { pending.push_back(e); }

    void addPadEvent(PlatformInputEvent::Type type, const Pad& pad, int index, std::int32_t value) {
        PlatformInputEvent e;
        e.type = type;
        e.pad = pad.device;
        e.index = index;
        e.value = value;
        add(e);
    }

    void translate(const SDL_Event& s);
    void translateDpad(Pad& pad, const SDL_Event& first);
};

// SDL2 reports a d-pad as four buttons, so one move of the pad's hat (up-right
// to centred, say) arrives as several button events in a row. Reported one by
// one they would pass through a direction the thumb never pressed (up-right,
// up, centred), and an action on that direction would see a tap. The run of
// d-pad events that follow each other in the queue is therefore folded into
// one hat position, as long as each changes a direction not yet changed in
// the run; a direction pressed and released again (a quick tap) is kept as
// two positions.
void SdlInput::Impl::translateDpad(Pad& pad, const SDL_Event& first) {
    std::int32_t before = pad.dpad;
    std::int32_t changed = 0;
    SDL_Event s = first;
    for (;;) {
        std::int32_t bit = dpadBit(s.cbutton.button);
        pad.dpad = s.type == SDL_CONTROLLERBUTTONDOWN ? (pad.dpad | bit) : (pad.dpad & ~bit);
        changed |= bit;
        SDL_Event next;
        if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1)
            break;
        if ((next.type != SDL_CONTROLLERBUTTONDOWN && next.type != SDL_CONTROLLERBUTTONUP) ||
            next.cbutton.which != pad.instance)
            break;
        std::int32_t nextBit = dpadBit(next.cbutton.button);
        if (!nextBit || (nextBit & changed))
            break;
        if (SDL_PeepEvents(&s, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1)
            break;
    }
    if (pad.dpad != before)
        addPadEvent(PlatformInputEvent::PadHat, pad, 0, pad.dpad);
}

void SdlInput::Impl::translate(const SDL_Event& s) {
    PlatformInputEvent e;
    switch (s.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (s.key.repeat)
            return;
        e.type = s.type == SDL_KEYDOWN ? PlatformInputEvent::KeyDown : PlatformInputEvent::KeyUp;
        e.key = keySymbolOfSdlKey(s.key.keysym.sym);
        add(e);
        return;
    case SDL_MOUSEMOTION:
        e.type = PlatformInputEvent::MouseMotion;
        e.x = s.motion.xrel;
        e.y = s.motion.yrel;
        add(e);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        e.type = s.type == SDL_MOUSEBUTTONDOWN ? PlatformInputEvent::MouseButtonDown
                                               : PlatformInputEvent::MouseButtonUp;
        // SDL2 numbers the extra buttons 4 and 5; the wheel used those.
        int b = s.button.button;
        e.button = b <= SDL_BUTTON_RIGHT ? b : b + 2;
        add(e);
        return;
    }
    case SDL_MOUSEWHEEL: {
        std::int64_t notches = s.wheel.y;
        if (s.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        int button = notches > 0 ? 4 : 5;
        for (std::int64_t n = notches > 0 ? notches : -notches; n > 0; --n) {
            e.button = button;
            e.type = PlatformInputEvent::MouseButtonDown;
            add(e);
            e.type = PlatformInputEvent::MouseButtonUp;
            add(e);
        }
        return;
    }
    case SDL_JOYAXISMOTION:
        // A pad opened as a game controller speaks through its controller
        // events only.
        if (Pad* p = findPad(s.jaxis.which); p && !p->controller)
            addPadEvent(PlatformInputEvent::PadAxis, *p, s.jaxis.axis, s.jaxis.value);
        return;
    case SDL_JOYHATMOTION:
        if (Pad* p = findPad(s.jhat.which); p && !p->controller)
            addPadEvent(PlatformInputEvent::PadHat, *p, s.jhat.hat, s.jhat.value);
        return;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (Pad* p = findPad(s.jbutton.which); p && !p->controller)
            addPadEvent(s.type == SDL_JOYBUTTONDOWN ? PlatformInputEvent::PadButtonDown
                                                    : PlatformInputEvent::PadButtonUp,
                        *p, s.jbutton.button, 0);
        return;
    case SDL_CONTROLLERAXISMOTION: {
        Pad* p = findPad(s.caxis.which);
        if (!p || !p->controller)
            return;
        int v = s.caxis.value;
        switch (s.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            addPadEvent(PlatformInputEvent::PadAxis, *p, 0, v);
            return;
        case SDL_CONTROLLER_AXIS_LEFTY:
            addPadEvent(PlatformInputEvent::PadAxis, *p, 1, v);
            return;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            addPadEvent(PlatformInputEvent::PadAxis, *p, 3, v);
            return;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            addPadEvent(PlatformInputEvent::PadAxis, *p, 4, v);
            return;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: {
            (s.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? p->leftTrigger : p->rightTrigger) = v;
            int both = std::clamp(p->leftTrigger - p->rightTrigger, -32768, 32767);
            addPadEvent(PlatformInputEvent::PadAxis, *p, 2, both);
            return;
        }
        default:
            return;
        }
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        Pad* p = findPad(s.cbutton.which);
        if (!p || !p->controller)
            return;
        bool down = s.type == SDL_CONTROLLERBUTTONDOWN;
        if (dpadBit(s.cbutton.button)) {
            translateDpad(*p, s);
            return;
        }
        int button = layoutButton(s.cbutton.button);
        if (button >= 0)
            addPadEvent(down ? PlatformInputEvent::PadButtonDown : PlatformInputEvent::PadButtonUp, *p,
                        button, 0);
        return;
    }
    case SDL_WINDOWEVENT:
        if (s.window.event == SDL_WINDOWEVENT_RESIZED) {
            e.type = PlatformInputEvent::Resize;
            e.x = s.window.data1;
            e.y = s.window.data2;
            add(e);
        }
        return;
    default:
        return;
    }
}

SdlInput::SdlInput() : mImpl(std::make_unique<Impl>()) {}
SdlInput::~SdlInput() = default;

int SdlInput::deviceCount() const {
    return SDL_NumJoysticks();
}

bool SdlInput::openPad(int deviceIndex) {
    Impl::Pad pad;
    pad.device = deviceIndex;
    if (SDL_IsGameController(deviceIndex)) {
        pad.controller = SDL_GameControllerOpen(deviceIndex);
        if (pad.controller) {
            pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
            const char* name = SDL_GameControllerName(pad.controller);
            pad.name = name ? name : "";
        }
    }
    if (!pad.joystick) {
        pad.controller = nullptr;
        pad.joystick = SDL_JoystickOpen(deviceIndex);
        if (!pad.joystick)
            return false;
        const char* name = SDL_JoystickName(pad.joystick);
        pad.name = name ? name : "";
    }
    pad.instance = SDL_JoystickInstanceID(pad.joystick);
    mImpl->pads.push_back(std::move(pad));
    return true;
}

int SdlInput::padCount() const {
    return static_cast<int>(mImpl->pads.size());
}
int SdlInput::padDeviceIndex(int pad) const {
    return mImpl->pads[pad].device;
}
const std::string& SdlInput::padName(int pad) const {
    return mImpl->pads[pad].name;
}

bool SdlInput::poll(PlatformInputEvent& event) {
    Impl& m = *mImpl;
    while (m.next >= m.pending.size()) {
        m.pending.clear();
        m.next = 0;
        SDL_Event s;
        if (!SDL_PollEvent(&s))
            return false;
        m.translate(s);
    }
    event = m.pending[m.next++];
    return true;
}

void SdlInput::discardEvents() {
    mImpl->pending.clear();
    mImpl->next = 0;
    SDL_Event s;
    while (SDL_PollEvent(&s)) {
    }
}

void SdlInput::mouseState(int& x, int& y) const {
    SDL_GetMouseState(&x, &y);
}

void SdlInput::warpMouse(int x, int y) {
    // The pointer is warped within the game window even while it is outside
    // it, as the game expects when it re-centres the view.
    SDL_Window* window = SDL_GetMouseFocus();
    if (!window)
        window = SDL_GetKeyboardFocus();
    if (!window)
        window = SDL_GL_GetCurrentWindow();
    if (window)
        SDL_WarpMouseInWindow(window, x, y);
}

} // namespace zv
