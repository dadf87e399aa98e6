// The woods mission played headless: coming to the wood's edge sends the
// picket to cover, reaching the clearing scouts the woods and brings the
// horseman riding at the player, and reaching the guns marks them with
// smoke, completes the mission in the hub's record and leaves for the hub.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/ActionState.h"
#include "ai/AiBrain.h"
#include "ai/SpecialAttacks.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "effects/EffectObject.h"
#include "gui/MomMenu.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tests/support/Scenario.h"
#include "world/Level.h"

namespace woodsruntest {

namespace {

using zv::test::flatDistance;
using zv::test::movePlayer;

namespace fs = std::filesystem;

constexpr const char* woods = "base/level/Antietam/AntietamBC/AntietamBC.hab";
constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t woodsMission = 4;
// Script seconds: to the wood's edge, into the clearing, to the guns (the
// level ends 5 s after); the run gives up at giveUpAt.
constexpr double edgeAt = 1.5, clearingAt = 2.5, gunsAt = 11.0, giveUpAt = 25.0;

struct WoodsRun {
    bool started = false;
    bool picketHid = false;
    bool scoutedEarly = false; // the first objective finished before the clearing
    bool scouted = false;
    bool horseCharged = false; // the horseman's attack took the player for its target
    // From where the horseman waited to the clearing, and his closest
    // approach to the player there.
    float horseStart = 0.0f, horseClosest = 1e9f;
    bool markerActiveEarly = false;
    bool markerActive = false;
    bool completed = false;
    bool reachedHub = false;
};
WoodsRun run;

class WoodsWatchState : public zv::test::MissionWatchState {
public:
    WoodsWatchState() : MissionWatchState(hub, giveUpAt, run.reachedHub) {}

protected:
    void watch(zv::Level* level, zv::Player* player, double clock) override {
        auto* picket = dynamic_cast<zv::NPC*>(level->findObject("woods_picket").get());
        auto* horseman = dynamic_cast<zv::NPC*>(level->findObject("woods_horseman").get());
        auto* marker = dynamic_cast<zv::EffectObject*>(level->findObject("woods_marker").get());
        if (!picket || !horseman || !marker)
            return;
        if (!run.started) {
            run.started = true;
            // The fight is not what is tested here.
            player->setInvincible(true);
            horseFrom = horseman->getPosition();
        }
        if (const zv::Ref<zv::AiBrain>& brain = picket->getBrain(); brain.isValid()) {
            const zv::Ref<zv::ActionState> action = brain->getCurrentAction();
            run.picketHid = run.picketHid || (action.isValid() && action->getKind() == zv::actionHide);
        }
        if (const zv::Ref<zv::AiBrain>& brain = horseman->getBrain(); brain.isValid()) {
            const zv::Ref<zv::ActionState> action = brain->getCurrentAction();
            const auto* charge = dynamic_cast<const zv::HorseAttackAction*>(action.get());
            run.horseCharged = run.horseCharged || (charge && charge->getTarget().get() == player);
        }
        const bool scouted = player->hud.finishedObjectives().count(1) == 1;
        if (clock < clearingAt)
            run.scoutedEarly = run.scoutedEarly || scouted;
        run.scouted = run.scouted || scouted;
        if (clock < gunsAt)
            run.markerActiveEarly = run.markerActiveEarly || marker->active;
        run.markerActive = run.markerActive || marker->active;
        run.completed = run.completed || zv::momMenu.isLevelCompleted(woodsMission);

        if (!edgeDone && clock > edgeAt) {
            edgeDone = true;
            movePlayer(*player, *level->findObject("woods_edge"));
        }
        if (!clearingDone && clock > clearingAt) {
            clearingDone = true;
            movePlayer(*player, *level->findObject("woods_clearing"));
            run.horseStart = flatDistance(horseFrom, player->getPosition());
        }
        if (clearingDone && !gunsDone)
            run.horseClosest = std::min(run.horseClosest, flatDistance(horseman->getPosition(), player->getPosition()));
        if (!gunsDone && clock > gunsAt) {
            gunsDone = true;
            movePlayer(*player, *level->findObject("woods_battery"));
        }
    }

private:
    bool edgeDone = false, clearingDone = false, gunsDone = false;
    zv::Vector4 horseFrom;
};

TEST(WoodsRunTest, ThePicketHidesTheHorsemanChargesAndMarkingTheGunsCompletesTheMission) {
    zv::test::HeadlessGame game("woodsrun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / woods));
    const fs::path script = fs::path(game.folder()) / "woodsrun.script";
    std::ofstream(script) << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<WoodsWatchState>(); });
    run = WoodsRun();
    const int code = game.run({"-inputscript", script.string(), "-fixedstep", "0.05", woods});

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.picketHid) << "the picket never ran for cover";
    EXPECT_FALSE(run.scoutedEarly);
    EXPECT_TRUE(run.scouted);
    EXPECT_TRUE(run.horseCharged) << "the horseman never charged the player";
    EXPECT_LT(run.horseClosest, run.horseStart) << "the horseman did not ride at the player";
    EXPECT_FALSE(run.markerActiveEarly);
    EXPECT_TRUE(run.markerActive) << "the guns were never marked";
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.reachedHub);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace woodsruntest
