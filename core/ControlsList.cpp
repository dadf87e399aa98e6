/*
 * Keeps the key bindings of the menu's controls page and moves them between the file, the page and
 * the player's input. Ordinary rows live in mRows by action name; reserved keys live apart in
 * mFixedRows, which read, restoreDefaults and setPadMode leave alone. A click stores its row in
 * mWaiting, and later captureKey calls go through each frame's events until one is taken, is
 * refused or cancels the wait. The page shows texts through pointers into the rows, so names and
 * texts change together. Fixed rows are to be added after the ordinary ones, because addFixedRow
 * only goes through rows that already exist.
 */
#include "core/ControlsList.h"

#include <locale>
#include <sstream>
#include <type_traits>

#include "core/InputTranslator.h"
#include "core/KeyNames.h"
#include "core/PadOption.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "core/TextTokens.h"

namespace zv {

namespace {

// The button and key colours have the same values as the defaults of KeyBindingRowDesc. setPadMode
// goes back to keyTextColour when the pad column is switched off, so it has to match what addRow
// used.
constexpr Colour rowButtonColour{0.9f, 0.6f, 0.32f, 0.5f};
constexpr Colour keyTextColour{0.95f, 0.95f, 0.75f, 1.0f};
constexpr Colour padTextColour{1.0f, 0.8f, 0.45f, 1.0f};

// Reads one word; empty when there is none.
std::string nextToken(std::istream& in) {
    std::string word;
    readToken(in, word);
    return word;
}

// Reads one number after blanks and comments; false when there is none.
bool nextFloat(std::istream& in, float& value) {
    skipWhitespaceAndComments(in);
    // A failed >> stores 0 in its target, so the number goes to a local first and the setting
    // keeps its old value.
    float read = 0.0f;
    if (!(in >> read))
        return false;
    value = read;
    return true;
}

// Lets readPadBindings pass over settings lines, so that a setting is not looked up as an action.
bool isSetting(const std::string& name) {
    return name == "lookSpeed" || name == "xboxController" || name == "invertPitch" || name == "invertYaw" ||
           name == "smoothPitch" || name == "smoothYaw";
}

// Files and comparisons use the name, the page shows the text; setting one without the other would
// show the wrong key.
void setKey1(KeyBinding& row, const std::string& name) {
    row.key1 = name;
    row.key1Text = keyDisplayText(name);
}

void setKey2(KeyBinding& row, const std::string& name) {
    row.key2 = name;
    row.key2Text = keyDisplayText(name);
}

void clearKey2(KeyBinding& row) {
    row.key2.clear();
    row.key2Text.clear();
}

// Key 2 moves up into key 1's place.
void moveKey2Up(KeyBinding& row) {
    // Copy first, clear after, as the name passed in is row.key2 itself. Without a key 2 the row
    // ends up unbound.
    setKey1(row, row.key2);
    clearKey2(row);
}

// One binding line: the name, blanks up to column 21 (at least one), the key.
void appendActionLine(std::string& text, const std::string& action, const std::string& key) {
    text += action;
    // "aim" has 3 letters and gets 17 blanks, so its key starts at column 21. A name of 20 or more
    // letters still gets one blank, or reading would take name and key as one word.
    text.append(action.size() < 20 ? 20 - action.size() : 1, ' ');
    text += key;
    text += "\r\n";
}

// One settings line; the name is already padded to 15 columns.
template <class T> void appendSettingLine(std::string& text, const char* paddedName, T value) {
    std::ostringstream line;
    // Keeps the decimal point a '.' and numbers free of grouping whatever the global locale is;
    // read uses the same locale.
    line.imbue(std::locale::classic());
    if constexpr (std::is_same_v<T, float>)
        line << paddedName << exactText(value) << "\r\n";
    else
        line << paddedName << value << "\r\n";
    text += line.str();
}

} // namespace

// --- rows ------------------------------------------------------------------

KeyBinding::KeyBinding(const std::string& actionName, const std::u16string& label, bool acceptsKeys,
                       bool acceptsAxes)
    : label(label), actionName(actionName), acceptsAxes(acceptsAxes), acceptsKeys(acceptsKeys) {}

// Reading three lines with keys a, b and c into an empty row without replaceFirst: a ends up as
// key 1, b becomes key 2, then c pushes b up, leaving b and c. With replaceFirst key 2 is not
// touched, even if it is the same key.
void KeyBinding::setKey(const std::string& name, bool replaceFirst) {
    if (replaceFirst) {
        setKey1(*this, name);
    } else {
        if (!key2.empty()) {
            setKey1(*this, key2);
            setKey2(*this, name);
        } else {
            setKey2(*this, name);
        }
        // The row was unbound and the new key has just gone to key 2. It belongs in key 1, so that
        // a lone key is found there.
        if (key1.empty()) {
            setKey1(*this, name);
            clearKey2(*this);
        }
        if (key1 == key2)
            clearKey2(*this);
    }
    // Pad inputs read as the pad the player uses; keyboard and mouse keys
    // keep their display texts either way.
    bool xbox = isGamepadEnabled();
    if (!key1.empty())
        if (int code = keyCodeOfName(key1); code >= 0)
            key1Text = xbox ? xboxButtonName(code) : padButtonName(code);
    if (!key2.empty())
        if (int code = keyCodeOfName(key2); code >= 0)
            key2Text = xbox ? xboxButtonName(code) : padButtonName(code);
}

Ref<KeyBinding> ControlsList::addRow(ControlsWindow* window, const std::string& actionName,
                                     const std::u16string& label, const std::string& key1,
                                     const std::string& key2, bool acceptsKeys, bool acceptsAxes) {
    // For an action that already has a row, nothing in that row changes.
    if (!window || mRows.count(actionName))
        return Ref<KeyBinding>();
    Ref<KeyBinding> row(new KeyBinding(actionName, label, acceptsKeys, acceptsAxes));
    setKey1(*row, key1);
    setKey2(*row, key2);
    row->defaultKey1 = key1;
    row->defaultKey2 = key2;
    mRows[actionName] = row;

    KeyBindingRowDesc desc;
    // The click parameters hold a plain pointer to this list, so the list must outlive the buttons
    // that use them.
    desc.params = CallbackParams{this, row};
    // These pointers lead into the row itself. The share in mRows keeps the row, and with it the
    // strings, in place.
    desc.label = &row->label;
    desc.buttonColour = rowButtonColour;
    desc.key1Text = &row->key1Text;
    desc.key2Text = &row->key2Text;
    desc.keyTextColour = keyTextColour;
    row->controls = window->addBindingRow(desc);
    // captureKey gives the button this colour again when a capture is cancelled.
    mIdleColour = rowButtonColour;
    return row;
}

Ref<KeyBinding> ControlsList::addRowNarrow(ControlsWindow* window, const std::string& actionName,
                                           const std::string& label, const std::string& key1,
                                           const std::string& key2, bool acceptsKeys, bool acceptsAxes) {
    std::u16string wide;
    toWide(wide, label);
    return addRow(window, actionName, wide, key1, key2, acceptsKeys, acceptsAxes);
}

void ControlsList::addFixedRow(const std::string& actionName, const std::string& key1,
                               const std::string& key2) {
    // A fixed row has no controls and does not enter mRows, so findRow cannot return it and read
    // passes over its lines.
    Ref<KeyBinding> row(new KeyBinding(actionName, std::u16string(), true, false));
    setKey1(*row, key1);
    setKey2(*row, key2);
    row->defaultKey1 = key1;
    row->defaultKey2 = key2;
    mFixedRows.push_back(row);
    for (auto& [name, r] : mRows) {
        // An empty reserved key matches an empty key 1 as well; that only moves a lone key 2 up.
        if (r->key1 == key1 || r->key1 == key2)
            moveKey2Up(*r);
        if (r->key2 == key1 || r->key2 == key2)
            clearKey2(*r);
    }
}

Ref<KeyBinding> ControlsList::findRow(const std::string& actionName) const {
    auto it = mRows.find(actionName);
    return it != mRows.end() ? it->second : Ref<KeyBinding>();
}

void ControlsList::restoreDefaults() {
    // Only keys and their texts go back; the settings and the pad texts stay as they are.
    for (auto& [name, row] : mRows) {
        setKey1(*row, row->defaultKey1);
        setKey2(*row, row->defaultKey2);
    }
}

void ControlsList::setPadMode(bool on) {
    // Changes only what is shown. The padMode field, which decides where a captured key goes, is
    // not set here.
    for (auto& [name, row] : mRows)
        if (row->controls)
            row->controls->showSecondKey(on ? &row->padText : &row->key2Text,
                                         on ? padTextColour : keyTextColour);
}

// --- capture ---------------------------------------------------------------

bool ControlsList::onRowClicked(const CallbackParams& params) {
    mWaiting = params.row;
    // Makes the next captureKey call return at once, before it looks at any event.
    mSkip = true;
    return true;
}

void ControlsList::endCapture() {
    // Needs a waiting row, and the pulse must stop before the handle to that row is let go.
    if (mWaiting->controls)
        mWaiting->controls->setButtonPulse(-1.0f);
    mWaiting.release();
}

bool ControlsList::captureKey() {
    // The waiting row of the previous call, to tell the first frame of a
    // capture. Shared by every list, as there is one controls page.
    static Ref<KeyBinding> previousRow;

    if (mSkip) {
        mSkip = false;
        return false;
    }
    InputTranslator* input = getInputTranslator();
    bool ignoreLeftButton = false;
    if (mWaiting.isValid() && mWaiting != previousRow) {
        // The click that chose the row is not the new key: its release goes
        // to the frame's events and the button is ignored this frame.
        if (input)
            input->pushEvent(InputEvent{1, 0.0f});
        ignoreLeftButton = true;
    }
    previousRow = mWaiting;
    if (mWaiting.isNull())
        return false;
    KeyBinding& row = *mWaiting;
    if (row.controls)
        row.controls->setButtonPulse(0.5f);
    // Without an input translator the row simply goes on waiting.
    if (!input)
        return true;

    for (const InputEvent* e = input->begin(); e != input->end(); ++e) {
        // Code 52 cancels and the row keeps its keys. A separate pass before the capture lets it
        // win over any other input of the same frame.
        if (e->inputCode == 52) {
            if (row.controls)
                row.controls->setButtonColour(mIdleColour);
            endCapture();
            return true;
        }
    }

    bool taken = false;
    for (const InputEvent* e = input->begin(); e != input->end() && !taken; ++e) {
        int code = e->inputCode;
        // Codes 6 and 7 are never captured.
        if (code == 6 || code == 7)
            continue;
        // Axes of the first pad; those of other pads carry the pad index and
        // count as keys.
        bool axis = false;
        if (code >= 30 && code <= 38) {
            // An axis must be clearly moved: 0.2 is passed over, while -0.5 counts, so a stick
            // slightly off centre is not taken.
            if (e->value > -0.35f && e->value < 0.35f)
                continue;
            axis = true;
        }
        if (code == 1 && ignoreLeftButton)
            continue;
        // Keys count only when pressed; a release, with value 0, is passed over.
        if (!axis && !(e->value > 0.9f))
            continue;
        std::string name = keyNameOfCode(code);
        for (const Ref<KeyBinding>& fixed : mFixedRows) {
            // A reserved key ends the capture and leaves the row as it was.
            if (fixed->key1 == name || fixed->key2 == name) {
                endCapture();
                return true;
            }
        }
        // Input of a kind the row does not accept is skipped, and the next event gets its chance.
        if (axis ? row.acceptsAxes : row.acceptsKeys) {
            row.setKey(name, padMode);
            taken = true;
        }
    }
    // Nothing suitable came this frame; true tells the caller that the capture is still running.
    if (!taken)
        return true;

    if (exclusive) {
        for (auto& [name, other] : mRows) {
            if (other == mWaiting)
                continue;
            KeyBinding& r = *other;
            // Both keys of the row are taken from the others, one after the other. If the row and
            // another both hold W and Up, the first step moves the other's Up into key 1, and the
            // later test against key 2 then removes it, so this order matters.
            if (r.key1 == row.key1)
                moveKey2Up(r);
            if (r.key2 == row.key1)
                clearKey2(r);
            if (r.key1 == row.key2)
                moveKey2Up(r);
            if (r.key2 == row.key2)
                clearKey2(r);
        }
    }
    // With padMode set, setKey replaced key 1 without comparing it with key 2, so a key that was
    // already key 2 would be listed twice.
    if (row.key1 == row.key2)
        clearKey2(row);
    endCapture();
    return true;
}

// --- files -----------------------------------------------------------------

bool ControlsList::readText(const std::string& path, std::string& text) const {
    FileReadStream in(path);
    if (!in.isOpen())
        return false;
    readStringInto(in, text);
    return true;
}

bool ControlsList::read(const std::string& path) {
    std::string text;
    // Returning before the rows are cleared keeps the current bindings when the file cannot be
    // opened.
    if (!readText(path, text))
        return false;
    for (auto& [name, row] : mRows) {
        // setKey adds to what a row holds, so old keys would mix with the file's. An action
        // without a line in the file ends up unbound, not at its default.
        row->key1.clear();
        row->key1Text.clear();
        clearKey2(*row);
    }

    std::istringstream in(text);
    in.imbue(std::locale::classic());
    for (;;) {
        std::string name = nextToken(in);
        if (name.empty())
            break;
        if (name == "lookSpeed") {
            // A missing number ends the reading; what was read before it stays in force.
            if (!nextFloat(in, lookSpeed))
                break;
        } else if (name == "smoothPitch") {
            if (!nextFloat(in, smoothPitch))
                break;
        } else if (name == "smoothYaw") {
            if (!nextFloat(in, smoothYaw))
                break;
        } else {
            // The second word is read even for an unknown name, which keeps names and values in
            // step for the lines that follow.
            std::string value = nextToken(in);
            if (value.empty())
                break;
            if (name == "xboxController")
                setGamepadEnabled(value != "0");
            else if (name == "invertPitch")
                invertPitch = value != "0";
            else if (name == "invertYaw")
                invertYaw = value != "0";
            else if (Ref<KeyBinding> row = findRow(name); row.isValid())
                row->setKey(value, false);
        }
    }
    // Not stored in the file but derived: a smoothPitch of 0 with a smoothYaw of 0.2 switches it
    // on.
    smoothing = smoothPitch > 0.0f || smoothYaw > 0.0f;
    // Done after the loop, since the xboxController line may stand anywhere in the file.
    setPadMode(isGamepadEnabled());
    return true;
}

bool ControlsList::readPadBindings(const std::string& path) {
    std::string text;
    if (!readText(path, text))
        return false;
    for (auto& [name, row] : mRows)
        row->padText.clear();

    std::istringstream in(text);
    for (;;) {
        std::string name = nextToken(in);
        if (name.empty())
            break;
        std::string value = nextToken(in);
        if (value.empty())
            break;
        if (isSetting(name))
            continue;
        if (Ref<KeyBinding> row = findRow(name); row.isValid()) {
            // When an action has several lines the last one decides, and a key without a code
            // leaves the pad text empty.
            int code = keyCodeOfName(value);
            if (code >= 0)
                row->padText = xboxButtonName(code);
            else
                row->padText.clear();
        }
    }
    return true;
}

bool ControlsList::write(const std::string& path) {
    FileWriteStream out(path);
    if (!out.isOpen())
        return false;

    std::string text;
    for (const auto& [name, row] : mRows) {
        // Key 1 goes before key 2 because read fills them in that order. An unbound key gets no
        // line.
        if (!row->key1.empty())
            appendActionLine(text, row->actionName, row->key1);
        if (!row->key2.empty())
            appendActionLine(text, row->actionName, row->key2);
    }
    for (const Ref<KeyBinding>& row : mFixedRows) {
        if (!row->key1.empty())
            appendActionLine(text, row->actionName, row->key1);
        if (!row->key2.empty())
            appendActionLine(text, row->actionName, row->key2);
    }
    // Switches are written as 1 or 0, as read takes "0" for off and any other word for on.
    appendSettingLine(text, "xboxController ", isGamepadEnabled() ? 1 : 0);
    appendSettingLine(text, "invertPitch    ", invertPitch ? 1 : 0);
    appendSettingLine(text, "invertYaw      ", invertYaw ? 1 : 0);
    appendSettingLine(text, "smoothPitch    ", smoothPitch);
    appendSettingLine(text, "smoothYaw      ", smoothYaw);
    appendSettingLine(text, "lookSpeed      ", lookSpeed);

    // A full disk shows only when the buffered bytes are flushed at close;
    // the menu must not take a half-written file for the player's settings.
    int written = out.write(text.data(), static_cast<int>(text.size()));
    int closed = out.close();
    // Success needs both the full byte count and a clean close.
    return written == static_cast<int>(text.size()) && closed == 0;
}

} // namespace zv
