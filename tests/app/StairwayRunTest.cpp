// The stairway mission played headless: the video camera at the stairway's
// head is off until the player comes to its foot; reaching its head
// completes the climb; the gate's bar struck twice with a rifle butt
// smokes, then gives way: it throws the gate's pieces, opens the way,
// completes the mission in the hub's record and leaves for the hub. The supply cart's machine
// stands at the foot.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "character/DamageInfo.h"
#include "character/Player.h"
#include "effects/EffectObject.h"
#include "gui/MomMenu.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "world/DestructableObject.h"
#include "world/Level.h"
#include "world/MachineObject.h"
#include "world/VideoCameraObject.h"

namespace stairwayruntest {

namespace {

using zv::test::movePlayer;

namespace fs = std::filesystem;

constexpr const char* stairway = "base/level/stairway/stairway.hab";
constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t stairwayMission = 6;
// Script seconds: to the stairway's foot, to its head, the two blows on
// the gate (the level ends 4 s after the second); the run gives up at
// giveUpAt.
constexpr double footAt = 1.5, headAt = 2.5, blastAt = 4.0, secondBlowAt = 5.0, giveUpAt = 20.0;

struct StairwayRun {
    bool started = false;
    bool machine = false;
    bool cameraOnEarly = false;
    bool cameraOn = false;
    bool climbedEarly = false;
    bool climbed = false;
    bool gateStood = false; // whole until the blast
    bool gateHurt = false; // smoking after the first blow
    bool gateDown = false;
    bool piecesThrown = false;
    bool openedEarly = false;
    bool completed = false;
    bool reachedHub = false;
};
StairwayRun run;

class StairwayWatchState : public zv::test::MissionWatchState {
public:
    StairwayWatchState() : MissionWatchState(hub, giveUpAt, run.reachedHub) {}

protected:
    void watch(zv::Level* level, zv::Player* player, double clock) override {
        auto* camera = dynamic_cast<zv::VideoCameraObject*>(level->findObject("stair_camera").get());
        auto* gate = dynamic_cast<zv::DestructableObject*>(level->findObject("stair_gate").get());
        if (!camera || !gate)
            return;
        if (!run.started) {
            run.started = true;
            player->setInvincible(true);
            for (const zv::Ref<zv::Object>& object : level->allObjects)
                run.machine = run.machine || dynamic_cast<zv::MachineObject*>(object.get()) != nullptr;
            run.gateStood = true;
        }
        if (clock < footAt)
            run.cameraOnEarly = run.cameraOnEarly || camera->isActive();
        run.cameraOn = run.cameraOn || camera->isActive();
        const bool climbed = player->hud.finishedObjectives().count(1) == 1;
        if (clock < headAt)
            run.climbedEarly = run.climbedEarly || climbed;
        run.climbed = run.climbed || climbed;
        if (clock < blastAt)
            run.gateStood = run.gateStood && gate->getCondition() == zv::GOOD;
        if (clock < secondBlowAt)
            run.gateHurt = run.gateHurt || gate->getCondition() == zv::HURT;
        run.gateDown = run.gateDown || gate->getCondition() == zv::DEAD;
        if (const zv::Ref<zv::EffectObject>& dead = gate->getEffect(zv::DEAD); dead.isValid())
            for (const zv::EffectPiece& piece : dead->pieces)
                run.piecesThrown = run.piecesThrown || piece.launched;
        const bool completed = zv::momMenu.isLevelCompleted(stairwayMission);
        if (clock < secondBlowAt)
            run.openedEarly = run.openedEarly || player->hud.finishedObjectives().count(2) == 1;
        run.completed = run.completed || completed;

        if (!footDone && clock > footAt) {
            footDone = true;
            movePlayer(*player, *level->findObject("stair_foot"));
        }
        if (!headDone && clock > headAt) {
            headDone = true;
            movePlayer(*player, *level->findObject("stair_head"));
        }
        // The rifle butt's strikes on the bar, as the player's melee deals
        // them.
        const auto strike = [&] {
            zv::DamageInfo blow;
            blow.type = zv::damageMelee;
            blow.amount = 60.0f;
            blow.sourcePosition = player->getPosition();
            blow.hitPoint = gate->getPosition();
            blow.attacker = player;
            blow.alternateKill = 1;
            gate->applyDamage(blow, nullptr);
        };
        if (!blastDone && clock > blastAt) {
            blastDone = true;
            strike();
        }
        if (!secondDone && clock > secondBlowAt) {
            secondDone = true;
            strike();
        }
    }

private:
    bool footDone = false, headDone = false, blastDone = false, secondDone = false;
};

TEST(StairwayRunTest, TheCameraWatchesTheClimbAndBlowingTheGateCompletesTheMission) {
    zv::test::HeadlessGame game("stairwayrun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / stairway));
    const fs::path script = fs::path(game.folder()) / "stairwayrun.script";
    std::ofstream(script) << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<StairwayWatchState>(); });
    run = StairwayRun();
    const int code = game.run({"-inputscript", script.string(), "-fixedstep", "0.05", stairway});

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.machine) << "no machine stands at the stairway's foot";
    EXPECT_FALSE(run.cameraOnEarly);
    EXPECT_TRUE(run.cameraOn) << "the camera never came on";
    EXPECT_FALSE(run.climbedEarly);
    EXPECT_TRUE(run.climbed);
    EXPECT_TRUE(run.gateStood) << "the gate gave way before the blast";
    EXPECT_TRUE(run.gateHurt) << "the first blow did not splinter the gate";
    EXPECT_TRUE(run.gateDown);
    EXPECT_TRUE(run.piecesThrown) << "the gate's pieces were not thrown";
    EXPECT_FALSE(run.openedEarly);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.reachedHub);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace stairwayruntest
