// The saved-game page, the death page and the profiles page.

#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/Kernel.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "states/GameState.h"
#include "gui/Lists.h"
#include "gui/MenuState.h"
#include "gui/MenuState_local.h"
#include "gui/SavedGameList.h"
#include "world/World.h"

namespace zv {

using namespace menu;

namespace {

const char* const saveFolder = "base/save";

// Given to the profile list as its choose handler, so picking a row there triggers nothing in the
// menu.
void doNothing(std::int32_t, std::int32_t, void*) {}

} // namespace

// ---------------------------------------------------------------------------
// Saved games

void MenuState::buildLoadPage() {
    const float A = aspect(), W = pageWidth;
    mLoadPage = new gui::Window;
    // The left edge lines up with the main page's column, while the right edge runs on to the edge
    // of the root: with A = 1.6 and W = 1.2 the page covers 0.2 to 1.6.
    mLoadPage->setRect(A / 2 - W / 2, 0.0f, A, 1.0f);
    gui::Control::assignColor(mLoadPage->mColor, 0.0f, 0.0f, 0.0f, 0.85f);
    mRoot->addChild(mLoadPage);
    mPages.push_back(mLoadPage);

    mSaveListPanel = new gui::SlotWindow;
    mSaveListPanel->setRect(0.235625f * W, 0.186667f, 0.936875f * W, 0.846667f);
    mSaveListPanel->setFont(menuFontTiny);
    gui::Control::assignColor(mSaveListPanel->mColor, 0.0f, 0.0f, 0.0f, 0.0f);
    gui::Control::assignColor(mSaveListPanel->mChildColor, 1.0f, 1.0f, 1.0f, 0.2f);
    mSaveListPanel->mItemPadX = mSaveListPanel->mItemPadY = 0.0f;
    mSaveListPanel->mGapX = mSaveListPanel->mGapY = 0.0f;
    mSaveListPanel->mMinLabelChars = 14;
    mSaveListPanel->mMaxLabelChars = -1;
    mSaveListPanel->setSlotAlign(1);
    mLoadPage->addChild(mSaveListPanel);

    const std::u16string title = u". . .  " + tr("menu_loadgame_savedgames") + u"  . . .";
    gui::Text* heading = text(mLoadPage, title, menuFontTiny);
    const float x = 0.235625f * W + 0.5f - W * measure(menuFontTiny, title) / 2;
    const float y = 0.186667f - gui::lineHeight(menuFontTiny) / 2;
    // The rectangle is a single point, so it gives the heading a position but no size.
    heading->setRect(x, y, x, y);

    mSaveInfo = new gui::Text;
    mSaveInfo->setFont(menuFontTiny);
    mSaveInfo->setRect(0.0f, 0.0f, 0.2594625f * W, 0.3f);
    mSaveListPanel->addControl(mSaveInfo);

    mSaveList = new gui::ListBox;
    mSaveList->setFont(menuFontTiny);
    mSaveList->setRect(0.0f, 0.0099f, 0.70125f * W - 0.001f, 0.6499f);
    mSaveList->mSecondColumnX = 0.4f * W;
    gui::Control::assignColor(mSaveList->mSelectionColor, 1.0f, 0.7f, 0.47f, 0.14f);
    mSaveList->mTextOffsetX = 0.001f;
    mSaveList->mTextOffsetY = -0.00085f;
    mSaveList->mOutline = true;
    // The handler is static, so the menu reaches it through the untyped parameter, which has to be
    // a MenuState pointer.
    mSaveList->mOnChoose = &MenuState::onSaveSelected;
    mSaveList->mOnChooseParam = this;
    mSaveListPanel->addChild(mSaveList);
    mSaveListPanel->layout();

    auto* load = styleMainButton(callbackButton(this, tr("menu_loadgame_load"), &MenuState::onLoadSelected),
                                 menuFontSmall);
    load->setRect(0.24126f * W, 0.85f, 0.373135f * W, 0.88583f);
    mLoadPage->addChild(load);
    auto* cancel =
        styleMainButton(callbackButton(this, tr("menu_cancel"), &MenuState::showMainPage), menuFontSmall);
    cancel->setRect(0.519375f * W, 0.85f, 0.65125f * W, 0.88583f);
    mLoadPage->addChild(cancel);

    // The two buttons lead to each other and both lead up to the list; the list leads left to
    // load, and right or down to cancel. All three controls have to exist by now.
    link(load, nullptr, cancel, mSaveList, nullptr);
    link(cancel, load, nullptr, mSaveList, nullptr);
    link(mSaveList, load, cancel, nullptr, cancel);
    // Accepting in the list is directed at the load button and cancelling at the cancel button, so
    // the buttons' callbacks serve the list as well.
    mSaveList->mAcceptTarget = load;
    mSaveList->mCancelTarget = cancel;
    mLoadPage->mDefaultChild = load;
    mLoadPage->mCancelTarget = cancel;
}

void MenuState::refreshSavedGames() {
    // Row i of the list box, mSavePaths[i] and mSaveDetails[i] describe the same save, so the
    // three are cleared together and filled in one loop; onLoadSelected relies on this when it
    // turns a row number into a path. The list box may be missing, and the paths are still filled
    // for onLastSave.
    mSavePaths.clear();
    mSaveDetails.clear();
    if (mSaveList)
        mSaveList->clearItems();
    SaveListSeeds seeds;
    const std::vector<SavedGameEntry> entries = listSavedGames(saveFolder, &seeds);
    // The scan also yields the save counters, so they are set again from what the folder holds.
    setSaveCounters(seeds.autoSave, seeds.actionSave, seeds.restartPoint);
    if (seeds.again)
        setAgainFlag(true);
    for (const SavedGameEntry& e : entries) {
        mSavePaths.push_back(e.path);
        mSaveDetails.push_back(savedGameDetail(e.header));
        if (mSaveList) {
            mSaveList->addItem(savedGameDisplayName(e.header));
            mSaveList->addSecondItem(mSaveDetails.back());
        }
    }
    if (mSaveListPanel)
        mSaveListPanel->layout();
    // The two zeros are not read; the call only resets the info text after the rows have changed.
    onSaveSelected(0, 0, this);
    if (mSaveList)
        gui::setFocus(mSaveList, true);
}

bool MenuState::onLoadSelected(MenuState* menu) {
    if (menu->mSavePaths.empty() || !menu->mSaveList)
        return true;
    // The row number indexes mSavePaths, so it is checked at both ends: with two saves, rows 0 and
    // 1 pass, while -1 and 2 leave the menu as it is.
    const std::int32_t index = menu->mSaveList->getSelection();
    if (index < 0 || static_cast<std::size_t>(index) >= menu->mSavePaths.size())
        return true;
    return startLevelHook && startLevelHook(menu->mSavePaths[static_cast<std::size_t>(index)]);
}

void MenuState::onSaveSelected(std::int32_t, std::int32_t, void* param) {
    auto* menu = static_cast<MenuState*>(param);
    if (!menu->mSaveInfo)
        return;
    // The info text shows the chosen save's description; saved games are
    // written without one, so it stays empty.
    menu->mSaveInfo->setText(std::u16string());
}

// ---------------------------------------------------------------------------
// Death page

void MenuState::buildDeathPage() {
    const float A = aspect();
    mDeathPage = new gui::SlotWindow;
    mRoot->addChild(mDeathPage);
    mPages.push_back(mDeathPage);
    // The page is 0.3 A wide and centred: with A = 1.6 it runs from 0.56 to 1.04.
    mDeathPage->setRect(A / 2 - 0.15f * A, 0.4f, A / 2 + 0.15f * A, 0.6f);
    mDeathPage->setFont(menuFontTiny);
    mDeathPage->mItemPadX = 0.0f;
    mDeathPage->mItemPadY = 0.01f;
    mDeathPage->mGapX = 0.008f * A;
    mDeathPage->mGapY = 0.01f;
    mDeathPage->mMinLabelChars = 14;
    mDeathPage->mMaxLabelChars = -1;
    mDeathPage->setSlotAlign(2);

    auto* title = new gui::Text;
    title->setFont(menuFontTiny);
    title->setText(u" . . . " + tr("menu_dead_title") + u" . . . ");
    mDeathPage->addLabel(title, -1, -1);
    gui::Control::assignColor(title->mColor, 1.0f, 0.0f, 0.0f, 1.0f);
    mDeathPage->newSlot(true);

    // Unlike styleMainButton, this sets no font, padding or alignment on the button; the page has
    // its own values for those.
    auto entry = [this](const char* key, bool (*click)(MenuState*)) {
        auto* button = callbackButton(this, tr(key), click);
        button->mDrawFrame = false;
        button->setImage(mainButtonImage(false));
        button->setFocusImage(mainButtonImage(true));
        mDeathPage->addButton(button);
        return button;
    };
    auto* lastSave = entry("menu_dead_lastsave", &MenuState::onLastSave);
    auto* mainMenu = entry("menu_dead_mainmenu", &MenuState::showMainPage);
    mDeathPage->mDefaultChild = lastSave;
    mDeathPage->mCancelTarget = mainMenu;
    lastSave->mNeighbours[gui::guiRight] = mainMenu;
    mainMenu->mNeighbours[gui::guiLeft] = lastSave;
    // The revive button exists only in developer mode, in a slot started after the other two. Both
    // of them lead down to it, and it leads up to the last-save button.
    if (developerMode) {
        mDeathPage->newSlot(false);
        auto* revive = entry("menu_dead_cheat", &MenuState::onRevive);
        lastSave->mNeighbours[gui::guiDown] = revive;
        mainMenu->mNeighbours[gui::guiDown] = revive;
        link(revive, lastSave, mainMenu, lastSave, nullptr);
    }
    mDeathPage->newSlot(true);
    mDeathPage->layout();
}

bool MenuState::onLastSave(MenuState* menu) {
    // The folder is scanned again so that a save made since the last scan counts. The first entry
    // is then taken, so which save is loaded depends on the order listSavedGames returns. With no
    // saves at all the result is false.
    menu->refreshSavedGames();
    if (menu->mSavePaths.empty())
        return false;
    return startLevelHook && startLevelHook(menu->mSavePaths.front());
}

bool MenuState::onRevive(MenuState*) {
    if (!isGameInProgress())
        return true;
    // The console variable is used when it can be found; the world's own value is written directly
    // only as the fallback.
    if (ConsoleVariableBase* scale = findConsoleVariable("time.scale"))
        scale->setFromString("1");
    else
        worldVariables.timeScale = 1.0;
    // The menu request is dropped and the player revived before the switch, so GameState is
    // entered with both already done.
    showMenuRequested = false;
    if (Player* player = Player::current())
        player->revive();
    velk::Kernel::instance()->switchTo("GameState");
    return true;
}

// ---------------------------------------------------------------------------
// Profiles page

void MenuState::buildProfilesPage() {
    const float A = aspect();
    mProfilesPage = new gui::SlotWindow;
    mRoot->addChild(mProfilesPage);
    mPages.push_back(mProfilesPage);
    mProfilesPage->setRect(0.05f * A, 0.05f, A, 1.0f);
    gui::Control::assignColor(mProfilesPage->mColor, 0.0f, 0.0f, 0.0f, 0.85f);
    mProfilesPage->setFont(menuFontTiny);
    mProfilesPage->mItemPadX = 0.008f * A;
    mProfilesPage->mItemPadY = 0.01f;
    mProfilesPage->mGapX = 0.008f * A;
    mProfilesPage->mGapY = 0.01f;
    mProfilesPage->mMinLabelChars = 14;
    mProfilesPage->mMaxLabelChars = -1;
    mProfilesPage->setSlotAlign(1);
    mProfilesPage->addText(tr("menu_profiles_userprofiles") + u"  ..  ..  ..  .. ", -1, -1);
    mProfilesPage->newSlot(true);

    mProfileList = new gui::ListBox;
    mProfileList->setFont(menuFontTiny);
    mProfileList->setRect(0.0f, 0.0f, 0.57f * A, 0.7125f);
    mProfileList->mOnChoose = &doNothing;
    mProfilesPage->addControl(mProfileList);
    mProfileInfo = new gui::Text;
    mProfileInfo->setFont(menuFontTiny);
    mProfileInfo->setRect(0.0f, 0.0f, 0.3515f * A, 0.475f);
    mProfilesPage->addControl(mProfileInfo);
    mProfilesPage->newSlot(true);

    auto* ok = callbackButton(this, tr("menu_ok"), &MenuState::showMainPage);
    auto* create = callbackButton(this, tr("menu_profiles_create"), &MenuState::showMainPage);
    mProfilesPage->addButton(ok);
    mProfilesPage->addButton(create);
    mProfilesPage->addText(std::string(" "), 1, -1);
    mProfilesPage->addSpacer(0.165f, -1.0f);
    // The two buttons lead to each other on both sides, so left and right go round, and up or down
    // from either reaches the list. The list leads to ok in all four directions.
    link(ok, create, create, mProfileList, mProfileList);
    link(create, ok, ok, mProfileList, mProfileList);
    link(mProfileList, ok, ok, ok, ok);
    mProfilesPage->mDefaultChild = mProfileList;
    mProfilesPage->layout();
}

bool MenuState::showProfilesPage(MenuState* menu) {
    // The page is itself listed in mPages, so hiding the pages has to come before this one is
    // shown.
    menu->hidePages();
    if (menu->mMainPage)
        menu->mMainPage->mEnabled = false;
    if (menu->mProfilesPage) {
        menu->mProfilesPage->mEnabled = true;
        menu->mProfilesPage->mHidden = false;
        gui::setFocus(menu->mProfilesPage, true);
    }
    return true;
}

} // namespace zv
