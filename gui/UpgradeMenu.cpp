/*
 * Builds and runs the menu in which the player spends points on rifle and sidearm levels. The
 * controls are made once by build, on the first setOpen(true) or when it is called again. Two
 * tables carry the state: mAtOpen is what the player owned when setState last ran, mEdit is what
 * the clicks have made of it. Clicks touch only mEdit, refresh shows the difference between the
 * two on the buttons, and onOk hands mEdit to the player. Buttons point at parameters that mParams
 * keeps alive, so both are replaced together.
 */
#include "gui/UpgradeMenu.h"

#include <string>

#include "character/Player.h"
#include "character/PlayerUpgrades.h"
#include "core/ConsoleVariable.h"
#include "core/InputTranslator.h"
#include "core/Translation.h"
#include "gui/Font.h"
#include "gui/HubMenus.h"
#include "gui/Window.h"
#include "sound/SoundEffect.h"
#include "render/GL.h"
#include "states/GameState.h"
#include "world/Event.h"
#include "world/Level.h"

namespace zv {

UpgradeMenu upgradeMenu;

namespace {

// These two numbers are indices: they select the first dimension of mCosts, mLevelButtons and the
// upgrade tables.
constexpr int rifleClass = 1;
constexpr int sidearmClass = 0;
const char* const upgradeImages = "base/interface/upgrades/";

// Fractions of the screen height relative to the root's corner, read again by updateHint at every
// call, so changes made through the console show at once.
struct HintBox {
    float x = 0.205f, y = 0.635f, w = 0.54f, h = 0.3f;
};
HintBox hintBox;

std::string upgradeImage(const char* name) {
    return std::string(upgradeImages) + name;
}

const std::u16string& text(const std::string& key) {
    return getTranslation(0, key);
}

// Fetches a font and gives it the menu's look. A font that is not valid comes back untouched, and
// build has a substitute line height for that case.
Ref<Font> menuFont(const char* sheet, int blend, float size, float spacing) {
    Ref<Font> font = getFont(sheet, true);
    if (font.isValid()) {
        font->setBlendMode(blend);
        font->setSize(size);
        font->setSpacing(spacing);
        font->setCellRatio(1.8f);
    }
    return font;
}

// Height over width of an image; a missing image counts as 1 : 4, the shape
// of the button pictures.
float heightOverWidth(const Ref<Texture>& image) {
    if (image.isValid() && image->getWidth() > 0)
        return static_cast<float>(image->getHeight()) / static_cast<float>(image->getWidth());
    return 0.25f;
}

// The label is handed to the parent, which keeps it; the returned pointer serves only to set its
// text or source while the tree exists.
gui::Text* addLabel(gui::Control& parent, const Ref<Font>& font, float left, float top, float right, float bottom) {
    auto* label = new gui::Text;
    label->setFont(font);
    label->setRect(left, top, right, bottom);
    gui::Control::assignColor(label->mColor, 1.0f, 1.0f, 1.0f, 1.0f);
    gui::Control::assignColor(label->mTextColor, 1.0f, 1.0f, 1.0f, 1.0f);
    parent.addChild(label);
    return label;
}

// A copy of a menu button: every field the menu sets, the click and the
// parameter included.
UpgradeMenu::MenuButton* copyButton(const UpgradeMenu::MenuButton& from) {
    // The caller still has to add the copy to a parent. build copies before it links the buttons
    // to each other, so none of those links are carried over.
    auto* to = new UpgradeMenu::MenuButton;
    to->setRect(from.mLeft, from.mTop, from.mRight, from.mBottom);
    to->setText(from.mText);
    to->setFont(from.mFont);
    std::copy(std::begin(from.mColor), std::end(from.mColor), std::begin(to->mColor));
    std::copy(std::begin(from.mTextColor), std::end(from.mTextColor), std::begin(to->mTextColor));
    std::copy(std::begin(from.mNeighbours), std::end(from.mNeighbours), std::begin(to->mNeighbours));
    to->mTextAlign = from.mTextAlign;
    to->mDrawFrame = from.mDrawFrame;
    to->mPadX = from.mPadX;
    to->mPadY = from.mPadY;
    to->setImage(from.mNormalImage);
    to->setFocusImage(from.mFocusImage);
    to->setCallbackParam(from.mParam, false);
    to->mClick = from.mClick;
    to->mHover = from.mHover;
    return to;
}

std::u16string digits(std::int32_t n) {
    const std::string narrowDigits = std::to_string(n);
    // Widening char by char is enough here, as to_string yields only ASCII digits and a minus
    // sign.
    return std::u16string(narrowDigits.begin(), narrowDigits.end());
}

// The layout of one build: the root's size and the screen it sits on.
struct Layout {
    float s = 4.0f / 3.0f;
    float w2 = 1.0f, h2 = 1.0f;
    float left = 0.0f, top = 0.0f;
};
Layout layout;

} // namespace

UpgradeMenu::UpgradeMenu() = default;

UpgradeMenu::~UpgradeMenu() {
    mRoot.deleteObject();
}

// Takes the menu off the screen without the event that setOpen(false) posts, so a rebuild does not
// look to the level like the player closing the menu.
void UpgradeMenu::closeForRebuild() {
    if (!mOpen)
        return;
    // Another modal may lie on top; popping blindly would remove that one instead.
    if (gui::topModal() == mRoot.get())
        gui::popModal();
    gui::setFocus(nullptr, true);
    mOpen = false;
}

void UpgradeMenu::build() {
    // The old controls go with the old root; the focus must not stay on one.
    closeForRebuild();
    // The white defaults apply to every control created below and are put back at the end, so
    // other menus are not affected.
    const gui::Defaults saved = whiteMenuDefaults();

    // Price of each level by itself, the same for all rows: going from nothing to level 3 costs 2
    // + 3 + 5 = 10 points.
    for (auto& byClass : mCosts)
        for (auto& byKind : byClass) {
            byKind[0] = 2;
            byKind[1] = 3;
            byKind[2] = 5;
        }
    mTitleFont = menuFont("base/interface/cvlfont.tga", 3, 0.08f, 0.1f);
    mTextFont = menuFont("base/interface/cvlfont_noglow.tga", 1, 0.06f, 0.165f);
    mSmallFont = menuFont("base/interface/cvlfont_noglow_tiny.tga", 1, 0.04f, 0.165f);

    const auto clamped = [](const std::string& path) {
        Ref<Texture> image = interfaceImage(path);
        if (image.isValid())
            image->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
        return image;
    };
    mBackdropImage = clamped(upgradeImage("weapon_table_bg.tga"));
    const Ref<Texture> background = clamped(upgradeImage("background.tga"));
    mRifleTabImage = interfaceImage(upgradeImage("rifle_btn.tga"));
    mRifleTabFocusImage = interfaceImage(upgradeImage("rifle_btn_OVER.tga"));
    mRifleTabSelectedImage = interfaceImage(upgradeImage("rifle_btn_PERM.tga"));
    mSidearmTabImage = interfaceImage(upgradeImage("sidearm_btn.tga"));
    mSidearmTabFocusImage = interfaceImage(upgradeImage("sidearm_btn_OVER.tga"));
    mSidearmTabSelectedImage = interfaceImage(upgradeImage("sidearm_btn_PERM.tga"));

    // The menu fits the background picture into the screen.
    Layout& g = layout;
    // Widths are in screen heights, so g.s is the screen's width. A picture wider than the screen
    // is limited by width, any other by height: a 2 : 1 picture on a 4 : 3 screen gets w = 1.333
    // and h = 0.667, then shrinks to 1.173 by 0.599.
    g.s = interfaceAspect();
    const float a = background.isValid() ? 1.0f / heightOverWidth(background) : 4.0f / 3.0f;
    const float w = a > g.s ? g.s : a, h = a > g.s ? g.s / a : 1.0f;
    g.w2 = 0.88f * w;
    g.h2 = 0.898f * h;
    // Centred, then moved left by half a percent of the screen's width.
    g.left = (g.s - g.w2) / 2.0f - 0.005f * g.s;
    g.top = (1.0f - g.h2) / 2.0f;

    // The old root and every parameter its buttons pointed at go together.
    mRoot.deleteObject();
    mRoot = Ref<gui::Window>(new gui::Window);
    mParams.clear();
    // The old buttons are gone, and refresh skips null entries, so it can't touch a deleted one
    // before the panels are built again.
    for (auto& byClass : mLevelButtons)
        for (auto& byKind : byClass)
            for (LevelButton*& button : byKind)
                button = nullptr;
    gui::Window& root = *mRoot;
    root.setRect(g.left, g.top, g.left + g.w2, g.top + g.h2);
    gui::Control::assignColor(root.mColor, 0.0f, 0.0f, 0.0f, 0.0f);

    auto* backdrop = new gui::Picture;
    // Children are placed relative to the root, so the negative corner reaches back to the
    // screen's top left. The bottom edge meets the screen's bottom because the root is centred
    // vertically; the right edge runs past the screen.
    backdrop->setRect(-g.left, -g.top, g.s, g.top + g.h2);
    backdrop->setImage(mBackdropImage);
    root.addChild(backdrop);
    auto* picture = new gui::Picture;
    picture->setRect(0.0f, 0.0f, g.w2, g.h2);
    picture->setImage(background);
    root.addChild(picture);

    const Ref<Texture> confirm = interfaceImage(upgradeImage("confirm.tga"));
    // Height follows from the width and the picture's own proportions, so the image is not
    // stretched.
    const float b = 0.2f * g.w2 * heightOverWidth(confirm);
    mOkButton = new MenuButton;
    mOkButton->setRect(0.51f * g.w2, 0.88f * g.h2, 0.71f * g.w2, 0.88f * g.h2 + b);
    mOkButton->setText(text("menu_upgrades_ok"));
    mOkButton->setCallbackParam(this, false);
    mOkButton->mClick = &UpgradeMenu::onOk;
    mOkButton->setImage(confirm);
    mOkButton->setFocusImage(interfaceImage(upgradeImage("confirm_OVER.tga")));
    mOkButton->setFont(mTextFont);
    gui::Control::assignColor(mOkButton->mColor, 1.0f, 1.0f, 1.0f, 1.0f);
    mOkButton->mDrawFrame = false;
    root.addChild(mOkButton);
    root.mCancelTarget = mOkButton;

    // Reset starts as a copy of OK and shares its pictures, font and the menu as parameter; only
    // text, place and click differ.
    mResetButton = copyButton(*mOkButton);
    mResetButton->setText(text("menu_upgrades_reset"));
    const float okWidth = mOkButton->width();
    mResetButton->setRect(mOkButton->mRight, mOkButton->mTop, mOkButton->mRight + okWidth, mOkButton->mBottom);
    mResetButton->mClick = &UpgradeMenu::onReset;
    root.addChild(mResetButton);

    const float r = 0.188f * g.w2 * heightOverWidth(mRifleTabImage);
    mRifleTab = copyButton(*mOkButton);
    mRifleTab->setText(u"      " + text("menu_upgrades_rifleupgrades"));
    mRifleTab->setRect(0.55f * g.w2, 0.11f * g.h2, 0.738f * g.w2, 0.11f * g.h2 + r);
    mRifleTab->mClick = &UpgradeMenu::onRifleTab;
    mRifleTab->setFont(mSmallFont);
    mRifleTab->setImage(interfaceImage(upgradeImage("rifle_btn.tga")));
    mRifleTab->setFocusImage(interfaceImage(upgradeImage("rifle_btn_OVER.tga")));
    mRifleTab->mPadX = mRifleTab->mPadY = 0.015f;
    root.addChild(mRifleTab);

    // Copied from the finished rifle tab, which brings the small font and the padding along.
    mSidearmTab = copyButton(*mRifleTab);
    mSidearmTab->setText(u"      " + text("menu_upgrades_sidearmupgrades"));
    const float tabWidth = mRifleTab->width();
    mSidearmTab->setRect(mRifleTab->mRight + 0.02f, mRifleTab->mTop, mRifleTab->mRight + 0.02f + tabWidth,
                         mRifleTab->mBottom);
    mSidearmTab->mClick = &UpgradeMenu::onSidearmTab;
    mSidearmTab->setImage(interfaceImage(upgradeImage("sidearm_btn.tga")));
    mSidearmTab->setFocusImage(interfaceImage(upgradeImage("sidearm_btn_OVER.tga")));
    root.addChild(mSidearmTab);

    // Both panels link their bottom row to OK and Reset and are added to the root, so those must
    // exist by now.
    mRiflePanel = buildPanel(rifleClass);
    mSidearmPanel = buildPanel(sidearmClass);

    addLabel(root, mSmallFont, 0.05f * g.w2, 0.117f * g.h2, 0.27f * g.w2, 0.217f * g.h2)
        ->setText(text("menu_upgrades_pointsavailable"));
    // The label reads the string through this pointer, so refresh only has to change mPointsText.
    // The same holds for the title and description strings that onLevelHover fills.
    addLabel(root, mTextFont, 0.364f * g.w2, 0.117f * g.h2, 0.584f * g.w2, 0.217f * g.h2)->mWideSource = &mPointsText;
    addLabel(root, mTitleFont, 0.1f * g.w2, 0.025f * g.h2, 0.2f * g.w2, 0.125f * g.h2)
        ->setText(text("menu_upgrades_wpnupgrades"));
    addLabel(root, mTextFont, 0.47f * g.w2, 0.58f * g.h2, 1.23f * g.w2, 0.58f * g.h2)->mWideSource = &mTitleText;
    // The description starts below the title by three line heights, scaled by h2. The substitute
    // 0.06 / 1.8 is the text font's size over its cell ratio.
    const float descriptionTop =
        0.58f * g.h2 + 3.0f * g.h2 * (mTextFont.isValid() ? mTextFont->getLineHeight() : 0.06f / 1.8f);
    gui::Text* description = addLabel(root, mSmallFont, 0.47f * g.w2, descriptionTop, 1.23f * g.w2, 0.58f * g.h2);
    description->mWideSource = &mDescriptionText;
    description->mMultiLine = true;
    // This rectangle is only a start; updateHint moves the label to hintBox.
    mHintLabel = addLabel(root, mSmallFont, 0.47f * g.w2, 0.58f * g.h2, 1.23f * g.w2, 0.58f * g.h2);
    mHintLabel->setText(text("menu_upgrades_hint"));
    mHintLabel->mMultiLine = true;

    // The tabs and the top row reach each other; OK and Reset sit side by side.
    for (gui::Window* panel : {mRiflePanel, mSidearmPanel}) {
        // Only the way up from each panel is fixed here. The way down from a tab depends on which
        // panel is visible and is set by showPanel.
        const int gunClass = panel == mRiflePanel ? rifleClass : sidearmClass;
        LevelButton* const* row = mLevelButtons[gunClass][0];
        row[0]->mNeighbours[gui::guiUp] = mRifleTab;
        row[1]->mNeighbours[gui::guiUp] = mRifleTab;
        row[2]->mNeighbours[gui::guiUp] = mSidearmTab;
    }
    mRifleTab->mNeighbours[gui::guiRight] = mSidearmTab;
    mSidearmTab->mNeighbours[gui::guiLeft] = mRifleTab;
    mOkButton->mNeighbours[gui::guiRight] = mResetButton;
    mResetButton->mNeighbours[gui::guiLeft] = mOkButton;
    // Needs both panels, both tabs and their rows, since it writes to all of them.
    showPanel(mRiflePanel);

    mUnpurchasedImage = interfaceImage(upgradeImage("unpurchased.tga"));
    // One picture per level, numbered from 1 in the file name but stored from 0; refresh uses
    // level - 1 as the index.
    for (int i = 0; i < 3; ++i)
        mPurchasedImages[static_cast<std::size_t>(i)] =
            interfaceImage(upgradeImage("purchased") + std::to_string(i + 1) + ".tga");
    mUnconfirmedImage = interfaceImage(upgradeImage("purchased_unconfirmed.tga"));
    root.mDefaultChild = mOkButton;

    // The character upgrade files are read now, not when the menu opens.
    for (const char* file : {"base/character/player.guy", "base/character/player1.guy",
                             "base/character/player2.guy", "base/character/player3.guy"})
        getPlayerUpgradeText(file);
    // Ends the stretch begun by whiteMenuDefaults; an early return added above would leave the
    // white defaults in force.
    gui::defaults = saved;
}

// Makes the grid of one weapon class, a row per kind and a column per level, and links the cells
// for menu navigation. All buttons are created first, because a cell links to neighbours on its
// right and below.
gui::Window* UpgradeMenu::buildPanel(std::int32_t gunClass) {
    const Layout& g = layout;
    auto* panel = new gui::Window;
    panel->setRect(0.046f * g.w2, 0.14f * g.h2, 0.951f * g.w2, 0.544f * g.h2);
    gui::Control::assignColor(panel->mColor, 0.0f, 0.0f, 0.0f, 0.0f);
    mRoot->addChild(panel);
    for (int kind = 0; kind < 4; ++kind)
        for (int level = 1; level <= levels; ++level)
            addLevelButton(panel, gunClass, kind, level);
    auto& rows = mLevelButtons[gunClass];
    for (int kind = 0; kind < 4; ++kind)
        for (int i = 0; i < levels; ++i) {
            // Cells at the rim get no link outwards here. The top row is joined to the tabs in
            // build, the bottom row to OK and Reset just below.
            if (i > 0)
                rows[kind][i]->mNeighbours[gui::guiLeft] = rows[kind][i - 1];
            if (i + 1 < levels)
                rows[kind][i]->mNeighbours[gui::guiRight] = rows[kind][i + 1];
            if (kind > 0)
                rows[kind][i]->mNeighbours[gui::guiUp] = rows[kind - 1][i];
            if (kind < 3)
                rows[kind][i]->mNeighbours[gui::guiDown] = rows[kind + 1][i];
        }
    // The first two columns lead down to OK and the third to Reset, which sits right of it.
    rows[3][0]->mNeighbours[gui::guiDown] = mOkButton;
    rows[3][1]->mNeighbours[gui::guiDown] = mOkButton;
    rows[3][2]->mNeighbours[gui::guiDown] = mResetButton;
    panel->mDefaultChild = rows[0][0];
    return panel;
}

UpgradeMenu::LevelButton* UpgradeMenu::addLevelButton(gui::Window* panel, std::int32_t gunClass, std::int32_t kind,
                                                      std::int32_t level) {
    const Layout& g = layout;
    const Ref<Texture> confirm = interfaceImage(upgradeImage("confirm.tga"));
    const float height = 0.205f * g.w2 * heightOverWidth(confirm);
    // Columns touch each other: level 1 starts at 0.29 of w2, and level 3 ends at 0.29 + 3 * 0.205
    // = 0.905, the panel's right edge. Rows are stacked without gaps in the same way.
    const float x = 0.29f * g.w2 + static_cast<float>(level - 1) * 0.205f * g.w2;
    const float y = 0.071f * g.h2 + static_cast<float>(kind) * height;
    const std::int32_t cost = mCosts[gunClass][kind][level - 1];
    Ref<UpgradeParam> param(new UpgradeParam{this, gunClass, kind, cost, level});
    // This reference keeps the parameter alive, as the button gets only the plain pointer.
    mParams.push_back(param);

    auto* button = new LevelButton;
    button->setCallbackParam(param.get(), false);
    button->mClick = &UpgradeMenu::onLevelClick;
    button->mHover = &UpgradeMenu::onLevelHover;
    mLevelButtons[gunClass][kind][level - 1] = button;
    button->setFont(mTextFont);
    if (cost == 1)
        button->setText(u"1 " + text("menu_upgrades_singlepoint"));
    else
        button->setText(digits(cost) + u" " + text("menu_upgrades_multipoints"));
    gui::Control::assignColor(button->mColor, 1.0f, 1.0f, 1.0f, 1.0f);
    // refresh disables levels that are already owned; at full brightness their picture is not
    // dimmed.
    button->mDisabledBrightness = 1.0f;
    button->mDrawFrame = false;
    button->setRect(x, y, x + 0.205f * g.w2, y + height);
    button->mPadX = 0.012f * g.w2;
    button->mPadY = 0.012f * g.h2;
    button->setImage(confirm);
    button->setFocusImage(interfaceImage(upgradeImage("confirm_Over.tga")));
    panel->addChild(button);

    // The row's name is added once, with its first button.
    if (level == 1) {
        // Indexed by kind; the order must match kindKeys in onLevelHover, or a row would show
        // another row's description.
        static const char* const rowKeys[] = {"rateoffire", "reloadspeed", "clipsize", "accuracy"};
        std::u16string name = text(std::string("menu_upgrades_property_") + rowKeys[kind]);
        // Short names are filled up with spaces to 22 characters, so one of 8 gets 14; longer
        // names stay as they are.
        if (name.size() < 22)
            name.append(22 - name.size(), u' ');
        addLabel(*panel, mTextFont, 0.02f * g.w2, y - 0.014f * g.h2, 0.12f * g.w2, y + 0.086f * g.h2)->setText(name);
    }
    return button;
}

// Switches between the two weapon classes. Both panels are hidden before the wanted one is shown,
// so whichever was visible before, just one remains. An argument other than the rifle panel is
// treated as the sidearm panel.
void UpgradeMenu::showPanel(gui::Window* panel) {
    hideMenuControl(mRiflePanel);
    hideMenuControl(mSidearmPanel);
    showMenuControl(panel);
    const bool rifle = panel == mRiflePanel;
    const int gunClass = rifle ? rifleClass : sidearmClass;
    auto& rows = mLevelButtons[gunClass];
    // Tabs, OK and Reset are shared by both panels. Their links are turned to the visible one,
    // otherwise navigation would move the focus to a hidden button.
    mRifleTab->mNeighbours[gui::guiDown] = rows[0][1];
    mSidearmTab->mNeighbours[gui::guiDown] = rows[0][2];
    mOkButton->mNeighbours[gui::guiUp] = rows[3][1];
    mResetButton->mNeighbours[gui::guiUp] = rows[3][2];
    MenuButton* selected = rifle ? mRifleTab : mSidearmTab;
    MenuButton* other = rifle ? mSidearmTab : mRifleTab;
    // The chosen tab wears its selected picture until the other is chosen; the other goes back to
    // its normal one, since it may have been the chosen tab before.
    selected->setImage(rifle ? mRifleTabSelectedImage : mSidearmTabSelectedImage);
    selected->setFocusImage(rifle ? mRifleTabFocusImage : mSidearmTabFocusImage);
    gui::Control::assignColor(selected->mTextColor, 0.9764706f, 0.6470588f, 0.0745098f, 1.0f);
    other->setImage(rifle ? mSidearmTabImage : mRifleTabImage);
    other->setFocusImage(rifle ? mSidearmTabFocusImage : mRifleTabFocusImage);
    gui::Control::assignColor(other->mTextColor, 1.0f, 1.0f, 1.0f, 1.0f);
}

// Repaints all level buttons from the two tables. With 1 in mAtOpen and 2 in mEdit, level 1 shows
// as purchased and is disabled, level 2 as unconfirmed and level 3 as unpurchased.
void UpgradeMenu::refresh() {
    mPointsText = digits(mEdit.points);
    for (int c = 0; c < classes; ++c)
        for (int k = 0; k < kinds; ++k)
            for (int j = 1; j <= levels; ++j) {
                LevelButton* button = mLevelButtons[c][k][j - 1];
                if (!button)
                    continue;
                // Reset first, because an earlier table may have disabled this button.
                button->mEnabled = true;
                if (mAtOpen.get(c, k) < j) {
                    if (mEdit.get(c, k) < j) {
                        button->setImage(mUnpurchasedImage);
                        gui::Control::assignColor(button->mTextColor, 1.0f, 1.0f, 1.0f, 1.0f);
                    } else {
                        button->setImage(mUnconfirmedImage);
                        gui::Control::assignColor(button->mTextColor, 0.2f, 0.2f, 0.3f, 1.0f);
                    }
                } else {
                    button->setImage(mPurchasedImages[static_cast<std::size_t>(j - 1)]);
                    // Levels owned at opening can't be clicked, so onLevelClick can't sell them
                    // back.
                    button->mEnabled = false;
                    gui::Control::assignColor(button->mTextColor, 0.2f, 0.2f, 0.3f, 1.0f);
                }
            }
}

// With both tables equal nothing is unconfirmed, which is how Reset drops the purchases made since
// opening.
void UpgradeMenu::setState(const UpgradeTable& table) {
    mEdit = table;
    mAtOpen = table;
    refresh();
}

// Buys up to the clicked level, or sells it if it is the current one. Returns false only when
// there is nothing to spend.
bool UpgradeMenu::onLevelClick(UpgradeParam* param) {
    UpgradeMenu& menu = *param->menu;
    std::int32_t points = menu.mEdit.points;
    const std::int32_t current = menu.mEdit.get(param->gunClass, param->kind);
    std::int32_t level = current;
    if (current == param->level) {
        // The top level bought since opening is sold back.
        points += param->cost;
        // One level is given back per click, for the price it was bought at.
        level = param->level - 1;
    } else {
        if (points == 0)
            return false;
        std::int32_t spent = 0;
        // Missing lower levels are bought on the way, as far as the points reach. With 6 points
        // and no level yet, a click on level 3 pays 2 + 3, stops before the 5 and leaves level 2
        // and 1 point. For a level below the current one the loop does not run and nothing
        // changes.
        for (std::int32_t next = current + 1; next <= param->level; ++next) {
            const std::int32_t cost = menu.mCosts[param->gunClass][param->kind][next - 1];
            if (spent + cost > points)
                break;
            spent += cost;
            level = next;
        }
        points -= spent;
    }
    menu.mEdit.points = points;
    menu.mEdit.set(param->gunClass, param->kind, level);
    menu.refresh();
    // The focus stays on the clicked button even if the points reached only a lower level.
    gui::setFocus(menu.mLevelButtons[param->gunClass][param->kind][param->level - 1], true);
    return true;
}

void UpgradeMenu::onLevelHover(UpgradeParam* param) {
    UpgradeMenu& menu = *param->menu;
    static const char* const kindKeys[] = {"rateoffire", "reloadspeed", "clipsize", "accuracy"};
    // A kind outside the table leaves the previous title and description standing.
    if (param->kind >= 0 && param->kind < 4) {
        menu.mTitleText = text(std::string("menu_upgrades_title_") + kindKeys[param->kind]);
        menu.mDescriptionText = text(std::string("menu_upgrades_description_") + kindKeys[param->kind]);
    }
    menu.refresh();
}

bool UpgradeMenu::onRifleTab(UpgradeMenu* menu) {
    menu->showPanel(menu->mRiflePanel);
    return true;
}

bool UpgradeMenu::onSidearmTab(UpgradeMenu* menu) {
    menu->showPanel(menu->mSidearmPanel);
    return true;
}

bool UpgradeMenu::onReset(UpgradeMenu* menu) {
    // Reads the table from the player again; without a player the edits are kept.
    if (Player* player = Player::current())
        menu->setState(player->mainWeapons.upgradeTable);
    return true;
}

bool UpgradeMenu::onOk(UpgradeMenu* menu) {
    // Closing leaves mEdit alone, so it can still be applied afterwards. The event for the level
    // is therefore posted before the player has the upgrades.
    menu->setOpen(false);
    if (Player* player = Player::current())
        player->applyUpgrades(menu->mEdit);
    if (InputTranslator* input = getInputTranslator())
        input->reset();
    return true;
}

// Opening builds the menu if needed, makes it modal and loads the player's table; closing removes
// it and tells the level.
void UpgradeMenu::setOpen(bool open) {
    if (open) {
        if (mRoot.isNull())
            build();
        // A second open must not push the root again or overwrite edits in progress.
        if (mOpen)
            return;
        mOpen = true;
        showMenuControl(mRoot.get());
        gui::pushModal(mRoot.get());
        gui::setFocus(mRoot.get(), true);
        upgradeMenuOpened = true;
        // Without a player the tables keep whatever they held before.
        if (Player* player = Player::current())
            setState(player->mainWeapons.upgradeTable);
        return;
    }
    // Only the modal depends on the menu being open; the event below is posted by a closing call
    // even if the menu was closed already.
    if (mOpen) {
        mOpen = false;
        gui::popModal();
    }
    Level* level = currentLevelPointer();
    // No object name or no current level means nobody to tell.
    if (mNotifyObject.empty() || !level)
        return;
    if (Ref<Object> target = level->findObject(mNotifyObject); target.isValid())
        target->postEvent(EventFactory::create(eventActivate));
}

void UpgradeMenu::updateHint(float) {
    // The static initialiser runs once, so the variables are bound at the first call only. They
    // point into hintBox, which lives as long as the program.
    static const bool bound = [] {
        bindConsoleVariable("hint.x", &hintBox.x);
        bindConsoleVariable("hint.y", &hintBox.y);
        bindConsoleVariable("hint.w", &hintBox.w);
        bindConsoleVariable("hint.h", &hintBox.h);
        return true;
    }();
    (void)bound;
    // Null until build has run, so calls before the first opening do nothing more.
    if (!mHintLabel)
        return;
    // Text and place are set at every call, so a changed translation or console value is picked up
    // without a rebuild.
    mHintLabel->setText(text("menu_upgrades_hint"));
    mHintLabel->setRect(hintBox.x, hintBox.y, hintBox.x + hintBox.w, hintBox.y + hintBox.h);
}

} // namespace zv
