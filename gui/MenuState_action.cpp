// The instant-action page: one era at a time with its levels as picture
// buttons, a mode box with its description and two weapon boxes with their
// pictures. Its choices go to zv::instantAction, which the loading state
// reads when a level button starts its level. Locked (a notice and a back
// button only) until the Again preference is set.

#include <algorithm>
#include <ctime>

#include "core/Random.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "gui/ChapterList.h"
#include "gui/InstantAction.h"
#include "gui/Lists.h"
#include "gui/MenuPicture.h"
#include "gui/MenuState.h"
#include "gui/MenuState_local.h"
#include "gui/MomMenu.h"
#include "states/LoadingState.h"
#include "weapon/WeaponType.h"

namespace zv {

using namespace menu;

// The position in this table is the mode number: the mode box gets its items in this order and
// onModeSelected stores the chosen index in instantAction.mode. Reordering therefore changes what
// a stored number means, and onModeSelected repeats the size 7 as its bound.
const InstantActionMode instantActionModes[7] = {
    {"menu_action_mode_standard", "menu_action_mode_desc_standard"},
    {"menu_action_mode_sharpshooter", "menu_action_mode_desc_sharpshooter"},
    {"menu_action_mode_quickdraw", "menu_action_mode_desc_quickdraw"},
    {"menu_action_mode_cowboy", "menu_action_mode_desc_cowboy"},
    {"menu_action_mode_rambo", "menu_action_mode_desc_rambo"},
    {"menu_action_mode_pistoleer", "menu_action_mode_desc_pistoleer"},
    {"menu_action_mode_rifleman", "menu_action_mode_desc_rifleman"},
};

// The position here is the item index in both weapon boxes, while the second value is the weapon
// type the game gets. The two differ: item 3 has type 4 and item 4 has type 3. Type 0 marks a
// separator, which is listed but stands for no weapon.
const std::vector<InstantActionWeapon> instantActionWeapons = {
    {weaponSeparator, 0},
    {"weapon_name_coltrevolver", 1},
    {"weapon_name_springfieldmusket", 2},
    {"weapon_name_henryrifle", 4},
    {"weapon_name_morganjamesrifle", 3},
    {weaponSeparator, 0},
    {"weapon_name_luger", 5},
    {"weapon_name_mauserc96", 6},
    {"weapon_name_nagant", 10},
    {"weapon_name_gewehr98", 9},
    {"weapon_name_gewehr98k", 18},
    {"weapon_name_mp34", 7},
    {"weapon_name_maschinengewehr", 8},
    {"weapon_name_grenade", 15},
    {weaponSeparator, 0},
    {"weapon_name_ar55", 11},
    {"weapon_name_amp60", 23},
    {"weapon_name_shotgun", 17},
    {"weapon_name_m7rifle", 20},
    {"weapon_name_dngr_pistol", 27},
    {weaponSeparator, 0},
    {"weapon_name_ma22", 16},
    {"weapon_name_fmg", 19},
};

// Every button opens one of the campaign's own levels: the farm is the
// Pompeii mission of the hub's table, and an era keeps only the levels the
// game ships.
const std::vector<InstantActionEra> instantActionEras = {
    {"menu_action_era_pompeii",
     "79 AD",
     {{"base/level/oppfarm2/oppfarm2.hab", "base/interface/action/level/pompeii1.tga"}}},
    {"menu_action_era_civilwar",
     "1861-1865",
     {{"base/level/antietam/antietama2/antietama2.hab", "base/interface/action/level/nightmoves.tga"},
      {"base/level/antietam/antietambc/antietambc.hab", "base/interface/action/level/harvest.tga"},
      {"base/level/antietam/antietame/antietame.hab", "base/interface/action/level/holyground.tga"},
      {"base/level/antietam/antietamfg/antietamfg.hab", "base/interface/action/level/hide.tga"},
      {"base/level/antietam/antietamh/antietamh.hab", "base/interface/action/level/burnsides.tga"},
      {"base/level/antietam/antietami/antietami.hab", "base/interface/action/level/rebelyell.tga"}}},
    {"menu_action_era_siouxwar",
     "1876-1877",
     {{"base/level/zuv/bighorn.hab", "base/interface/action/level/bighorn.tga"},
      {"base/level/trap/trap.hab", "base/interface/action/level/trap.tga"}}},
    {"menu_action_era_ww1",
     "1914-1918",
     {{"base/level/tannenbergabc/tannenbergabc.hab", "base/interface/action/level/germanrun.tga"},
      {"base/level/tannenbergdef/tannenbergdef.hab", "base/interface/action/level/frankenau.tga"},
      {"base/level/stairway/stairway.hab", "base/interface/action/level/stairway.tga"},
      {"base/level/tannenbergfhi/tannenbergfhi.hab", "base/interface/action/level/competition.tga"},
      {"base/level/trestle/trestle.hab", "base/interface/action/level/trestle.tga"},
      {"base/level/trestle/beenhere.hab", "base/interface/action/level/beenhere.tga"}}},
    {"menu_action_era_ww2",
     "1939-1945",
     {{"base/level/cause/cause.hab", "base/interface/action/level/thinreddot.tga"}}},
};

// An invalid type, or one without a short name, adds nothing to the path and gives
// "base/interface/action/_icon.tga", so a null name never reaches the string.
std::string weaponPicturePath(std::int32_t weaponType) {
    const char* name = isValidWeaponType(weaponType) ? getWeaponShortName(weaponType) : nullptr;
    return std::string("base/interface/action/") + (name ? name : "") + "_icon.tga";
}

// Draws two different list positions, not weapon types, by rejection: a draw that hits a separator
// or the other box's pick is thrown away and repeated. The list must not be empty, since each draw
// indexes it.
void pickOpeningWeapons(RandomGenerator& random, std::int32_t picks[2]) {
    const std::int32_t count = static_cast<std::int32_t>(instantActionWeapons.size());
    // With -1 in both places the first box has nothing to avoid, as no draw equals -1. The second
    // box then sees the first one's finished pick as its other.
    picks[0] = picks[1] = -1;
    for (int box = 0; box < 2; ++box) {
        const std::int32_t other = picks[1 - box];
        for (int draw = 1; draw <= 1000; ++draw) {
            picks[box] = random.rangeInt(0, count - 1);
            const bool real = instantActionWeapons[static_cast<std::size_t>(picks[box])].weaponType != 0;
            // The 1000th draw is kept whatever it is, so the loop ends even if no entry qualifies.
            // A separator kept this way simply leaves that weapon slot empty when it is selected.
            if (draw == 1000 || (real && picks[box] != other))
                break;
        }
    }
}

// The result counts from one and rounds up to the middle: 6 levels give 3, 2 give 1 and 1 gives 1.
// Zero levels give 0, which matches no button, so callers must compare it with index plus one.
std::size_t defaultLevelButton(std::size_t levelCount) {
    return (levelCount + 1) / 2;
}

namespace {

// Both flags change together, so a control hidden here can't still be enabled. Null is accepted
// because callers pass members that may not have been built.
void show(gui::Control* control, bool on) {
    if (!control)
        return;
    control->mEnabled = on;
    control->mHidden = !on;
}

// Without a font the height is zero, so the layout sums still work and the lines merely collapse.
float lineHeight(const Ref<Font>& font) {
    return font.isValid() ? font->getLineHeight() : 0.0f;
}

// Used for the open content and for the locked notice, so each has its own way out. The button
// also becomes the parent's cancel target. Its middle is at 0.475 of the page width, half of the
// 0.95 that both parents span.
gui::CallbackButton<MenuState>* backButton(MenuState* menu, gui::Control* parent) {
    const float W = pageWidth;
    auto* back = styleMainButton(callbackButton(menu, tr("mommenu_lvlselect_back"), &MenuState::onActionBack),
                                 menuFontSmall);
    back->setRect(0.4090625f * W, 0.815f, 0.5409375f * W, 0.85083f);
    parent->addChild(back);
    parent->mCancelTarget = back;
    return back;
}

// Both era arrows share these pictures; the right one is mirrored with mFlipX.
Ref<Texture> arrowImage(bool focus) {
    return loadMenuPicture(focus ? "base/interface/action/arrow_mouseover.tga"
                                 : "base/interface/action/arrow_idle.tga",
                           "instant action");
}

} // namespace

// The menu is put in order before the level starts: progress is cleared, focus goes back to the
// main page and the pending GUI actions are reset. The start hook comes last, so whatever it does
// finds that work finished.
bool InstantActionButton::onMouseDown(float x, float y) {
    Button::onMouseDown(x, y);
    // An instant battle starts the campaign afresh: no mission is completed.
    momMenu.mCompletedLevels.clear();
    if (mMenu) {
        // The menu shows its main page when it is entered next.
        gui::setFocus(mMenu->mMainPage, true);
        mMenu->resetGuiActions();
    }
    // With no hook set, a click still clears the progress and resets the menu but starts nothing.
    if (startLevelHook)
        startLevelHook(mLevelPath);
    return true;
}

// Builds a level button that belongs to no window yet; the caller must add it and give it its
// final place. The label is looked up under "level_name_" plus the key made from the level path,
// and a missing translation shows that key on screen.
InstantActionButton* MenuState::makeInstantActionButton(const std::string& levelPath,
                                                        const std::string& picture) {
    const std::string key = chapterKey(levelPath);
    std::u16string label = getTranslation(messageTable, "level_name_" + key);
    if (label.empty())
        label = u"NO Translation: " + widen(key);
    auto* button = new InstantActionButton;
    button->mLevelPath = levelPath;
    button->mMenu = this;
    button->setText(label);
    button->setFont(menuFont);
    button->mColor[3] = 0.95f;
    button->mDisabledBrightness = 0.2f;
    const Ref<Texture> image = loadMenuPicture(picture, "instant action");
    // The height is tested because it is the divisor below.
    if (image.isValid() && image->getHeight() > 0) {
        button->setImage(image);
        button->setFocusImage(image);
        // This rectangle is only a carrier for the picture's shape: at height 1 its width is the
        // aspect ratio, so a 256 by 128 picture gives 2. buildInstantActionPage reads the ratio
        // back before it sets the real size.
        button->setRect(0.0f, 0.0f,
                        static_cast<float>(image->getWidth()) / static_cast<float>(image->getHeight()), 1.0f);
    }
    show(button, true);
    return button;
}

// Builds the whole page once and leaves it hidden. The order matters: controls that selection
// callbacks write to are stored before the boxes make their first selection, and the arrows exist
// before the level buttons link to them.
void MenuState::buildInstantActionPage() {
    const float A = aspect(), W = pageWidth;
    const float h = lineHeight(menuFontTiny);

    mInstantActionPage = new gui::Window;
    // The left edge centres a column of the page width on the screen, while the right edge runs on
    // to the screen's side. Positions below are fractions of W measured from that left edge.
    mInstantActionPage->setRect(A / 2 - W / 2, 0.0f, A, 1.0f);
    gui::Control::assignColor(mInstantActionPage->mColor, 0.0f, 0.0f, 0.0f, 0.92f);
    mActionContent = new gui::Window;
    mActionLocked = new gui::Window;
    mInstantActionPage->addChild(mActionContent);
    mInstantActionPage->addChild(mActionLocked);
    // The content is only the first choice; refreshInstantActionLock points this at whichever of
    // the two windows is in use.
    mInstantActionPage->mDefaultChild = mActionContent;
    mRoot->addChild(mInstantActionPage);
    mPages.push_back(mInstantActionPage);

    // The locked notice sits where the content would.
    mActionLocked->setRect(0.025f * W, 0.075f, 0.975f * W, 0.875f);
    gui::Control::assignColor(mActionLocked->mColor, 0.0f, 0.0f, 0.0f, 0.0f);
    const std::u16string lockedText = tr("menu_action_menu_locked");
    gui::Text* notice = text(mActionLocked, lockedText, menuFont);
    const float noticeX = 0.4f * W - measure(menuFontTiny, lockedText) / 2;
    notice->setRect(noticeX, 0.5f, noticeX, 0.5f);

    mActionContent->setRect(0.025f * W, 0.075f, 0.975f * W, 0.875f);
    mActionContent->setFont(menuFontTiny);
    gui::Control::assignColor(mActionContent->mColor, 0.0f, 0.0f, 0.0f, 0.0f);
    mActionContent->mOutline = true;
    gui::Control::assignColor(mActionContent->mOutlineColor, 1.0f, 1.0f, 1.0f, 0.5f);

    const std::u16string titleText = u". . .  " + tr("menu_instant_action") + u"  . . .";
    gui::Text* title = text(mInstantActionPage, titleText, menuFontTiny);
    // Starting half the measured width left of the middle centres the line; it sits 1.2 line
    // heights above the content's top edge at 0.075.
    const float titleX = 0.5f * W - measure(menuFontTiny, titleText) / 2;
    title->setRect(titleX, 0.075f - 1.2f * h, titleX, 0.075f - 1.2f * h);

    mActionBack = backButton(this, mActionContent);
    gui::Button* lockedBack = backButton(this, mActionLocked);
    mActionLocked->mDefaultChild = lockedBack;

    // Created before the mode box, so that onModeSelected has a text to fill as soon as a mode is
    // selected.
    mModeDescription = text(mActionContent, std::u16string(), menuFontTiny);
    mModeDescription->setRect(0.025f * W, 0.08f, 0.025f * W, 0.08f);

    mModeBox = new gui::ComboBox;
    mModeBox->setText(tr("menu_action_mode"));
    for (const InstantActionMode& mode : instantActionModes)
        mModeBox->addItem(tr(mode.nameKey));
    // The callback and its parameter are set before setSelection(0) further down, so that first
    // selection can already reach onModeSelected.
    mModeBox->mOnSelect = &MenuState::onModeSelected;
    mModeBox->mOnSelectParam = this;
    mModeBox->setRect(0.025f * W, 0.14f, 0.235f * W, 0.14f + 2.5f * h);
    mModeBox->setFont(menuFontTiny);
    mModeBox->mTextAlign = 1;
    mActionContent->addChild(mModeBox);
    mActionContent->mDefaultChild = mModeBox;
    mModeBox->setSelection(0);

    // Maps an item index to a weapon type for both boxes, which list the same items; the second
    // pass writes the same values again. Separators get no entry, and onWeaponSelected takes a
    // missing entry as an empty slot.
    mWeaponTypes.clear();
    const char* labels[2] = {"menu_weapon_1", "menu_weapon_2"};
    const gui::ListBox::Callback callbacks[2] = {&MenuState::onWeapon1Selected,
                                                 &MenuState::onWeapon2Selected};
    for (int slot = 0; slot < 2; ++slot) {
        const float y = slot == 0 ? 0.31f : 0.48f;
        auto* box = new gui::ComboBox;
        box->setText(tr(labels[slot]));
        for (std::size_t i = 0; i < instantActionWeapons.size(); ++i) {
            const InstantActionWeapon& weapon = instantActionWeapons[i];
            const bool separator = weapon.weaponType == 0;
            box->addItem(separator ? widen(weaponSeparator) : tr(weapon.textKey));
            if (!separator)
                mWeaponTypes[static_cast<std::int32_t>(i)] = weapon.weaponType;
        }
        box->setRect(0.025f * W, y, 0.235f * W, y + 2.5f * h);
        box->setFont(menuFontTiny);
        box->mTextAlign = 1;
        mActionContent->addChild(box);
        auto* picture = new gui::Picture;
        picture->mAdditive = true;
        // The picture rests on top of its box, with its bottom edge at the box's y. It is 0.21 W
        // wide and 0.0525 W high, a shape of four to one.
        picture->setRect(0.025f * W, y - 0.0525f * W, 0.235f * W, y);
        mActionContent->addChild(picture);
        // Stored before the selection below, because onWeaponSelected finds the picture through
        // mWeaponPictures.
        mWeaponBoxes[slot] = box;
        mWeaponPictures[slot] = picture;
        box->mOnSelect = callbacks[slot];
        box->mOnSelectParam = this;
        // Item 0 is a separator, so both slots start without a weapon until onInstantAction picks
        // some.
        box->setSelection(0);
    }

    // Makes one of the two square arrows, which differ only in handler and x. The caller keeps the
    // returned pointer to hide the arrow at the end of the list and to relink it for each era.
    const auto arrow = [&](bool (*click)(MenuState*), float x) {
        auto* button = callbackButton(this, std::u16string(), click);
        button->setImage(arrowImage(false));
        button->setFocusImage(arrowImage(true));
        button->mDrawFrame = false;
        gui::Control::assignColor(button->mColor, 1.0f, 1.0f, 1.0f, 1.0f);
        button->setRect(x, 0.4425f, x + 0.05f, 0.4925f);
        mActionContent->addChild(button);
        return button;
    };
    mEraLeft = arrow(&MenuState::onEraLeft, 0.25f * W);
    mEraRight = arrow(&MenuState::onEraRight, 0.85f * W);
    mEraRight->mFlipX = true;

    mEraPanels.clear();
    const float H = lineHeight(menuFontLarge);
    for (const InstantActionEra& era : instantActionEras) {
        auto* panel = new gui::Window;
        panel->setRect(0.2f * W + 0.12f, 0.05f, 0.8f * W + 0.12f, 0.81f);
        gui::Control::assignColor(panel->mColor, 0.0f, 0.0f, 0.0f, 0.0f);
        mActionContent->addChild(panel);

        const std::u16string titleWords = tr(era.titleKey);
        gui::Text* eraTitle = text(panel, titleWords, menuFontLarge);
        eraTitle->mTextAlign = 2;
        const float tw = measure(menuFontLarge, titleWords);
        // Title and years are both centred on 0.24 W inside the panel, each by its own measured
        // width.
        eraTitle->setRect(0.24f * W - tw / 2, 0.0f, 0.24f * W + tw / 2, H);
        const std::u16string yearsWords = widen(era.years);
        gui::Text* years = text(panel, yearsWords, menuFontTiny);
        years->mTextAlign = 2;
        const float yw = measure(menuFontTiny, yearsWords);
        const float yearsBottom = H - 0.01f + h;
        years->setRect(0.24f * W - yw / 2, H - 0.01f, 0.24f * W + yw / 2, yearsBottom);

        const std::size_t n = era.levels.size();
        // Each button takes 0.08 plus a gap of 0.01, so half of its 0.09 is taken off per level to
        // centre the column between the years and 0.76. With yearsBottom at 0.16 and six levels,
        // the middle is 0.46 and the first button starts at 0.19.
        float y = (0.76f - yearsBottom) / 2 + yearsBottom - 0.045f * static_cast<float>(n);
        InstantActionButton* previous = nullptr;
        for (std::size_t i = 0; i < n; ++i) {
            InstantActionButton* button =
                makeInstantActionButton(era.levels[i].levelPath, era.levels[i].picture);
            gui::Control::assignColor(button->mColor, 1.0f, 1.0f, 1.0f, 1.0f);
            button->mUnfocusedBrightness = 0.6f;
            // A button without its picture keeps a rectangle of no size.
            const float ratio = button->mRight - button->mLeft;
            const bool pictured = ratio > 0.0f;
            button->setRect(0.0f, y, 0.08f * ratio, pictured ? y + 0.08f : y);
            y = button->mBottom + 0.01f;
            panel->addChild(button);
            const std::u16string name = button->getWideText();
            // The name moves from the button to a text beside it, so the button shows only its
            // picture. It must be read before it is cleared here.
            button->setText(std::u16string());
            gui::Text* label = text(panel, name, menuFont);
            const float right = button->mRight + 0.01f;
            label->setRect(right, button->mTop, right + measure(menuFont, name), button->mBottom);
            // Left and right lead to the era arrows and up to the button before. The way down is
            // filled in when the next button exists; the last one leads to the back button.
            link(button, mEraLeft, mEraRight, previous, nullptr);
            if (previous)
                previous->mNeighbours[gui::guiDown] = button;
            if (i + 1 == n)
                button->mNeighbours[gui::guiDown] = mActionBack;
            // The middle button takes the era's first focus: the third of six, or the first of
            // two.
            if (i + 1 == defaultLevelButton(n))
                panel->mDefaultChild = button;
            previous = button;
        }
        show(panel, false);
        mEraPanels.push_back(panel);
    }

    // Starts at the second era, and the step right and back left at the end runs selectEra for it.
    // That shows its panel and sets the arrow and back links, and with five eras neither step
    // reaches an end, so no arrow is hidden.
    mEraIndex = 1;
    link(mModeBox, nullptr, mEraLeft, nullptr, mWeaponBoxes[0]);
    link(mWeaponBoxes[0], nullptr, mEraLeft, mModeBox, mWeaponBoxes[1]);
    link(mWeaponBoxes[1], nullptr, mEraLeft, mWeaponBoxes[0], nullptr);
    mEraLeft->mNeighbours[gui::guiLeft] = mWeaponBoxes[1];
    onEraRight(this);
    onEraLeft(this);
    show(mInstantActionPage, false);
}

// Has to run again whenever againFlag changes, as the page doesn't watch it. The default child
// moves along with the visible window, so focus doesn't land in the hidden one.
void MenuState::refreshInstantActionLock() {
    if (!mInstantActionPage)
        return;
    const bool unlocked = againFlag;
    show(mActionContent, unlocked);
    show(mActionLocked, !unlocked);
    mInstantActionPage->mDefaultChild = unlocked ? mActionContent : mActionLocked;
}

// Opens the page with fresh choices each time: the first mode and two random weapons. The main
// page stays visible behind it but disabled, so it takes no input.
bool MenuState::onInstantAction(MenuState* menu) {
    menu->hidePages();
    if (menu->mMainPage) {
        menu->mMainPage->mEnabled = false;
        menu->mMainPage->mHidden = false;
    }
    if (!menu->mInstantActionPage)
        return true;
    show(menu->mInstantActionPage, true);
    if (menu->mModeBox)
        menu->mModeBox->setSelection(0);
    // The seed counts whole seconds, so opening the page twice within one second gives the same
    // two weapons.
    RandomGenerator random(static_cast<std::uint32_t>(std::time(nullptr)));
    std::int32_t picks[2];
    pickOpeningWeapons(random, picks);
    // The picks go through the boxes rather than straight into instantAction, so that the list,
    // the picture and the stored type stay in step through onWeaponSelected.
    for (int slot = 0; slot < 2; ++slot)
        if (menu->mWeaponBoxes[slot])
            menu->mWeaponBoxes[slot]->setSelection(static_cast<std::uint32_t>(picks[slot]));
    gui::setFocus(menu->mInstantActionPage, true);
    // Marks the choices as wanted for the next level; onActionBack takes the mark away again.
    instantAction.pending = true;
    menu->resetGuiActions();
    return true;
}

// Only the pending mark is cleared. The mode and weapons stay stored, and onInstantAction selects
// new ones when the page opens again.
bool MenuState::onActionBack(MenuState* menu) {
    showMainPage(menu);
    instantAction.pending = false;
    return true;
}

void MenuState::onModeSelected(std::int32_t, std::int32_t newIndex, void* param) {
    instantAction.mode = newIndex;
    auto* menu = static_cast<MenuState*>(param);
    // The bounds test protects the table lookup, and the description may not exist yet; in either
    // case the text shown stays as it was.
    if (newIndex >= 0 && newIndex < 7 && menu && menu->mModeDescription)
        menu->mModeDescription->setText(tr(instantActionModes[newIndex].descriptionKey));
}

// The boxes call back with a bare pointer, so each slot has its own small function that adds the
// slot number. The parameter must be the MenuState given as mOnSelectParam, as it isn't checked
// for null.
void MenuState::onWeapon1Selected(std::int32_t, std::int32_t newIndex, void* param) {
    static_cast<MenuState*>(param)->onWeaponSelected(0, newIndex);
}

void MenuState::onWeapon2Selected(std::int32_t, std::int32_t newIndex, void* param) {
    static_cast<MenuState*>(param)->onWeaponSelected(1, newIndex);
}

// Turns an item index into a weapon type through mWeaponTypes and stores it: item 3 stores type 4.
// An item with no type, such as a separator, stores 0 and clears the picture.
void MenuState::onWeaponSelected(std::int32_t slot, std::int32_t itemIndex) {
    if (slot < 0 || slot > 1)
        return;
    gui::Picture* picture = mWeaponPictures[slot];
    // A find, not operator[], so that looking up a separator doesn't add an entry to the map.
    const auto entry = mWeaponTypes.find(itemIndex);
    if (entry != mWeaponTypes.end() && entry->second != 0) {
        instantAction.weapons[slot] = entry->second;
        // A missing picture leaves the one shown before.
        const Ref<Texture> image = loadMenuPicture(weaponPicturePath(entry->second), "instant action");
        if (image.isValid() && picture)
            picture->setImage(image);
        return;
    }
    if (picture)
        picture->setImage(Ref<Texture>());
    instantAction.weapons[slot] = 0;
}

// Swaps the visible era panel and points the surrounding focus links at it. Both arrows are shown
// afterwards, so a caller that has reached an end must hide its arrow after this returns.
void MenuState::selectEra(std::int32_t index) {
    if (mEraPanels.empty())
        return;
    // The arrows hide at the ends; an index beyond them is held to the list.
    index = std::clamp(index, 0, static_cast<std::int32_t>(mEraPanels.size()) - 1);
    show(mEraRight, true);
    // The old panel is hidden before mEraIndex changes, since that index is the only record of
    // which one is visible. If the index stays the same, the panel is hidden and shown again.
    if (mEraIndex >= 0 && mEraIndex < static_cast<std::int32_t>(mEraPanels.size()))
        show(mEraPanels[static_cast<std::size_t>(mEraIndex)], false);
    mEraIndex = index;
    gui::Window* panel = mEraPanels[static_cast<std::size_t>(index)];
    show(panel, true);
    show(mEraLeft, true);
    show(mEraRight, true);
    mEraRight->mNeighbours[gui::guiLeft] = panel;
    mEraLeft->mNeighbours[gui::guiRight] = panel;
    const std::vector<gui::Control*>& children = panel->children();
    // Children are added as title, years, then a button and its label for each level, so the last
    // button is second from the end. With two levels that is child 4 of 0 to 5. Adding anything to
    // the panel after the last label would break this.
    mActionBack->mNeighbours[gui::guiUp] =
        children.size() >= 2 ? children[children.size() - 2] : static_cast<gui::Control*>(panel);
}

// The arrow is hidden only after selectEra, which shows both again. Focus then moves into the
// first era's panel, because the arrow just used is gone.
bool MenuState::onEraLeft(MenuState* menu) {
    if (menu->mEraPanels.empty())
        return false;
    menu->selectEra(std::max(menu->mEraIndex - 1, 0));
    if (menu->mEraIndex == 0) {
        show(menu->mEraLeft, false);
        gui::setFocus(menu->mEraPanels.front(), true);
    }
    return true;
}

bool MenuState::onEraRight(MenuState* menu) {
    if (menu->mEraPanels.empty())
        return true;
    // The index may run one past the end here; selectEra clamps it. From era 3 of five this
    // reaches 4, and 4 + 1 equals the panel count, so the right arrow is hidden.
    menu->selectEra(menu->mEraIndex + 1);
    if (menu->mEraIndex + 1 == static_cast<std::int32_t>(menu->mEraPanels.size())) {
        show(menu->mEraRight, false);
        gui::setFocus(menu->mEraPanels.back(), true);
    }
    return true;
}

} // namespace zv
