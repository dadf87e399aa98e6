// The heights mission played headless: the player's two riflemen follow him
// from the start; the slope brings the battery's shells down on him; on the
// crown his squad breaks up, and spiking the guns silences the battery,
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
#include "weapon/ExplosiveObject.h"
#include "world/AutoTurretObject.h"
#include "world/Level.h"

namespace heightsruntest {

namespace {

using zv::test::quit;
using zv::test::movePlayer;

namespace fs = std::filesystem;

constexpr const char* heights = "base/level/Antietam/AntietamH/AntietamH.hab";
constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t heightsMission = 11;
constexpr std::int32_t stormObjective = 1, silenceObjective = 2;
// Script seconds: onto the slope under the guns' fire, onto the crown, to the
// guns, held use for their spiking; the level ends 4 s after.
constexpr double slopeAt = 2.0, crownAt = 9.0, gunsAt = 10.0, giveUpAt = 22.0;
constexpr const char* useScript = "10.5 down e\n12.0 up e\n";

struct HeightsRun {
    bool found = false;
    std::size_t followersAtStart = 0;
    bool firedEarly = false;      // a battery gun was on before the slope
    bool aimedAtPlayer = false;   // both guns took the player for their target
    int shellsSeen = 0;           // shells in the air at once, most
    std::size_t followersOnCrown = 99;
    bool stormed = false;
    bool silenced = false;
    bool gunsQuiet = false;
    bool completedEarly = false;
    bool completed = false;
    bool reachedHub = false;
};
HeightsRun run;

class HeightsWatchState : public zv::test::MissionWatchState {
public:
    HeightsWatchState() : MissionWatchState(hub, giveUpAt, run.reachedHub) {}

protected:
    void watch(zv::Level* level, zv::Player* player, double clock) override {
        auto* gun1 = dynamic_cast<zv::AutoTurretObject*>(level->findObject("heights_battery_1").get());
        auto* gun2 = dynamic_cast<zv::AutoTurretObject*>(level->findObject("heights_battery_2").get());
        const zv::Ref<zv::Object> slope = level->findObject("heights_slope");
        const zv::Ref<zv::Object> crown = level->findObject("heights_crown");
        const zv::Ref<zv::Object> battery = level->findObject("heights_battery");
        if (!gun1 || !gun2 || slope.isNull() || crown.isNull() || battery.isNull())
            return;
        if (!run.found) {
            run.found = true;
            // The fight is not what is tested here.
            player->setInvincible(true);
        }
        const auto finished = [player](std::int32_t id) { return player->hud.finishedObjectives().count(id) == 1; };
        if (clock < slopeAt) {
            run.followersAtStart = player->followers.size();
            run.firedEarly = run.firedEarly || gun1->active || gun2->active;
        } else if (!onSlope) {
            onSlope = true;
            movePlayer(*player, *slope);
        }
        if (onSlope && !onCrown) {
            run.aimedAtPlayer = run.aimedAtPlayer ||
                                (gun1->active && gun2->active && gun1->getTarget().get() == player &&
                                 gun2->getTarget().get() == player);
            int shells = 0;
            for (const zv::Ref<zv::Object>& object : level->allObjects)
                shells += dynamic_cast<const zv::ExplosiveObject*>(object.get()) != nullptr;
            run.shellsSeen = std::max(run.shellsSeen, shells);
        }
        if (!onCrown && clock > crownAt) {
            onCrown = true;
            movePlayer(*player, *crown);
        }
        if (!atGuns && clock > gunsAt) {
            atGuns = true;
            run.followersOnCrown = player->followers.size();
            movePlayer(*player, *battery);
        }
        run.stormed = run.stormed || finished(stormObjective);
        if (finished(silenceObjective) && !run.silenced) {
            run.silenced = true;
            run.gunsQuiet = !gun1->active && !gun2->active;
        }
        const bool completed = zv::momMenu.isLevelCompleted(heightsMission);
        run.completedEarly = run.completedEarly || (completed && !run.silenced);
        run.completed = run.completed || completed;
    }

private:
    bool onSlope = false, onCrown = false, atGuns = false;
};

TEST(HeightsRunTest, TheBatteryFiresOnTheSlopeTheSquadBreaksAndSpikingTheGunsEndsTheMission) {
    zv::test::HeadlessGame game("heightsrun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / heights));
    const fs::path script = fs::path(game.folder()) / "heightsrun.script";
    std::ofstream(script) << useScript << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<HeightsWatchState>(); });
    run = HeightsRun();
    const int code = game.run({"-inputscript", script.string(), "-fixedstep", "0.05", heights});

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(run.found);
    EXPECT_EQ(run.followersAtStart, 2u) << "the riflemen did not follow the player from the start";
    EXPECT_FALSE(run.firedEarly);
    EXPECT_TRUE(run.aimedAtPlayer) << "the battery never turned its guns on the player";
    EXPECT_GT(run.shellsSeen, 0) << "no shell was fired";
    EXPECT_EQ(run.followersOnCrown, 0u) << "the break order left the squad together";
    EXPECT_TRUE(run.stormed);
    EXPECT_TRUE(run.silenced);
    EXPECT_TRUE(run.gunsQuiet);
    EXPECT_FALSE(run.completedEarly);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.reachedHub);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace heightsruntest
