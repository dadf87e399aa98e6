// The whole game, headless, on the new game's level: the loading screen shows
// the level's briefing picture with its name lettered in, the status line
// centred by its drawn width and a trivia text about the level's setting;
// the opening's title card, once fully shown, holds the game's name.
//
// Pictures are read where known things stand: the name in the picture's
// band between the progress bands, the status line in the rows under the
// picture's lower band, the title card's lettering in the middle of the
// screen. Lettering is near white; the pictures behind it never are there.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "character/Player.h"
#include "core/Kernel.h"
#include "core/Translation.h"
#include "gui/CaptionSequence.h"
#include "gui/MenuState.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "states/GameState.h"
#include "states/LoadingState.h"
#include "states/SDLBootState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tests/support/PictureCheck.h"
#include "world/Level.h"

namespace loadingscreenruntest {

namespace fs = std::filesystem;

namespace {

struct LoadingRun {
    zv::test::Picture waiting;   // the finished screen, before the fade
    std::u16string trivia;       // the trivia the screen showed while loading
    float pictureBottom = 0.0f;  // y0 of the picture, pixels from the bottom
    float pictureHeight = 0.0f;  // h
    float statusSize = 0.0f;     // the status line's character height
    zv::test::Picture titleCard; // the frame at the card's full showing
    float cardTime = -1.0f;
} run;

using zv::test::readFrame;

bool nearWhite(const zv::test::Picture& p, int x, int y) {
    const std::uint8_t* c = p.at(x, y);
    return c[0] > 200 && c[1] > 200 && c[2] > 200;
}

// The near-white pixels in the rows y0 <= y < y1 and columns x0 <= x < x1:
// how many, and the leftmost and rightmost.
struct Ink {
    int count = 0;
    int left = 1 << 30, right = -1;
};
Ink inkIn(const zv::test::Picture& p, int x0, int y0, int x1, int y1) {
    Ink ink;
    for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x)
            if (nearWhite(p, x, y)) {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

void (*gamePresent)() = nullptr;
zv::test::Picture* captureInto = nullptr;

// Reads the frame the loading screen drew just before it is shown.
void captureAndPresent() {
    if (captureInto)
        *captureInto = readFrame();
    if (gamePresent)
        gamePresent();
}

class WatchedLoading : public zv::LoadingState {
public:
    void enter() override {
        // The run's game folder holds the build's language tables; the
        // screen's texts are read from them.
        zv::loadLanguageFiles();
        zv::LoadingState::enter();
    }
    void render() override {
        const bool finished = waitingForKey && !fadeTimer.isRunning();
        if (!waitingForKey && font.isValid())
            run.trivia = triviaText();
        if (finished && briefingImage.isValid() && briefingImage->getWidth() > 0) {
            const zv::AppSettings& settings = zv::getAppSettings();
            const float W = settings.width, H = settings.height;
            run.pictureHeight = static_cast<float>(briefingImage->getHeight()) * W /
                                static_cast<float>(briefingImage->getWidth());
            run.pictureBottom = (H - run.pictureHeight) * 0.5f;
            run.statusSize = 0.05f * W;
        }
        gamePresent = zv::swapBuffersHook;
        captureInto = finished ? &run.waiting : nullptr;
        zv::swapBuffersHook = captureAndPresent;
        zv::LoadingState::render();
        zv::swapBuffersHook = gamePresent;
        captureInto = nullptr;
    }
};

class WatchedGame : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        if (!level || level->captionSequence.isNull()) {
            velk::Kernel::instance()->quit(0);
            return;
        }
        // The card is fully shown from 13.9 s to 17 s of the sequence.
        if (level->captionSequence->getTime() >= 15.0f) {
            run.cardTime = level->captionSequence->getTime();
            run.titleCard = zv::test::drawFrame();
            velk::Kernel::instance()->quit(0);
        }
    }
};

TEST(LoadingScreenRunTest, TheNewGamesLoadingScreenAndTitleCardShowTheirTexts) {
    zv::test::HeadlessGame game("loadingscreenrun", zv::test::Drawing::asPreferred);
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / zv::newGameLevelPath));
    game.replaceState("LoadingState", [] { return std::make_unique<WatchedLoading>(); });
    game.replaceState("GameState", [] { return std::make_unique<WatchedGame>(); });
    run = LoadingRun();
    const int code = game.run({zv::newGameLevelPath});
    EXPECT_EQ(code, 0);

    // The trivia comes from the new game's setting and has a text.
    EXPECT_FALSE(run.trivia.empty());

    const zv::test::Picture& screen = run.waiting;
    ASSERT_GT(screen.width, 0);
    ASSERT_GT(run.pictureHeight, 0.0f);
    const int W = screen.width;
    const auto row = [&](float v) { return static_cast<int>(run.pictureBottom + v * run.pictureHeight); };
    // The level's name is lettered into the picture above its middle,
    // between the progress bands, across the middle of the screen.
    const Ink name = inkIn(screen, W / 4, row(0.66f), 3 * W / 4, row(0.82f));
    EXPECT_GT(name.count, W / 10) << "no lettering where the level's name stands";
    // Its briefing below the middle.
    const Ink briefing = inkIn(screen, 0, row(0.25f), W, row(0.34f));
    EXPECT_GT(briefing.count, W / 20) << "no lettering where the briefing stands";
    // The status line hangs from 0.09 W above the picture's bottom edge and
    // is centred by the width it is drawn with.
    const int statusTop = static_cast<int>(run.pictureBottom + 0.09f * W);
    const Ink status = inkIn(screen, 0, statusTop - static_cast<int>(run.statusSize), W, statusTop + 1);
    ASSERT_GT(status.count, 0) << "no status line";
    const float centre = (status.left + status.right) * 0.5f;
    EXPECT_NEAR(centre, W * 0.5f, W * 0.02f) << "status line from " << status.left << " to " << status.right;

    // The title card: the game's name in near-white lettering over the warm
    // band, in the middle of the screen.
    const zv::test::Picture& card = run.titleCard;
    ASSERT_GT(card.width, 0) << "the title card was not reached";
    EXPECT_GE(run.cardTime, 15.0f);
    const Ink lettering = inkIn(card, card.width / 4, card.height / 3, 3 * card.width / 4, 2 * card.height / 3);
    EXPECT_GT(lettering.count, card.width * card.height / 100) << "the title card holds no lettering";
    EXPECT_LT(lettering.left, card.width * 2 / 5);
    EXPECT_GT(lettering.right, card.width * 3 / 5);

    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

// A player's loading screen waits for a key once the level has loaded; a
// "quit" typed into the console meanwhile ends the game there. The run gives
// up (with its own code) if the screen keeps waiting, or if the game is
// played instead.
struct QuitRun {
    int waitingFrames = 0;
    bool ignored = false;
    bool played = false;
} quitRun;

constexpr int ignoredQuitCode = 7;

class QuitWhileWaiting : public zv::LoadingState {
public:
    void enter() override {
        zv::LoadingState::enter();
        // No test shortcut: the screen waits as it does for a player.
        zv::skipLoadingKey = false;
    }
    void update(double dt) override {
        zv::LoadingState::update(dt);
        if (!waitingForKey)
            return;
        if (++quitRun.waitingFrames == 3)
            zv::test::quit();
        if (quitRun.waitingFrames == 60) {
            quitRun.ignored = true;
            velk::Kernel::instance()->quit(ignoredQuitCode);
        }
    }
};

class PlayedGame : public zv::GameState {
public:
    void update(double dt) override {
        quitRun.played = true;
        velk::Kernel::instance()->quit(ignoredQuitCode);
        zv::GameState::update(dt);
    }
};

TEST(LoadingScreenRunTest, TheConsolesQuitEndsTheGameWhileTheScreenWaitsForAKey) {
    zv::test::HeadlessGame game("loadingquit", zv::test::Drawing::asPreferred);
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / zv::newGameLevelPath));
    game.replaceState("LoadingState", [] { return std::make_unique<QuitWhileWaiting>(); });
    game.replaceState("GameState", [] { return std::make_unique<PlayedGame>(); });
    quitRun = QuitRun();
    const int code = game.run({zv::newGameLevelPath});

    EXPECT_EQ(code, 0);
    EXPECT_GE(quitRun.waitingFrames, 3) << "the screen never waited for a key";
    EXPECT_FALSE(quitRun.ignored) << "the screen kept waiting after the console's quit";
    EXPECT_FALSE(quitRun.played) << "the game went on after the console's quit";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace loadingscreenruntest
