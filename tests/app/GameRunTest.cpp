// The whole game, headless, on a demo level: it loads, plays 300 frames and
// a console script quits it; its start frames make the pictures of the
// characters it brings in later.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/Console.h"
#include "core/Kernel.h"
#include "render/TextureCache.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"

namespace gameruntest {

namespace fs = std::filesystem;

namespace {

int playedFrames = 0;

// The game state with a script run through its console after 300 frames.
class ScriptedGameState : public zv::GameState {
public:
    void update(double dt) override {
        if (++playedFrames == 300) {
            zv::Console& console = zv::Console::instance();
            console.setOpen(true);
            console.execute("quit");
        }
        zv::GameState::update(dt);
    }
};

TEST(GameRunTest, ADemoLevelPlaysThreeHundredFramesAndQuitsFromTheConsole) {
    zv::test::HeadlessGame game("gamerun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / "base/level/demo/depot/depot.hab"));
    game.replaceState("GameState", [] { return std::make_unique<ScriptedGameState>(); });
    playedFrames = 0;
    const int code = game.run({"base/level/demo/depot/depot.hab"});

    EXPECT_EQ(code, 0);
    EXPECT_EQ(velk::Kernel::quitCode, 0);
    // The quit queued before frame 300 runs in that frame's console step.
    EXPECT_EQ(playedFrames, 300);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

int startFrames = 0;
bool picturesAtStart = false;

// The game state that looks, ten frames into the level, for the impostor
// pictures of the depot's allies, and then quits.
class StartFramesState : public zv::GameState {
public:
    void update(double dt) override {
        if (++startFrames == 10) {
            picturesAtStart = zv::textureCache.count("base/character/impostorcache/ally_soldier_impostor.tga") != 0;
            zv::Console& console = zv::Console::instance();
            console.setOpen(true);
            console.execute("quit");
        }
        zv::GameState::update(dt);
    }
};

// The depot's two allies come from a spawn point only when the player pulls
// the store's lever; the pictures they are drawn with far off are made (or
// read from the pictures an earlier run made) in the level's start frames,
// not in the frame they first walk into the world.
TEST(GameRunTest, StartFramesMakeThePicturesOfCharactersBroughtInLater) {
    zv::test::HeadlessGame game("startframes");
    game.replaceState("GameState", [] { return std::make_unique<StartFramesState>(); });
    startFrames = 0;
    picturesAtStart = false;
    EXPECT_EQ(game.run({"base/level/demo/depot/depot.hab"}), 0);
    EXPECT_EQ(startFrames, 10);
    EXPECT_TRUE(picturesAtStart);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace gameruntest
