// The ford mission played headless: the level's load builds every decal it
// places (the road's ribbon, the mud from its decal file and from its bare
// material, the stain on the mill) and keeps the bullet holes' decal group;
// coming up the far bank completes the crossing, and holding it until the
// brigade is across completes the mission in the hub's record and leaves for
// the hub's level.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "character/Player.h"
#include "core/Console.h"
#include "core/FilePath.h"
#include "core/InputScript.h"
#include "effects/DecalGroup.h"
#include "effects/PSystem.h"
#include "effects/ProjectionDecalObject.h"
#include "gui/MomMenu.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "world/Level.h"

namespace fordruntest {

namespace {

using zv::test::quit;

namespace fs = std::filesystem;

constexpr const char* ford = "base/level/Antietam/AntietamI/AntietamI.hab";
constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t fordMission = 14;
// Script seconds: up the far bank once the crossing is announced; the brigade crosses 25 s later and the
// level ends 4 s after that.
constexpr double bankAt = 2.0, giveUpAt = 50.0;

struct FordRun {
    bool looked = false;
    float roadRadius = 0.0f;   // the ribbon's head
    float decalFileMud = 0.0f; // mud.dcl
    float materialMud = 0.0f;  // mud.mat itself
    float stainRadius = 0.0f;
    std::uint32_t holes = 0; // the decal group's live decals
    bool crossed = false;
    bool completedEarly = false; // the record held the mission before the brigade crossed
    bool completed = false;
    bool reachedHub = false;
};
FordRun run;

void lookAtDecals(zv::Level& level) {
    run.looked = true;
    for (const zv::Ref<zv::Object>& object : level.allObjects) {
        if (auto* group = dynamic_cast<zv::DecalGroup*>(object.get());
            group && group->getDecalSet().isValid())
            run.holes += group->getDecalSet()->Count;
        auto* decal = dynamic_cast<zv::ProjectionDecalObject*>(object.get());
        if (!decal || decal->getMeshInstance().isNull())
            continue;
        const std::string& path = decal->getDecalPath();
        if (zv::pathEquals(path, "base/decals/mud.dcl"))
            run.decalFileMud = decal->radius;
        else if (zv::pathEquals(path, "base/decals/mud.mat"))
            run.materialMud = decal->radius;
        else if (zv::pathEquals(path, "base/decals/stain.dcl"))
            run.stainRadius = decal->radius;
        else if (zv::pathEquals(path, "base/decals/road.dcl") && decal->prevName().empty())
            run.roadRadius = decal->radius;
    }
}

bool finished(const zv::Player& player, std::int32_t objective) {
    const auto& done = player.hud.finishedObjectives();
    const auto found = done.find(objective);
    return found != done.end() && found->second.isValid() && !found->second->failed;
}

class FordWatchState : public zv::test::MissionWatchState {
public:
    FordWatchState() : MissionWatchState(hub, giveUpAt, run.reachedHub) {}

protected:
    void watch(zv::Level* level, zv::Player* player, double clock) override {
        // The fight with the mill is not what is tested here.
        player->setInvincible(true);
        if (!run.looked)
            lookAtDecals(*level);
        const bool completed = zv::momMenu.isLevelCompleted(fordMission);
        if (clock < bankAt + 24.0)
            run.completedEarly = run.completedEarly || completed;
        run.completed = run.completed || completed;
        run.crossed = run.crossed || finished(*player, 1);
        if (!bankDone && clock > bankAt) {
            bankDone = true;
            const zv::Vector4 at = level->findObject("ford_far_bank")->getPosition();
            player->setPosition(zv::Vector4(at.x, at.y, at.z, 1.0f));
        }
    }

private:
    bool bankDone = false;
};

TEST(FordRunTest, TheDecalsBuildAndHoldingTheFarBankCompletesTheMission) {
    zv::test::HeadlessGame game("fordrun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / ford));
    const fs::path script = fs::path(game.folder()) / "fordrun.script";
    std::ofstream(script) << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<FordWatchState>(); });
    run = FordRun();
    const int code = game.run({"-inputscript", script.string(), "-fixedstep", "0.05", ford});

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(run.looked);
    EXPECT_GT(run.roadRadius, 0.0f) << "the road's ribbon was not laid";
    EXPECT_GT(run.decalFileMud, 0.0f) << "the mud of the decal file was not projected";
    EXPECT_GT(run.materialMud, 0.0f) << "the mud of the bare material was not projected";
    EXPECT_GT(run.stainRadius, 0.0f) << "the stain on the mill was not projected";
    EXPECT_GT(run.holes, 0u);
    EXPECT_TRUE(run.crossed);
    EXPECT_FALSE(run.completedEarly);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.reachedHub);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace fordruntest
