#pragma once
// The common base of the game's screens (menu, loading, game, credits, video,
// benchmark); the boot state is not one of them.
//
// It does the work every screen needs once per process: the first load opens
// the log files, registers the console functions, builds the play and menu
// action maps and reads the key-binding files; the first init logs the
// OpenGL pixel format. Later loads and inits, also in passes after a
// restart, do nothing, so maps, bindings and registrations live for the whole
// process.
//
// Its update is the frame step of menu-like screens: pump the input, run the
// console, toggle it with the "console" action, refresh the action maps
// (the menu map only while the console is closed), move the menu focus with
// key repeat and pass the pointer to the widgets:
//
//     void MenuState::update(double dt) {
//         guiInput = !widgetHasInput;   // a widget that took the keys
//         BaseState::update(dt);
//     }
//
// Menu navigation repeats a held direction: one move at once, the next after
// twice the console variable "gui.repeat" (0.1 s), then one every
// "gui.repeat" while it is held. A horizontal and a vertical direction held
// together move nothing.
//
// Main thread only.

#include <string>

#include "core/State.h"

namespace zv {

// Seconds until the next repeated menu move.
extern float guiRepeatCountdown;

// Ids of the menu actions (also the action numbers of zv::gui::sendAction
// for 0 to 5).
enum GuiActionId : int {
    guiLeft = 0,
    guiRight = 1,
    guiUp = 2,
    guiDown = 3,
    guiActivate = 4,
    guiCancel = 5,
    guiUpDown = 6,    // analog axis, negative moves up
    guiLeftRight = 7, // analog axis, negative moves left
    guiLeftMouse = 8
};

class BaseState : public velk::State {
public:
    BaseState() = default;

    // The shared load step; returns at once once it ran in this process.
    void load() override;
    // The pixel-format log; only the first call in the process does anything.
    void init() override;
    // Drops the console calls queued while another screen was up.
    void enter() override;
    // No control keeps the menu focus (silently).
    void leave() override;
    void update(double dt) override;

    // The player reads its own key bindings from the file.
    virtual void readControls(const std::string& path);
    virtual void loadGameBindings(const std::string& path);
    virtual void loadGuiBindings(const std::string& path);

    // The menu navigation with key repeat.
    void updateGuiNavigation(float dt);
    // Every menu action back to 0 (raising the released flag of a held one);
    // "gui_activate" ends with both edge flags clear. Called before control
    // passes to new widgets, so a held key does not act on them.
    void resetGuiActions();

    // True for a screen that stands in for one not built yet: it idles and
    // offers the player no way on.
    virtual bool isStandIn() const { return false; }
    // True for a screen a scripted run ("-inputscript") plays its input into
    // (the main menu); its frames run the script's clock.
    virtual bool playsInputScript() const { return false; }

    // On: the state feeds the menu map, the navigation and the widget
    // pointer. Off: it only releases a held widget pointer button.
    bool guiInput = true;
};

} // namespace zv
