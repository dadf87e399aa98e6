// Key binding files: the player's action file read into an action map and
// into the controls page, and the pad bindings file read into the page.
#include "FuzzSupport.h"
#include <memory>
#include <vector>

#include "core/Action.h"
#include "core/ControlsList.h"
#include "core/PadOption.h"

namespace {

struct Controls : zv::KeyBindingControls {
    void setButtonColour(const zv::Colour&) override {}
    void setButtonPulse(float) override {}
    void showSecondKey(const std::u16string*, const zv::Colour&) override {}
};

struct Window : zv::ControlsWindow {
    zv::KeyBindingControls* addBindingRow(const zv::KeyBindingRowDesc&) override {
        controls.push_back(std::make_unique<Controls>());
        return controls.back().get();
    }
    std::vector<std::unique_ptr<Controls>> controls;
};

const char* const actionNames[] = {"forward",  "back",     "left",   "right",    "jump",
                                   "duck",     "fire",     "reload", "horzView", "vertView",
                                   "horzTurn", "vertTurn", "move",   "strafe",   "menu"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("controls.cfg", data, size);
    zv::ActionMap map;
    map.resize(static_cast<int>(std::size(actionNames)));
    for (int id = 0; id < static_cast<int>(std::size(actionNames)); ++id)
        map.addAction(id, actionNames[id]);
    map.readBindings(path, false);
    map.readBindings(path, true);

    Window window;
    zv::ControlsList list;
    list.addFixedRow("exit", "esc", "");
    for (const char* name : actionNames)
        list.addRowNarrow(&window, name, name, "", "", true, true);
    list.read(path);
    list.readPadBindings(path);
    list.setPadMode(true);
    list.write((fuzz::scratchFolder() / "back.cfg").string());
    zv::setGamepadEnabled(false);
    return 0;
}
