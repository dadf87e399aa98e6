#pragma once
// SDL2 input, turned into the engine's own raw input events.
//
// The input translator (core/InputTranslator.h) lays its input codes out on
// the classic SDL numbering: key symbols 8..314 with keypad, arrows, F-keys
// and modifiers at 256..314, mouse buttons 1-3, the wheel as buttons 4 and 5
// (one press and one release per notch), the extra buttons as 6 and 7, and a
// game pad reported by device index. This layer makes SDL2 look like that:
//
// - SDL2 key codes are mapped onto those key symbols (letters and ASCII keep
//   their values; keys with no classic symbol arrive as symbol 0). Key repeat
//   events are dropped: the classic queue delivered no repeats.
// - Wheel events become press/release pairs of buttons 4/5; SDL2's X1 and X2
//   buttons become 6 and 7.
// - Pads are reported by the device index they were opened at. A pad SDL2
//   has a game-controller mapping for is opened as a game controller and
//   delivered in the Xbox 360 layout the engine's pad names describe:
//   buttons 0 A, 1 B, 2 X, 3 Y, 4 left shoulder, 5 right shoulder, 6 back,
//   7 start, 8 left stick, 9 right stick; axes 0 left stick horizontal,
//   1 left stick vertical, 2 both triggers on one axis (left trigger
//   positive, right trigger negative), 3 right stick vertical, 4 right stick
//   horizontal; the d-pad as hat 0. Other pads arrive as raw joysticks.
// - A window that was resized is reported with its new size.
//
// Main thread only, like SDL's event queue.

#include <cstdint>
#include <memory>
#include <string>

namespace zv {

struct PlatformInputEvent {
    enum Type : std::uint8_t {
        KeyDown,
        KeyUp,
        MouseMotion,     // x, y: relative motion in pixels
        MouseButtonDown, // button: 1..7 in the classic numbering, higher for others
        MouseButtonUp,
        PadAxis,       // pad, index: axis, value: -32768..32767
        PadHat,        // pad, index: hat, value: hat position bits
        PadButtonDown, // pad, index: button
        PadButtonUp,
        Resize // x, y: the window's new width and height
    };
    Type type = KeyDown;
    std::int32_t key = 0;    // key symbol, classic numbering; 0 for a key without one
    std::int32_t button = 0; // mouse button
    std::int32_t pad = 0;    // device index of the pad
    std::int32_t index = 0;  // axis, hat or button index within the pad
    std::int32_t value = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Hat position bits (the same values SDL uses). Diagonals combine two bits.
constexpr std::int32_t hatCentred = 0;
constexpr std::int32_t hatUp = 1;
constexpr std::int32_t hatRight = 2;
constexpr std::int32_t hatDown = 4;
constexpr std::int32_t hatLeft = 8;

// The classic key symbol of an SDL2 key code; 0 when the key has none.
std::int32_t keySymbolOfSdlKey(std::int32_t sdlKeyCode);

// The input side of SDL2: the event queue, the pointer and the opened pads.
// SDL must be initialised (video, and joystick and game controller for pads)
// before one is made. The pads are not closed by the destructor: SDL's own
// shutdown closes them.
class SdlInput {
public:
    SdlInput();
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // Number of pad devices SDL knows now.
    int deviceCount() const;
    // Opens the pad at that device index; false when SDL cannot open it.
    bool openPad(int deviceIndex);
    int padCount() const;
    int padDeviceIndex(int pad) const;
    const std::string& padName(int pad) const;

    // Takes the next event of interest off the queue; false when it is empty.
    // SDL events that mean nothing to the engine are dropped on the way.
    bool poll(PlatformInputEvent& event);
    // Drops every pending event.
    void discardEvents();

    // The pointer position in window pixels, as SDL last saw it.
    void mouseState(int& x, int& y) const;
    // Moves the pointer within the game window. SDL2 reports the jump as a
    // motion event without relative motion, so it never reaches the motion
    // sums of the next frame.
    void warpMouse(int x, int y);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace zv
