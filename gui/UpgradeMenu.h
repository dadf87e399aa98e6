#pragma once
// The upgrade menu: the in-game screen on which the player spends upgrade
// points on weapon upgrades.
//
// Four upgrades (rate of fire, reload speed, clip size, accuracy) of three
// levels each, for the rifle (gun class 1) and the sidearm (class 0), on two
// tabbed panels. The menu edits a copy of the player's upgrade table: a
// level button buys that level and the ones below it that the points reach,
// or sells back the top level bought since the menu opened; OK closes the
// menu and hands the copy to the player, Reset throws away what was bought.
// Levels the player owned when the menu opened cannot be sold back.
//
// It opens when the player handles an upgrade event with its open flag set;
// closing it activates the level object the event named. One instance,
// zv::upgradeMenu. Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "gui/Widgets.h"
#include "world/UpgradeTable.h"

namespace zv {

class Font;

namespace gui {
class Window;
} // namespace gui

class UpgradeMenu {
public:
    static constexpr int classes = 5;
    static constexpr int kinds = 6;
    static constexpr int levels = 3;

    // A level button's parameter.
    struct UpgradeParam {
        UpgradeMenu* menu = nullptr;
        std::int32_t gunClass = 0;
        std::int32_t kind = 0;
        std::int32_t cost = 0;
        std::int32_t level = 1;
    };
    using MenuButton = gui::CallbackButton<UpgradeMenu>;
    using LevelButton = gui::CallbackButton<UpgradeParam>;

    UpgradeMenu();
    ~UpgradeMenu();
    UpgradeMenu(const UpgradeMenu&) = delete;
    UpgradeMenu& operator=(const UpgradeMenu&) = delete;

    // Makes costs, fonts, images and every control; an open menu is closed
    // first (without applying or notifying).
    void build();
    // Opening reloads the player's table; closing applies nothing and
    // activates the notify object.
    void setOpen(bool open);
    bool isOpen() const { return mOpen; }
    // Places and fills the hint text (every world frame).
    void updateHint(float seconds);
    gui::Window* buildPanel(std::int32_t gunClass);
    LevelButton* addLevelButton(gui::Window* panel, std::int32_t gunClass, std::int32_t kind, std::int32_t level);
    void showPanel(gui::Window* panel);
    void refresh();
    void setState(const UpgradeTable& table);
    // Takes an open menu off the screen without closing it the player's way.
    void closeForRebuild();

    static bool onRifleTab(UpgradeMenu* menu);
    static bool onSidearmTab(UpgradeMenu* menu);
    static bool onLevelClick(UpgradeParam* param);
    static void onLevelHover(UpgradeParam* param);
    static bool onReset(UpgradeMenu* menu);
    static bool onOk(UpgradeMenu* menu);

    bool mOpen = false;
    Ref<gui::Window> mRoot;
    gui::Window* mRiflePanel = nullptr;
    gui::Window* mSidearmPanel = nullptr;
    MenuButton* mRifleTab = nullptr;
    MenuButton* mSidearmTab = nullptr;
    MenuButton* mOkButton = nullptr;
    MenuButton* mResetButton = nullptr;
    Ref<Texture> mUnpurchasedImage;
    std::array<Ref<Texture>, 3> mPurchasedImages;
    Ref<Texture> mUnconfirmedImage;
    Ref<Texture> mRifleTabFocusImage, mRifleTabSelectedImage, mRifleTabImage;
    Ref<Texture> mSidearmTabFocusImage, mSidearmTabSelectedImage, mSidearmTabImage;
    Ref<Texture> mBackdropImage;
    Ref<Font> mTitleFont, mTextFont, mSmallFont;
    std::vector<Ref<UpgradeParam>> mParams;
    UpgradeTable mEdit;
    UpgradeTable mAtOpen;
    std::u16string mPointsText = u"0";
    std::u16string mDescriptionText, mTitleText;
    gui::Text* mHintLabel = nullptr;
    std::string mNotifyObject;
    LevelButton* mLevelButtons[classes][kinds][levels] = {};
    std::int32_t mCosts[classes][kinds][levels] = {};
};

extern UpgradeMenu upgradeMenu;

} // namespace zv
