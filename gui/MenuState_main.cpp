// The main page and the developer chapter list.

#include <ctime>

#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "gui/ChapterList.h"
#include "gui/MenuState.h"
#include "gui/MenuState_local.h"

namespace zv {

namespace menu {

// Each image is loaded on its first request and kept in a function-level static, so a property
// changed on it shows wherever it is used. A load that leaves the reference null is tried again on
// the next call.
Ref<Texture> mainButtonImage(bool focus) {
    static Ref<Texture> images[2];
    Ref<Texture>& image = images[focus ? 1 : 0];
    if (image.isNull()) {
        image = getTexture(focus ? "base/interface/menu/mainbutton_mouseover.tga"
                                 : "base/interface/menu/mainbutton_idle.tga",
                           true);
        if (image.isValid()) {
            image->setCompressed(true, false, false);
            image->contextUpload(false);
        }
    }
    return image;
}

} // namespace menu

using namespace menu;

void MenuState::buildMainPage() {
    const float A = aspect(), W = pageWidth;
    // The root is A wide and 1 high, and the page is a column of width W in its middle: with A =
    // 1.6 and W = 1.2 the page runs from 0.2 to 1.4. What lies on the page is placed across it in
    // fractions of W.
    mRoot->setRect(0.0f, 0.0f, A, 1.0f);
    mMainPage = new gui::Window;
    mMainPage->setRect(A / 2 - W / 2, 0.0f, A / 2 + W / 2, 1.0f);
    mRoot->addChild(mMainPage);
    mRoot->mDefaultChild = mMainPage;

    mLogo = new gui::Picture;
    mLogo->mAdditive = true;
    Ref<Texture> logo = getTexture("base/interface/menu/menu_logo.tga", true);
    if (logo.isValid()) {
        logo->setCompressed(true, false, true);
        logo->contextUpload(false);
    }
    mLogo->setImage(logo);
    mLogo->setRect(0.248f * W, 0.1675f, 0.9386f * W, 0.4483f);
    mMainPage->addChild(mLogo);
    // The logo is listed with the pages, so what is done to them as a group reaches it too; the
    // gun picture is not listed and stays out of that.
    mPages.push_back(mLogo);

    // A gun picture chosen once per build from the eight.
    RandomGenerator random(static_cast<std::uint32_t>(std::time(nullptr)));
    // The draw from 0 to 7 is moved up by one to match the file names: a draw of 3 gives digit 4
    // and loads menu_gun4.tga. The seed is the time in whole seconds, so two builds within one
    // second pick the same picture.
    mGunDigit = random.rangeInt(0, 7) + 1;
    mGunTexture = getTexture("base/interface/menu/menu_gun" + std::to_string(mGunDigit) + ".tga", true);
    if (mGunTexture.isValid()) {
        mGunTexture->setCompressed(true, false, false);
        mGunTexture->contextUpload(false);
    }
    auto* gun = new gui::Picture;
    gun->mAdditive = true;
    gun->setImage(mGunTexture);
    gun->setRect(0.0325f * W, 0.404f, 0.983125f * W, 0.83067f);
    mMainPage->addChild(gun);

    mMainEntries.clear();
    // The order of these calls is the order of the up and down links and of the rows, because the
    // loop below walks mMainEntries from front to back.
    auto entry = [this](gui::Button* button) {
        mMainPage->addChild(button);
        mMainEntries.push_back(button);
        return button;
    };
    mResumeButton = entry(callbackButton(this, tr("menu_resumegame"), &MenuState::onResume));
    mNewGameButton = new LevelButton;
    mNewGameButton->mLevelPath = newGameLevelPath;
    mNewGameButton->setText(tr("menu_newgame"));
    entry(mNewGameButton);
    entry(callbackButton(this, tr("menu_loadgame"), &MenuState::onLoadGame));
    mInstantActionButton =
        entry(callbackButton(this, tr("menu_instant_action"), &MenuState::onInstantAction));
    entry(callbackButton(this, tr("menu_controls"), &MenuState::onControls));
    entry(callbackButton(this, tr("menu_settings"), &MenuState::onSettings));
    entry(callbackButton(this, tr("menu_credits"), &MenuState::onCredits));
    gui::Button* exitEntry = entry(callbackButton(this, tr("menu_exit"), &MenuState::onExit));
    // Null outside developer mode, so the comparison in the placing loop then matches no button.
    mChapterListButton = nullptr;
    if (developerMode)
        mChapterListButton = entry(callbackButton(this, u"Chapter List", &MenuState::onChapterList));

    float y = 0.137f;
    gui::Button* previous = nullptr;
    // Rows are 0.0505 apart, so the seven entries before the exit start at 0.137, 0.1875 and so on
    // to 0.44. The exit entry jumps to 0.7625, and the chapter list at 0.813 follows it at the
    // normal spacing. Each button is linked to the one before it; the first has nothing above.
    for (gui::Button* button : mMainEntries) {
        styleMainButton(button, menuFont);
        if (button == exitEntry)
            y = 0.7625f;
        else if (button == mChapterListButton)
            y = 0.813f;
        button->setRect(0.069375f * W, y, 0.22625f * W, y + 0.0425f);
        y += 0.0505f;
        button->mNeighbours[gui::guiUp] = previous;
        if (previous)
            previous->mNeighbours[gui::guiDown] = button;
        previous = button;
    }
    mMainPage->mDefaultChild = mNewGameButton;
    mMainPage->mCancelTarget = mResumeButton;

    // The build label, centred on the page.
    Ref<Font> courier = getFont("base/interface/courier_tiny.tga", false);
    if (courier.isValid())
        courier->setSize(0.015f);
    const std::u16string label =
        widen(std::string("Build:  ") + __DATE__ + ", " + __TIME__ + "     Version: 105");
    gui::Text* build = text(mMainPage, label, courier);
    gui::Control::assignColor(build->mColor, 0.5f, 0.5f, 0.5f, 1.0f);
    build->mTextAlign = 1;
    // Measured after setSize, since the width depends on the font size. Without a valid font the
    // width is 0 and the rectangle shrinks to a line in the middle of the page.
    const float w = measure(courier, label);
    build->setRect(W / 2 - w / 2, 0.9f, W / 2 + w / 2, 0.95f);

    if (developerMode)
        buildChapterList();
}

// Does nothing unless a game is in progress. Otherwise it only raises resumeRequested and leaves
// the change of state to the code that reads the flag; the menu gives up its cancel targets and
// the focus meanwhile.
bool MenuState::onResume(MenuState* menu) {
    if (!isGameInProgress())
        return true;
    if (InputTranslator* input = getInputTranslator())
        input->reset();
    resumeRequested = true;
    if (menu->mRoot)
        menu->mRoot->mCancelTarget = nullptr;
    if (menu->mMainPage)
        menu->mMainPage->mCancelTarget = nullptr;
    gui::setFocus(nullptr, true);
    return true;
}

bool MenuState::onLoadGame(MenuState* menu) {
    menu->hidePages();
    menu->mMainPage->mEnabled = false;
    menu->refreshSavedGames();
    if (menu->mLoadPage) {
        menu->mLoadPage->mEnabled = true;
        menu->mLoadPage->mHidden = false;
        gui::setFocus(menu->mLoadPage, true);
    }
    return true;
}

bool MenuState::onControls(MenuState* menu) {
    // Reading the file on each opening starts the page from the stored bindings, not from what
    // mBindings last held.
    menu->mBindings.read(controlsPath);
    menu->mMainPage->mEnabled = false;
    menu->hidePages();
    if (menu->mControlsPage) {
        menu->mControlsPage->mEnabled = true;
        menu->mControlsPage->mHidden = false;
        gui::setFocus(menu->mControlsPage, true);
    }
    return true;
}

bool MenuState::onSettings(MenuState* menu) {
    menu->hidePages();
    menu->mMainPage->mEnabled = false;
    if (menu->mSettingsPage) {
        menu->mSettingsPage->mEnabled = true;
        menu->mSettingsPage->mHidden = false;
    }
    // restartPrompt reads these flags, so clearing them here limits the prompt to changes made
    // during this visit.
    menu->mApexSwitchedOn = menu->mVideoChanged = menu->mLanguageChanged = false;
    gui::setFocus(menu->mSettingsPage, true);
    return true;
}

bool MenuState::onCredits(MenuState*) {
    velk::Kernel* kernel = velk::Kernel::instance();
    // A credits screen that is only a stand-in would leave the player with
    // no way back.
    auto* credits = dynamic_cast<BaseState*>(kernel->findState("CreditState"));
    if (credits && !credits->isStandIn())
        kernel->switchTo("CreditState");
    return true;
}

bool MenuState::onExit(MenuState*) {
    velk::Kernel::instance()->quit(0);
    return true;
}

// ---------------------------------------------------------------------------
// Chapter list

void MenuState::buildChapterList() {
    const float A = aspect();
    auto* page = new gui::SlotWindow;
    page->mScrollX = false;
    page->mScrollY = false;
    page->mFollowFocus = true;
    page->setSlotAlign(1);
    page->mMinLabelChars = 14;
    page->mMaxLabelChars = -1;
    page->setRect(0.45f, 0.06f, 0.85f, 0.9028f);
    page->setFont(menuFontMini);
    gui::Control::assignColor(page->mColor, 0.0f, 0.0f, 0.0f, 0.0f);
    gui::Control::assignColor(page->mChildColor, 0.3f, 0.3f, 0.3f, 0.75f);
    page->mItemPadX = 0.008f * A;
    page->mItemPadY = 0.01f;
    page->mGapX = 0.008f * A;
    page->mGapY = 0.01f;
    page->newSlot(false);

    std::vector<ChapterEntry> entries;
    // A failed read is logged but does not stop the build: the loop runs over whatever entries
    // holds, and with none the page has no buttons.
    if (!readChapterList(chapterListPath, entries))
        errorLog.write("failed to load chapterList.cfg, creating one\n");
    for (const ChapterEntry& e : entries)
        addChapterButton(page, e.levelPath, e.name);

    page->layout();
    page->mEnabled = false;
    page->mHidden = true;
    mRoot->addChild(page);
    mChapterList = page;
    mPages.push_back(page);
}

void MenuState::addChapterButton(gui::SlotWindow* page, const std::string& levelPath,
                                 const std::string& name) {
    std::u16string label = getTranslation(messageTable, "level_name_" + chapterKey(levelPath));
    if (label.empty())
        label = u"NO Translation: " + widen(name);
    auto* button = new LevelButton;
    button->mLevelPath = levelPath;
    button->setText(label);
    button->setFont(menuFontMini);
    // Taken before addButton, while the last child is still the previous entry; afterwards back()
    // could be the new button, which would then be linked to itself.
    gui::Control* last = page->children().empty() ? nullptr : page->children().back();
    if (last) {
        button->mNeighbours[gui::guiUp] = last;
        last->mNeighbours[gui::guiDown] = button;
    }
    page->addButton(button);
    if (!page->mDefaultChild)
        page->mDefaultChild = button;
    button->mColor[3] = 0.95f;
    button->mDisabledBrightness = 0.2f;
    button->mRight = button->mLeft + 0.34f;
    page->newSlot(false);
}

bool MenuState::onChapterList(MenuState* menu) {
    // Has to be read before hidePages, which may disable the list. The button works as a toggle: a
    // closed list opens and takes the focus, while an open one is closed and the focus stays with
    // the main page.
    const bool wasEnabled = menu->mChapterList && menu->mChapterList->mEnabled;
    menu->hidePages();
    menu->mMainPage->mEnabled = true;
    gui::setFocus(menu->mMainPage, true);
    if (!menu->mChapterList)
        return true;
    if (!wasEnabled) {
        menu->mChapterList->mEnabled = true;
        menu->mChapterList->mHidden = false;
        gui::setFocus(menu->mChapterList, true);
    } else {
        menu->mChapterList->mEnabled = false;
        menu->mChapterList->mHidden = true;
    }
    return true;
}

} // namespace zv
