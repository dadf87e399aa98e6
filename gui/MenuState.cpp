/*
 * Runs the front end over one widget tree: init() builds the pages and the message box under
 * mRoot, enter() puts that tree on the modal stack and chooses a page, and leave() takes it off
 * again. In between, update() passes time to the menu's sounds, the key capture and the widgets,
 * render() draws the tree and the logo's glow, and postFrame() carries out a requested resume.
 * Click functions are static and get the menu as a pointer. The world stands still from enter() to
 * leave(), so the two must stay paired.
 */
#include "gui/MenuState.h"
#include "gui/MomMenu.h"

#include <cmath>
#include <cstdlib>

#include "core/Console.h"
#include "core/ConsoleVariable.h"
#include "core/FileList.h"
#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/LogChannel.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "core/Translation.h"
#include "states/ConsolePanel.h"
#include "states/GameState.h"
#include "states/IdleState.h"
#include "states/LoadingState.h"
#include "states/SDLBootState.h"
#include "gui/Draw2D.h"
#include "gui/Font.h"
#include "gui/MenuState_local.h"
#include "gui/Window.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEffect.h"
#include "world/Level.h"
#include "world/World.h"

namespace zv {

Ref<Font> menuFontLarge, menuFont, menuFontSmall, menuFontTiny, menuFontMini;
bool resumeRequested = false;

namespace {

// The glow behind the logo: half the side of each square, its place as
// fractions of the logo's size, its alpha scale, its turning speed (degrees
// per second before the 0.75 factor) and its pulse speed (radians per
// second).
float glowRadius = 0.28f;
float glowX = 0.595f;
float glowY = 0.49f;
float glowAlpha = 0.6f;
float glowTurnSpeed = 5.0f;
float glowPulseSpeed = 4.0f;
float glowPulse = 0.0f;
float glowTurn = 0.0f;

// The key capture switched the toolkit's navigation off this frame.
bool captureActive = false;

// A cell ratio of 0 leaves the ratio the font came with. A font that is not valid is handed back
// untouched, so users of the menu fonts must expect an empty reference.
Ref<Font> menuFontCopy(const char* sheet, float size, float cellRatio) {
    Ref<Font> font = getFont(sheet, true);
    if (font.isValid()) {
        font->setSize(size);
        if (cellRatio > 0.0f)
            font->setCellRatio(cellRatio);
        font->setSpacing(0.145f);
    }
    return font;
}

// A sound that does not load comes back empty; update() tests for that before it advances the
// focus and select sounds.
Ref<SoundEffect> loadMenuSound(const char* path) {
    Ref<SoundEffect> sound = loadSoundEffect(path, false);
    if (sound.isValid()) {
        sound->setVolume(0.4f);
        sound->setFlat(true);
        sound->setEcho(false);
    }
    return sound;
}

} // namespace

// ---------------------------------------------------------------------------
// Level buttons

bool LevelButton::onMouseDown(float x, float y) {
    Button::onMouseDown(x, y);
    // A chapter starts the campaign afresh: no mission is completed yet, and
    // the loading state gives the player the chapter's start (the standard
    // preset: no upgrades, full ammunition, no extra weapons).
    momMenu.mCompletedLevels.clear();
    // Set before the hook is called, so that the request already stands when the level starts to
    // load.
    newGameRequested = true;
    chapterUpgradePreset = 0;
    chapterWeapons[0] = chapterWeapons[1] = 0;
    // A level that does not start leaves no request for the next load.
    if (!startLevelHook || !startLevelHook(mLevelPath))
        newGameRequested = false;
    return true;
}

// ---------------------------------------------------------------------------
// The state

MenuState::MenuState() = default;

MenuState::~MenuState() {
    // The focus is dropped while the widgets still exist, so that it cannot be left on a control
    // of the deleted tree.
    gui::setFocus(nullptr, true);
    // A run that ends with the menu up leaves its tree on the modal stack,
    // where the next pass after a restart would find it.
    while (mRoot && gui::topModal() == mRoot)
        gui::popModal();
    delete mRoot;
}

float MenuState::aspect() {
    // Worked out at the first call and then kept, so a later change of size does not move the
    // layout. 1920 by 1080 gives about 1.78; a height of 0 gives 4/3 instead of a division by
    // zero.
    static const float a = [] {
        const AppSettings& settings = getAppSettings();
        return settings.height > 0 ? static_cast<float>(settings.width) / static_cast<float>(settings.height)
                                   : 4.0f / 3.0f;
    }();
    return a;
}

bool MenuState::isGameInProgress() {
    return currentLevelPointer() != nullptr && levelHasPlayer();
}

void MenuState::load() {
    BaseState::load();
    gui::Control::assignColor(gui::defaults.color, 0.45f, 0.45f, 0.40f, 0.70f);
    gui::Control::assignColor(gui::defaults.outlineColor, 1.0f, 1.0f, 1.0f, 0.2f);
    gui::Control::assignColor(gui::defaults.textColor, 1.0f, 1.0f, 1.0f, 1.0f);
    gui::defaults.focusSound = loadMenuSound("base/interface/menu/onfocus.wav");
    gui::defaults.selectSound = loadMenuSound("base/interface/menu/onselect.wav");
    if (makeWeaponPackage(makeGunName))
        std::exit(0);
}

void MenuState::init() {
    BaseState::init();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The listener stands unturned at the origin, which suits the updateAtOrigin() calls in
    // update().
    setListenerMatrix(identity);
    const float A = aspect();
    (void)A;

    mGlowTexture = getTexture("base/interface/menu/glow.tga", true);
    if (mGlowTexture.isValid())
        mGlowTexture->contextUpload(false);

    menuFontLarge = menuFontCopy("base/interface/cvlfont_noglow.tga", 0.075f, 0.0f);
    menuFont = menuFontCopy("base/interface/cvlfont_noglow.tga", 0.05f, 0.0f);
    menuFontSmall = menuFontCopy("base/interface/cvlfont_noglow_tiny.tga", 0.035f, 0.0f);
    menuFontTiny = menuFontCopy("base/interface/cvlfont_noglow_tiny.tga", 0.0305f, 1.8484849f);
    menuFontMini = menuFontCopy("base/interface/cvlfont_noglow_tiny.tga", 0.022f, 2.2181818f);

    mMusic = loadSoundEffect("base/interface/menu/menu_music.ogg", false);
    if (mMusic.isValid()) {
        mMusic->setLoop(true);
        mMusic->setFlat(true);
        mMusic->setRelative(true);
        mMusic->music = true;
        mMusic->setEcho(false);
    }

    // A repeated init() replaces the whole tree. mPages holds plain pointers into the old one and
    // has to be emptied along with it.
    delete mRoot;
    mPages.clear();
    mRoot = new gui::Window;
    buildMainPage();
    buildProfilesPage();
    buildLoadPage();
    buildSettingsPage();
    buildControlsPage();
    buildDeathPage();
    buildInstantActionPage();

    // The message box.
    const float a = aspect();
    // The backdrop is not entered in mPages, so hidePages() and disablePages() pass it by;
    // showMessage() and onMessageOk() switch it themselves.
    mMessageBackdrop = new gui::Window;
    mMessageBackdrop->setRect(0.0f, 0.0f, a, 1.0f);
    gui::Control::assignColor(mMessageBackdrop->mColor, 0.0f, 0.0f, 0.0f, 0.8f);
    mRoot->addChild(mMessageBackdrop);
    mMessageBox = new gui::Window;
    // Centred, 30% of the width and 15% of the height: with a = 1.6 the box runs from 0.56 to 1.04
    // across.
    mMessageBox->setRect(a / 2 - 0.15f * a, 0.425f, a / 2 + 0.15f * a, 0.575f);
    gui::Control::assignColor(mMessageBox->mColor, 0.3f, 0.0f, 0.0f, 0.9f);
    mMessageBox->mOutline = true;
    mMessageBackdrop->addChild(mMessageBox);
    mMessageTitle = new gui::Text;
    mMessageTitle->setFont(menuFontTiny);
    gui::Control::assignColor(mMessageTitle->mColor, 1.0f, 1.0f, 1.0f, 1.0f);
    mMessageTitle->mMultiLine = true;
    mMessageTitle->mTextAlign = 1;
    mMessageTitle->setRect(0.015f * a, 0.005f, 0.435f * a, 0.15f);
    mMessageBox->addChild(mMessageTitle);
    mMessageText = new gui::Text;
    mMessageText->setFont(menuFont);
    gui::Control::assignColor(mMessageText->mColor, 1.0f, 0.7f, 0.4f, 1.0f);
    mMessageText->mMultiLine = true;
    mMessageText->mTextAlign = 1;
    mMessageText->setRect(0.165f * a, 0.034f, 0.48f * a, 0.15f);
    mMessageBox->addChild(mMessageText);
    auto* ok = new gui::CallbackButton<MenuState>;
    ok->setText(getTranslation(messageTable, "menu_ok"));
    ok->setFont(menuFontTiny);
    ok->mDrawFrame = false;
    ok->setImage(menu::mainButtonImage(false));
    ok->setFocusImage(menu::mainButtonImage(true));
    gui::Control::assignColor(ok->mColor, 1.0f, 1.0f, 1.0f, 0.2f);
    // A child's rectangle counts from its parent's corner, so 0.15 a is the middle of the box's
    // 0.3 a width, and the button reaches 0.04 a to either side.
    ok->setRect(0.15f * a - 0.04f * a, 0.105f, 0.15f * a + 0.04f * a, 0.135f);
    ok->setCallbackParam(this, false);
    ok->mClick = &MenuState::onMessageOk;
    mMessageBox->addChild(ok);
    mMessageBackdrop->mDefaultChild = ok;
    mMessageBackdrop->mEnabled = false;
    mMessageBackdrop->mHidden = true;

    hidePages();

    // A controls file that went missing is made again from the defaults.
    FileReadStream controls(controlsPath);
    // Just the opening is tested: a file that exists is left as it is here, whatever it contains.
    if (controls.isOpen()) {
        controls.close();
    } else {
        errorLog.write("failed to load ", controlsPath, ", creating a default one\n");
        mBindings.restoreDefaults();
        // Written before the two calls below, which are given the file's path and need it to
        // exist.
        mBindings.write(controlsPath);
        readControls(controlsPath);
        loadGameBindings(controlsPath);
    }

    showProfilesPage(this);
    if (consoleFont().isNull())
        loadConsoleFont();
}

void MenuState::enter() {
    BaseState::enter();
    resetGuiActions();
    if (mLogo)
        mLogo->mHidden = false;
    if (mRoot) {
        mRoot->mEnabled = true;
        mRoot->mHidden = false;
        gui::pushModal(mRoot);
    }

    // A loaded level is not enough: with a dead player the resume button is hidden and disabled,
    // and New game becomes the main page's default.
    const bool resumable = isGameInProgress() && playerHealth() > 0.0f;
    if (mResumeButton) {
        mResumeButton->mHidden = !resumable;
        mResumeButton->mEnabled = resumable;
    }
    if (mRoot)
        mRoot->mCancelTarget = mResumeButton;
    if (mMainPage)
        mMainPage->mDefaultChild = resumable ? static_cast<gui::Control*>(mResumeButton) : mNewGameButton;

    menuRequested = false;
    gui::Control* opened = nullptr;
    // The request holds for one entry. It is cleared as it is read, so the next entry opens the
    // main page unless the death page is asked for again.
    if (showMenuRequested) {
        showMenuRequested = false;
        showDeathPage(this);
        opened = mDeathPage;
    } else {
        showMainPage(this);
        opened = mMainPage;
    }

    worldVariables.worldUpdate = false;
    // Must come before the music is started below, or the music would be paused with everything
    // else.
    pauseAllSounds();

    if (mMusic.isValid()) {
        // After a quick return the track may still be in the fade-out that leave() began; it is
        // stopped first, so that the offset and the fade-in apply to a fresh start.
        mMusic->cancel();
        mMusic->setSampleOffset(mMusicOffset);
        mMusic->fadeIn(2.0f);
    }

    refreshSavedGames();
    refreshInstantActionLock();
    // Repeated after the two refreshes, so that the focus ends on the opened page whatever they
    // did to the widgets.
    if (opened)
        gui::setFocus(opened, true);
}

void MenuState::leave() {
    resumeAllSounds();
    worldVariables.worldUpdate = true;
    if (mRoot)
        mRoot->mEnabled = false;
    // Takes off the entry pushed by enter(). The call names no window, so whatever was pushed
    // above the root must be gone by now.
    gui::popModal();
    if (mMusic.isValid()) {
        // The place in the track is stored in this branch alone; without a game in progress
        // mMusicOffset keeps its earlier value.
        if (isGameInProgress()) {
            mMusicOffset = mMusic->getSampleOffset();
            mMusic->fadeOut(0.6f);
        } else {
            mMusic->cancel();
        }
    }
    BaseState::leave();
}

void MenuState::update(double dt) {
    mFrameTime = static_cast<float>(dt);
    setMasterVolume(masterVolume);
    setSoundVolume(soundVolume);
    setMusicVolume(musicVolume);
    for (const Ref<SoundEffect>& sound : {mMusic, gui::defaults.focusSound, gui::defaults.selectSound})
        if (sound.isValid())
            sound->updateAtOrigin(static_cast<float>(dt));

    // While a row of the controls page waits for its key, the key must not
    // move the menu.
    if (mBindings.waitingRow().isValid()) {
        guiInput = false;
        captureActive = true;
        if (mControlsPage)
            mControlsPage->mInteractive = false;
    }
    BaseState::update(dt);
    // The switch has to cover just the BaseState::update() call above; while a row still waits,
    // the next frame turns it off again.
    guiInput = true;
    // captureKey() runs further down, so its end is noticed a frame later. If it takes the key in
    // frame 10, the page is still unresponsive for that frame's gui::update(); frame 11 releases
    // it and drops the actions gathered so far, so the captured key does not also work the menu.
    if (mBindings.waitingRow().isNull() && captureActive) {
        if (mControlsPage)
            mControlsPage->mInteractive = true;
        captureActive = false;
        resetGuiActions();
    }
    mBindings.captureKey();
    gui::update(static_cast<float>(dt));

    // The window's close button and SIGINT/SIGTERM end the run.
    if (takeQuitRequest())
        velk::Kernel::instance()->quit(0);
}

void MenuState::postFrame() {
    // The pop waits for the end of the frame, because the resume entry is chosen while the widgets
    // handle input, and leave() takes their tree off the modal stack. The flag is cleared first,
    // so one request pops one state.
    if (resumeRequested) {
        resumeRequested = false;
        velk::Kernel::instance()->pop();
    }
}

void MenuState::render() {
    // Runs at the first frame only. The binding results are static so that they outlive the
    // lambda, and the floats they refer to last as long as the program.
    static const bool bound = [] {
        static auto r = bindConsoleVariable("glow.r", &glowRadius);
        static auto x = bindConsoleVariable("glow.x", &glowX);
        static auto y = bindConsoleVariable("glow.y", &glowY);
        static auto a = bindConsoleVariable("glow.a", &glowAlpha);
        static auto t = bindConsoleVariable("glow.dt", &glowTurnSpeed);
        static auto d = bindConsoleVariable("glow.da", &glowPulseSpeed);
        return true;
    }();
    (void)bound;

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    begin2D();
    glDisable(GL_DEPTH_TEST);
    gui::render();

    if (mLogo && !mLogo->mHidden && mGlowTexture.isValid() && mMainPage) {
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
        glEnable(GL_BLEND);
        // Additive blending: the squares can only brighten what lies below, and black parts of the
        // texture add nothing.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glEnable(GL_TEXTURE_2D);
        mGlowTexture->bind();
        // Advanced here and not in update(), so the glow stands still while the logo is hidden.
        glowPulse += mFrameTime * glowPulseSpeed;
        glowTurn += mFrameTime * glowTurnSpeed;
        const float L = mLogo->mLeft, T = mLogo->mTop, R = mLogo->mRight, B = mLogo->mBottom;
        // The logo's rectangle is relative to the main page, hence the page's corner is added. A
        // logo from 0.2 to 0.7 across puts the centre at 0.2 + 0.5 * 0.595 = 0.4975 from the
        // page's left edge.
        glTranslatef(L + (R - L) * glowX + mMainPage->mLeft, T + (B - T) * glowY + mMainPage->mTop, 0.0f);
        const float r = glowRadius;
        // Drawn around the current origin, so each rotation turns the square in place.
        const auto square = [r](float alpha) {
            glColor4f(1.0f, 1.0f, 1.0f, alpha);
            glBegin(GL_QUADS);
            glTexCoord2f(0.0f, 0.0f);
            glVertex2f(-r, -r);
            glTexCoord2f(1.0f, 0.0f);
            glVertex2f(r, -r);
            glTexCoord2f(1.0f, 1.0f);
            glVertex2f(r, r);
            glTexCoord2f(0.0f, 1.0f);
            glVertex2f(-r, r);
            glEnd();
        };
        // The rotations add up: the second square stands 70 degrees ahead of the first and the
        // third 100. At the default speed they turn 3.75 degrees a second, a full turn in 96 s.
        glRotatef(0.75f * glowTurn, 0.0f, 0.0f, 1.0f);
        // The first two squares pulse against each other and their alphas always sum to glowAlpha:
        // with the sine at 1 they are 0.6 and 0, with the sine at 0 both are 0.3.
        square((std::sin(glowPulse) + 1.0f) * 0.5f * glowAlpha);
        glRotatef(70.0f, 0.0f, 0.0f, 1.0f);
        square((0.5f - 0.5f * std::sin(glowPulse)) * glowAlpha);
        glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
        // Slower than the other two, and the factor runs from -0.5 to 1. GL clamps a negative
        // alpha to 0, so this square is dark for about two fifths of its cycle.
        square((0.75f * std::cos(0.4f * glowPulse) + 0.25f) * glowAlpha);
        // The colour is not among the attribute groups saved above, so glPopAttrib() would leave
        // the last square's alpha in force for later drawing.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glPopAttrib();
    }

    end2D();
    drawConsole(Console::instance());
    // The attributes were saved after the depth test went off, so glPopAttrib() does not bring it
    // back; it is turned on by hand for whatever draws next.
    glEnable(GL_DEPTH_TEST);
    if (swapBuffersHook)
        swapBuffersHook();
}

// ---------------------------------------------------------------------------
// Page switching

void MenuState::hidePages() {
    for (gui::Control* page : mPages) {
        page->mEnabled = false;
        page->mHidden = true;
    }
    gui::setFocus(nullptr, true);
}

void MenuState::disablePages() {
    for (gui::Control* page : mPages)
        page->mEnabled = false;
}

bool MenuState::showMainPage(MenuState* menu) {
    menu->hidePages();
    if (menu->mMainPage) {
        menu->mMainPage->mEnabled = true;
        menu->mMainPage->mHidden = false;
    }
    if (menu->mLogo)
        menu->mLogo->mHidden = false;
    gui::setFocus(menu->mMainPage, true);
    // Actions still pending from the page just closed are dropped, so that they do not work the
    // main page.
    menu->resetGuiActions();
    return true;
}

bool MenuState::showDeathPage(MenuState* menu) {
    menu->hidePages();
    if (menu->mMainPage) {
        menu->mMainPage->mEnabled = false;
        menu->mMainPage->mHidden = true;
    }
    if (menu->mDeathPage) {
        menu->mDeathPage->mEnabled = true;
        menu->mDeathPage->mHidden = false;
        gui::setFocus(menu->mDeathPage, true);
    }
    return true;
}

void MenuState::showMessage(const std::u16string& title, bool warning) {
    showMessage(title, std::u16string(), warning);
}

void MenuState::showMessage(const std::u16string& title, const std::u16string& text, bool warning) {
    // Until init() has built the box, a message is dropped without a trace.
    if (!mMessageBackdrop)
        return;
    mMessageTitle->setText(title);
    mMessageText->setText(text);
    gui::setFocus(mMessageBackdrop, true);
    // Pages stay visible under the backdrop but are disabled; the main page is switched separately
    // below.
    disablePages();
    mMessageBackdrop->mEnabled = true;
    mMessageBackdrop->mHidden = false;
    if (mMainPage)
        mMainPage->mEnabled = false;
    const float c = warning ? 0.0f : 0.3f;
    gui::Control::assignColor(mMessageBox->mColor, 0.3f, c, c, 0.9f);
}

bool MenuState::onMessageOk(MenuState* menu) {
    menu->mMessageBackdrop->mEnabled = false;
    menu->mMessageBackdrop->mHidden = true;
    // Control goes to the main page, not to the page that was open when the message came up:
    // showMessage() disabled the pages in mPages, and nothing here enables them again.
    if (menu->mMainPage) {
        menu->mMainPage->mEnabled = true;
        gui::setFocus(menu->mMainPage, true);
    }
    return false;
}

} // namespace zv
