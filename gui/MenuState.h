#pragma once
// The menu state ("MenuState"): the game's front end.
//
// It is the start state when no level is named on the command line, the
// state the game state pushes over a running level when the player opens
// the menu or has died, and the state the credits and video states switch
// back to. It owns one widget tree, a root window filling the screen that
// holds every page; one page is active at a time. The load, settings and
// controls pages leave the disabled main page visible behind them; the
// developer chapter list stands beside the active main page.
//
// Every page starts its level through zv::startLevelHook (the loading
// state's startLevel): a level file that does not open is refused with
// "Failed to find level file:" on the error channel and the menu stays as it
// was.
//
// Entering stops the world ("world.update" off), pauses every playing sound
// and fades the menu music in over 2 s from where it stopped; leaving
// resumes the sounds and the world, and fades the music out over 0.6 s when
// a game is in progress (stops it otherwise).
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/AppSettings.h"
#include "core/ControlsList.h"
#include "core/Ref.h"
#include "states/BaseState.h"
#include "states/SDLBootState.h"
#include "gui/Widgets.h"

namespace zv {

class Font;
class SoundEffect;
class Texture;

namespace gui {
class Window;
class SlotWindow;
class ListBox;
class ComboBox;
template <class T> class template_slider;
using Slider = template_slider<float>;
} // namespace gui

// The menu fonts; the settings and controls pages use them too.
extern Ref<Font> menuFontLarge, menuFont, menuFontSmall, menuFontTiny, menuFontMini;
// Set by the resume entry; the menu's post-frame step pops the menu.
extern bool resumeRequested;

// The level the new-game entry starts.
constexpr char newGameLevelPath[] = "base/level/zuv/bighorn.hab";
// The developer chapter list.
constexpr char chapterListPath[] = "base/level/chapterList.cfg";
constexpr char controlsPath[] = "base/interface/controls.cfg";
constexpr char controlsGamepadPath[] = "base/interface/controlsGamepad.cfg";
constexpr char preferencesPath[] = "base/interface/user.cfg";

// A button that starts a level as a new game: a press (pointer or activate
// action) asks the loading state for the chapter start and hands its path to
// zv::startLevelHook; the press counts whatever the hook says.
class LevelButton : public gui::Button {
public:
    bool onMouseDown(float x, float y) override;
    std::string mLevelPath;
};

class MenuState;

// A level picture of the instant-action page: a press starts its level as
// instant action (pointer or activate action).
class InstantActionButton : public gui::Button {
public:
    bool onMouseDown(float x, float y) override;
    std::string mLevelPath;
    MenuState* mMenu = nullptr;
};

// The layout numbers of the pages: A the display aspect, W the design width
// of a page.
constexpr float pageWidth = 4.0f / 3.0f;

class MenuState : public BaseState {
public:
    MenuState();
    ~MenuState() override;

    void load() override;
    void init() override;
    void enter() override;
    void leave() override;
    void update(double dt) override;
    void postFrame() override;
    void render() override;
    // A scripted run starts here: New game is chosen by its keys.
    bool playsInputScript() const override { return true; }

    // Page switching; the click functions of the pages' buttons.
    static bool showMainPage(MenuState* menu);
    static bool showDeathPage(MenuState* menu);
    static bool showProfilesPage(MenuState* menu);
    // A level is loaded and holds a player.
    static bool isGameInProgress();
    // Every page disabled and hidden, the focus dropped silently.
    void hidePages();
    // Every page disabled, left visible.
    void disablePages();
    // The message box over everything: a title alone or with a body text; a
    // warning colours the box dark red, anything else grey.
    void showMessage(const std::u16string& title, bool warning);
    void showMessage(const std::u16string& title, const std::u16string& text, bool warning);
    static bool onMessageOk(MenuState* menu);

    // Main page.
    void buildMainPage();
    static bool onResume(MenuState* menu);
    static bool onLoadGame(MenuState* menu);
    static bool onInstantAction(MenuState* menu);
    static bool onControls(MenuState* menu);
    static bool onSettings(MenuState* menu);
    static bool onCredits(MenuState* menu);
    static bool onExit(MenuState* menu);

    // Chapter list (developer mode).
    void buildChapterList();
    void addChapterButton(gui::SlotWindow* page, const std::string& levelPath, const std::string& name);
    static bool onChapterList(MenuState* menu);

    // Saved games.
    void buildLoadPage();
    void refreshSavedGames();
    static bool onLoadSelected(MenuState* menu);
    static void onSaveSelected(std::int32_t, std::int32_t, void* menu);

    // Death and profiles pages.
    void buildDeathPage();
    void buildProfilesPage();
    static bool onLastSave(MenuState* menu);
    static bool onRevive(MenuState* menu);

    // Settings page.
    void buildSettingsPage();
    void refreshSettings();
    void saveDisplayMode();
    static bool applySettings(MenuState* menu);
    static bool cancelSettings(MenuState* menu);
    static bool startApexBenchmark(MenuState* menu);
    // The restart prompt OK shows for the restart flags now set; empty for
    // none.
    std::u16string restartPrompt() const;

    // Controls page.
    void buildControlsPage();
    static bool saveControls(MenuState* menu);
    static bool cancelControls(MenuState* menu);
    static bool defaultControls(MenuState* menu);
    void setGamepadRowsEnabled(bool gamepad);

    // Instant action page (MenuState_action.cpp).
    void buildInstantActionPage();
    static bool onActionBack(MenuState* menu);
    static void onModeSelected(std::int32_t oldIndex, std::int32_t newIndex, void* menu);
    static void onWeapon1Selected(std::int32_t oldIndex, std::int32_t newIndex, void* menu);
    static void onWeapon2Selected(std::int32_t oldIndex, std::int32_t newIndex, void* menu);
    void onWeaponSelected(std::int32_t slot, std::int32_t itemIndex);
    void selectEra(std::int32_t index);
    static bool onEraLeft(MenuState* menu);
    static bool onEraRight(MenuState* menu);
    InstantActionButton* makeInstantActionButton(const std::string& levelPath, const std::string& picture);
    // Unlocked by the Again preference: the content, else the locked notice.
    void refreshInstantActionLock();

    // The display aspect the pages are laid out for (once per process).
    static float aspect();

    gui::Picture* mLogo = nullptr;
    Ref<Texture> mGlowTexture;
    Ref<Texture> mGunTexture;
    // The digit of the gun picture chosen by the last build, 1 to 8.
    int mGunDigit = 0;
    float mFrameTime = 0.0f;
    gui::Window* mRoot = nullptr; // owns the whole tree
    gui::Window* mMainPage = nullptr;
    Ref<SoundEffect> mMusic;
    std::int32_t mMusicOffset = 0;
    gui::Window* mMessageBackdrop = nullptr;
    gui::Window* mMessageBox = nullptr;
    gui::Text* mMessageTitle = nullptr;
    gui::Text* mMessageText = nullptr;
    std::vector<gui::Control*> mPages;
    gui::Button* mResumeButton = nullptr;
    LevelButton* mNewGameButton = nullptr;
    gui::Button* mInstantActionButton = nullptr;
    gui::Button* mChapterListButton = nullptr;
    std::vector<gui::Button*> mMainEntries;

    gui::SlotWindow* mChapterList = nullptr;

    gui::Window* mInstantActionPage = nullptr;
    gui::Window* mActionContent = nullptr;
    gui::Window* mActionLocked = nullptr;
    gui::Button* mEraLeft = nullptr;
    gui::Button* mEraRight = nullptr;
    gui::Button* mActionBack = nullptr;
    gui::Text* mModeDescription = nullptr;
    gui::ComboBox* mModeBox = nullptr;
    gui::ComboBox* mWeaponBoxes[2] = {nullptr, nullptr};
    gui::Picture* mWeaponPictures[2] = {nullptr, nullptr};
    // Weapon box item index to weapon type; separators have no entry.
    std::map<std::int32_t, std::int32_t> mWeaponTypes;
    std::vector<gui::Window*> mEraPanels;
    std::int32_t mEraIndex = 0;

    gui::Window* mLoadPage = nullptr;
    gui::SlotWindow* mSaveListPanel = nullptr;
    gui::ListBox* mSaveList = nullptr;
    gui::Text* mSaveInfo = nullptr;
    std::vector<std::string> mSavePaths;
    std::vector<std::u16string> mSaveDetails;

    gui::SlotWindow* mDeathPage = nullptr;
    gui::SlotWindow* mProfilesPage = nullptr;
    gui::ListBox* mProfileList = nullptr;
    gui::Text* mProfileInfo = nullptr;

    AppSettings mPrefs;
    std::vector<ScreenMode> mDisplayModes;
    std::uint32_t mDisplayModeIndex = 0;
    gui::Window* mSettingsPage = nullptr;
    gui::ComboBox* mMultisampleBox = nullptr;
    gui::ComboBox* mAnisotropyBox = nullptr;
    gui::ComboBox* mDetailBox = nullptr;
    gui::ComboBox* mResolutionBox = nullptr;
    gui::ComboBox* mApexBox = nullptr;
    gui::ComboBox* mLanguageBox = nullptr;
    gui::Text* mGammaExplanation = nullptr;
    bool mApexSwitchedOn = false;
    bool mVideoChanged = false;
    bool mLanguageChanged = false;

    ControlsList mBindings;
    gui::Window* mControlsPage = nullptr;
    gui::SlotWindow* mControlsPanel = nullptr;
    std::vector<Ref<KeyBinding>> mGamepadRows;
    // The controls page's row grid, two entries a line; null cells are empty.
    std::vector<Ref<KeyBinding>> mControlsGrid;
    gui::Button* mControlsOk = nullptr;
    gui::Button* mControlsCancel = nullptr;
    gui::Button* mControlsDefault = nullptr;
    bool mGamepadEnabled = false;
    bool mCapturing = false;
};

// The gamma explanation broken into lines: from position 30 on, the first
// blank or tab at or after 30 characters from a line's start becomes a line
// break.
std::u16string wrapGammaExplanation(std::u16string text);

// The anisotropy choices a card offers: 1x always, then 2x, 4x, 8x and 16x
// while its maximum reaches 1.99, 3.99, 7.99 and 15.99.
int anisotropyChoiceCount(float maximumAnisotropy);
// The choice for a default anisotropy: the first i with 2^i equal to the
// value + 0.01 cut to an integer; 0 when none.
int anisotropyChoice(float defaultAnisotropy);
// The index of a sample count among 1, 2, 4, 6, 8, 16; 0 when none.
int multisampleChoice(int samples);
// The sample count a multisample choice stands for.
int multisampleSamples(int choice);

// The display modes the settings page offers: the reported ones and, in a
// window, the three fixed sizes each with the suffix when no reported mode
// has its size.
std::vector<ScreenMode> offeredDisplayModes(const std::vector<ScreenMode>& reported, bool fullscreen,
                                            const std::u16string& unsupportedSuffix);

// A window of a size no offered mode has (the preferences may ask for any)
// is offered as it is, so that the settings show the size in use and OK
// keeps it; nothing changes in full screen or when the size is offered.
void addWindowDisplayMode(std::vector<ScreenMode>& modes, const AppSettings& running);

// "-makegun": exports the weapon package "base/weapon/<name>.cage" for a
// known name and returns true (the process then ends with code 0); false
// for an empty or unknown name.
bool makeWeaponPackage(const std::string& name);

} // namespace zv
