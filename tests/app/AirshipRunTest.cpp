// The lakes' airship played headless: it stays moored until the player
// steps onto the platform hanging under it; then it carries him out over
// the west lake and in to land by the bridge, he standing on its deck all
// the way; its health shows on his display from the boarding on, an enemy's
// hit lowers it there and his own shots do not.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "character/DamageInfo.h"
#include "character/Player.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tests/support/Scenario.h"
#include "tools/content/Lakes.h"
#include "tools/content/Units.h"
#include "world/Level.h"
#include "world/PlatformObject.h"

namespace airshipruntest {

namespace {

using zv::test::flatDistance;
using zv::test::movePlayer;

namespace fs = std::filesystem;

constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
// Script seconds: onto the deck; the hits while it flies; the run gives up.
// Once it has landed the player stands on the deck this long, then the run
// ends.
constexpr double boardAt = 1.0, hitAt = 7.0, giveUpAt = 32.0, settleSeconds = 1.0;
constexpr float enemyHit = 100.0f;

struct AirshipRun {
    bool found = false;
    bool barBeforeBoarding = false; // the bar showed before anyone boarded
    bool movedBeforeBoarding = false;
    bool rode = false;             // the player stood on the deck while it moved
    float farthestFromDeck = 0.0f; // the player's distance from the deck's middle while it flew
    float airshipTravel = 0.0f;    // how far the airship went while he rode
    float playerTravel = 0.0f;     // how far he went with it
    float highest = 0.0f;          // the deck's height above its mooring
    float barFull = -1.0f;         // the bar's value once set up, before the hits
    bool barShown = false;
    float barAfterHits = -1.0f;
    float healthAfterHits = -1.0f;
    bool landed = false;       // the airship stood again with no destination
    float landingMiss = 99.0f; // how far from the landing hint it stood
    float playerFromLanding = 99.0f;
};
AirshipRun run;

class AirshipWatchState : public zv::test::MissionWatchState {
public:
    AirshipWatchState() : MissionWatchState(hub, giveUpAt, reachedHub) {}

protected:
    void watch(zv::Level* level, zv::Player* player, double clock) override {
        auto* airship = dynamic_cast<zv::PlatformObject*>(level->findObject(content::lakesAirshipName).get());
        const zv::Ref<zv::Object> board = level->findObject(content::lakesAirshipBoardName);
        const zv::Ref<zv::Object> landing = level->findObject(content::lakesAirshipLandingName);
        if (!airship || board.isNull() || landing.isNull())
            return;
        if (!run.found) {
            run.found = true;
            mooring = airship->getPosition();
            // The riflemen's fire is not what is tested here.
            player->setInvincible(true);
        }
        if (!boarded) {
            run.barBeforeBoarding = run.barBeforeBoarding || player->hud.showsZeppelinHealth();
            run.movedBeforeBoarding =
                run.movedBeforeBoarding || flatDistance(airship->getPosition(), mooring) > 0.0f;
            if (clock > boardAt) {
                boarded = true;
                movePlayer(*player, *board);
            }
            return;
        }
        const zv::Vector4 ship = airship->getPosition();
        const zv::Vector4 man = player->getPosition();
        const bool riding = player->getCurrentPlatform().get() == airship;
        if (riding && !onDeck) {
            onDeck = true;
            playerAtBoarding = man;
        }
        const bool flying = flatDistance(ship, mooring) > 0.0f && airship->getDestination().isValid();
        if (onDeck && flying) {
            run.rode = run.rode || riding;
            run.farthestFromDeck = std::fmax(run.farthestFromDeck, flatDistance(man, ship));
            run.airshipTravel = std::fmax(run.airshipTravel, flatDistance(ship, mooring));
            run.playerTravel = std::fmax(run.playerTravel, flatDistance(man, playerAtBoarding));
            run.highest = std::fmax(run.highest, ship.y - mooring.y);
        }
        if (!hit && airship->hasHealth() && clock < hitAt) {
            run.barFull = player->hud.zeppelinHealth();
            run.barShown = player->hud.showsZeppelinHealth();
        }
        if (!hit && clock > hitAt) {
            hit = true;
            // The player's own shot is ignored; an enemy's machine-gun
            // burst (damage that harms platforms) counts.
            zv::DamageInfo own;
            own.amount = enemyHit;
            own.hitsPlatforms = 1;
            own.fromPlayer = 1;
            static_cast<zv::Object&>(*airship).applyDamage(own, nullptr);
            zv::DamageInfo enemy;
            enemy.amount = enemyHit;
            enemy.hitsPlatforms = 1;
            static_cast<zv::Object&>(*airship).applyDamage(enemy, nullptr);
        }
        if (hit && clock > hitAt + 0.5 && run.barAfterHits < 0.0f) {
            run.barAfterHits = player->hud.zeppelinHealth();
            run.healthAfterHits = airship->getHealth();
        }
        if (run.airshipTravel > 0.0f && airship->getDestination().isNull() && !run.landed) {
            run.landed = true;
            landedAt = clock;
            run.landingMiss = flatDistance(ship, landing->getPosition());
        }
        if (run.landed)
            run.playerFromLanding = flatDistance(man, landing->getPosition());
        // Everything is seen once the hits are read and the player has
        // stood a while on the landed deck.
        if (run.landed && run.barAfterHits >= 0.0f && clock > landedAt + settleSeconds)
            zv::test::quit();
    }

private:
    bool reachedHub = false;
    bool boarded = false, onDeck = false, hit = false;
    double landedAt = 0.0;
    zv::Vector4 mooring, playerAtBoarding;
};

TEST(AirshipRunTest, TheAirshipCarriesItsRiderOverTheLakeWithItsHealthOnHisDisplay) {
    zv::test::HeadlessGame game("airshiprun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / content::lakesLevel));
    const fs::path script = fs::path(game.folder()) / "airshiprun.script";
    std::ofstream(script) << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<AirshipWatchState>(); });
    run = AirshipRun();
    const int code = game.run({"-inputscript", script.string(), "-fixedstep", "0.05", content::lakesLevel});

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(run.found);
    EXPECT_FALSE(run.movedBeforeBoarding) << "the airship cast off before anyone boarded";
    EXPECT_FALSE(run.barBeforeBoarding) << "the health bar showed before the airship had health";
    EXPECT_TRUE(run.rode) << "the flying airship never carried the player";
    // Carried, not left behind: he stays on the deck (3 m by 5 m) while it
    // crosses the lake, and goes as far as it does.
    EXPECT_GT(run.airshipTravel, content::units(15.0f));
    EXPECT_LT(run.farthestFromDeck, content::units(2.9f));
    EXPECT_NEAR(run.playerTravel, run.airshipTravel, content::units(2.9f));
    EXPECT_GT(run.highest, content::units(3.0f)) << "the airship never rose over the water";
    EXPECT_TRUE(run.barShown);
    EXPECT_FLOAT_EQ(run.barFull, 1.0f);
    // Only the enemy's hit counts: 100 of 400.
    EXPECT_FLOAT_EQ(run.healthAfterHits, content::lakesAirshipHealth - enemyHit);
    EXPECT_NEAR(run.barAfterHits, 1.0f - enemyHit / content::lakesAirshipHealth, 1e-4f);
    EXPECT_TRUE(run.landed) << "the airship never came down by the bridge";
    EXPECT_LT(run.landingMiss, content::units(5.0f));
    EXPECT_LT(run.playerFromLanding, content::units(2.9f)) << "the player did not come down with it";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace airshipruntest
