// A quick save and a quick load on the depot, headless: the loaded player
// looks where the saved one looked, pitch and yaw, while a level started
// afresh looks level.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "character/Player.h"
#include "core/InputScript.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"

namespace quickloadruntest {

namespace fs = std::filesystem;

namespace {

constexpr double lookAt = 1.0, saveAt = 2.0, loadAt = 3.0, quitAt = 4.5;

// The player's view angles at the start, just before the save, and once the
// quick load has made a player of its own.
struct Views {
    const zv::Player* first = nullptr;
    float startPitch = 1000.0f;
    float savedPitch = 0.0f, savedYaw = 0.0f;
    bool loaded = false;
    float loadedPitch = 0.0f, loadedYaw = 0.0f;
};
Views views;

class ViewWatchState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        const zv::InputScript* script = zv::activeInputScript();
        const zv::Player* player = zv::Player::current();
        if (!script || !player)
            return;
        float pitch = 0.0f, yaw = 0.0f;
        player->getViewAngles(pitch, yaw);
        if (!views.first)
            views.first = player;
        if (player == views.first) {
            if (views.startPitch == 1000.0f)
                views.startPitch = pitch;
            if (script->clock() < saveAt) {
                views.savedPitch = pitch;
                views.savedYaw = yaw;
            }
            return;
        }
        // The first frame of the player the load made, before any input.
        if (!views.loaded) {
            views.loaded = true;
            views.loadedPitch = pitch;
            views.loadedYaw = yaw;
        }
    }
};

TEST(QuickLoadRunTest, AQuickLoadLooksWhereTheSaveLookedUpAndDown) {
    zv::test::HeadlessGame game("quickloadview");
    const fs::path script = fs::path(game.folder()) / "quickloadview.script";
    // Down and to the right, then saved and loaded.
    std::ofstream(script) << lookAt << " look 40 400\n"
                          << saveAt << " down f5\n"
                          << saveAt + 0.2 << " up f5\n"
                          << loadAt << " down f9\n"
                          << loadAt + 0.2 << " up f9\n"
                          << quitAt << " console quit\n";
    const fs::path save = fs::path(game.folder()) / "base/save/quicksave.sav";
    fs::remove(save);
    game.replaceState("GameState", [] { return std::make_unique<ViewWatchState>(); });
    views = Views();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/depot/depot.hab"});
    fs::remove(save);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    EXPECT_EQ(views.startPitch, 0.0f) << "a level started afresh looks level";
    ASSERT_GT(std::fabs(views.savedPitch), 5.0f) << "the look down did not reach the view";
    ASSERT_TRUE(views.loaded) << "the quick load made no player";
    EXPECT_NEAR(views.loadedPitch, views.savedPitch, 0.01f);
    EXPECT_NEAR(std::fmod(views.loadedYaw - views.savedYaw + 540.0f, 360.0f) - 180.0f, 0.0f, 0.01f);
}

} // namespace

} // namespace quickloadruntest
