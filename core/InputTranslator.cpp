/*
 * Turns raw keyboard, mouse and pad input into the frame's list of (code, value) events and holds
 * the pointer to the one installed translator. The base class keeps the list and the pointer
 * position and needs no device; its pump merely empties the list. The SDL class fills the list by
 * draining the platform queue in pump, sending key symbols through a table of runs and hats
 * through a remembered state that supplies the releases. Both pump and reset begin by clearing the
 * list, so extra events must be pushed after them and before the readers look.
 */
#include "core/InputTranslator.h"

#include <iostream>

#include "core/Kernel.h"
#include "core/Startup.h"

namespace zv {

namespace {

InputTranslator* installedTranslator = nullptr;

// The hat position last seen, one value for every pad and hat: 0 centred or
// one of the codes 39..46. Never reset.
std::int32_t rememberedHat = 0;

// Key symbols are laid onto the codes in contiguous runs.
struct KeyRun {
    int firstSymbol;
    int lastSymbol;
    int firstCode;
};
// The runs fill codes 47..173 without a gap: each firstCode is the one before plus the length of
// that run, so the 32 symbols 91..122 take 85..116 and delete gets 117. Lengthening a run would
// shift the codes after it, and the numbers written out in KeyNames.cpp would have to move too.
constexpr KeyRun keyRuns[] = {
    {8, 9, 47},      // backspace, tab
    {12, 13, 49},    // clear, return
    {19, 19, 51},    // pause
    {27, 27, 52},    // escape
    {32, 36, 53},    // space ! " # $
    {38, 64, 58},    // & ' ( ) * + , - . / 0-9 : ; < = > ? @
    {91, 122, 85},   // [ \ ] ^ _ ` a-z
    {127, 127, 117}, // delete
    {256, 296, 118}, // keypad, arrows, insert/home/end/page keys, F1-F15
    {300, 314, 159}, // lock keys and modifiers
};

// The one or two direction codes that make up a hat state (39..46).
int hatComponents(std::int32_t state, std::int32_t& first, std::int32_t& second) {
    // A result of 0 leaves both outputs untouched, so a caller may read first only when the count
    // is above 0 and second only when it is above 1.
    switch (state) {
    case 39:
    case 40:
    case 41:
    case 42:
        first = state;
        return 1;
    case 43:
        first = 39, second = 41;
        return 2;
    case 44:
        first = 39, second = 42;
        return 2;
    case 45:
        first = 40, second = 41;
        return 2;
    case 46:
        first = 40, second = 42;
        return 2;
    default:
        return 0;
    }
}

// Centred, and any combination not listed, becomes 0, which hatComponents turns into no direction
// at all.
std::int32_t hatState(std::int32_t position) {
    switch (position) {
    case hatUp:
        return 39;
    case hatDown:
        return 40;
    case hatLeft:
        return 41;
    case hatRight:
        return 42;
    case hatUp | hatLeft:
        return 43;
    case hatUp | hatRight:
        return 44;
    case hatDown | hatLeft:
        return 45;
    case hatDown | hatRight:
        return 46;
    default:
        return 0;
    }
}

} // namespace

int inputCodeOfKeySymbol(int symbol) {
    // 'a' (97) lies in the run 91..122 and gives 85 + (97 - 91) = 91. Symbols between the runs,
    // such as 65..90, match none and give -1.
    for (const KeyRun& run : keyRuns)
        if (symbol >= run.firstSymbol && symbol <= run.lastSymbol)
            return run.firstCode + (symbol - run.firstSymbol);
    return -1;
}

// --- the base translator ---------------------------------------------------

InputTranslator::~InputTranslator() = default;

int InputTranslator::findJoystick(const std::string&) {
    return -1;
}

void InputTranslator::pump() {
    clearEvents();
}

void InputTranslator::clearEvents() {
    mEvents.clear();
}

void InputTranslator::reset() {
    clearEvents();
    mEvents.reserve(inputCodeCount);
    for (int code = 0; code < inputCodeCount; ++code)
        mEvents.append(InputEvent{code, 0.0f});
}

int InputTranslator::eventCount() const {
    return static_cast<int>(mEvents.size());
}

InputEvent InputTranslator::event(int index) const {
    if (index < 0 || index >= eventCount())
        return InputEvent{0, 0.0f};
    return mEvents[static_cast<std::uint32_t>(index)];
}

std::pair<int, int> InputTranslator::mousePosition() const {
    return {mMouseX, mMouseY};
}

void InputTranslator::warpMouse(int x, int y) {
    mMouseX = x;
    mMouseY = y;
}

InputTranslator::Iterator InputTranslator::begin() {
    return mEvents.begin();
}

InputTranslator::Iterator InputTranslator::end() {
    return mEvents.end();
}

void InputTranslator::pushEvent(const InputEvent& event) {
    mEvents.append(event);
}

// The match is by content, not by position: with two equal events in the list the first is zeroed
// even if the iterator points at the second, and one call consumes one event.
void InputTranslator::consumeEvent(Iterator event) {
    const InputEvent wanted = *event;
    for (InputEvent& e : mEvents) {
        if (e.inputCode == wanted.inputCode && e.value == wanted.value) {
            e.inputCode = 0;
            return;
        }
    }
}

// --- the SDL translator ----------------------------------------------------

SDLInputTranslator::SDLInputTranslator() {
    // The count is read again after each open: opening may find more pads.
    for (int i = 0; i < mInput.deviceCount(); ++i)
        if (mInput.openPad(i))
            std::cout << "found joystick: " << mInput.padName(mInput.padCount() - 1) << std::endl;
    mInput.mouseState(mMouseX, mMouseY);
}

SDLInputTranslator::~SDLInputTranslator() = default;

int SDLInputTranslator::findJoystick(const std::string& text) {
    std::string wanted = text;
    toLowerCase(wanted);
    std::string name;
    // Both names are in lower case by now. An empty text matches the first open pad, and the
    // result is the pad's device index, not its place i in the list.
    for (int i = 0; i < mInput.padCount(); ++i) {
        name = mInput.padName(i);
        toLowerCase(name);
        if (name.find(wanted) != std::string::npos)
            return mInput.padDeviceIndex(i);
    }
    return -1;
}

void SDLInputTranslator::handleHat(int pad, std::int32_t position) {
    // The old directions are released before the new ones are pressed. Going from up (39) to
    // up-left (43) sends 39 at 0.0, then 39 and 41 at 1.0, so a direction that stays held is
    // released and pressed again in the same frame. Going back to centre sends releases only.
    std::int32_t state = hatState(position);
    std::int32_t first = 0, second = 0;
    int n = hatComponents(rememberedHat, first, second);
    if (n > 0)
        mEvents.append(InputEvent{padInputCode(first, pad), 0.0f});
    if (n > 1)
        mEvents.append(InputEvent{padInputCode(second, pad), 0.0f});
    rememberedHat = state;
    n = hatComponents(state, first, second);
    if (n > 0)
        mEvents.append(InputEvent{padInputCode(first, pad), 1.0f});
    if (n > 1)
        mEvents.append(InputEvent{padInputCode(second, pad), 1.0f});
}

void SDLInputTranslator::pump() {
    clearEvents();
    // Motion is summed over the whole queue, while keys and buttons are appended one by one and so
    // keep their order of arrival.
    int sx = 0, sy = 0;
    PlatformInputEvent e;
    while (mInput.poll(e)) {
        switch (e.type) {
        case PlatformInputEvent::KeyDown:
        case PlatformInputEvent::KeyUp: {
            int code = inputCodeOfKeySymbol(e.key);
            if (code >= 0)
                mEvents.append(InputEvent{code, e.type == PlatformInputEvent::KeyDown ? 1.0f : 0.0f});
            break;
        }
        case PlatformInputEvent::MouseMotion:
            sx += e.x;
            sy += e.y;
            break;
        case PlatformInputEvent::MouseButtonDown:
        case PlatformInputEvent::MouseButtonUp: {
            // Buttons 1..5 are their own codes, but 6 and 7 must skip to 8 and 9 because codes 6
            // and 7 are the motion axes.
            int code = e.button >= 1 && e.button <= 5 ? e.button : e.button == 6 ? 8 : e.button == 7 ? 9 : -1;
            if (code >= 0)
                mEvents.append(InputEvent{code, e.type == PlatformInputEvent::MouseButtonDown ? 1.0f : 0.0f});
            break;
        }
        case PlatformInputEvent::PadAxis:
            // A raw value of 0 gives about 0.000015, not 0.0, so a reader cannot test a resting
            // axis for exact zero.
            if (e.index >= 0 && e.index <= 8) {
                // -32768 gives -1.0 and 32767 gives +1.0 exactly.
                float value = static_cast<float>((e.value + 0.5) * 2.0 / 65535.0);
                mEvents.append(InputEvent{padInputCode(30 + e.index, e.pad), value});
            }
            break;
        case PlatformInputEvent::PadHat:
            handleHat(e.pad, e.value);
            break;
        case PlatformInputEvent::PadButtonDown:
        case PlatformInputEvent::PadButtonUp:
            // The pad index goes into the top byte: button 3 of pad 1 becomes 13 + 16777216 =
            // 16777229.
            if (e.index >= 0 && e.index <= 19)
                mEvents.append(InputEvent{padInputCode(10 + e.index, e.pad),
                                          e.type == PlatformInputEvent::PadButtonDown ? 1.0f : 0.0f});
            break;
        case PlatformInputEvent::Resize:
            // A resize makes no event. The kernel tells the states at once, so their resize
            // handlers run before this pump has returned.
            velk::Kernel::instance()->resize(e.x, e.y);
            break;
        }
    }
    // Sent even when the sum is 0, so that readers also learn that the mouse has stopped.
    mEvents.append(InputEvent{6, static_cast<float>(sx)});
    mEvents.append(InputEvent{7, static_cast<float>(sy)});
    mInput.mouseState(mMouseX, mMouseY);
}

void SDLInputTranslator::reset() {
    // Input still waiting in the queue would otherwise arrive at the next pump, after the releases
    // that the base class lists here.
    mInput.discardEvents();
    InputTranslator::reset();
}

void SDLInputTranslator::warpMouse(int x, int y) {
    mInput.warpMouse(x, y);
    // Updates the stored position too, so mousePosition gives the new place without waiting for
    // the next pump.
    InputTranslator::warpMouse(x, y);
}

// --- the installed translator ----------------------------------------------

InputTranslator* getInputTranslator() {
    return installedTranslator;
}

void setInputTranslator(InputTranslator* translator) {
    // The translator replaced here is not deleted; deleteInputTranslator frees only the one
    // installed at the time of the call.
    installedTranslator = translator;
}

void deleteInputTranslator() {
    delete installedTranslator;
    installedTranslator = nullptr;
}

} // namespace zv
