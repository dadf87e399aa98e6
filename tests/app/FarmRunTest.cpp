// The campaign's last mission played headless: the level's start puts the
// player in the column's ranks, the column marches him down the lane with
// the HUD's marker off, and at the farm's gate it breaks up and lets him go;
// the farm's lava bombers, short-sighted, hold their bombs while the column
// starts down the lane and lob them once the fight at the gate or the player
// in the yard comes to them; entering the farmhouse completes the mission in
// the hub's record and rolls the credits, which unlocks instant action.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/FormationObject.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/Console.h"
#include "core/InputScript.h"
#include "core/Kernel.h"
#include "core/Settings.h"
#include "gui/CreditState.h"
#include "gui/MomMenu.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tools/content/Units.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/NPCWeapon.h"
#include "world/Level.h"

namespace farmruntest {

namespace {

using zv::test::quit;

namespace fs = std::filesystem;

constexpr const char* farm = "base/level/oppfarm2/oppfarm2.hab";
constexpr std::int32_t farmMission = 17;
constexpr double giveUpAt = 60.0;
// The longest the player stands in the yard waiting for the bombers.
constexpr double yardSeconds = 15.0;
// The farm's bombers, one of each of the lava bomb's ranges.
constexpr const char* bombers[] = {"farm_lava_bomber_near", "farm_lava_bomber_medium",
                                   "farm_lava_bomber_far"};

struct FarmRun {
    bool joined = false;               // in the ranks, invincible
    int bombers = 0;                   // bombers standing in the farm holding a lava bomb weapon
    bool bombedOnTheLaneStart = false; // a lava bomb flew while the player was west of the lane's first hint
    bool bombed = false;               // one flew at all
    bool markerOffInRanks = true;
    float startX = 0.0f, farthestInRanks = 0.0f, firstHintX = 0.0f, secondHintX = 0.0f;
    bool left = false; // out of the ranks again, the column broken up
    bool markerOffAfter = false;
    bool farmReached = false; // the first objective, at the gate
    bool endReached = false;  // the second, in the farmhouse
    bool completed = false;
    int creditFrames = 0;
    bool againAtCredits = false;
};
FarmRun run;

bool finished(const zv::Player& player, std::int32_t objective) {
    const auto& done = player.hud.finishedObjectives();
    const auto found = done.find(objective);
    return found != done.end() && found->second.isValid() && !found->second->failed;
}

class FarmWatchState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player)
            return;
        if (script->clock() > giveUpAt) {
            quit();
            return;
        }
        auto* column = dynamic_cast<zv::FormationObject*>(level->findObject("farm_column").get());
        if (!column)
            return;
        const float x = player->getPosition().x;
        bool bombAloft = false;
        for (const zv::Ref<zv::Object>& object : level->allObjects)
            if (const auto* bomb = dynamic_cast<const zv::ExplosiveObject*>(object.get()))
                if (const zv::WeaponType type = bomb->getDesc().weaponType;
                    type >= zv::weaponLavaBombNear && type <= zv::weaponLavaBombFar)
                    bombAloft = true;
        run.bombed = run.bombed || bombAloft;
        if (!started) {
            started = true;
            // Near, medium and far, in that order.
            for (std::size_t i = 0; i < std::size(bombers); ++i)
                if (const auto* bomber = dynamic_cast<const zv::NPC*>(level->findObject(bombers[i]).get()))
                    run.bombers += bomber->getWeapon().isValid() &&
                                   bomber->getWeapon()->getType() ==
                                       zv::weaponLavaBombNear + static_cast<zv::WeaponType>(i);
            run.startX = run.farthestInRanks = x;
            if (const zv::Ref<zv::Object> hint = level->findObject("farm_march_1"); hint.isValid())
                run.firstHintX = hint->getPosition().x;
            if (const zv::Ref<zv::Object> hint = level->findObject("farm_march_2"); hint.isValid())
                run.secondHintX = hint->getPosition().x;
        }
        run.bombedOnTheLaneStart = run.bombedOnTheLaneStart || (bombAloft && x < run.firstHintX);
        if (player->inFormation) {
            run.joined = true;
            run.markerOffInRanks = run.markerOffInRanks && !player->hud.isTintOn();
            run.farthestInRanks = std::max(run.farthestInRanks, x);
            return;
        }
        // The fight in the yard is not what is tested here.
        player->setInvincible(true);
        run.farmReached = run.farmReached || finished(*player, 1);
        if (run.joined && !run.left && column->slots.empty()) {
            run.left = true;
            run.markerOffAfter = !player->hud.isTintOn();
            leftAt = script->clock();
            // In through the gate, into the bombers' sight.
            const zv::Vector4 gate = level->findObject("farm_gate")->getPosition();
            player->setPosition(
                zv::Vector4(gate.x + content::units(8.0f), gate.y + content::units(0.4f), gate.z, 1.0f));
        }
        // Into the farmhouse once a bomb has flown at him, or after a while
        // in the yard.
        if (run.left && !inHouse && (run.bombed || script->clock() > leftAt + yardSeconds)) {
            inHouse = true;
            const zv::Vector4 house = level->findObject("farm_house")->getPosition();
            player->setPosition(zv::Vector4(house.x, house.y + 0.2f, house.z, 1.0f));
        }
        run.endReached = run.endReached || finished(*player, 2);
        run.completed = run.completed || zv::momMenu.isLevelCompleted(farmMission);
    }

private:
    bool started = false;
    bool inHouse = false;
    double leftAt = 0.0;
};

class CreditsWatchState : public zv::CreditState {
public:
    void update(double dt) override {
        if (++run.creditFrames == 1)
            run.againAtCredits = zv::againFlag;
        zv::CreditState::update(dt);
        if (run.creditFrames == 3)
            velk::Kernel::instance()->quit(0);
    }
};

TEST(FarmRunTest, MarchingWithTheColumnToTheFarmAndEnteringTheHouseRollsTheCredits) {
    zv::test::HeadlessGame game("farmrun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / farm));
    const fs::path script = fs::path(game.folder()) / "farmrun.script";
    std::ofstream(script) << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<FarmWatchState>(); });
    game.replaceState("CreditState", [] { return std::make_unique<CreditsWatchState>(); });
    run = FarmRun();
    const bool again = zv::againFlag;
    zv::againFlag = false;
    const int code = game.run({"-inputscript", script.string(), "-fixedstep", "0.05", farm});
    const bool unlocked = zv::againFlag;
    zv::againFlag = again;

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(run.joined) << "the start never put the player in the column's ranks";
    EXPECT_EQ(run.bombers, 3) << "the farm lacks a lava bomber of each range";
    EXPECT_FALSE(run.bombedOnTheLaneStart) << "the lava bombers reached the player at the start of the lane";
    EXPECT_TRUE(run.bombed) << "no lava bomb flew at the column or the player";
    EXPECT_TRUE(run.markerOffInRanks)
        << "the HUD showed the meeting marker while the player marched in the ranks";
    // The lane runs east: in the ranks the player passed the lane's middle
    // hint.
    EXPECT_LT(run.startX, run.secondHintX);
    EXPECT_GT(run.farthestInRanks, run.secondHintX) << "the column did not march the player down the lane";
    EXPECT_TRUE(run.farmReached);
    EXPECT_TRUE(run.left) << "the column never let the player go";
    EXPECT_TRUE(run.markerOffAfter);
    EXPECT_TRUE(run.endReached);
    EXPECT_TRUE(run.completed) << "the hub's record does not hold the last mission";
    EXPECT_GE(run.creditFrames, 1) << "the credits never rolled";
    EXPECT_TRUE(run.againAtCredits);
    EXPECT_TRUE(unlocked) << "instant action is still locked";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace farmruntest
