// The whole game, headless, on a demo level: it loads, plays 300 frames and
// a console script quits it.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/Console.h"
#include "core/Kernel.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"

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

} // namespace
