// A scoped rifle in the running game: the player is handed the Morgan James
// rifle in the depot and aims it. The scope picture and the lens fade in
// over the whole view and the model in hand goes once the scope covers it;
// letting go of the aim hides them again.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "character/Player.h"
#include "core/InputScript.h"
#include "render/OverlayLayer.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "weapon/ScopeWeapon.h"
#include "world/Level.h"

namespace scoperuntest {

namespace {

namespace fs = std::filesystem;

// The script's times: the rifle handed over at 0.5 s, aimed from 3 s (drawn
// by then) to 5 s, the end at 7 s.
constexpr double handAt = 0.5, aimFrom = 3.0, aimTo = 5.0;

struct ScopeWatch {
    bool scoped = false;
    bool layersMade = false;
    float topAlpha = 0.0f;
    bool shownWhileAimed = false;
    bool modelHiddenWhileAimed = false;
    bool shownBeforeAim = false;
    bool shownAfterAim = false;
};
ScopeWatch scopeWatch;

class ScopeWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!zv::currentLevelPointer() || !script || !player)
            return;
        const double clock = script->clock();
        if (clock >= handAt && !mHanded) {
            player->mainWeapons.addWeapon(zv::weaponMorganJames, 1, 20);
            mHanded = true;
        }
        auto* rifle = dynamic_cast<zv::ScopeWeapon*>(player->mainWeapons.activeWeapon());
        if (!rifle)
            return;
        scopeWatch.scoped = true;
        if (rifle->scopeLayer.isNull() || rifle->lensLayer.isNull())
            return;
        scopeWatch.layersMade = true;
        const bool shown = rifle->scopeLayer->visible && rifle->lensLayer->visible;
        if (clock < aimFrom - 0.2) {
            scopeWatch.shownBeforeAim = scopeWatch.shownBeforeAim || shown;
        } else if (clock > aimFrom && clock < aimTo) {
            scopeWatch.topAlpha = std::max(scopeWatch.topAlpha, rifle->scopeLayer->alpha);
            scopeWatch.shownWhileAimed = scopeWatch.shownWhileAimed || shown;
            scopeWatch.modelHiddenWhileAimed = scopeWatch.modelHiddenWhileAimed || !rifle->showsModel();
        } else if (clock > aimTo + 0.5) {
            scopeWatch.shownAfterAim = scopeWatch.shownAfterAim || shown;
        }
    }

private:
    bool mHanded = false;
};

TEST(ScopeRunTest, TheScopedRifleShowsItsScopeWhileAimedAndHidesTheModel) {
    zv::test::HeadlessGame game("scoperun");
    for (const char* picture : {"base/weapon/morganjames/scope.tga", "base/weapon/morganjames/scope_lens.tga",
                                "base/weapon/98k/scope.tga", "base/weapon/m7rifle/scope.tga",
                                "base/weapon/m7rifle/scope_lens.tga"})
        EXPECT_TRUE(fs::exists(fs::path(game.folder()) / picture)) << picture;
    const fs::path script = fs::path(game.folder()) / "scoperun.script";
    std::ofstream(script) << "3 down rightMouse\n5 up rightMouse\n7 console quit\n";

    game.replaceState("GameState", [] { return std::make_unique<ScopeWatchingState>(); });
    scopeWatch = ScopeWatch();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/depot/depot.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(scopeWatch.scoped) << "the player never held the scoped rifle";
    ASSERT_TRUE(scopeWatch.layersMade) << "the scope pictures made no overlay";
    EXPECT_FALSE(scopeWatch.shownBeforeAim);
    EXPECT_TRUE(scopeWatch.shownWhileAimed);
    EXPECT_GE(scopeWatch.topAlpha, zv::ScopeWeapon::modelHiddenAlpha);
    EXPECT_TRUE(scopeWatch.modelHiddenWhileAimed);
    EXPECT_FALSE(scopeWatch.shownAfterAim);
}

} // namespace

} // namespace scoperuntest
