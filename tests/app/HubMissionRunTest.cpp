// The hub's first missions played headless: each level's map view shows the
// map image made for it, not the default one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "character/Player.h"
#include "core/FilePath.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"

namespace hubmissionruntest {

namespace fs = std::filesystem;

namespace {

std::string mapImage;

// The game state noting the map view's image once the level plays.
class MapWatchState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        if (const zv::Player* player = zv::Player::current())
            if (player->hud.map().getMapTexture().isValid())
                mapImage = player->hud.map().getMapTexture()->getName();
    }
};

// Plays the level a moment: its map view shows the image made for it.
void expectOwnMapImage(const char* level, const char* map) {
    zv::test::HeadlessGame game("hubmission");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / level));
    const fs::path script = fs::path(game.folder()) / "hubmission.script";
    std::ofstream(script) << "0.5 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<MapWatchState>(); });
    mapImage.clear();
    const int code = game.run({"-inputscript", script.string(), level});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    EXPECT_TRUE(zv::pathEquals(mapImage.c_str(), map)) << mapImage;
}

// One game a process: each mission is a case of its own.
TEST(HubMissionRunTest, TheFirstMissionShowsItsOwnMapImage) {
    expectOwnMapImage("base/level/TannenbergABC/TannenbergABC.hab",
                      "base/level/TannenbergABC/TannenbergABC_map.tga");
}

TEST(HubMissionRunTest, TheSecondMissionShowsItsOwnMapImage) {
    expectOwnMapImage("base/level/Antietam/AntietamA2/AntietamA2.hab",
                      "base/level/Antietam/AntietamA2/AntietamA2_map.tga");
}

TEST(HubMissionRunTest, TheThirdMissionShowsItsOwnMapImage) {
    expectOwnMapImage("base/level/TannenbergDEF/TannenbergDEF.hab",
                      "base/level/TannenbergDEF/TannenbergDEF_map.tga");
}

} // namespace

} // namespace hubmissionruntest
