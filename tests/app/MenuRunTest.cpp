// The whole game, headless, started without a level: the menu opens, new
// game is chosen with the keyboard (through a scripted input translator),
// the generated demo level loads and plays with the chapter's start, and the
// exit key brings the menu back over it.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/KeyNames.h"
#include "character/Player.h"
#include "states/GameState.h"
#include "gui/Gui.h"
#include "gui/MenuState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/ScriptedInput.h"
#include "world/Level.h"

namespace menuruntest {

namespace fs = std::filesystem;

namespace {

using zv::test::press;
using zv::test::ScriptedInput;

struct MenuRun {
    int menuVisits = 0;
    int menuFrames = 0;
    int gameFrames = 0;
    std::string levelPath;
    float pickupShare = -1.0f;
    std::int32_t pickups[2] = {-1, -1};
    bool resumeFocused = false;
    std::vector<std::string> stackAtEnd;
} run;

// The first visit chooses new game with Enter; the second, over the game,
// checks what it offers and ends the run.
class ScriptedMenu : public zv::MenuState {
public:
    void enter() override {
        zv::MenuState::enter();
        ++run.menuVisits;
        run.menuFrames = 0;
    }
    void update(double dt) override {
        ++run.menuFrames;
        if (run.menuVisits == 1 && run.menuFrames == 5)
            press("enter", 1.0f);
        if (run.menuVisits == 1 && run.menuFrames == 6)
            press("enter", 0.0f);
        zv::MenuState::update(dt);
        if (run.menuVisits == 2 && run.menuFrames == 5) {
            run.resumeFocused = zv::gui::getFocus() == mResumeButton;
            velk::Kernel* kernel = velk::Kernel::instance();
            for (velk::State* s : kernel->stack())
                run.stackAtEnd.push_back(s == this                         ? "MenuState"
                                         : dynamic_cast<zv::GameState*>(s) ? "GameState"
                                                                           : "other");
            kernel->quit(0);
        }
    }
};

class ScriptedGame : public zv::GameState {
public:
    void update(double dt) override {
        if (++run.gameFrames == 30)
            press("esc", 1.0f);
        if (run.gameFrames == 31)
            press("esc", 0.0f);
        if (zv::Level* level = zv::currentLevelPointer())
            run.levelPath = level->filePath;
        if (const zv::Player* player = zv::Player::current()) {
            run.pickupShare = player->pickupShare;
            run.pickups[0] = player->pickupTypes[0];
            run.pickups[1] = player->pickupTypes[1];
        }
        zv::GameState::update(dt);
    }
};

TEST(MenuRunTest, NewGameFromTheMenuPlaysTheDemoLevelAndTheExitKeyReturnsToTheMenu) {
    zv::test::HeadlessGame game("menurun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / zv::newGameLevelPath));
    game.setInput([] { return new ScriptedInput; });
    game.replaceState("GameState", [] { return std::make_unique<ScriptedGame>(); });
    game.replaceState("MenuState", [] { return std::make_unique<ScriptedMenu>(); });
    run = MenuRun();
    const int code = game.run({});

    EXPECT_EQ(code, 0);
    EXPECT_EQ(run.menuVisits, 2);
    EXPECT_GE(run.gameFrames, 30);
    EXPECT_EQ(run.levelPath, zv::newGameLevelPath);
    // The new game started as its chapter: the standard preset's full share
    // of ammunition and no extra weapons for the player.
    EXPECT_EQ(run.pickupShare, 1.0f);
    EXPECT_EQ(run.pickups[0], 0);
    EXPECT_EQ(run.pickups[1], 0);
    // The level has no player that could die: the game can be resumed.
    EXPECT_TRUE(run.resumeFocused);
    // The menu lies over the game (the boot state stays at the bottom).
    ASSERT_GE(run.stackAtEnd.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(run.stackAtEnd.end() - 2, run.stackAtEnd.end()),
              (std::vector<std::string>{"GameState", "MenuState"}));
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace menuruntest
