// Key binding files: the player's action file read into an action map and
// into the controls page, and the pad bindings file read into the page.
#include "FuzzSupport.h"
#include "fuzz_controls.h"

#include "core/Action.h"
#include "core/ControlsList.h"
#include "core/PadOption.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("controls.cfg", data, size);
    zv::ActionMap map;
    map.resize(static_cast<int>(std::size(fuzz::actionNames)));
    for (int id = 0; id < static_cast<int>(std::size(fuzz::actionNames)); ++id)
        map.addAction(id, fuzz::actionNames[id]);
    map.readBindings(path, false);
    map.readBindings(path, true);

    fuzz::SilentControlsWindow window;
    zv::ControlsList list;
    fuzz::addControlRows(list, window);
    list.read(path);
    list.readPadBindings(path);
    list.setPadMode(true);
    list.write((fuzz::scratchFolder() / "back.cfg").string());
    zv::setGamepadEnabled(false);
    return 0;
}
