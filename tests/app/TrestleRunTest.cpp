// The trestle mission played headless: climbing onto the flatcar boards the
// train, which carries the player across the trestle, the flatcar given
// health for the HUD to show; at the north halt pulling the coupling pin
// completes the mission in the hub's record and leaves for the hub's level.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "character/Player.h"
#include "core/Console.h"
#include "core/FilePath.h"
#include "core/InputScript.h"
#include "gui/MomMenu.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tools/content/Units.h"
#include "world/Level.h"
#include "world/PlatformObject.h"

namespace trestleruntest {

namespace {

using zv::test::quit;

namespace fs = std::filesystem;

constexpr const char* trestle = "base/level/trestle/trestle.hab";
constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t trestleMission = 12;
constexpr std::int32_t boardObjective = 1, uncoupleObjective = 2;
// Script seconds: onto the flatcar; the pin is free 12 s after boarding, the
// player steps down beside it and holds use; the level ends 4 s after.
constexpr double boardAt = 2.0, pinAt = 14.6, giveUpAt = 26.0;
constexpr const char* useScript = "15.0 down e\n16.0 up e\n";

struct TrestleRun {
    bool trainFound = false;
    float flatcarStartZ = 0.0f;
    bool movedBeforeBoarding = false;
    bool boarded = false;
    bool rodeFlatcar = false;    // the flatcar carried the player
    float playerZAtBoarding = 0.0f;
    float playerZOnArrival = 0.0f;
    float flatcarTravel = 0.0f;  // when the pin came free
    bool flatcarStood = false;   // it had stopped by then
    bool boxcarAlongside = false;
    bool healthSetUp = false;    // the flatcar had health, full, while it rode
    bool uncoupled = false;
    bool completedEarly = false;
    bool completed = false;
    bool reachedHub = false;
};
TrestleRun run;

class TrestleWatchState : public zv::test::MissionWatchState {
public:
    TrestleWatchState() : MissionWatchState(hub, giveUpAt, run.reachedHub) {}

protected:
    void watch(zv::Level* level, zv::Player* player, double clock) override {
        auto* flatcar = dynamic_cast<zv::PlatformObject*>(level->findObject("trestle_flatcar").get());
        auto* boxcar = dynamic_cast<zv::PlatformObject*>(level->findObject("trestle_boxcar").get());
        const zv::Ref<zv::Object> board = level->findObject("trestle_board");
        const zv::Ref<zv::Object> coupling = level->findObject("trestle_coupling");
        if (!flatcar || !boxcar || board.isNull() || coupling.isNull())
            return;
        if (!run.trainFound) {
            run.trainFound = true;
            run.flatcarStartZ = flatcar->getPosition().z;
            // The guards' fire is not what is tested here.
            player->setInvincible(true);
        }
        const auto finished = [player](std::int32_t id) { return player->hud.finishedObjectives().count(id) == 1; };
        if (!boarded) {
            run.movedBeforeBoarding =
                run.movedBeforeBoarding || flatcar->getPosition().z != run.flatcarStartZ;
            if (clock > boardAt) {
                boarded = true;
                const zv::Vector4 at = board->getPosition();
                player->setPosition(zv::Vector4(at.x, at.y + 0.2f, at.z, 1.0f));
            }
            return;
        }
        run.boarded = run.boarded || finished(boardObjective);
        if (flatcar->getSpeed() > 0.0f)
            run.healthSetUp = flatcar->hasHealth() && flatcar->getHealth() == flatcar->getMaxHealth() &&
                              flatcar->getMaxHealth() > 0.0f;
        if (!stepped) {
            const bool riding = player->getCurrentPlatform().get() == flatcar;
            if (riding && run.playerZAtBoarding == 0.0f)
                run.playerZAtBoarding = player->getPosition().z;
            run.rodeFlatcar = run.rodeFlatcar || (riding && flatcar->getSpeed() > 0.0f);
            if (riding)
                run.playerZOnArrival = player->getPosition().z;
        }
        if (!stepped && clock > pinAt) {
            stepped = true;
            run.flatcarTravel = flatcar->getPosition().z - run.flatcarStartZ;
            run.flatcarStood = flatcar->getDestination().isNull();
            const float gap = flatcar->getPosition().z - boxcar->getPosition().z;
            run.boxcarAlongside = gap > 0.0f && gap < content::units(8.0f);
            // Down beside the line at the coupling, to pull the pin.
            const zv::Vector4 at = coupling->getPosition();
            player->setPosition(zv::Vector4(at.x + content::units(2.1f), at.y, at.z, 1.0f));
        }
        run.uncoupled = run.uncoupled || finished(uncoupleObjective);
        const bool completed = zv::momMenu.isLevelCompleted(trestleMission);
        run.completedEarly = run.completedEarly || (completed && !run.uncoupled);
        run.completed = run.completed || completed;
    }

private:
    bool boarded = false, stepped = false;
};

TEST(TrestleRunTest, TheTrainCarriesThePlayerAcrossAndUncouplingEndsTheMission) {
    zv::test::HeadlessGame game("trestlerun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / trestle));
    const fs::path script = fs::path(game.folder()) / "trestlerun.script";
    std::ofstream(script) << useScript << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<TrestleWatchState>(); });
    run = TrestleRun();
    const int code = game.run({"-inputscript", script.string(), "-fixedstep", "0.05", trestle});

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(run.trainFound);
    EXPECT_FALSE(run.movedBeforeBoarding) << "the train left before the player boarded";
    EXPECT_TRUE(run.boarded);
    EXPECT_TRUE(run.rodeFlatcar) << "the moving flatcar never carried the player";
    // The ride is 34.5 m; the player went along with the flatcar.
    EXPECT_NEAR(run.flatcarTravel, content::units(34.5f), content::units(1.0f));
    EXPECT_TRUE(run.flatcarStood);
    EXPECT_TRUE(run.boxcarAlongside) << "the boxcar did not come along behind the flatcar";
    EXPECT_GT(run.playerZOnArrival - run.playerZAtBoarding, content::units(30.0f));
    EXPECT_TRUE(run.healthSetUp) << "the flatcar rode without health for the HUD to show";
    EXPECT_TRUE(run.uncoupled);
    EXPECT_FALSE(run.completedEarly);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.reachedHub);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace trestleruntest
