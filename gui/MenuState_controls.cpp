// The controls page: the mouse and game pad options over two columns of
// key-binding rows.

#include <map>
#include <memory>

#include "core/PadOption.h"
#include "core/Settings.h"
#include "gui/MenuState.h"
#include "gui/MenuState_local.h"
#include "gui/Slider.h"

namespace zv {

using namespace menu;

namespace {

// One row's controls on the page, as the binding list drives them.
class RowControls : public KeyBindingControls {
public:
    void setButtonColour(const Colour& colour) override {
        for (int i = 0; i < 4; ++i)
            button->mColor[i] = colour[static_cast<std::size_t>(i)];
    }
    void setButtonPulse(float pulse) override { button->mPulse = pulse; }
    // The text control keeps the pointer, not a copy, so the string must live as long as it is
    // shown. The const_cast only suits the field's type. The width is fitted last, once the new
    // source is in place.
    void showSecondKey(const std::u16string* text, const Colour& colour) override {
        secondKey->mWideSource = const_cast<std::u16string*>(text);
        for (int i = 0; i < 4; ++i)
            secondKey->mColor[i] = colour[static_cast<std::size_t>(i)];
        secondKey->fitToWidth();
    }

    // Both pointers are filled in by ControlsPanel::addBindingRow before the row is handed out;
    // the methods above use them unchecked.
    gui::Button* button = nullptr;
    gui::Text* secondKey = nullptr;
};

// Passes the button's click on to the binding list named in its own parameters, so one function
// serves all rows.
bool clickRow(CallbackParams* params) {
    return params->list->onRowClicked(*params);
}

// The slot window of the page, which builds the rows the binding list asks
// for into its current slot.
class ControlsPanel : public gui::SlotWindow, public ControlsWindow {
public:
    // Adds a button, the first key, a slash and the second key to the current slot, in that order.
    // The panel keeps the returned object in mRows, so the caller must not delete it.
    KeyBindingControls* addBindingRow(const KeyBindingRowDesc& row) override {
        auto controls = std::make_unique<RowControls>();
        auto* button = new gui::CallbackButton<CallbackParams>;
        button->setText(*row.label);
        // The row description is only lent for this call, so the button gets its own heap copy of
        // the parameters.
        button->setCallbackParam(new CallbackParams(row.params), true);
        button->mClick = &clickRow;
        Ref<Texture> idle = getTexture(row.idleImage, true);
        Ref<Texture> focus = getTexture(row.focusImage, true);
        // Either picture may fail to load, so each is checked before its upload.
        for (Ref<Texture>* image : {&idle, &focus})
            if (image->isValid())
                (*image)->contextUpload(false);
        button->setImage(idle);
        button->setFocusImage(focus);
        button->mDrawFrame = false;
        button->mTextAlign = 1;
        button->mTextOffsetX = 0.003f;
        button->mTextOffsetY = -0.00085f;
        addButton(button);
        // Set after addButton, so that the row's own colour is the last one written here.
        for (int i = 0; i < 4; ++i)
            button->mColor[i] = row.buttonColour[static_cast<std::size_t>(i)];
        // The label points at the binding's own string instead of copying it, so that string must
        // outlive the label. A null source leaves the label's source untouched.
        const auto keyText = [this, &row](const std::u16string* source, int minimum) {
            auto* t = new gui::Text;
            if (source)
                t->mWideSource = const_cast<std::u16string*>(source);
            addLabel(t, minimum, -1);
            for (int i = 0; i < 4; ++i)
                t->mColor[i] = row.keyTextColour[static_cast<std::size_t>(i)];
            return t;
        };
        keyText(row.key1Text, 11);
        auto* slash = new gui::Text;
        slash->setText(u"/");
        addLabel(slash, 1, -1);
        gui::Text* second = keyText(row.key2Text, 11);
        controls->button = button;
        controls->secondKey = second;
        // Lets setGamepadRowsEnabled and the focus links find a row's button from its binding.
        buttons[row.params.row.get()] = button;
        mRows.push_back(std::move(controls));
        return mRows.back().get();
    }

    // Keyed by the binding's address, which keeps nothing alive by itself. A lookup can miss, so
    // users compare with end() first.
    std::map<const KeyBinding*, gui::Button*> buttons;

private:
    // Held through unique_ptr so that the addresses given out by addBindingRow stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<RowControls>> mRows;
};

// One cell of the grid. A null action means an empty cell, and then the other fields aren't read.
struct RowSpec {
    const char* action;
    const char* label; // a translation key, or the label itself in developer rows
    const char* key1;
    const char* key2;
    // Passed to the binding list as the last argument, with its opposite just before it, so a row
    // is either an axis or a plain key, not both.
    bool axis;
    // Rows with this flag are collected in mGamepadRows, whose buttons are switched off while the
    // game pad is in use.
    bool gamepad;
};

// The grid, two entries a line; null actions are empty cells.
const RowSpec mainRows[] = {
    {"forward", "menu_controls_forward", "w", "", false, false},
    {"sprint", "menu_controls_sprint", "lshift", "", false, false},
    {"back", "menu_controls_back", "s", "", false, false},
    {"jump", "menu_controls_jump", "space", "", false, true},
    {"left", "menu_controls_left", "a", "", false, false},
    {"duck", "menu_controls_duck", "lctrl", "", false, true},
    {"right", "menu_controls_right", "d", "", false, false},
    {nullptr, nullptr, nullptr, nullptr, false, false},
    {"fire", "menu_controls_fire", "leftMouse", "", false, false},
    {"switchWeapon", "menu_controls_switchweapon", "[", "wheelDown", false, true},
    {"aim", "menu_controls_aim", "rightMouse", "", false, true},
    {"chooseChasers", "menu_controls_choosechasers", "]", "wheelUp", false, true},
    {"reload", "menu_controls_reload", "r", "", false, true},
    {"fireGrenade", "menu_controls_grenade", "g", "", false, true},
    {"interact", "menu_controls_useaction", "e", "", false, true},
    {"melee", "menu_controls_melee", "f", "middleMouse", false, true},
    {"viewMap", "menu_controls_map", "tab", "", false, true},
    {"screenshot", "menu_controls_screenshot", "f12", "", false, false},
    {"menu", "menu_controls_menu", "", "", false, true},
    {"console", "menu_controls_console", "", "", false, false},
    {"move", "menu_controls_movefb", "", "", true, true},
    {"vertTurn", "menu_controls_vertview", "", "", true, true},
    {"strafe", "menu_controls_movelr", "", "", true, true},
    {"horzTurn", "menu_controls_horzview", "", "", true, true},
    {"sprintFire", "menu_controls_sprintfire", "", "", true, true},
    {nullptr, nullptr, nullptr, nullptr, false, false},
};

// Labels that begin with "menu_" are translated and the others are shown as written, so a plain
// label here must not start that way. The building loop counts ten entries by a fixed number.
const RowSpec developerRows[] = {
    {"continue", "continue", "c", "", false, false},
    {"placeObject", "place mesh", "m", "", false, false},
    {"fly", "fly", "z", "", false, false},
    {"slowTime", "slow time", "-", "", false, false},
    {"badGuy", "place guy", "b", "", false, false},
    {"speedTime", "speed time", "=", "", false, false},
    {"quickSave", "menu_controls_quicksave", "f5", "", false, false},
    {"quickLoad", "menu_controls_quickload", "f9", "", false, false},
    {"explosion", "explosion", "h", "", false, false},
    {"dropWeapon", "drop weapon", "j", "", false, false},
};

// Switching on sets 0.012 only if neither axis has a positive value, so a pitch of 0.02 with a yaw
// of 0 is kept as it is. Switching off zeroes both, so a custom value is not restored by switching
// on again.
void onSmoothing(bool, bool on, void* param) {
    auto* list = static_cast<ControlsList*>(param);
    if (!on) {
        list->smoothPitch = list->smoothYaw = 0.0f;
    } else if (list->smoothPitch <= 0.0f && list->smoothYaw <= 0.0f) {
        list->smoothPitch = list->smoothYaw = 0.012f;
    }
}

void onGamepad(bool, bool on, void* param) {
    static_cast<MenuState*>(param)->setGamepadRowsEnabled(on);
}

// The box is bound to the caller's bool by address, so that bool must outlive it; the callers pass
// members of MenuState.
gui::CheckBox* checkBox(const char* key, bool* value) {
    auto* box = new gui::CheckBox;
    box->setText(tr(key));
    box->mTextAlign = 1;
    box->bindValue(value);
    return box;
}

} // namespace

// Brings the global setting, the checkbox value, the row buttons and the binding list to the same
// state. Called when the checkbox is toggled and once at the end of building the rows.
void MenuState::setGamepadRowsEnabled(bool gamepad) {
    setGamepadEnabled(gamepad);
    mGamepadEnabled = gamepad;
    // If the panel isn't built yet the cast gives null and the buttons are skipped, but the
    // binding list is still switched.
    if (auto* panel = dynamic_cast<ControlsPanel*>(mControlsPanel)) {
        for (const Ref<KeyBinding>& row : mGamepadRows) {
            auto found = panel->buttons.find(row.get());
            // The sense is reversed on purpose of the grid: with the pad on these rows can't be
            // clicked, with it off they can.
            if (found != panel->buttons.end())
                found->second->mEnabled = !gamepad;
        }
    }
    mBindings.padMode = gamepad;
    mBindings.setPadMode(gamepad);
}

// Fills the grid first and links the focus last, because the links are worked out from
// mControlsGrid and the panel's button map. Both row lists are cleared first, so a rebuild doesn't
// keep bindings of the old page.
void MenuState::buildControlsPage() {
    const float A = aspect(), W = pageWidth;
    mGamepadRows.clear();
    mControlsGrid.clear();

    mControlsPage = new gui::Window;
    mControlsPage->setRect(A / 2 - W / 2, 0.01f, A, 1.0f);
    gui::Control::assignColor(mControlsPage->mColor, 0.0f, 0.0f, 0.0f, 0.85f);
    mRoot->addChild(mControlsPage);
    mPages.push_back(mControlsPage);

    auto* panel = new ControlsPanel;
    mControlsPanel = panel;
    // The developer rows need more room, so the panel starts higher and is taller: it runs from
    // 0.13 to about 0.788 instead of from 0.187 to 0.685.
    const float top = developerMode ? 0.13f : 0.186667f;
    const float height = developerMode ? 0.65833f : 0.49833f;
    panel->setRect(0.235625f * W, top, 0.235625f * W + 0.70125f * W, top + height);
    panel->setFont(menuFontTiny);
    gui::Control::assignColor(panel->mColor, 0.0f, 0.0f, 0.0f, 0.0f);
    panel->mOutline = true;
    gui::Control::assignColor(panel->mOutlineColor, 1.0f, 1.0f, 1.0f, 0.5f);
    panel->mMinLabelChars = 17;
    panel->mMaxLabelChars = -1;
    panel->mItemPadX = panel->mGapX = 0.008f * W;
    panel->mItemPadY = panel->mGapY = 0.005f;
    gui::Control::assignColor(panel->mChildColor, 1.0f, 1.0f, 1.0f, 0.6f);
    panel->setSlotAlign(1);
    mControlsPage->addChild(panel);

    const std::u16string title = u". . .  " + tr("menu_controls") + u"  . . .";
    // The title comes and goes with the page.
    gui::Text* heading = text(mControlsPage, title, menuFontTiny);
    const float x = 0.5f - W * measure(menuFontTiny, title) / 2 + 0.235625f * W;
    const float y = top - 1.2f * gui::lineHeight(menuFontTiny);
    heading->setRect(x, y, x, y);

    gui::CheckBox* invertPitch = checkBox("menu_controls_invertpitch", &mBindings.invertPitch);
    panel->addSquare(invertPitch);
    panel->addSpacer(0.234f, -1.0f);
    panel->newSlot(false);
    gui::CheckBox* invertYaw = checkBox("menu_controls_invertyaw", &mBindings.invertYaw);
    panel->addSquare(invertYaw);
    panel->newSlot(false);
    gui::CheckBox* smoothing = checkBox("mouse_smoothing", &mBindings.smoothing);
    // The checkbox itself only changes the bool; this callback also sets the two smoothing amounts
    // that go with it.
    smoothing->mOnToggle = &onSmoothing;
    smoothing->mOnToggleParam = &mBindings;
    panel->addSquare(smoothing);
    panel->addSpacer(0.234f, -1.0f);
    panel->newSlot(false);
    // Read before the box is bound to it, so the box opens with the current setting.
    mGamepadEnabled = isGamepadEnabled();
    gui::CheckBox* gamepad = checkBox("menu_controls_use_xbox", &mGamepadEnabled);
    gamepad->mOnToggle = &onGamepad;
    gamepad->mOnToggleParam = this;
    panel->addSquare(gamepad);
    panel->newSlot(false);
    auto* lookSpeed = new gui::Slider;
    lookSpeed->setText(tr("menu_controls_lookspeed"));
    // The slider works directly on the binding list's value, from 0.25 to 2 in steps of 0.05.
    lookSpeed->mValue = &mBindings.lookSpeed;
    lookSpeed->mStep = 0.05f;
    lookSpeed->setRange(0.25f, 2.0f);
    panel->addSizedControl(lookSpeed);
    panel->newSlot(false);
    panel->newSlot(true);

    // These three bindings get no panel and no cell in mControlsGrid, so they belong to the list
    // but can't be reached in the grid.
    mBindings.addFixedRow("horzView", "mouseXAxis", "");
    mBindings.addFixedRow("vertView", "mouseYAxis", "");
    mBindings.addFixedRow("exit", "esc", "");

    const auto addRow = [this, panel](const RowSpec& spec, bool narrow) {
        if (!spec.action) {
            // An empty cell still takes a place, since the focus links find columns by odd and
            // even index and the line above by subtracting 2.
            mControlsGrid.emplace_back();
            return;
        }
        // The narrow form receives the label as written, the other form its translation.
        Ref<KeyBinding> row = narrow ? mBindings.addRowNarrow(panel, spec.action, spec.label, spec.key1,
                                                              spec.key2, !spec.axis, spec.axis)
                                     : mBindings.addRow(panel, spec.action, tr(spec.label), spec.key1,
                                                        spec.key2, !spec.axis, spec.axis);
        mControlsGrid.push_back(row);
        if (spec.gamepad && row.isValid())
            mGamepadRows.push_back(row);
    };
    // The first 20 entries are keys, two to a line. A new group starts at entry 8, after the four
    // lines of movement, where firing begins.
    for (std::size_t i = 0; i < 20; i += 2) {
        if (i == 8)
            panel->newSlot(true);
        addRow(mainRows[i], false);
        addRow(mainRows[i + 1], false);
        panel->newSlot(false);
    }
    panel->newSlot(true);
    panel->addSpacer(0.27f * W, -1.0f);
    panel->addText(u". . . " + tr("menu_controls_joyaxis_title") + u" . . .", -1, -1);
    panel->newSlot(false);
    panel->newSlot(false);
    // The last six entries are the axis rows under their own title. These bounds are fixed
    // numbers, so adding a row to mainRows means moving them too.
    for (std::size_t i = 20; i < 26; i += 2) {
        addRow(mainRows[i], false);
        addRow(mainRows[i + 1], false);
        panel->newSlot(false);
    }
    if (developerMode) {
        panel->newSlot(true);
        for (std::size_t i = 0; i < 10; i += 2) {
            for (std::size_t j = i; j < i + 2; ++j) {
                const RowSpec& spec = developerRows[j];
                // rfind with position 0 tests only the start of the label; the check for 'm' saves
                // building a string for most other labels.
                const bool translated =
                    spec.label[0] == 'm' && std::string(spec.label).rfind("menu_", 0) == 0;
                addRow(spec, !translated);
            }
            panel->newSlot(false);
        }
    }
    // Placed after the last control is added, so the layout covers all rows.
    panel->layout();
    // The rows must exist before the pad file is read, and the pad state is applied after that,
    // when the button map is complete.
    mBindings.readPadBindings(controlsGamepadPath);
    setGamepadRowsEnabled(isGamepadEnabled());

    const float buttonTop = top + height + 0.015f;
    const auto button = [this, buttonTop, W](const char* key, float left, bool (*click)(MenuState*)) {
        auto* b = styleMainButton(callbackButton(this, tr(key), click), menuFontSmall);
        b->setRect(left * W, buttonTop, left * W + 0.131875f * W, buttonTop + 0.03583f);
        mControlsPage->addChild(b);
        return b;
    };
    mControlsOk = button("menu_ok", 0.24126f, &MenuState::saveControls);
    mControlsCancel = button("menu_cancel", 0.519375f, &MenuState::cancelControls);
    mControlsDefault = button("menu_controls_default", 0.79625f, &MenuState::defaultControls);
    mControlsPage->mDefaultChild = mControlsOk;
    mControlsPage->mCancelTarget = mControlsOk;

    // Focus links over the grid.
    const std::size_t n = mControlsGrid.size();
    // Gives the button of a grid cell, or null when the index is outside the grid, the cell is
    // empty or the row has no button. The index is signed so that callers may step below zero.
    const auto cell = [this, panel, n](long i) -> gui::Control* {
        if (i < 0 || static_cast<std::size_t>(i) >= n || mControlsGrid[static_cast<std::size_t>(i)].isNull())
            return nullptr;
        auto found = panel->buttons.find(mControlsGrid[static_cast<std::size_t>(i)].get());
        return found == panel->buttons.end() ? nullptr : found->second;
    };
    for (long i = 0; i < static_cast<long>(n); ++i) {
        gui::Control* b = cell(i);
        if (!b)
            continue;
        // Two back is the same column one line up, and a gap is jumped by going four back: from
        // entry 9, entry 7 is empty, so up leads to entry 5. The first line goes up to the slider.
        gui::Control* up = i >= 2 ? cell(i - 2) : nullptr;
        if (!up && i > 3)
            up = cell(i - 4);
        if (i < 2)
            up = lookSpeed;
        // The same jump downwards: from entry 5 the empty entry 7 is passed over and entry 9 is
        // taken.
        gui::Control* down = cell(i + 2);
        if (!down)
            down = cell(i + 4);
        b->mNeighbours[gui::guiUp] = up;
        b->mNeighbours[gui::guiDown] = down;
        if (i % 2 == 1)
            b->mNeighbours[gui::guiLeft] = cell(i - 1);
        else
            b->mNeighbours[gui::guiRight] = cell(i + 1);
        // The final line leads down to OK. With the 26 main entries that is entry 24, as 25 is
        // empty and was skipped above.
        if (static_cast<std::size_t>(i) + 2 >= n) {
            b->mNeighbours[gui::guiDown] = mControlsOk;
            mControlsOk->mNeighbours[gui::guiUp] = b;
        }
        // The third entry from the end leads to Cancel, and both Cancel and Default lead back up
        // to it. With 26 entries this is entry 23, in the right column, whose cell below is empty.
        if (static_cast<std::size_t>(i) + 3 == n) {
            b->mNeighbours[gui::guiDown] = mControlsCancel;
            mControlsCancel->mNeighbours[gui::guiUp] = b;
            mControlsDefault->mNeighbours[gui::guiUp] = b;
        }
    }
    lookSpeed->mNeighbours[gui::guiDown] = cell(0);
    // The upward link found in the loop is passed in again, so that this call keeps it.
    link(mControlsOk, nullptr, mControlsCancel, mControlsOk->mNeighbours[gui::guiUp], nullptr);
    mControlsCancel->mNeighbours[gui::guiLeft] = mControlsOk;
    mControlsCancel->mNeighbours[gui::guiRight] = mControlsDefault;
    mControlsDefault->mNeighbours[gui::guiLeft] = mControlsCancel;
    invertPitch->mNeighbours[gui::guiDown] = invertYaw;
    invertYaw->mNeighbours[gui::guiUp] = invertPitch;
    invertYaw->mNeighbours[gui::guiDown] = gamepad;
    gamepad->mNeighbours[gui::guiUp] = invertYaw;
    gamepad->mNeighbours[gui::guiDown] = lookSpeed;
    lookSpeed->mNeighbours[gui::guiUp] = gamepad;
}

// The write must come first, since both reads take their values from that file. Page and game then
// hold what was really saved, and not merely what was on screen.
bool MenuState::saveControls(MenuState* menu) {
    menu->mBindings.write(controlsPath);
    menu->readControls(controlsPath);
    menu->loadGameBindings(controlsPath);
    return showMainPage(menu);
}

// Edits are dropped by reading the last saved file over them; the game's own bindings aren't
// reloaded, as nothing was written.
bool MenuState::cancelControls(MenuState* menu) {
    menu->mBindings.read(controlsPath);
    return showMainPage(menu);
}

// Changes only the list on the page, which stays open. Nothing reaches the file until
// saveControls, so cancelling afterwards still reads the saved keys back.
bool MenuState::defaultControls(MenuState* menu) {
    menu->mBindings.restoreDefaults();
    return true;
}

} // namespace zv
