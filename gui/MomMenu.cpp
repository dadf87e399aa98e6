/*
 * Runs a two-screen mission hub: a scrolling grid of level buttons, and a briefing with a slide
 * show. Opening the hub rebuilds the grid from the level table, pressing a button swaps the grid
 * for the briefing, and accepting hands the chosen path to a portal object in the current level.
 * Leaving the hub by Back on the grid or by Accept also fires a trigger looked up by name in that
 * level. The hub has at most one of its two windows on the modal stack, so every switch pops one
 * before pushing the other. Pointers to inner controls are borrowed from the window trees and must
 * be reset whenever a tree is emptied.
 */
#include "gui/MomMenu.h"

#include "core/InputTranslator.h"
#include "core/Translation.h"
#include "gui/Font.h"
#include "gui/HubMenus.h"
#include "gui/SlideShow.h"
#include "gui/SlidingWindow.h"
#include "gui/Window.h"
#include "sound/SoundEffect.h"
#include "world/Level.h"
#include "world/TimePortalObject.h"
#include "world/Trigger.h"
#include "world/TriggerObject.h"

namespace zv {

MomMenu momMenu;

namespace {

// The panel of both screens, centred, in the screen's child space.
constexpr float panelWidth = 0.893333f;
constexpr float panelHeight = 0.67f;

// An invalid font skips the settings and is returned as it is, so callers pass it on to setFont
// unchecked.
Ref<Font> hubFont(float size, float cellRatio) {
    Ref<Font> font = getFont("base/interface/cvlfont.tga", true);
    if (font.isValid()) {
        font->setBlendMode(3);
        font->setSize(size);
        font->setCellRatio(cellRatio);
        font->setSpacing(0.145f);
    }
    return font;
}

const std::u16string& text(const char* key) {
    return getTranslation(0, key);
}

gui::Picture* addPicture(gui::Control& parent, const char* path, float left, float top, float right, float bottom) {
    auto* picture = new gui::Picture;
    picture->setRect(left, top, right, bottom);
    picture->setImage(interfaceImage(path));
    parent.addChild(picture);
    return picture;
}

gui::Text* addLabel(gui::Control& parent, const char* key, const Ref<Font>& font, float left, float top, float right,
                    float bottom) {
    auto* label = new gui::Text;
    label->setRect(left, top, right, bottom);
    label->setFont(font);
    label->mTextAlign = 2;
    gui::Control::assignColor(label->mColor, 1.0f, 1.0f, 1.0f, 1.0f);
    gui::Control::assignColor(label->mTextColor, 1.0f, 1.0f, 1.0f, 1.0f);
    label->setText(text(key));
    parent.addChild(label);
    return label;
}

gui::CallbackButton<MomMenu>* addHubButton(MomMenu& hub, gui::Control& parent, const char* key, float left,
                                           float right, bool (*click)(MomMenu*)) {
    auto* button = new gui::CallbackButton<MomMenu>;
    // Starts just below the panel's height of 0.67, so the hub buttons hang under the panel rather
    // than inside it.
    button->setRect(left, 0.675f, right, 0.785f);
    button->mDrawFrame = false;
    gui::Control::assignColor(button->mColor, 1.0f, 1.0f, 1.0f, 1.0f);
    button->setImage(interfaceImage("base/interface/upgrades/confirm.tga"));
    button->setFocusImage(interfaceImage("base/interface/upgrades/confirm_over.tga"));
    button->setFont(hub.mLargeFont);
    button->mTextAlign = 1;
    button->mTextOffsetX = 0.033325f;
    button->mTextOffsetY = -0.0075f;
    button->setText(text(key));
    // The click handlers are plain function pointers, so the hub travels as the callback parameter
    // and comes back as their argument.
    button->setCallbackParam(&hub, false);
    button->mClick = click;
    parent.addChild(button);
    return button;
}

// A screen (reused when it exists, emptied) and its centred panel.
gui::Window* prepareScreen(gui::Window*& screen, float aspect) {
    // The pointer is taken by reference, so a new window lands directly in the hub's member.
    // Pointers to the old children are stale after the next call, and each builder resets its own.
    if (!screen)
        screen = new gui::Window;
    screen->removeAllChildren();
    screen->setRect(0.0f, 0.0f, aspect, 1.0f);
    gui::Control::assignColor(screen->mColor, 0.0f, 0.0f, 0.15f, 0.0f);
    return screen;
}

gui::Window* addPanel(gui::Window& screen, float aspect) {
    auto* panel = new gui::Window;
    // Half the panel width on either side of the middle: with an aspect of 4/3 this runs from 0.22
    // to about 1.113, which is panelWidth, and 0.165 to 0.835 is panelHeight.
    panel->setRect(aspect / 2.0f - 0.4466667f, 0.165f, aspect / 2.0f + 0.4466666f, 0.835f);
    gui::Control::assignColor(panel->mColor, 0.0f, 0.0f, 0.0f, 0.0f);
    screen.addChild(panel);
    // First link in a chain of default children: screen to panel, then panel to Accept or to the
    // grid, and the grid to one mission button.
    screen.mDefaultChild = panel;
    return panel;
}

void resetInput() {
    if (InputTranslator* input = getInputTranslator())
        input->reset();
}

} // namespace

// ---------------------------------------------------------------------------
// Level buttons

SelectLevelButton::~SelectLevelButton() = default;

// Acts on the press itself. selectLevel hides the grid but doesn't rebuild it, so this button and
// its path strings outlive the call.
bool SelectLevelButton::onMouseDown(float x, float y) {
    Button::onMouseDown(x, y);
    if (hub)
        hub->selectLevel(levelPath, slideShowPath);
    return true;
}

// The range test relies on the four direction codes being consecutive from guiLeft to guiDown. The
// result is true even when the base did not handle the action.
bool SelectLevelButton::onGuiAction(int action) {
    const bool handled = Control::onGuiAction(action);
    // Only a move: passing Back or Accept on as well would act twice.
    if (handled && mParent && action >= gui::guiLeft && action <= gui::guiDown)
        mParent->onGuiAction(action);
    return true;
}

// ---------------------------------------------------------------------------
// The hub

MomMenu::MomMenu() = default;

MomMenu::~MomMenu() {
    delete mBriefingWindow;
    delete mLevelSelectWindow;
}

// Does nothing unless the hub is open, so it can be called at any time. It pops only when one of
// the hub's own windows is on top, leaving a modal of another menu in place.
void MomMenu::closeScreens() {
    if (!mOpen)
        return;
    if (gui::topModal() == mLevelSelectWindow || gui::topModal() == mBriefingWindow)
        gui::popModal();
    gui::setFocus(nullptr, true);
    hideMenuControl(mLevelSelectWindow);
    hideMenuControl(mBriefingWindow);
    mOpen = false;
}

void MomMenu::build() {
    // A rebuild deletes the screens' controls, the focused one among them.
    closeScreens();
    const gui::Defaults saved = whiteMenuDefaults();
    // Both fonts have to exist before the screens are built, because the labels, hub buttons and
    // level names take them from these members.
    mSmallFont = hubFont(0.06f, 8.0f / 3.0f);
    mLargeFont = hubFont(0.081f, 3.24f);
    // The briefing comes first because it creates the slide show, which addLevelButton uses to
    // load each level's show while the grid is built.
    buildBriefing();
    buildLevelSelect();
    gui::defaults = saved;
}

void MomMenu::buildBriefing() {
    const float s = interfaceAspect();
    gui::Window* screen = prepareScreen(mBriefingWindow, s);
    // The old slide show went with the screen's children, so the pointer is cleared until the new
    // one is made below.
    mSlideShow = nullptr;
    addPicture(*screen, "base/interface/levelselect/mom_screen_bg.tga", 0.0f, 0.0f, s, 1.0f);
    gui::Window* panel = addPanel(*screen, s);
    addPicture(*panel, "base/interface/levelselect/missionbriefbg.tga", 0.0f, 0.0f, panelWidth, panelHeight);
    addLabel(*panel, "mommenu_lvlselect_missioninfo", mLargeFont, 0.2316667f, 0.025f, 0.6616666f, 0.085f);
    addLabel(*panel, "mommenu_lvlselect_objectives", mSmallFont, 0.0285f, 0.0955f, 0.345f, 0.1535f);
    gui::Button* back = addHubButton(*this, *panel, "mommenu_lvlselect_back", 0.0f, 0.28f, &MomMenu::onBriefingBack);
    panel->mCancelTarget = back;
    gui::Button* accept =
        addHubButton(*this, *panel, "mommenu_lvlselect_accept", 0.6133333f, 0.8933333f, &MomMenu::onBriefingAccept);
    panel->mDefaultChild = accept;
    // Linked by hand in both directions: left from Accept reaches Back, and right from Back
    // returns.
    accept->mNeighbours[gui::guiLeft] = back;
    back->mNeighbours[gui::guiRight] = accept;
    mSlideShow = new gui::SlideShow;
    mSlideShow->setRect(0.3626667f, 0.105f, 0.856f, 0.627f);
    panel->addChild(mSlideShow);
}

void MomMenu::buildLevelSelect() {
    const float s = interfaceAspect();
    gui::Window* screen = prepareScreen(mLevelSelectWindow, s);
    // These pointed into the tree just emptied. Clearing the level buttons also matters because
    // hidden levels get no new one, and the passes below use null to skip them.
    mLevelGrid = nullptr;
    mLevelSelectBack = nullptr;
    for (LevelInfo& level : mLevels)
        level.button = nullptr;
    gui::Picture* backdrop =
        addPicture(*screen, "base/interface/levelselect/mom_screen_bg.tga", 0.0f, 0.0f, s, 1.0f);
    gui::Control::assignColor(backdrop->mColor, 1.0f, 1.0f, 1.0f, 0.2f);
    gui::Window* panel = addPanel(*screen, s);
    addPicture(*panel, "base/interface/levelselect/level_select_bg.tga", 0.0f, 0.0f, panelWidth, panelHeight);
    addLabel(*panel, "mommenu_lvlselect_missionselect", mLargeFont, 0.2576667f, 0.025f, 0.6616666f, 0.085f);
    mLevelSelectBack =
        addHubButton(*this, *panel, "mommenu_lvlselect_back", 0.0f, 0.28f, &MomMenu::onLevelSelectBack);
    screen->mCancelTarget = mLevelSelectBack;
    panel->mCancelTarget = mLevelSelectBack;

    auto* grid = new gui::SlidingWindow;
    mLevelGrid = grid;
    grid->setRect(0.0f, 0.085f, panelWidth, 0.61f);
    gui::Control::assignColor(grid->mColor, 0.0f, 0.0f, 0.15f, 0.0f);
    grid->mScrollX = false;
    grid->mScrollY = true;
    grid->mContentWidth = panelWidth;
    // Nine row steps of 0.176. The visible part is 0.525 high, or roughly three rows.
    grid->mContentHeight = 1.584f;
    grid->mFollowFocus = true;
    panel->mDefaultChild = grid;
    // A negative row keeps a level out of the grid. Column 0 is centred at about 0.445 after the
    // scaling in addLevelButton, close to the panel's middle of 0.447, so columns count outwards
    // from the centre.
    for (LevelInfo& level : mLevels)
        if (level.row >= 0)
            addLevelButton(level, 0.224f + 0.205f * static_cast<float>(level.column),
                           0.176f * static_cast<float>(level.row));
    panel->addChild(grid);

    // The first focus: the first mission still to play, else the first of
    // the table.
    const LevelInfo* focusLevel = nullptr;
    for (const LevelInfo& level : mLevels)
        if (level.button && isLevelAvailable(level.id) && !isLevelCompleted(level.id)) {
            focusLevel = &level;
            break;
        }
    float focusRow = 0.0f;
    if (focusLevel)
        focusRow = static_cast<float>(focusLevel->row);
    else if (!mLevels.empty())
        focusLevel = &mLevels.front();

    // Gives null both for an id not in the table and for a level without a button, which leaves
    // that direction unlinked.
    const auto buttonOf = [this](std::int32_t id) -> SelectLevelButton* {
        for (const LevelInfo& level : mLevels)
            if (level.id == id)
                return level.button;
        return nullptr;
    };
    // A separate pass, since a neighbour may stand later in the table and its button must already
    // exist. Neighbours are stored as level ids, with -1 for none.
    for (const LevelInfo& level : mLevels) {
        if (!level.button)
            continue;
        for (int k = 0; k < 4; ++k) {
            const std::int32_t neighbour = level.neighbours[static_cast<std::size_t>(k)];
            if (neighbour == -1 || !isLevelAvailable(neighbour))
                continue;
            level.button->mNeighbours[k] = buttonOf(neighbour);
        }
        // A button with nothing below it leads down to Back. Back has a single upward link, so the
        // last such level in table order keeps it.
        if (!level.button->mNeighbours[gui::guiDown]) {
            level.button->mNeighbours[gui::guiDown] = mLevelSelectBack;
            mLevelSelectBack->mNeighbours[gui::guiUp] = level.button;
        }
    }
    if (focusLevel)
        grid->mDefaultChild = focusLevel->button;
    // The offset is 0 for row 2 and drops by one row step for each row further down: row 5 gives
    // 0.352 - 0.88 = -0.528, while row 0 gives 0.352.
    grid->scroll(0.0f, 0.352f - 0.176f * focusRow, true);
    grid->scroll(0.0f, 0.352f - 0.176f * focusRow, false);
}

// Needs mLevelGrid to be set, and leaves level.button null when the level is not shown.
void MomMenu::addLevelButton(LevelInfo& level, float x, float y) {
    // Runs before the availability check, so hidden levels have their shows loaded too. Whichever
    // was loaded last doesn't matter, as selectLevel loads the chosen one again.
    if (mSlideShow)
        mSlideShow->load(level.slideShowPath, true);
    const bool available = isLevelAvailable(level.id);
    // With lockedMissions set an unavailable level vanishes from the grid; otherwise it gets a
    // disabled thumbnail and a masked name.
    if (!available && lockedMissions)
        return;
    // Only x is scaled by 4/3. Column 1 passes x = 0.429, giving a cell from 0.572 to about 0.865.
    const float x0 = 4.0f / 3.0f * x, x1 = x0 + 4.0f / 3.0f * 0.22f, y0 = y, y1 = y + 0.2f;
    auto* button = new SelectLevelButton;
    button->hub = this;
    // An empty path marks the button as not playable; selectLevel returns at once on it.
    button->levelPath = available ? level.levelPath : std::string();
    button->slideShowPath = level.slideShowPath;
    button->setText(u"");
    button->mDrawFrame = false;
    gui::Control::assignColor(button->mColor, 1.0f, 1.0f, 1.0f, 1.0f);
    // Cells overlap, being 0.2 high on a row step of 0.176. The inset shrinks the button to 0.175,
    // so neighbouring rows just clear each other.
    button->setRect(x0 + 0.0166667f, y0 + 0.0125f, x1 - 0.0166667f, y1 - 0.0125f);
    button->mPadX = 0.0166667f;
    button->mPadY = 0.0125f;
    if (available) {
        button->setImage(interfaceImage(level.upThumbnail));
        button->setFocusImage(interfaceImage(level.rolloverThumbnail));
    } else {
        button->setImage(interfaceImage(level.disabledThumbnail));
    }
    level.button = button;
    mLevelGrid->addChild(button);
    if (isLevelCompleted(level.id)) {
        gui::Control::assignColor(button->mColor, 1.0f, 1.0f, 1.0f, 0.8f);
        auto* mark = new gui::Picture;
        // Covers the whole cell, not the inset button, so the mark reaches past the thumbnail's
        // edges.
        mark->setRect(x0, y0, x1, y1);
        mark->setImage(plainInterfaceImage("base/interface/levelselect/completed.tga"));
        mLevelGrid->addChild(mark);
    }
    auto* name = new gui::Text;
    name->setFont(mSmallFont);
    name->mAutoFit = true;
    name->setRect(x0 + 0.026f, y0 + 0.142f, x1 - 0.026f, y0 + 0.167f);
    if (available) {
        name->setText(level.displayName);
        gui::Control::assignColor(name->mTextColor, 1.0f, 1.0f, 1.0f, 1.0f);
    } else {
        name->setText(u"???");
        gui::Control::assignColor(name->mTextColor, 0.8f, 0.8f, 0.8f, 1.0f);
    }
    mLevelGrid->addChild(name);
}

void MomMenu::open() {
    // Opening again rebuilds the grid under the focus: leave it first.
    closeScreens();
    if (!mLevelSelectWindow || !mBriefingWindow)
        build();
    // Done on every opening, so missions completed or unlocked since the last one show up. The
    // briefing is kept, as its content is loaded on selection.
    buildLevelSelect();
    showMenuControl(mLevelSelectWindow);
    hideMenuControl(mBriefingWindow);
    gui::pushModal(mLevelSelectWindow);
    gui::setFocus(mLevelSelectWindow, true);
    mOpen = true;
}

// Both arguments refer to strings inside the pressed button, so the grid must not be rebuilt
// before they have been used and copied.
void MomMenu::selectLevel(const std::string& levelPath, const std::string& slideShowPath) {
    if (levelPath.empty())
        return;
    // With lockedMissions set, a completed mission can't be chosen again; the grid simply stays
    // open.
    if (lockedMissions && isLevelCompletedByName(levelPath))
        return;
    hideMenuControl(mLevelSelectWindow);
    gui::popModal();
    if (mSlideShow) {
        mSlideShow->load(slideShowPath, true);
        mSlideShow->start();
    }
    // Only remembered here. The portal is not touched until the briefing is accepted.
    mChosenLevel = levelPath;
    showMenuControl(mBriefingWindow);
    mBriefingWindow->setFocused(true, false);
    gui::setFocus(mBriefingWindow, true);
    gui::pushModal(mBriefingWindow);
}

// Returns to the existing grid without rebuilding it and focuses the grid rather than the screen.
// The chosen path stays set, and the next selection overwrites it.
bool MomMenu::onBriefingBack(MomMenu* hub) {
    hideMenuControl(hub->mBriefingWindow);
    gui::popModal();
    showMenuControl(hub->mLevelSelectWindow);
    gui::setFocus(hub->mLevelGrid, true);
    gui::pushModal(hub->mLevelSelectWindow);
    if (hub->mSlideShow)
        hub->mSlideShow->stop();
    return true;
}

// Leaves the hub without a mission: the choice is dropped and the portal keeps its destination,
// but the deactivation trigger still fires.
bool MomMenu::onLevelSelectBack(MomMenu* hub) {
    hideMenuControl(hub->mLevelSelectWindow);
    gui::popModal();
    resetInput();
    hub->mChosenLevel.clear();
    hub->deactivate();
    hub->mOpen = false;
    return true;
}

bool MomMenu::onBriefingAccept(MomMenu* hub) {
    hideMenuControl(hub->mBriefingWindow);
    gui::popModal();
    resetInput();
    if (hub->mSlideShow)
        hub->mSlideShow->stop();
    if (Level* level = currentLevelPointer()) {
        Ref<Object> portal = level->findObject("MomsPortal");
        auto* timePortal = dynamic_cast<TimePortalObject*>(portal.get());
        // The destination is set before deactivate fires the trigger, so anything the trigger
        // starts already finds it. Without a matching portal the hub still closes and the choice
        // has no effect.
        if (timePortal && portal->getKind() == TimePortalObject::kind)
            timePortal->setDestination(hub->mChosenLevel);
        hub->deactivate();
    }
    hub->mOpen = false;
    return false;
}

// Activates the trigger held by the level's "MomMenuDeactivate" object. A missing level, object or
// trigger, or an object of another kind, makes this a quiet no-op.
void MomMenu::deactivate() {
    Level* level = currentLevelPointer();
    if (!level)
        return;
    Ref<Object> object = level->findObject("MomMenuDeactivate");
    auto* volume = dynamic_cast<TriggerObject*>(object.get());
    // The kind is compared as well as the cast, so a derived class reporting a different kind is
    // turned away.
    if (!volume || object->getKind() != TriggerObject::kind)
        return;
    if (Ref<Trigger> trigger = volume->getTrigger(); trigger.isValid())
        trigger->activate();
}

void MomMenu::destroyScreens() {
    // Popped before the deletes, so the modal stack is not left holding a deleted window.
    if (gui::topModal() == mLevelSelectWindow || gui::topModal() == mBriefingWindow)
        gui::popModal();
    delete mBriefingWindow;
    delete mLevelSelectWindow;
    // Null windows make the next open call build again, and the borrowed pointers below are
    // cleared because their controls went with the windows.
    mBriefingWindow = nullptr;
    mLevelSelectWindow = nullptr;
    mLevelGrid = nullptr;
    mSlideShow = nullptr;
    mLevelSelectBack = nullptr;
    for (LevelInfo& level : mLevels)
        level.button = nullptr;
    mOpen = false;
}

} // namespace zv
