// The crossing mission played headless: on the pontoon bridge the player is
// under the riflemen's fire from the far crest (their brains take him for
// their target and their rifles fire) and the gun crew behind them lobs
// its explosives; stepping off onto the far bank
// completes the crossing, and taking the riflemen's position completes the
// mission in the hub's record and leaves for the hub.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ai/AiBrain.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/FilePath.h"
#include "core/InputScript.h"
#include "gui/MomMenu.h"
#include "nature/WaterObject.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tools/content/Units.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/NPCWeapon.h"
#include "world/Level.h"

namespace crossingruntest {

namespace {

using zv::test::movePlayer;
using zv::test::quit;

namespace fs = std::filesystem;

constexpr const char* crossing = "base/level/Antietam/AntietamA2/AntietamA2.hab";
constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t crossingMission = 2;
constexpr std::int32_t crossObjective = 1, takeObjective = 2;
constexpr const char* riflemen[] = {"crossing_rifleman_1", "crossing_rifleman_2", "crossing_rifleman_3"};
// The gun crew behind them, who lob shells, rockets and grenades.
constexpr const char* crew[] = {"crossing_field_gunner", "crossing_rocketeer", "crossing_ma22_gunner",
                                "crossing_heavy_grenadier"};
// Script seconds: onto the bridge's middle, off it onto the far bank, into
// the position; the level ends 4 s after.
constexpr double bridgeAt = 2.0, farBankAt = 12.0, positionAt = 14.0, giveUpAt = 30.0;
// The bridge's middle, over the river.
constexpr float bridgeX = content::units(20.0f), bridgeZ = content::units(36.0f);

struct CrossingRun {
    bool started = false;
    int riflemen = 0;
    int crew = 0;
    bool shelled = false; // an explosive flew while the player was on the bridge
    bool river = false;
    bool onBridge = false; // the player stood on the deck above the water
    bool targeted = false; // a rifleman's brain took the player on the bridge for its target
    bool fired = false;    // ... and a rifle's magazine went down
    bool crossedEarly = false;
    bool crossed = false;
    bool tookEarly = false;
    bool took = false;
    bool completedEarly = false;
    bool completed = false;
    bool reachedHub = false;
};
CrossingRun run;

bool finished(const zv::Player& player, std::int32_t objective) {
    const auto& done = player.hud.finishedObjectives();
    const auto found = done.find(objective);
    return found != done.end() && found->second.isValid() && !found->second->failed;
}

class CrossingWatchState : public zv::test::MissionWatchState {
public:
    CrossingWatchState() : MissionWatchState(hub, giveUpAt, run.reachedHub) {}

protected:
    void watch(zv::Level* level, zv::Player* player, double clock) override {
        if (!run.started) {
            run.started = true;
            // Being hit is not what is tested here.
            player->setInvincible(true);
            for (const char* name : riflemen)
                run.riflemen += dynamic_cast<zv::NPC*>(level->findObject(name).get()) != nullptr;
            for (const char* name : crew)
                run.crew += dynamic_cast<zv::NPC*>(level->findObject(name).get()) != nullptr;
            for (const zv::Ref<zv::Object>& object : level->allObjects)
                run.river = run.river || dynamic_cast<const zv::WaterObject*>(object.get()) != nullptr;
        }
        const bool bridging = clock > bridgeAt && clock < farBankAt;
        if (bridging) {
            // Set down above the deck, the player stands on it after his
            // drop rather than in the river below it.
            const zv::Vector4 at = player->getPosition();
            if (clock > bridgeAt + 2.0)
                run.onBridge =
                    run.onBridge || (at.y > content::units(1.0f) && at.y < content::units(3.0f) &&
                                   std::fabs(at.z - bridgeZ) < content::units(1.0f));
            for (const zv::Ref<zv::Object>& object : level->allObjects)
                run.shelled =
                    run.shelled || dynamic_cast<const zv::ExplosiveObject*>(object.get()) != nullptr;
            for (std::size_t i = 0; i < std::size(riflemen); ++i) {
                auto* rifleman = dynamic_cast<zv::NPC*>(level->findObject(riflemen[i]).get());
                if (!rifleman)
                    continue;
                if (const zv::Ref<zv::AiBrain>& brain = rifleman->getBrain(); brain.isValid())
                    run.targeted = run.targeted || brain->getActionTarget().get() == player;
                if (const zv::Ref<zv::NPCWeapon>& rifle = rifleman->getWeapon(); rifle.isValid()) {
                    if (ammo[i] >= 0 && rifle->getAmmo() < ammo[i])
                        run.fired = true;
                    ammo[i] = rifle->getAmmo();
                }
            }
        }
        const bool crossed = finished(*player, crossObjective), took = finished(*player, takeObjective);
        const bool completed = zv::momMenu.isLevelCompleted(crossingMission);
        if (clock < farBankAt)
            run.crossedEarly = run.crossedEarly || crossed;
        if (clock < positionAt) {
            run.tookEarly = run.tookEarly || took;
            run.completedEarly = run.completedEarly || completed;
        }
        run.crossed = run.crossed || crossed;
        run.took = run.took || took;
        run.completed = run.completed || completed;

        // Onto the bridge's middle, then off it and up to the crest.
        if (!bridgeDone && bridging) {
            bridgeDone = true;
            player->setPosition(zv::Vector4(bridgeX, content::units(3.0f), bridgeZ, 1.0f));
        }
        if (!farBankDone && clock > farBankAt) {
            farBankDone = true;
            movePlayer(*player, *level->findObject("crossing_far_bank"));
        }
        if (!positionDone && clock > positionAt) {
            positionDone = true;
            movePlayer(*player, *level->findObject("crossing_position"));
        }
    }

private:
    bool bridgeDone = false, farBankDone = false, positionDone = false;
    int ammo[3] = {-1, -1, -1};
};

TEST(CrossingRunTest, UnderFireOnTheBridgeThenTakingThePositionCompletesTheMission) {
    zv::test::HeadlessGame game("crossingrun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / crossing));
    const fs::path script = fs::path(game.folder()) / "crossingrun.script";
    std::ofstream(script) << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<CrossingWatchState>(); });
    run = CrossingRun();
    const int code = game.run({"-inputscript", script.string(), "-fixedstep", "0.05", crossing});

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.riflemen, 3);
    EXPECT_EQ(run.crew, 4);
    EXPECT_TRUE(run.shelled) << "the gun crew launched nothing at the bridge";
    EXPECT_TRUE(run.river);
    EXPECT_TRUE(run.onBridge) << "the deck did not hold the player above the water";
    EXPECT_TRUE(run.targeted) << "no rifleman took the player on the bridge for his target";
    EXPECT_TRUE(run.fired) << "no rifleman fired on the bridge";
    EXPECT_FALSE(run.crossedEarly);
    EXPECT_TRUE(run.crossed);
    EXPECT_FALSE(run.tookEarly);
    EXPECT_TRUE(run.took);
    EXPECT_FALSE(run.completedEarly);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.reachedHub);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace crossingruntest
