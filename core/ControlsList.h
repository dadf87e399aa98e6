#pragma once
// The controls list: the model behind the controls page of the menu.
//
// It holds one KeyBinding row per rebindable action (forward, fire, ...),
// plus fixed rows whose keys cannot be taken (the view axes and exit). It
// captures a new key or pad input for a row, takes the key away from other
// rows, restores defaults, and reads and writes "base/interface/controls.cfg":
//
//     aim                 rightMouse          action name, key name from column 21
//     xboxController 0    settings, the value from column 16
//     lookSpeed      0.5
//
// Lines end with CR LF. An action may have several lines: the action maps
// bind them all, a row keeps the last two. The pad column shows the Xbox 360
// names of "base/interface/controlsGamepad.cfg" (readPadBindings).
//
// The page's widgets stay with the page. Each row's button and key texts are
// made by the page's window through ControlsWindow and driven through
// KeyBindingControls; the list only points them at the row's texts and
// colours them. A click on a row's button is handed back to onRowClicked.
//
// Main thread only.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/Ref.h"

namespace zv {

class ControlsList;
struct KeyBinding;

using Colour = std::array<float, 4>; // red, green, blue, alpha

// What a row button passes to its click function.
struct CallbackParams {
    ControlsList* list = nullptr;
    Ref<KeyBinding> row;
};

// A row's controls on the page: its button and the text that shows key 2
// (or the pad input). Owned by the page's window.
class KeyBindingControls {
public:
    virtual ~KeyBindingControls() = default;
    virtual void setButtonColour(const Colour& colour) = 0;
    // A pulsing button shows a row that waits for its key; -1 stops it.
    virtual void setButtonPulse(float pulse) = 0;
    // Points the second key text at the given string (one of the row's own),
    // colours it and fits it to its width again.
    virtual void showSecondKey(const std::u16string* text, const Colour& colour) = 0;
};

// Everything the page's window needs to build one row: the button (label,
// images, colour; a click calls ControlsList::onRowClicked with params),
// then the key 1 text at (11, -1), a "/" at (1, -1) and the key 2 text at
// (11, -1). The key texts show the row's own strings, which change in place.
struct KeyBindingRowDesc {
    CallbackParams params;
    const std::u16string* label = nullptr;
    const char* idleImage = "base/interface/menu/smallbutton_idle.tga";
    const char* focusImage = "base/interface/menu/smallbutton_mouseover.tga";
    Colour buttonColour{0.9f, 0.6f, 0.32f, 0.5f};
    const std::u16string* key1Text = nullptr;
    const std::u16string* key2Text = nullptr;
    Colour keyTextColour{0.95f, 0.95f, 0.75f, 1.0f};
};

// The page's window (a slot window) as the list sees it.
class ControlsWindow {
public:
    virtual ~ControlsWindow() = default;
    // Adds the row's four controls and returns them; they live as long as
    // the window.
    virtual KeyBindingControls* addBindingRow(const KeyBindingRowDesc& row) = 0;
};

struct KeyBinding {
    KeyBinding(const std::string& actionName, const std::u16string& label, bool acceptsKeys,
               bool acceptsAxes);

    // Takes a key: as key 1 when replaceFirst is set, otherwise as key 2
    // with an older key 2 moving up to key 1. Pad inputs get the names of
    // the current pad option.
    void setKey(const std::string& name, bool replaceFirst);

    std::u16string label;
    std::string actionName;
    std::string key1; // key names; empty when unbound
    std::u16string key1Text;
    std::string key2;
    std::u16string key2Text;
    std::u16string padText; // the Xbox 360 name from the pad bindings file
    bool acceptsAxes;
    bool acceptsKeys; // keys, mouse buttons, pad buttons and hats
    std::string defaultKey1;
    std::string defaultKey2;
    KeyBindingControls* controls = nullptr; // none for fixed rows
};

class ControlsList {
public:
    ControlsList() = default;
    ControlsList(const ControlsList&) = delete;
    ControlsList& operator=(const ControlsList&) = delete;

    // Reads an action file: the rows' keys and the list's settings. False
    // when the file cannot be opened.
    bool read(const std::string& path);
    // Writes every row's keys and the settings. False when the file cannot
    // be created or written.
    bool write(const std::string& path);
    // Fills the rows' pad texts from the pad bindings file.
    bool readPadBindings(const std::string& path);

    // A row with its button and key texts in the window; null when the
    // window is null or the action already has a row.
    Ref<KeyBinding> addRow(ControlsWindow* window, const std::string& actionName, const std::u16string& label,
                           const std::string& key1, const std::string& key2, bool acceptsKeys,
                           bool acceptsAxes);
    // The same with a label that is not translated.
    Ref<KeyBinding> addRowNarrow(ControlsWindow* window, const std::string& actionName,
                                 const std::string& label, const std::string& key1, const std::string& key2,
                                 bool acceptsKeys, bool acceptsAxes);
    // A row whose keys are reserved: no other row may keep or take them.
    void addFixedRow(const std::string& actionName, const std::string& key1, const std::string& key2);
    void restoreDefaults();
    // Shows the pad column (on) or key 2 in every row's second text.
    void setPadMode(bool on);

    // A row's click: the row waits for a key from the next frame on.
    bool onRowClicked(const CallbackParams& params);
    // Once per frame: feeds the frame's input to the waiting row. False when
    // no capture is running.
    bool captureKey();

    Ref<KeyBinding> findRow(const std::string& actionName) const;
    const std::map<std::string, Ref<KeyBinding>>& rows() const { return mRows; }
    const std::vector<Ref<KeyBinding>>& fixedRows() const { return mFixedRows; }
    const Ref<KeyBinding>& waitingRow() const { return mWaiting; }

    // The page's settings, which its check boxes and slider edit in place.
    bool exclusive = true; // a captured key leaves every other row
    bool invertPitch = false;
    bool invertYaw = false;
    bool smoothing = false;
    float smoothPitch = 0.0f;
    float smoothYaw = 0.0f;
    bool padMode = false; // captured keys go to key 1 (the pad column is shown)
    float lookSpeed = 0.5f;

private:
    bool readText(const std::string& path, std::string& text) const;
    void endCapture();

    std::map<std::string, Ref<KeyBinding>> mRows;
    std::vector<Ref<KeyBinding>> mFixedRows;
    Ref<KeyBinding> mWaiting;
    bool mSkip = false;
    Colour mIdleColour{0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace zv
