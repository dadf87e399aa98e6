// The Henry rifle and the AMP-60 in the running game.
//
// The player in the depot is handed the Henry, fires it twice and reloads. The reload loads the two spent
// cartridges one at a time (the magazine's count rises by one per step) and
// ends with the tube full; the game's debug log gives the reload's time the
// cartridges and the clips make.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "character/Player.h"
#include "core/InputScript.h"
#include "core/LogChannel.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/LogCapture.h"
#include "weapon/AMP60.h"
#include "weapon/HenryRifle.h"
#include "world/Level.h"

namespace henryruntest {

namespace {

namespace fs = std::filesystem;

// The script's times: the Henry handed over at 0.5 s, two shots at 3 and
// 4 s, the reload at 5 s, the end at 9 s.
constexpr double handAt = 0.5;

struct HenryWatch {
    bool held = false;
    bool shellByShell = false;
    int magazine = 0;
    int loadedAtReload = -1;
    int reserveAtReload = -1;
    // The magazine's counts while the reload ran, each time it changed.
    std::vector<int> reloadCounts;
    int finalLoaded = -1;
    int finalReserve = -1;
};
HenryWatch henryWatch;

class HenryWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!zv::currentLevelPointer() || !script || !player)
            return;
        if (script->clock() >= handAt && !mHanded) {
            player->mainWeapons.addWeapon(zv::weaponHenryRifle, 15, 30);
            mHanded = true;
        }
        auto* henry = dynamic_cast<zv::HenryRifle*>(player->mainWeapons.activeWeapon());
        if (!henry)
            return;
        henryWatch.held = true;
        henryWatch.shellByShell = henry->loadsShellByShell();
        henryWatch.magazine = henry->loadedAmmo;
        const bool reloading = henry->isReloading() || henry->isJammed();
        if (reloading && !mWasReloading) {
            henryWatch.loadedAtReload = henry->getLoadedRounds();
            henryWatch.reserveAtReload = henry->getReserveRounds();
            mLast = henry->getLoadedRounds();
        }
        // The frame the reload ends in counts too: the last cartridge may go
        // in as the reload's time runs out.
        if ((reloading || mWasReloading) && henry->getLoadedRounds() != mLast)
            henryWatch.reloadCounts.push_back(mLast = henry->getLoadedRounds());
        mWasReloading = reloading;
        henryWatch.finalLoaded = henry->getLoadedRounds();
        henryWatch.finalReserve = henry->getReserveRounds();
    }

private:
    bool mHanded = false;
    bool mWasReloading = false;
    int mLast = 0;
};

TEST(HenryRunTest, TheHenryReloadsShellByShellAfterTwoShots) {
    zv::test::HeadlessGame game("henryrun");
    const fs::path script = fs::path(game.folder()) / "henryrun.script";
    std::ofstream(script) << "3 down leftMouse\n3.2 up leftMouse\n4 down leftMouse\n4.2 up leftMouse\n"
                             "5 down r\n5.2 up r\n9 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<HenryWatchingState>(); });
    henryWatch = HenryWatch();
    zv::test::LogCapture debug(zv::debugLog);
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/depot/depot.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(henryWatch.held) << "the player never held the Henry";
    EXPECT_TRUE(henryWatch.shellByShell) << "the Henry's view model lacks its reload states";
    ASSERT_GT(henryWatch.magazine, 2);
    // Two shots spent two cartridges; the reload put them back one by one.
    EXPECT_EQ(henryWatch.loadedAtReload, henryWatch.magazine - 2);
    EXPECT_EQ(henryWatch.reloadCounts,
              (std::vector<int>{henryWatch.magazine - 1, henryWatch.magazine}));
    EXPECT_EQ(henryWatch.finalLoaded, henryWatch.magazine);
    EXPECT_EQ(henryWatch.finalReserve, henryWatch.reserveAtReload - 2);
    EXPECT_TRUE(debug.contains("reload time: ")) << debug.text();
}

// The AMP-60 handed over in the depot, where no enemy stands in its cone:
// every frame in hand its crosshair lies on the barrel's line, and the
// auto-aim cone is 7 degrees from the hip and 1 degree while aimed.
struct AmpWatch {
    int frames = 0;
    int offLine = 0;
    bool hipCone = false;
    bool aimedCone = false;
};
AmpWatch ampWatch;

class AmpWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!zv::currentLevelPointer() || !script || !player)
            return;
        if (script->clock() >= handAt && !mHanded) {
            player->mainWeapons.addWeapon(zv::weaponAMP60, 60, 300);
            mHanded = true;
        }
        auto* amp = dynamic_cast<zv::AMP60*>(player->mainWeapons.activeWeapon());
        if (!amp)
            return;
        // The frame it is handed over in, it has not run yet.
        if (!mSeen) {
            mSeen = true;
            return;
        }
        ++ampWatch.frames;
        const zv::Matrix4& m = amp->transform;
        const zv::Vector4 forward(-m.M[8], -m.M[9], -m.M[10], 0.0f);
        const zv::Vector4 d = amp->crosshairDirection - forward;
        if (d.x * d.x + d.y * d.y + d.z * d.z > 1e-6f)
            ++ampWatch.offLine;
        if (amp->aiming)
            ampWatch.aimedCone = ampWatch.aimedCone || amp->autoAimAngle == 1.0f;
        else
            ampWatch.hipCone = ampWatch.hipCone || amp->autoAimAngle == 7.0f;
    }

private:
    bool mHanded = false;
    bool mSeen = false;
};

TEST(HenryRunTest, TheAmp60CrosshairFollowsTheBarrelWithNoEnemyInItsCone) {
    zv::test::HeadlessGame game("amprun");
    const fs::path script = fs::path(game.folder()) / "amprun.script";
    std::ofstream(script) << "3 down rightMouse\n5 up rightMouse\n7 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<AmpWatchingState>(); });
    ampWatch = AmpWatch();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/depot/depot.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_GT(ampWatch.frames, 0) << "the player never held the AMP-60";
    EXPECT_EQ(ampWatch.offLine, 0);
    EXPECT_TRUE(ampWatch.hipCone);
    EXPECT_TRUE(ampWatch.aimedCone);
}

} // namespace

} // namespace henryruntest
