// The village mission played headless: entering the hamlet sends the enemy
// column marching down its hint chain and one sentry to cover; entering the
// church brings the reserve out of its spawn point into the column's ranks,
// and holding the church to the relief completes the mission in the hub's
// record and leaves for the hub's level.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/ActionState.h"
#include "ai/AiBrain.h"
#include "ai/FormationObject.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "gui/MomMenu.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "world/Level.h"

namespace villageruntest {

namespace {

using zv::test::movePlayer;

namespace fs = std::filesystem;

constexpr const char* village = "base/level/TannenbergDEF/TannenbergDEF.hab";
constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t villageMission = 3;
// Script seconds: into the square, the column's halt watched, into the church; the
// relief comes 30 s after it and the level ends 4 s later.
constexpr double squareAt = 1.0, watchedAt = 3.5, churchAt = 4.0, giveUpAt = 60.0;

struct VillageRun {
    bool columnFound = false;
    std::size_t membersAtStart = 0;
    bool officer = false;
    bool advancingBefore = true; // the column stood still before the square
    bool advancing = false;
    bool engaged = false;        // it halted on sight of the player for a volley
    bool sentryHid = false;
    std::size_t mostMembers = 0;
    bool completedEarly = false; // the record held the mission before the relief
    bool completed = false;
    bool reachedHub = false;
};
VillageRun run;

std::size_t membersOf(const zv::FormationObject& column) {
    std::size_t members = 0;
    for (const auto& slot : column.slots)
        members += dynamic_cast<zv::NPC*>(slot->occupant.get()) != nullptr;
    return members;
}

// Puts the player at the point, standing on the ground below it.
class VillageWatchState : public zv::test::MissionWatchState {
public:
    VillageWatchState() : MissionWatchState(hub, giveUpAt, run.reachedHub) {}

protected:
    void watch(zv::Level* level, zv::Player* player, double clock) override {
        auto* column = dynamic_cast<zv::FormationObject*>(level->findObject("village_column").get());
        if (!column)
            return;
        if (!run.columnFound) {
            run.columnFound = true;
            run.membersAtStart = membersOf(*column);
            run.officer = column->officerSlot.isValid() && column->officerSlot->occupant.isValid();
            // The fight is not what is tested here.
            player->setInvincible(true);
        }
        run.mostMembers = std::max(run.mostMembers, membersOf(*column));
        if (clock < squareAt)
            run.advancingBefore = run.advancingBefore && column->advancing;
        run.advancing = run.advancing || column->advancing;
        if (auto* sentry = dynamic_cast<zv::NPC*>(level->findObject("village_sentry_2").get())) {
            const zv::Ref<zv::AiBrain>& brain = sentry->getBrain();
            run.sentryHid = run.sentryHid || (brain.isValid() && brain->getCurrentAction().isValid() &&
                                              brain->getCurrentAction()->getKind() == zv::actionHide);
        }
        const bool completed = zv::momMenu.isLevelCompleted(villageMission);
        if (clock < churchAt + 29.0)
            run.completedEarly = run.completedEarly || completed;
        run.completed = run.completed || completed;

        if (!squareDone && clock > squareAt) {
            squareDone = true;
            movePlayer(*player, *level->findObject("village_square"));
        }
        if (clock < watchedAt)
            run.engaged = run.engaged || column->engageStart >= 0.0f;
        if (!churchDone && clock > churchAt) {
            churchDone = true;
            movePlayer(*player, *level->findObject("village_church"));
        }
    }

private:
    bool squareDone = false, churchDone = false;
};

TEST(VillageRunTest, TheColumnMarchesAndHoldingTheChurchCompletesTheMission) {
    zv::test::HeadlessGame game("villagerun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / village));
    const fs::path script = fs::path(game.folder()) / "villagerun.script";
    std::ofstream(script) << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<VillageWatchState>(); });
    run = VillageRun();
    const int code = game.run({"-inputscript", script.string(), "-fixedstep", "0.05", village});

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(run.columnFound);
    EXPECT_EQ(run.membersAtStart, 4u);
    EXPECT_TRUE(run.officer);
    EXPECT_FALSE(run.advancingBefore) << "the column marched before the player came to the village";
    EXPECT_TRUE(run.advancing);
    EXPECT_TRUE(run.engaged) << "the column never halted on sight of the player";
    EXPECT_TRUE(run.sentryHid) << "the second sentry never took cover";
    EXPECT_GT(run.mostMembers, 4u) << "the reserve did not join the column";
    EXPECT_FALSE(run.completedEarly);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.reachedHub);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace villageruntest
