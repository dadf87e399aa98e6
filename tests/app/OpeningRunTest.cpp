// The whole game, headless, from the menu: the credits roll from the main
// page and a key brings the menu back; instant action, unlocked, starts the
// new game's level with the chosen mode and weapons, and that level plays
// its opening captions with their music.

#include <gtest/gtest.h>

#include <filesystem>

#include "character/Player.h"
#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/KeyNames.h"
#include "core/Settings.h"
#include "gui/CaptionSequence.h"
#include "gui/CreditState.h"
#include "gui/Gui.h"
#include "gui/Lists.h"
#include "gui/MenuState.h"
#include "gui/Window.h"
#include "states/GameState.h"
#include "states/LoadingState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/ScriptedInput.h"
#include "world/Level.h"

namespace openingruntest {

namespace fs = std::filesystem;

namespace {

using zv::test::ScriptedInput;

struct OpeningRun {
    int menuVisits = 0;
    int menuFrames = 0;
    int creditFrames = 0;
    bool creditsHadLines = false;
    float scrollBeforeKey = 0.0f;
    bool mainPageAfterCredits = false;
    int gameFrames = 0;
    std::string levelPath;
    bool instantActionMode = false;
    bool pendingAfterStart = true;
    std::int32_t pickups[2] = {-1, -1};
    bool captions = false;
    float captionTime = -1.0f;
    bool captionMusic = false;
    bool screenBlack = false;
} run;

// The first visit rolls the credits; the second, after them, opens instant
// action and starts the Sioux war's first level (the new game's) with the
// Colt and no second weapon in mode 2.
class ScriptedMenu : public zv::MenuState {
public:
    void enter() override {
        zv::MenuState::enter();
        ++run.menuVisits;
        run.menuFrames = 0;
    }
    void update(double dt) override {
        zv::MenuState::update(dt);
        ++run.menuFrames;
        if (run.menuVisits == 1 && run.menuFrames == 3)
            onCredits(this);
        if (run.menuVisits == 2 && run.menuFrames == 3) {
            run.mainPageAfterCredits = !mMainPage->mHidden && mMainPage->mEnabled;
            onInstantAction(this);
            onEraRight(this);
            mModeBox->setSelection(2);
            mWeaponBoxes[0]->setSelection(1);
            mWeaponBoxes[1]->setSelection(0);
            if (auto* level = dynamic_cast<zv::InstantActionButton*>(mEraPanels[2]->mDefaultChild))
                level->onMouseDown(0.0f, 0.0f);
        }
    }
};

class ScriptedCredits : public zv::CreditState {
public:
    void update(double dt) override {
        ++run.creditFrames;
        run.creditsHadLines = !getLines().empty();
        if (run.creditFrames == 5) {
            run.scrollBeforeKey = getScroll();
            // Pointer motion does not end the credits; the key does.
            ScriptedInput::queued.push_back({6, 1.0f});
        }
        if (run.creditFrames == 7)
            ScriptedInput::queued.push_back({zv::keyCodeOfName("space"), 1.0f});
        zv::CreditState::update(dt);
    }
};

class ScriptedGame : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        if (++run.gameFrames == 20) {
            if (zv::Level* level = zv::currentLevelPointer()) {
                run.levelPath = level->filePath;
                run.captions = level->captionSequence.isValid();
                if (run.captions) {
                    run.captionTime = level->captionSequence->getTime();
                    run.captionMusic = level->captionSequence->isMusicStarted();
                    run.screenBlack = level->captionSequence->clearsScreen();
                }
            }
            run.instantActionMode = zv::instantActionMode;
            run.pendingAfterStart = zv::instantAction.pending;
            if (zv::Player* player = zv::Player::current()) {
                run.pickups[0] = player->pickupTypes[0];
                run.pickups[1] = player->pickupTypes[1];
            }
            velk::Kernel::instance()->quit(0);
        }
    }
};

TEST(OpeningRunTest, CreditsRollUntilAKeyAndInstantActionStartsTheOpeningLevelWithItsChoices) {
    zv::test::HeadlessGame game("openingrun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / zv::newGameLevelPath));
    game.setInput([] { return new ScriptedInput; });
    game.replaceState("MenuState", [] { return std::make_unique<ScriptedMenu>(); });
    game.replaceState("CreditState", [] { return std::make_unique<ScriptedCredits>(); });
    game.replaceState("GameState", [] { return std::make_unique<ScriptedGame>(); });
    run = OpeningRun();
    zv::againFlag = true;
    const int code = game.run({});
    zv::againFlag = false;

    EXPECT_EQ(code, 0);
    // The credits ran from the credits file, moved up, and ended on the key
    // two frames after the pointer moved, back on the main page.
    EXPECT_TRUE(run.creditsHadLines);
    EXPECT_LT(run.scrollBeforeKey, 1.0f);
    EXPECT_EQ(run.creditFrames, 7);
    EXPECT_EQ(run.menuVisits, 2);
    EXPECT_TRUE(run.mainPageAfterCredits);
    // Instant action started its level once, with the Colt in the first
    // slot and nothing in the second.
    EXPECT_EQ(run.levelPath, zv::newGameLevelPath);
    EXPECT_TRUE(run.instantActionMode);
    EXPECT_FALSE(run.pendingAfterStart);
    EXPECT_EQ(run.pickups[0], 1);
    EXPECT_EQ(run.pickups[1], 0);
    // The opening captions run with the level: the screen is black behind
    // the first lines and the music has started.
    EXPECT_TRUE(run.captions);
    EXPECT_GT(run.captionTime, -1.0f);
    EXPECT_TRUE(run.captionMusic);
    EXPECT_TRUE(run.screenBlack);
    // The only fault is the Colt's weapon package, which the build does not
    // make ("-makegun" does).
    std::string errors = zv::test::withoutTableNotices(game.errors());
    const std::string package = "failed to import appendix  'base/weapon/coltnavy.cage': invalid file path\n";
    if (const std::size_t at = errors.find(package); at != std::string::npos)
        errors.erase(at, package.size());
    EXPECT_EQ(errors, "");
}

} // namespace

} // namespace openingruntest
