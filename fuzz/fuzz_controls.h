#pragma once
// What the key-binding harnesses share: a controls page's window whose rows
// draw nothing, and the page's rows as the menu makes them.
#include <iterator>
#include <memory>
#include <vector>

#include "core/ControlsList.h"

namespace fuzz {

struct SilentControls : zv::KeyBindingControls {
    void setButtonColour(const zv::Colour&) override {}
    void setButtonPulse(float) override {}
    void showSecondKey(const std::u16string*, const zv::Colour&) override {}
};

struct SilentControlsWindow : zv::ControlsWindow {
    zv::KeyBindingControls* addBindingRow(const zv::KeyBindingRowDesc&) override {
        controls.push_back(std::make_unique<SilentControls>());
        return controls.back().get();
    }
    std::vector<std::unique_ptr<SilentControls>> controls;
};

inline const char* const actionNames[] = {"forward",  "back",     "left",   "right",    "jump",
                                          "duck",     "fire",     "reload", "horzView", "vertView",
                                          "horzTurn", "vertTurn", "move",   "strafe",   "menu"};

// The fixed exit row and one row for each action.
inline void addControlRows(zv::ControlsList& list, SilentControlsWindow& window) {
    list.addFixedRow("exit", "esc", "");
    for (const char* name : actionNames)
        list.addRowNarrow(&window, name, name, "", "", true, true);
}

} // namespace fuzz
