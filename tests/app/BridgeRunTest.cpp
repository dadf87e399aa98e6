// The bridge mission played headless: the enemy company marches down the far
// road from the start; coming to the bridge brings the sappers out of their
// spawn point; the charge lit at the barricade blows it (the level's damage
// event), which sends the company over the bridge: it halts for a volley on
// sight of the player and, half of it shot down, falls back down the road.
// With the sappers dead too, the player on the bridge's far end completes
// the mission in the hub's record and leaves for the hub's level.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/FormationObject.h"
#include "character/DamageInfo.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/FilePath.h"
#include "core/InputScript.h"
#include "gui/MomMenu.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "world/DestructableObject.h"
#include "world/Level.h"
#include "world/SpawnObject.h"

namespace bridgeruntest {

namespace {

using zv::test::movePlayer;
using zv::test::quit;

namespace fs = std::filesystem;

constexpr const char* bridge = "base/level/Antietam/AntietamFG/AntietamFG.hab";
constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t bridgeMission = 9;
constexpr std::int32_t takeObjective = 1, holdObjective = 2;
// Script seconds: to the bridge's west end, to the barricade, where the use
// key is held to light the charge (its fuse burns 4 s); the run gives up at
// giveUpAt.
constexpr double approachAt = 2.0, chargeAt = 3.0, giveUpAt = 50.0;
constexpr const char* useScript = "3.5 down e\n5.0 up e\n";

struct BridgeRun {
    bool found = false;
    std::size_t membersAtStart = 0;
    bool officer = false;
    bool marched = false;         // down the road on a move order, not advancing
    std::size_t sappersEarly = 0; // spawned before the player came to the bridge
    std::size_t sappers = 0;
    bool barricadeStood = true; // whole until the charge
    bool barricadeDown = false;
    bool takenEarly = false;
    bool taken = false;
    bool advancedEarly = false; // over the bridge before the barricade fell
    bool advanced = false;
    bool aimed = false, fired = false;
    bool shotDown = false; // the test's shots at the company and the sappers
    bool fellBack = false; // the company jumped back down the road
    float fellFrom = 0.0f, fellTo = 0.0f;
    bool halted = false;    // it advanced no more after its flight
    bool heldEarly = false; // the hold completed before the company fell back
    bool held = false;
    bool completed = false;
    bool reachedHub = false;
};
BridgeRun run;

std::size_t membersOf(const zv::FormationObject& company) {
    std::size_t members = 0;
    for (const auto& slot : company.slots)
        members += dynamic_cast<zv::NPC*>(slot->occupant.get()) != nullptr;
    return members;
}

// A rifle bullet from the player that kills.
void shoot(zv::Player& player, zv::Object& target) {
    zv::DamageInfo d;
    d.type = zv::damageProjectile;
    d.amount = 1000.0f;
    d.sourcePosition = player.getPosition();
    d.hitPoint = target.getPosition();
    d.direction = zv::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    d.attacker = &player;
    d.fromPlayer = 1;
    zv::DamageResult result;
    target.applyDamage(d, &result);
}

class BridgeWatchState : public zv::test::MissionWatchState {
public:
    BridgeWatchState() : MissionWatchState(hub, giveUpAt, run.reachedHub) {}

protected:
    void watch(zv::Level* level, zv::Player* player, double clock) override {
        auto* company = dynamic_cast<zv::FormationObject*>(level->findObject("bridge_company").get());
        auto* barricade = dynamic_cast<zv::DestructableObject*>(level->findObject("bridge_barricade").get());
        auto* sappers = dynamic_cast<zv::SpawnObject*>(level->findObject("bridge_sappers").get());
        if (!company || !barricade || !sappers)
            return;
        if (!run.found) {
            run.found = true;
            run.membersAtStart = membersOf(*company);
            run.officer = company->officerSlot.isValid() && company->officerSlot->occupant.isValid();
            // The fight is not what is tested here.
            player->setInvincible(true);
            lastX = company->getPosition().x;
        }
        const auto finished = [player](std::int32_t id) {
            return player->hud.finishedObjectives().count(id) == 1;
        };

        // The company's drill, as its formation shows it.
        const bool down = barricade->getCondition() == zv::DEAD;
        if (!down) {
            run.marched = run.marched ||
                          (company->moving && company->mode == zv::formationMarch && !company->advancing);
            run.advancedEarly = run.advancedEarly || company->advancing;
        }
        run.advanced = run.advanced || company->advancing;
        if (company->advancing) {
            run.aimed = run.aimed || company->mode == zv::formationAim;
            run.fired = run.fired || company->mode == zv::formationFire;
        }
        const float x = company->getPosition().x;
        if (run.shotDown && !run.fellBack && company->advancing && x - lastX > 30.0f) {
            run.fellBack = true;
            run.fellFrom = lastX;
            run.fellTo = x;
        }
        lastX = x;
        run.halted = run.halted || (run.fellBack && !company->advancing);

        // The sappers, the barricade and the objectives.
        if (clock < approachAt)
            run.sappersEarly = std::max(run.sappersEarly, sappers->getSpawned().size());
        run.sappers = std::max(run.sappers, sappers->getSpawned().size());
        if (clock < chargeAt + 2.0)
            run.barricadeStood = run.barricadeStood && barricade->getCondition() == zv::GOOD;
        run.barricadeDown = run.barricadeDown || down;
        run.takenEarly = run.takenEarly || (finished(takeObjective) && !down);
        run.taken = run.taken || finished(takeObjective);
        run.heldEarly = run.heldEarly || (finished(holdObjective) && !run.fellBack);
        run.held = run.held || finished(holdObjective);
        run.completed = run.completed || zv::momMenu.isLevelCompleted(bridgeMission);

        // The player's way: to the bridge, to the barricade; once the company
        // has fired its volley, half of it and the sappers shot down and the
        // player over the bridge onto its far end.
        if (!atApproach && clock > approachAt) {
            atApproach = true;
            movePlayer(*player, *level->findObject("bridge_approach"));
        }
        if (!atCharge && clock > chargeAt) {
            atCharge = true;
            movePlayer(*player, *level->findObject("bridge_charge"));
        }
        if (!run.shotDown && run.fired && run.sappers >= 2) {
            run.shotDown = true;
            for (const char* member : {"bridge_company_1", "bridge_company_2"})
                if (zv::Ref<zv::Object> soldier = level->findObject(member); soldier.isValid())
                    shoot(*player, *soldier);
            for (const zv::Ref<zv::Object>& sapper : sappers->getSpawned())
                if (sapper.isValid())
                    shoot(*player, *sapper);
            movePlayer(*player, *level->findObject("bridge_far_end"));
        }
    }

private:
    bool atApproach = false, atCharge = false;
    float lastX = 0.0f;
};

TEST(BridgeRunTest, TheChargeBlowsTheBarricadeTheCompanyCounterAttacksAndFallsBackAndTheBridgeIsHeld) {
    zv::test::HeadlessGame game("bridgerun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / bridge));
    const fs::path script = fs::path(game.folder()) / "bridgerun.script";
    std::ofstream(script) << useScript << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<BridgeWatchState>(); });
    run = BridgeRun();
    const int code = game.run({"-inputscript", script.string(), "-fixedstep", "0.05", bridge});

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(run.found);
    EXPECT_EQ(run.membersAtStart, 4u);
    EXPECT_TRUE(run.officer);
    EXPECT_TRUE(run.marched) << "the company never marched down the road";
    EXPECT_FALSE(run.advancedEarly) << "the company came over the bridge before the barricade fell";
    EXPECT_EQ(run.sappersEarly, 0u) << "the sappers came out before the player reached the bridge";
    EXPECT_EQ(run.sappers, 2u) << "the bridge's west end did not bring the sappers out";
    EXPECT_TRUE(run.barricadeStood) << "the barricade gave way before the charge";
    EXPECT_TRUE(run.barricadeDown) << "the charge did not blow the barricade";
    EXPECT_FALSE(run.takenEarly);
    EXPECT_TRUE(run.taken);
    EXPECT_TRUE(run.advanced) << "the barricade's fall did not send the company over the bridge";
    EXPECT_TRUE(run.aimed && run.fired) << "the company never fired a volley";
    EXPECT_TRUE(run.fellBack) << "the company did not fall back with half of it shot down";
    EXPECT_GT(run.fellTo, run.fellFrom) << "the company fell back toward the player";
    EXPECT_TRUE(run.halted) << "the company went on advancing after its flight";
    EXPECT_FALSE(run.heldEarly) << "the bridge was held before the company fled";
    EXPECT_TRUE(run.held);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.reachedHub);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace bridgeruntest
