#pragma once
// The input translator: keyboard, mouse and game pads as one flat list of
// (input code, value) events per frame.
//
// Everything above it reads only these events: the action maps, console
// typing, the key capture of the controls menu and the states that wait for
// a key. One translator exists while the program runs; the boot state
// installs it with setInputTranslator once the window exists.
//
// Input code layout (bits 0-15 the code proper, bits 24-31 the pad index for
// pad codes 10..46, 0 otherwise):
//
//   0          a consumed event; never bound
//   1, 2, 3    mouse left, middle, right            1.0 press, 0.0 release
//   4, 5       wheel up, wheel down                 1.0 then 0.0 per notch
//   6, 7       mouse motion X, Y                    the frame's summed pixels,
//                                                   one event each every pump
//   8, 9       extra mouse buttons
//   10..29     pad buttons 0..19
//   30..38     pad axes 0..8                        (raw + 0.5) / 32767.5
//   39..42     hat up, down, left, right
//   43..46     hat diagonals: names only; a diagonal is sent as its two
//              component directions
//   47..173    keyboard keys                        1.0 down, 0.0 up
//
// A frame's events live from one pump to the next pump, clearEvents or
// reset; reading them never changes them, so every reader sees the same
// list. Main thread only.

#include <cstdint>
#include <string>
#include <utility>

#include "core/Array.h"
#include "platform/SdlInput.h"

namespace zv {

struct InputEvent {
    std::int32_t inputCode = 0;
    float value = 0.0f;
};

// Number of codes proper (0..173).
constexpr int inputCodeCount = 174;

// A pad code of the given pad: the pad index goes to bits 24-31.
constexpr std::int32_t padInputCode(std::int32_t code, int pad) {
    return code | static_cast<std::int32_t>(static_cast<std::uint32_t>(pad) << 24);
}

// The input code of a classic key symbol, or -1 when the key has none.
int inputCodeOfKeySymbol(int symbol);

class InputTranslator {
public:
    using Iterator = InputEvent*;

    InputTranslator() = default;
    InputTranslator(const InputTranslator&) = delete;
    InputTranslator& operator=(const InputTranslator&) = delete;

    // The pad index of the first open pad whose name contains the text,
    // regardless of letter case; -1 when none does.
    virtual int findJoystick(const std::string& text);
    // Replaces the event list with the input that arrived since the last
    // pump. Once per frame.
    virtual void pump();
    virtual void clearEvents();
    // Drops pending input and leaves a 0.0 event for every code 0..173, so
    // every action bound to a keyboard, mouse or first-pad code starts the
    // next screen released.
    virtual void reset();
    virtual int eventCount() const;
    // The event at that position; (0, 0.0) for a position outside the list.
    virtual InputEvent event(int index) const;
    virtual std::pair<int, int> mousePosition() const;
    virtual void warpMouse(int x, int y);
    virtual Iterator begin();
    virtual Iterator end();
    virtual void pushEvent(const InputEvent& event);
    // Sets the code of the first event equal in code and value (exactly) to
    // the given one to 0. It stays in the list, so other readers' iterators
    // stay valid.
    virtual void consumeEvent(Iterator event);
    virtual ~InputTranslator();

protected:
    int mMouseX = 0;
    int mMouseY = 0;
    // Cleared, not freed, every frame: a steady frame appends without
    // allocating.
    Array<InputEvent> mEvents;
};

// The translator over SDL (through platform/SdlInput.h).
class SDLInputTranslator : public InputTranslator {
public:
    // Opens every pad SDL knows, writing "found joystick: " and its name to
    // standard output for each one opened, and reads the pointer position.
    SDLInputTranslator();
    int findJoystick(const std::string& text) override;
    void pump() override;
    void reset() override;
    void warpMouse(int x, int y) override;
    ~SDLInputTranslator() override;

private:
    void handleHat(int pad, std::int32_t position);

    SdlInput mInput;
};

InputTranslator* getInputTranslator();
void setInputTranslator(InputTranslator* translator);
void deleteInputTranslator();

} // namespace zv
