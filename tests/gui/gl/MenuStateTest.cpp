// The menu state over a GL test window: entering and leaving with and
// without a game, the death page, the main page's layout, the chapter list,
// the saved-game page and the level start through the hook.

#include "gui/MenuState.h"
#include "gui/MomMenu.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "character/Player.h"
#include "core/Kernel.h"
#include "core/LogChannel.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "core/Translation.h"
#include "states/GameState.h"
#include "states/LoadingState.h"
#include "gui/InstantAction.h"
#include "gui/Lists.h"
#include "gui/Window.h"
#include "sound/SoundEffect.h"
#include "sound/VolumeTrack.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "world/Level.h"
#include "world/SavedGame.h"
#include "world/World.h"

namespace fs = std::filesystem;

namespace {

// Music that records where it was told to start and reports a fixed place.
class FakeMusic : public zv::SoundEffect {
public:
    // An empty reference is enough here, since the tests read only the fade rate and the recorded
    // start positions of this one object.
    zv::Ref<zv::SoundEffect> clone() const override { return {}; }
    const std::string& getName() const override { return name; }
    zv::Ref<zv::VolumeTrack> getVolumeTrack() const override { return {}; }
    // Kept consistent with the two values below: 441000 samples at 44100 per second last 10 s.
    float getDuration() const override { return 10.0f; }
    std::uint32_t getSampleRate() const override { return 44100; }
    std::uint32_t getSampleCount() const override { return 441000; }
    int getType() const override { return 0; }
    // Returns the place a test has put into offset. Starting the music does not move it, because
    // setSampleOffset only appends to startedAt, so a test can tell the position the menu read
    // from the positions it asked for.
    std::int32_t getSampleOffset() override { return offset; }
    void setSampleOffset(std::int32_t value) override { startedAt.push_back(value); }

    std::string name = "music";
    std::int32_t offset = 0;
    std::vector<std::int32_t> startedAt;
};

// Fixture that owns the menu under test. A test first sets the globals and writes the files it
// needs, then calls build(), then startGame() if a game should be running, and last pushes
// "MenuState" or calls the menu's static callbacks directly. SetUp and TearDown both put the
// shared globals back, because the kernel, the current level, the level hook and the world switch
// outlive a single test.
class MenuStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no menu is built without a
        // working GL context.
        ASSERT_TRUE(context.ok()) << context.error();
        // The menu fonts come from the sheets the build draws.
        for (const char* sheet : {"cvlfont_noglow.tga", "cvlfont_noglow_tiny.tga", "courier_tiny.tga"}) {
            const fs::path from = fs::path(CINDERVALE_BUILD_DIR) / "base/interface" / sheet;
            fs::create_directories(folder.path("base/interface"));
            // copy_file throws when its source is absent, so a sheet that was not drawn is passed
            // over here.
            if (fs::exists(from))
                fs::copy_file(from, folder.path(std::string("base/interface/") + sheet));
        }
        fs::create_directories(folder.path("base/save"));
        // An existing controls file: the menu makes one only when it is missing.
        folder.write("base/interface/controls.cfg", "forward             w\r\n");
        // Starts from a fresh kernel, so no state registered by an earlier test is still on its
        // stack.
        velk::Kernel::destroyInstance();
        velk::Kernel::quitCode = 1;
        // The real loader is the default. Tests that only want to know which path would be started
        // replace it with a lambda after this point.
        zv::startLevelHook = zv::LoadingState::startLevel;
        zv::developerMode = false;
        zv::showMenuRequested = false;
        // Entering the menu turns this off and leaving turns it on again, so it has to begin as
        // true for the checks to mean something.
        zv::worldVariables.worldUpdate = true;
    }
    void TearDown() override {
        menu.reset();
        velk::Kernel::destroyInstance();
        // Drops the level that startGame() made current; otherwise the next test's menu would find
        // a game in progress.
        zv::setCurrentLevel({});
        zv::developerMode = false;
        // Some tests install lambdas that capture their own locals by reference. Those locals are
        // gone by now, so the hook must not survive the test.
        zv::startLevelHook = nullptr;
        zv::worldVariables.worldUpdate = true;
    }

    // A menu built and registered, with the fake music in place.
    zv::MenuState& build() {
        // The pages are made during build(), so developerMode, chapterList.cfg and the
        // translations must be set before it. A test that builds twice first resets menu and
        // destroys the kernel, because this assignment would create the new menu while the old one
        // still exists.
        menu = std::make_unique<zv::MenuState>();
        menu->init();
        // The menu's reference below keeps the fake alive; this raw pointer is only for looking at
        // it and must not be used once the menu has been reset. It is put in after init(), so it
        // replaces whatever music init() set up.
        music = new FakeMusic;
        menu->mMusic = zv::Ref<zv::SoundEffect>(music);
        // The kernel gets a plain pointer while the fixture keeps ownership. The tests push the
        // menu by this name.
        velk::Kernel::instance()->addState("MenuState", menu.get());
        return *menu;
    }
    // A level with a player of the given health becomes current.
    void startGame(float health) {
        zv::Ref<zv::Level> level = zv::createLevel();
        // After this function returns, the level has to live on through the current-level setting,
        // since the local reference ends here.
        zv::setCurrentLevel(level);
        zv::Ref<zv::Player> player(new zv::Player);
        player->setHandle(player);
        // The health decides how the menu opens: with 50 the resume entry is offered, with 0 it is
        // hidden and the death page comes up.
        player->description.health = health;
        level->allObjects.append(player);
    }
    // Collects the pages of mPages that are not hidden, in their stored order, so a comparison
    // with a one-element list also proves that no second page is open. The main page is not among
    // them: with the load page open it stays unhidden, yet the result holds the load page alone.
    std::vector<zv::gui::Control*> visiblePages() const {
        std::vector<zv::gui::Control*> shown;
        for (zv::gui::Control* page : menu->mPages)
            if (!page->mHidden)
                shown.push_back(page);
        return shown;
    }

    // Members are destroyed in reverse order, so the context, declared first, outlives the folder
    // and the menu.
    zv::test::GLTestContext context{64, 48};
    zv::test::TestFolder folder{"menustate", true};
    std::unique_ptr<zv::MenuState> menu;
    FakeMusic* music = nullptr;
};

TEST_F(MenuStateTest, WithoutAGameResumeIsHiddenAndNewGameFocused) {
    zv::MenuState& m = build();
    ASSERT_TRUE(velk::Kernel::instance()->push("MenuState"));
    // No level is current, so there is nothing to resume. The entry is disabled as well as hidden,
    // which keeps the focus off it.
    EXPECT_TRUE(m.mResumeButton->mHidden);
    EXPECT_FALSE(m.mResumeButton->mEnabled);
    EXPECT_EQ(zv::gui::getFocus(), m.mNewGameButton);
    EXPECT_EQ(zv::gui::topModal(), m.mRoot);
    EXPECT_FALSE(m.mMainPage->mHidden);
    EXPECT_TRUE(m.mMainPage->mEnabled);
    EXPECT_FALSE(m.mLogo->mHidden);
    EXPECT_FALSE(zv::worldVariables.worldUpdate);
    // The music starts from the beginning and fades in over 2 s.
    EXPECT_EQ(music->startedAt, (std::vector<std::int32_t>{0}));
    // The rate is volume per second: 1 / 2 s = 0.5.
    EXPECT_FLOAT_EQ(music->getFadeRate(), 0.5f);

    // Moving up from new game does not reach the hidden resume entry; the
    // cancel action presses it and nothing happens.
    zv::gui::sendAction(zv::gui::guiUp);
    EXPECT_EQ(zv::gui::getFocus(), m.mNewGameButton);
    zv::gui::sendAction(zv::gui::guiCancel);
    EXPECT_FALSE(zv::resumeRequested);

    // Replaces the 2 s fade-in with one of no length, so the rate read after the pop tells whether
    // leaving began a fade of its own. With a game underneath, the next test expects such a fade.
    music->fadeIn(0.0f);
    velk::Kernel::instance()->pop();
    EXPECT_TRUE(zv::worldVariables.worldUpdate);
    // Leaving must also take the menu's tree off the toolkit's modal stack, which is separate from
    // the kernel's stack of states.
    EXPECT_EQ(zv::gui::topModal(), nullptr);
    EXPECT_FALSE(m.mRoot->mEnabled);
    EXPECT_FLOAT_EQ(music->getFadeRate(), 0.0f); // stopped, not faded
}

TEST_F(MenuStateTest, DuringAGameResumeIsFocusedAndPopsTheMenuInTheSameFrame) {
    zv::MenuState& m = build();
    struct Game : velk::State {
        int entered = 0;
        void enter() override { ++entered; }
    } game;
    velk::Kernel* kernel = velk::Kernel::instance();
    kernel->addState("GameState", &game);
    ASSERT_TRUE(kernel->push("GameState"));
    startGame(50.0f);
    // Set by hand to show that entering the menu uses the request up; if it stayed set, it would
    // still be waiting after the resume.
    zv::menuRequested = true;
    ASSERT_TRUE(kernel->push("MenuState"));
    EXPECT_FALSE(zv::menuRequested);
    EXPECT_FALSE(m.mResumeButton->mHidden);
    EXPECT_EQ(zv::gui::getFocus(), m.mResumeButton);
    EXPECT_FALSE(zv::worldVariables.worldUpdate);

    // The cancel action presses resume; the post-frame step pops the menu.
    music->offset = 1234;
    zv::gui::sendAction(zv::gui::guiCancel);
    EXPECT_TRUE(zv::resumeRequested);
    // Pressing resume only sets resumeRequested. The pop happens in this step, called by hand
    // because no frame loop runs in the test.
    m.postFrame();
    EXPECT_FALSE(zv::resumeRequested);
    EXPECT_EQ(kernel->top(), &game);
    EXPECT_EQ(game.entered, 2);
    EXPECT_TRUE(zv::worldVariables.worldUpdate);
    // With a game to return to, the music fades out over 0.6 s, a rate of about -1.667 per second.
    // The sign tells it apart from the fade-in.
    EXPECT_NEAR(music->getFadeRate(), -1.0f / 0.6f, 1e-4);

    // The next visit starts the music where it stopped.
    ASSERT_TRUE(kernel->push("MenuState"));
    EXPECT_EQ(music->startedAt.back(), 1234);
}

TEST_F(MenuStateTest, AfterDeathTheMenuOpensOnTheDeathPage) {
    zv::MenuState& m = build();
    startGame(0.0f);
    // As with menuRequested, entering must clear this request, which is checked right after the
    // push.
    zv::showMenuRequested = true;
    ASSERT_TRUE(velk::Kernel::instance()->push("MenuState"));
    EXPECT_FALSE(zv::showMenuRequested);
    EXPECT_TRUE(m.mResumeButton->mHidden);
    EXPECT_TRUE(m.mMainPage->mHidden);
    EXPECT_EQ(visiblePages(), (std::vector<zv::gui::Control*>{m.mDeathPage}));
    EXPECT_TRUE(m.mLogo->mHidden);

    // No saved game: last save does nothing; cancel goes to the main page.
    zv::gui::Control* focus = zv::gui::getFocus();
    ASSERT_NE(focus, nullptr);
    // The focused control is checked through its parent, so the test does not depend on which
    // entry of the death page takes the focus.
    EXPECT_EQ(focus->mParent, m.mDeathPage);
    // The save folder is empty, so there is no newest save to start. The false result and the
    // unchanged top state show that nothing was begun.
    EXPECT_FALSE(zv::MenuState::onLastSave(&m));
    EXPECT_EQ(velk::Kernel::instance()->top(), &m);
    zv::gui::sendAction(zv::gui::guiCancel);
    EXPECT_FALSE(m.mMainPage->mHidden);
    EXPECT_TRUE(m.mDeathPage->mHidden);
    // Going back to the main page must not bring the resume entry back, because the player is
    // still dead.
    EXPECT_TRUE(m.mResumeButton->mHidden);
}

TEST_F(MenuStateTest, TheMainPageColumnAndTheDeveloperEntries) {
    for (bool developer : {false, true}) {
        // Has to precede build(), as the developer entries are either created with the pages or
        // not at all.
        zv::developerMode = developer;
        zv::MenuState& m = build();
        const float W = zv::pageWidth;
        ASSERT_EQ(m.mMainEntries.size(), developer ? 9u : 8u);
        // Tops as fractions of the page height. The entries are 0.0505 apart, for example 0.137 +
        // 0.0505 = 0.1875, and 0.0425 high, which leaves a gap of 0.008. A larger space separates
        // the seventh from the eighth at 0.7625. Without developer mode there are eight entries,
        // so the last value is not reached.
        const float tops[] = {0.137f, 0.1875f, 0.238f, 0.2885f, 0.339f, 0.3895f, 0.44f, 0.7625f, 0.813f};
        for (std::size_t i = 0; i < m.mMainEntries.size(); ++i) {
            const zv::gui::Button* b = m.mMainEntries[i];
            EXPECT_NEAR(b->mTop, tops[i], 1e-5) << i;
            EXPECT_NEAR(b->mBottom, tops[i] + 0.0425f, 1e-5) << i;
            // Horizontal positions scale with the page width, unlike the vertical ones, so the
            // column keeps its proportions on pages of other widths.
            EXPECT_NEAR(b->mLeft, 0.069375f * W, 1e-5) << i;
            EXPECT_NEAR(b->mRight, 0.22625f * W, 1e-5) << i;
            // Each entry leads up to the one before it. The first has no upper neighbour and the
            // last no lower one, so the focus does not wrap round.
            EXPECT_EQ(b->mNeighbours[zv::gui::guiUp], i ? m.mMainEntries[i - 1] : nullptr);
        }
        EXPECT_EQ(m.mMainEntries.back()->mNeighbours[zv::gui::guiDown], nullptr);
        EXPECT_EQ(m.mChapterListButton != nullptr, developer);
        EXPECT_EQ(m.mChapterList != nullptr, developer);
        // Only the range is checked, from 1 to 8 inclusive, not a particular digit.
        EXPECT_GE(m.mGunDigit, 1);
        EXPECT_LE(m.mGunDigit, 8);
        // The death page offers revive only to developers, centred below.
        std::size_t entries = 0;
        // The page may hold children other than buttons, so only those that cast to Button are
        // counted; a true comparison adds 1.
        for (zv::gui::Control* c : m.mDeathPage->children())
            entries += dynamic_cast<zv::gui::Button*>(c) != nullptr;
        EXPECT_EQ(entries, developer ? 3u : 2u);
        // The next pass needs a menu made under the other setting and a kernel that does not know
        // this one.
        menu.reset();
        velk::Kernel::destroyInstance();
    }
}

TEST_F(MenuStateTest, TheChapterListShowsTranslatedOrMarkedNames) {
    zv::developerMode = true;
    {
        // The capture must begin before build(), because the message is logged while the menu is
        // being made. The block ends it before the second menu is built.
        zv::test::LogCapture errors(zv::errorLog);
        zv::MenuState& m = build();
        EXPECT_TRUE(errors.contains("failed to load chapterList.cfg, creating one\n")) << errors.text();
        EXPECT_FALSE(fs::exists("base/level/chapterList.cfg"));
        EXPECT_TRUE(m.mChapterList->children().empty());
        // The switch still opens and closes the empty page.
        zv::MenuState::onChapterList(&m);
        EXPECT_FALSE(m.mChapterList->mHidden);
        zv::MenuState::onChapterList(&m);
        EXPECT_TRUE(m.mChapterList->mHidden);
    }
    menu.reset();
    velk::Kernel::destroyInstance();

    // After the comment line, a chapter is a name line followed by a path line that ends in a
    // number. "Cut" has a path without a number and gets no button, so three chapters give two
    // children.
    folder.write("base/level/chapterList.cfg",
                 "// chapters\nHarvest\nbase/level/antietam/antietambc/antietambc.hab 1\n"
                 "Depot\nbase/level/demo/depot/depot.hab 2\nCut\nbase/level/cut.hab\n");
    // The key is "level_name_" followed by the chapter's name in lower case, so "Depot" finds this
    // text. "Harvest" has no such entry and is shown with the marker instead.
    zv::languageControlCenter.table(zv::messageTable)["level_name_depot"].fill(u"The Depot");
    zv::MenuState& m = build();
    // The table is shared by the whole program, so the entry is taken out at once. The button made
    // in build() still shows the text, as the check on the second chapter proves.
    zv::languageControlCenter.table(zv::messageTable).erase("level_name_depot");
    ASSERT_EQ(m.mChapterList->children().size(), 2u);
    auto* first = dynamic_cast<zv::LevelButton*>(m.mChapterList->children()[0]);
    auto* second = dynamic_cast<zv::LevelButton*>(m.mChapterList->children()[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getWideText(), u"NO Translation: Harvest");
    // The number after the path on the same line is not part of the level path.
    EXPECT_EQ(first->mLevelPath, "base/level/antietam/antietambc/antietambc.hab");
    EXPECT_EQ(second->getWideText(), u"The Depot");
    EXPECT_EQ(m.mChapterList->mDefaultChild, first);
    EXPECT_EQ(first->mNeighbours[zv::gui::guiDown], second);
    EXPECT_EQ(second->mNeighbours[zv::gui::guiUp], first);
    EXPECT_NEAR(first->width(), 0.34f, 1e-5);

    // Pressing a chapter whose level is missing leaves the menu as it was,
    // and no new-game start waits for whatever loads next.
    ASSERT_TRUE(velk::Kernel::instance()->push("MenuState"));
    // Begun after the second build, so the exact comparison below sees only what the press logs.
    zv::test::LogCapture errors(zv::errorLog);
    // Called on the button itself, so no hit test by the toolkit is involved. The press goes
    // through the hook from SetUp to the real loader, which finds no such file.
    EXPECT_TRUE(first->onMouseDown(-1.0f, -1.0f));
    EXPECT_EQ(errors.text(), "Failed to find level file:\nbase/level/antietam/antietambc/antietambc.hab\n");
    EXPECT_EQ(velk::Kernel::instance()->top(), menu.get());
    EXPECT_FALSE(zv::newGameRequested);
}

TEST_F(MenuStateTest, TheLoadPageListsSavesAndStartsTheChosenOne) {
    struct Save {
        const char* file;
        std::int32_t type;
        std::int64_t time;
    };
    // Deliberately not in order of time: 100, 300, 200. A list that kept the writing order would
    // fail the row checks below.
    for (const Save& s :
         {Save{"auto2.sav", 0, 100}, Save{"auto7.sav", 0, 300}, Save{"quicksave.sav", 1, 200}}) {
        zv::SavedGameHeader h;
        h.saveType = s.type;
        h.saveTime = s.time;
        h.levelName = "depot";
        h.levelPath = "base/level/depot.hab";
        zv::FileWriteStream out(std::string("base/save/") + s.file);
        h.write(out);
        // Closed before build(), so the complete header is on disk when the menu looks for saves.
        out.close();
    }
    // Expected texts come from the header's own timeText(), so the test does not fix a time zone
    // or a date format. The cast to unsigned char keeps a byte such as 0xE9 as 0x00E9; where char
    // is signed, it would otherwise widen to 0xFFE9.
    const auto time = [](std::int64_t seconds) {
        zv::SavedGameHeader h;
        h.saveTime = seconds;
        std::u16string text;
        for (char c : h.timeText())
            text.push_back(static_cast<unsigned char>(c));
        return text;
    };
    zv::MenuState& m = build();
    std::vector<std::string> started;
    // Records the path and reports success, so no level has to exist for the starts to be checked.
    zv::startLevelHook = [&started](const std::string& path) {
        started.push_back(path);
        return true;
    };
    zv::MenuState::onLoadGame(&m);
    EXPECT_EQ(visiblePages(), (std::vector<zv::gui::Control*>{m.mLoadPage}));
    // The main page stays visible behind the load page but is disabled, so it takes no input while
    // the list is open.
    EXPECT_FALSE(m.mMainPage->mHidden);
    EXPECT_FALSE(m.mMainPage->mEnabled);
    ASSERT_EQ(m.mSaveList->mItems.size(), 3u);
    EXPECT_EQ(m.mSaveList->mItems[0], u"depot");
    // auto7 is both the newest automatic save and the highest number, so the next one is auto8;
    // the unused numbers 3 to 6 are not filled in.
    EXPECT_EQ(zv::nextRotatingSavePath(), "base/save/auto8.sav");
    // Rows run from newest to oldest: 300, 200, 100. Index 1 is therefore the quicksave, whose
    // text ends in a second separator, while the automatic save at index 0 has none.
    EXPECT_EQ(m.mSaveList->mSecondItems[1], u" - " + time(200) + u" - ");
    EXPECT_EQ(m.mSaveList->mSecondItems[0], u" - " + time(300));
    EXPECT_EQ(m.mSaveInfo->shownText(), u"");

    // Selects the quicksave. The last-save action ignores this selection and takes the newest
    // file, auto7, which is why two different paths are recorded.
    m.mSaveList->setSelection(1);
    EXPECT_TRUE(zv::MenuState::onLoadSelected(&m));
    EXPECT_TRUE(zv::MenuState::onLastSave(&m));
    EXPECT_EQ(started, (std::vector<std::string>{"base/save/quicksave.sav", "base/save/auto7.sav"}));
}

TEST_F(MenuStateTest, TheMessageBoxColoursWarningsAndGivesTheMainPageBack) {
    zv::MenuState& m = build();
    ASSERT_TRUE(velk::Kernel::instance()->push("MenuState"));
    m.showMessage(u"Restart", true);
    EXPECT_FALSE(m.mMessageBackdrop->mHidden);
    EXPECT_FALSE(m.mMainPage->mEnabled);
    // The green channel tells the two kinds of box apart: 0 for a warning, 0.3 for a plain
    // message.
    EXPECT_EQ(m.mMessageBox->mColor[1], 0.0f);
    EXPECT_EQ(m.mMessageTitle->shownText(), u"Restart");
    EXPECT_EQ(zv::gui::getFocus(), m.mMessageBackdrop->mDefaultChild);
    // Shown while the first message is still up, so one box must take over the new title, text and
    // colour.
    m.showMessage(u"Result", u"60 fps", false);
    EXPECT_FLOAT_EQ(m.mMessageBox->mColor[1], 0.3f);
    EXPECT_EQ(m.mMessageText->shownText(), u"60 fps");
    // Presses the focused default button. One press is enough to close the box, even though two
    // messages were shown.
    zv::gui::sendAction(zv::gui::guiActivate);
    EXPECT_TRUE(m.mMessageBackdrop->mHidden);
    EXPECT_TRUE(m.mMainPage->mEnabled);
    EXPECT_EQ(zv::gui::getFocus(), m.mNewGameButton);
}

} // namespace

namespace {

TEST_F(MenuStateTest, AMenuDeletedWhileUpLeavesNoTreeOnTheModalStack) {
    build();
    ASSERT_TRUE(velk::Kernel::instance()->push("MenuState"));
    ASSERT_EQ(zv::gui::topModal(), menu->mRoot);
    // No pop() comes first, and the kernel goes before the menu, the reverse of TearDown. The
    // modal stack belongs to the toolkit and outlives both, so the menu's own destruction has to
    // take its root off; otherwise topModal() would return a pointer to a deleted tree.
    velk::Kernel::destroyInstance();
    menu.reset();
    EXPECT_EQ(zv::gui::topModal(), nullptr);
}

} // namespace

namespace {

// ---- Instant action

TEST_F(MenuStateTest, InstantActionIsLockedUntilAgainAndOnlyTheNoticeAndBackShow) {
    for (const bool again : {false, true}) {
        // This flag decides between the two windows of the page: false shows the locked notice,
        // true the real content.
        zv::againFlag = again;
        zv::MenuState& m = build();
        ASSERT_TRUE(velk::Kernel::instance()->push("MenuState"));
        EXPECT_FALSE(m.mInstantActionButton->mHidden);
        ASSERT_TRUE(zv::MenuState::onInstantAction(&m));
        EXPECT_TRUE(zv::instantAction.pending);
        EXPECT_FALSE(m.mInstantActionPage->mHidden);
        EXPECT_FALSE(m.mMainPage->mEnabled);
        EXPECT_FALSE(m.mMainPage->mHidden);
        EXPECT_EQ(m.mActionContent->mHidden, !again) << again;
        EXPECT_EQ(m.mActionLocked->mHidden, again) << again;
        // The cast gives both branches of the conditional a common pointer type.
        EXPECT_EQ(m.mInstantActionPage->mDefaultChild, again ? static_cast<zv::gui::Control*>(m.mActionContent)
                                                             : m.mActionLocked);
        // The locked window's cancel is its back button, which clears the
        // pending start and shows the main page.
        zv::gui::Control* back = m.mActionLocked->mCancelTarget;
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(m.mActionLocked->mDefaultChild, back);
        // Pressed directly on the button, so this works in the second pass too, where the locked
        // window is hidden.
        back->onMouseDown(0.0f, 0.0f);
        EXPECT_FALSE(zv::instantAction.pending);
        EXPECT_TRUE(m.mInstantActionPage->mHidden);
        EXPECT_TRUE(m.mMainPage->mEnabled);
        velk::Kernel::instance()->pop();
        menu.reset();
        velk::Kernel::destroyInstance();
    }
    // SetUp and TearDown do not touch this flag, so the test puts it back itself.
    zv::againFlag = false;
}

TEST_F(MenuStateTest, TheFirstOpeningShowsEraOneAndTheArrowsHideAtTheEnds) {
    zv::againFlag = true;
    zv::MenuState& m = build();
    ASSERT_EQ(m.mEraPanels.size(), 5u);
    // Returns the indices of all panels in view, so the comparisons also fail if a panel left
    // behind is still showing.
    const auto shown = [&] {
        std::vector<int> eras;
        for (std::size_t i = 0; i < m.mEraPanels.size(); ++i)
            if (!m.mEraPanels[i]->mHidden)
                eras.push_back(static_cast<int>(i));
        return eras;
    };
    EXPECT_EQ(m.mEraIndex, 1);
    EXPECT_EQ(shown(), (std::vector<int>{1}));
    EXPECT_FALSE(m.mEraLeft->mHidden);
    EXPECT_FALSE(m.mEraRight->mHidden);
    zv::MenuState::onEraLeft(&m);
    EXPECT_EQ(shown(), (std::vector<int>{0}));
    EXPECT_TRUE(m.mEraLeft->mHidden);
    // Four steps lead from era 0 to era 4, the last of the five.
    for (int i = 0; i < 4; ++i)
        zv::MenuState::onEraRight(&m);
    EXPECT_EQ(shown(), (std::vector<int>{4}));
    EXPECT_TRUE(m.mEraRight->mHidden);
    EXPECT_FALSE(m.mEraLeft->mHidden);
    // A press past the end stays on the last era.
    zv::MenuState::onEraRight(&m);
    EXPECT_EQ(m.mEraIndex, 4);
    // Each era's panel focuses its middle level, and the back button is
    // below the last level; the texts beside the pictures carry the names.
    const std::size_t focused[] = {1, 3, 1, 3, 1};
    for (std::size_t e = 0; e < m.mEraPanels.size(); ++e) {
        std::vector<zv::InstantActionButton*> buttons;
        for (zv::gui::Control* c : m.mEraPanels[e]->children())
            if (auto* b = dynamic_cast<zv::InstantActionButton*>(c))
                buttons.push_back(b);
        // Fatal on purpose, since the indexing and back() below need a filled list of the right
        // length.
        ASSERT_EQ(buttons.size(), zv::instantActionEras[e].levels.size()) << e;
        EXPECT_EQ(m.mEraPanels[e]->mDefaultChild, buttons[focused[e] - 1]) << e;
        EXPECT_EQ(buttons.back()->mNeighbours[zv::gui::guiDown], m.mActionBack) << e;
        for (zv::InstantActionButton* b : buttons)
            EXPECT_TRUE(b->getWideText().empty()) << e;
    }
    zv::againFlag = false;
}

TEST_F(MenuStateTest, OpeningChoosesModeZeroAndTwoRealWeaponsAndALevelStartsWithThem) {
    zv::againFlag = true;
    zv::MenuState& m = build();
    // Choosing a mode writes to the global settings at once. Opening the page then has to set it
    // back to 0, so a value other than 0 is needed first.
    m.mModeBox->setSelection(3);
    EXPECT_EQ(zv::instantAction.mode, 3);
    ASSERT_TRUE(zv::MenuState::onInstantAction(&m));
    EXPECT_EQ(zv::instantAction.mode, 0);
    // The exact weapons are left open; what must hold is that both slots are filled and that they
    // differ.
    EXPECT_NE(zv::instantAction.weapons[0], 0);
    EXPECT_NE(zv::instantAction.weapons[1], 0);
    EXPECT_NE(zv::instantAction.weapons[0], zv::instantAction.weapons[1]);
    // A separator chosen by hand: no weapon in that slot, no picture.
    m.mWeaponBoxes[1]->setSelection(14);
    EXPECT_EQ(zv::instantAction.weapons[1], 0);
    EXPECT_TRUE(m.mWeaponPictures[1]->mImage.isNull());
    // Unlike the separator at 14, item 17 is a weapon, and its position in the box is also the
    // number stored for it.
    m.mWeaponBoxes[1]->setSelection(17);
    EXPECT_EQ(zv::instantAction.weapons[1], 17);

    std::string started;
    zv::startLevelHook = [&started](const std::string& path) {
        started = path;
        return true;
    };
    // The panel's default child is its third level, as the list of focused levels in the test
    // above shows, which gives the path expected here.
    auto* level = dynamic_cast<zv::InstantActionButton*>(m.mEraPanels[1]->mDefaultChild);
    ASSERT_NE(level, nullptr);
    // A battle started from here starts the campaign afresh.
    zv::momMenu.mCompletedLevels = {1, 2};
    level->onMouseDown(0.0f, 0.0f);
    EXPECT_EQ(started, "base/level/antietam/antietame/antietame.hab");
    EXPECT_TRUE(zv::momMenu.mCompletedLevels.empty());
    // Starting a level keeps the settings pending, whereas the back button clears them.
    EXPECT_TRUE(zv::instantAction.pending);
    // The settings are global and still pending, so they are reset for the tests that follow.
    zv::instantAction = zv::InstantActionSettings();
    zv::againFlag = false;
}

} // namespace
