#pragma once
// Key presses a run test queues from its states' updates, handed to the game
// at the next pump of the input translator, as a player's keys would come.
//
//     game.setInput([] { return new zv::test::ScriptedInput; });
//     zv::test::press("enter", 1.0f); // down at the next pump
//     zv::test::press("enter", 0.0f); // up at the one after, if queued then

#include <string>
#include <vector>

#include "core/InputTranslator.h"
#include "core/KeyNames.h"

namespace zv::test {

class ScriptedInput : public InputTranslator {
public:
    void pump() override {
        clearEvents();
        for (const InputEvent& e : queued)
            pushEvent(e);
        queued.clear();
    }
    static inline std::vector<InputEvent> queued;
};

// Events a test puts in its own translator's queue, handed over at the next
// pump; the mouse is where the test sets it.
class QueuedInput : public InputTranslator {
public:
    void pump() override {
        clearEvents();
        for (const InputEvent& e : next)
            pushEvent(e);
        next.clear();
    }
    void setMouse(int x, int y) {
        mMouseX = x;
        mMouseY = y;
    }
    std::vector<InputEvent> next;
};

inline void press(const std::string& key, float value) {
    ScriptedInput::queued.push_back({keyCodeOfName(key), value});
}

} // namespace zv::test
