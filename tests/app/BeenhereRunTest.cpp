// The return to the trestle played headless: the burnt station stands lit by
// the colours baked into it; walking up the line to the platform completes
// the first objective; the soldier in the aura, a heavy gunner, is shot
// dead, and the logic trigger watching him calls the agents out of time on
// the player; their heavy attacks; once they are down the battle snaps back,
// which completes the mission in the hub's record and leaves for the hub.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/AiBrain.h"
#include "ai/SpecialAttacks.h"
#include "character/DamageInfo.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "character/TimeBattle.h"
#include "core/FilePath.h"
#include "core/InputScript.h"
#include "gui/MomMenu.h"
#include "render/IlluminationEnvironment.h"
#include "render/Material.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "world/BuildingObject.h"
#include "world/Level.h"
#include "world/World.h"

namespace beenhereruntest {

namespace {

using zv::test::quit;
using zv::test::movePlayer;

namespace fs = std::filesystem;

// Drives the mission by the script clock and gathers what happens into one global record, which
// the test checks once the game has returned. BeenhereWatchState acts as the player would: it
// moves him, shoots the soldier and later the agents, and between these steps reads the battle,
// the objectives and the mission menu. Most flags latch, so an event seen in a single frame still
// counts at the end. The order matters: the battle is judged against the soldier's death, and the
// snap back against a battle already seen.
constexpr const char* beenhere = "base/level/trestle/beenhere.hab";
constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t beenhereMission = 15;
constexpr std::int32_t returnObjective = 1, findObjective = 2;
// Script seconds: onto the platform, the soldier in the aura shot, the
// agents shot once the heavy among them attacks (or at the latest at
// agentsDownBy); the run gives up at giveUpAt.
constexpr double platformAt = 1.0, shotAt = 4.0, agentsDownBy = 12.0, giveUpAt = 40.0;

struct BeenhereRun {
    bool found = false;
    bool strangerInAura = false;
    bool buildingBaked = false;   // static colours read with the level
    bool buildingLitByThem = false; // its materials draw them
    bool returned = false;
    bool battleBeforeDeath = false;
    bool strangerDead = false;
    bool battleAfterDeath = false;
    int agents = 0;
    bool battleSoundsLoaded = false;
    bool heavyAttack = false;
    bool agentsShot = false;
    bool snappedBack = false;
    bool completedDuringBattle = false;
    bool found2 = false;
    bool completed = false;
    bool reachedHub = false;
};
BeenhereRun run;

// Looks at the suspended actions as well as the current one, so an attack that another action has
// interrupted still counts. A character without a brain runs none.
bool runsHeavyAttack(const zv::Character& character) {
    const zv::Ref<zv::AiBrain> brain = character.getBrain();
    if (brain.isNull())
        return false;
    if (dynamic_cast<const zv::HeavyAttackAction*>(brain->getCurrentAction().get()))
        return true;
    for (const zv::Ref<zv::ActionState>& suspended : brain->getSuspendedActions())
        if (dynamic_cast<const zv::HeavyAttackAction*>(suspended.get()))
            return true;
    return false;
}

// Hands the damage straight to the target as a projectile hit from the player, with no weapon
// fired, so aim and flight time play no part. The direction is the unit vector from player to
// target.
void shoot(zv::Character& target, zv::Player& player) {
    zv::DamageInfo d;
    d.type = zv::damageProjectile;
    d.amount = 5000.0f;
    d.sourcePosition = player.getPosition();
    d.hitPoint = target.getPosition();
    d.direction = target.getPosition() - player.getPosition();
    d.direction.normalize();
    d.attacker = &player;
    zv::DamageResult result;
    target.applyDamage(d, &result);
}

class BeenhereWatchState : public zv::test::MissionWatchState {
public:
    // Nothing else here writes reachedHub; the base state is given the record's own field, and the
    // test reads it after the run.
    BeenhereWatchState() : MissionWatchState(hub, giveUpAt, run.reachedHub) {}

protected:
    void watch(zv::Level* level, zv::Player* player, double clock) override {
        auto* stranger = dynamic_cast<zv::NPC*>(level->findObject("beenhere_stranger").get());
        auto* station = dynamic_cast<zv::BuildingObject*>(level->findObject("beenhere_station_house").get());
        const zv::Ref<zv::Object> platform = level->findObject("beenhere_platform");
        // Nothing is recorded or done unless all three objects are in the level. If one is never
        // there, found stays false and the test stops at its first assertion.
        if (!stranger || !station || platform.isNull())
            return;
        if (!run.found) {
            run.found = true;
            // Surviving the fight is not what is tested here.
            player->setInvincible(true);
            // Read once, at first sight of the soldier, well before he is shot.
            run.strangerInAura = stranger->hasAura();
            checkStation(*station);
        }
        const auto finished = [player](std::int32_t id) { return player->hud.finishedObjectives().count(id) == 1; };
        if (!onPlatform && clock > platformAt) {
            onPlatform = true;
            movePlayer(*player, *platform);
        }
        run.returned = run.returned || finished(returnObjective);
        // Checked before the shot further down, so a battle that his death starts in the same
        // frame is not counted as one that ran before it.
        if (!stranger->isDead())
            run.battleBeforeDeath = run.battleBeforeDeath || zv::timeBattleActive;
        if (!shot && clock > shotAt) {
            shot = true;
            shoot(*stranger, *player);
        }
        run.strangerDead = run.strangerDead || stranger->isDead();
        if (zv::timeBattleActive && stranger->isDead()) {
            run.battleAfterDeath = true;
            // The largest number seen is kept, so a later drop in the count does not lower it.
            run.agents = std::max(run.agents, static_cast<int>(player->battleAgents.count));
            run.battleSoundsLoaded = zv::timeStopSounds.intro.isValid() && zv::timeStopSounds.loop.isValid() &&
                                     zv::timeStopSounds.outro.isValid();
            for (std::uint32_t i = 0; i < player->battleAgents.count; ++i)
                if (player->battleAgents[i].isValid() && runsHeavyAttack(*player->battleAgents[i]))
                    run.heavyAttack = true;
            run.completedDuringBattle = run.completedDuringBattle || finished(findObjective);
            // The agents are left alive until a heavy attack has been seen, since shooting them
            // sooner could end the battle without one. If none comes by 12 seconds they are shot
            // all the same: the run can go on to its end, and only the heavy attack's own check
            // fails.
            if (!run.agentsShot && (run.heavyAttack || clock > agentsDownBy)) {
                run.agentsShot = true;
                for (std::uint32_t i = 0; i < player->battleAgents.count; ++i)
                    if (player->battleAgents[i].isValid())
                        shoot(*player->battleAgents[i], *player);
            }
        }
        // No battle is active at the start either, so its absence means a snap back only after one
        // has been seen following the death.
        if (run.battleAfterDeath && !zv::timeBattleActive)
            run.snappedBack = true;
        run.found2 = run.found2 || finished(findObjective);
        run.completed = run.completed || zv::momMenu.isLevelCompleted(beenhereMission);
    }

private:
    // The station's blocks keep the colours baked into them, and its fused
    // mesh's materials draw them.
    static void checkStation(const zv::BuildingObject& station) {
        // One block with baked colours anywhere in the layout is enough here, whereas the
        // materials below must pass in every chunk.
        for (const auto& floor : station.getLayout())
            for (const zv::BuildingObject::BlockRecord& block : floor)
                for (const std::vector<float>& baked : block.staticColors)
                    run.buildingBaked = run.buildingBaked || !baked.empty();
        const zv::Ref<zv::MeshInstance>& fused = station.getCombinedInstance();
        if (fused.isNull() || fused->getMesh().isNull())
            return;
        // Starting from the chunk count keeps a mesh without chunks from passing, as the loop
        // would then find nothing to object to.
        bool lit = fused->getMesh()->getChunkCount() > 0;
        for (std::uint32_t c = 0; c < fused->getMesh()->getChunkCount(); ++c) {
            const zv::Ref<zv::Material>& material = fused->getMesh()->chunk(c).material;
            const auto* model = material.isValid() ? dynamic_cast<const zv::EnvironmentIlluminationModel*>(
                                                         material->getChannel(zv::channelEnvironment))
                                                   : nullptr;
            // A single chunk whose material is missing, has no environment illumination model or
            // has radiosity off turns the whole result false.
            lit = lit && model && model->useRadiosity;
        }
        run.buildingLitByThem = lit;
    }

    bool onPlatform = false, shot = false;
};

TEST(BeenhereRunTest, TheAuraSoldiersDeathCallsTheAgentsAndSurvivingThemEndsTheMission) {
    zv::test::HeadlessGame game("beenhererun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / beenhere));
    const fs::path script = fs::path(game.folder()) / "beenhererun.script";
    // A backstop at 40 + 5 = 45 script seconds, later than the watch state's own limit, so that
    // limit gets its chance first.
    std::ofstream(script) << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<BeenhereWatchState>(); });
    // Clears the global before the game starts, because the latched flags would otherwise carry
    // over from an earlier run in the same process.
    run = BeenhereRun();
    const int code = game.run({"-inputscript", script.string(), "-fixedstep", "0.05", beenhere});

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(run.found);
    EXPECT_TRUE(run.strangerInAura) << "the soldier on the platform has no aura";
    EXPECT_TRUE(run.buildingBaked) << "the station was read without its baked colours";
    EXPECT_TRUE(run.buildingLitByThem) << "the station's materials do not draw its baked colours";
    EXPECT_TRUE(run.returned);
    EXPECT_FALSE(run.battleBeforeDeath) << "a time battle ran before the soldier died";
    EXPECT_TRUE(run.strangerDead);
    EXPECT_TRUE(run.battleAfterDeath) << "the soldier's death started no time battle";
    EXPECT_GE(run.agents, 3);
    EXPECT_TRUE(run.battleSoundsLoaded) << "the time battle's sounds are missing";
    EXPECT_TRUE(run.heavyAttack) << "no agent ran the heavy attack";
    EXPECT_TRUE(run.agentsShot);
    EXPECT_TRUE(run.snappedBack) << "the battle never snapped back";
    // Together with the objective's check below, this pins the order: the second objective may
    // finish only once the battle is no longer active.
    EXPECT_FALSE(run.completedDuringBattle) << "the mission ended while the battle ran";
    EXPECT_TRUE(run.found2);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.reachedHub);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace beenhereruntest
