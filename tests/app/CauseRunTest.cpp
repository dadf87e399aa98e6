// The cause mission played headless: the crater's embers (cross sprites
// drawn with their own material) and the dust beside it run from the start,
// the scorch marks lie about it as a decal group; coming down into the
// crater brings the barn's wall down in a burst of tumbling debris (mesh
// particles) and opens the way back, and coming back to the start completes
// the mission in the hub's record and leaves for the hub's level.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "character/Player.h"
#include "core/Console.h"
#include "core/FilePath.h"
#include "core/InputScript.h"
#include "effects/DecalGroup.h"
#include "effects/PSystem.h"
#include "effects/ParticleObject.h"
#include "gui/MomMenu.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "world/Level.h"
#include "world/TriggerObject.h"

namespace causeruntest {

namespace {

using zv::test::quit;

namespace fs = std::filesystem;

constexpr const char* cause = "base/level/cause/cause.hab";
constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t causeMission = 13;
// Script seconds: into the crater once the search is announced, then back
// to the start.
constexpr double craterAt = 2.0, returnAt = 4.0, giveUpAt = 20.0;

struct CauseRun {
    bool found = false;
    bool embersWithMaterial = false;
    std::uint32_t embersAlive = 0;
    std::uint32_t dustAlive = 0;
    std::uint32_t scorchMarks = 0;
    bool debrisIdleBefore = true; // the burst waited for the player
    bool debrisMeshes = false;
    std::uint32_t debrisAlive = 0;
    bool returnClosedBefore = false;
    bool returnOpenAfter = false;
    bool foundObjective = false;
    bool completedEarly = false;
    bool completed = false;
    bool reachedHub = false;
};
CauseRun run;

zv::PSystem* systemOf(zv::Level& level, const char* name) {
    auto* emitter = dynamic_cast<zv::ParticleObject*>(level.findObject(name).get());
    return emitter ? emitter->getSystem().get() : nullptr;
}

bool finished(const zv::Player& player, std::int32_t objective) {
    const auto& done = player.hud.finishedObjectives();
    const auto found = done.find(objective);
    return found != done.end() && found->second.isValid() && !found->second->failed;
}

void moveTo(zv::Player& player, zv::Level& level, const char* name) {
    const zv::Vector4 at = level.findObject(name)->getPosition();
    player.setPosition(zv::Vector4(at.x, at.y, at.z, 1.0f));
}

class CauseWatchState : public zv::test::MissionWatchState {
public:
    CauseWatchState() : MissionWatchState(hub, giveUpAt, run.reachedHub) {}

protected:
    void watch(zv::Level* level, zv::Player* player, double clock) override {
        zv::PSystem* embers = systemOf(*level, "cause_embers");
        zv::PSystem* dust = systemOf(*level, "cause_dust");
        zv::PSystem* debris = systemOf(*level, "cause_debris");
        auto* scorch = dynamic_cast<zv::DecalGroup*>(level->findObject("cause_scorch").get());
        auto* home = dynamic_cast<zv::TriggerObject*>(level->findObject("cause_return").get());
        if (!embers || !dust || !debris || !scorch || !home)
            return;
        run.found = true;
        // The fight with the sentry is not what is tested here.
        player->setInvincible(true);
        run.embersWithMaterial = embers->material.isValid() && embers->drawMode == zv::DrawCrossSprite;
        run.embersAlive = std::max(run.embersAlive, embers->alive);
        run.dustAlive = std::max(run.dustAlive, dust->alive);
        if (scorch->getDecalSet().isValid())
            run.scorchMarks = scorch->getDecalSet()->alive;
        run.debrisMeshes = debris->mesh.isValid() && debris->drawMode == zv::DrawMesh;
        if (clock < craterAt)
            run.debrisIdleBefore = run.debrisIdleBefore && debris->alive == 0;
        else
            run.debrisAlive = std::max(run.debrisAlive, debris->alive);
        if (clock < craterAt)
            run.returnClosedBefore = !home->getTrigger()->enabled;
        if (clock > craterAt + 1.0 && clock < returnAt)
            run.returnOpenAfter = home->getTrigger()->enabled;
        run.foundObjective = run.foundObjective || finished(*player, 1);
        const bool completed = zv::momMenu.isLevelCompleted(causeMission);
        if (clock < returnAt)
            run.completedEarly = run.completedEarly || completed;
        run.completed = run.completed || completed;
        if (!craterDone && clock > craterAt) {
            craterDone = true;
            moveTo(*player, *level, "cause_crater");
        }
        if (!returnDone && clock > returnAt) {
            returnDone = true;
            moveTo(*player, *level, "cause_return");
        }
    }

private:
    bool craterDone = false, returnDone = false;
};

TEST(CauseRunTest, TheCratersParticlesRunAndBringingTheFindBackCompletesTheMission) {
    zv::test::HeadlessGame game("causerun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / cause));
    const fs::path script = fs::path(game.folder()) / "causerun.script";
    std::ofstream(script) << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<CauseWatchState>(); });
    run = CauseRun();
    const int code = game.run({"-inputscript", script.string(), "-fixedstep", "0.05", cause});

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(run.found);
    EXPECT_TRUE(run.embersWithMaterial);
    EXPECT_GT(run.embersAlive, 0u) << "no embers rose from the crater";
    EXPECT_GT(run.dustAlive, 0u) << "no dust drifted off the crater";
    EXPECT_GT(run.scorchMarks, 0u) << "the scorch marks are gone";
    EXPECT_TRUE(run.debrisIdleBefore) << "the barn's wall came down before the player came";
    EXPECT_TRUE(run.debrisMeshes);
    EXPECT_GT(run.debrisAlive, 0u) << "the barn's wall never came down";
    EXPECT_TRUE(run.returnClosedBefore);
    EXPECT_TRUE(run.returnOpenAfter);
    EXPECT_TRUE(run.foundObjective);
    EXPECT_FALSE(run.completedEarly);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.reachedHub);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace causeruntest
