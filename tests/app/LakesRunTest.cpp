// The lakes mission played headless: reeds stand on the water at the lakes'
// edges; coming up the road sends the riflemen holding the bridge to cover,
// from where they fight; the bridge's near end completes the first
// objective; the charge set on the bridge blows it into its flying planks
// and beams when the fuse has burnt, and only then does the far shore
// (reached before the blast) complete the mission in the hub's record and
// leave for the hub.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/ActionState.h"
#include "ai/AiBrain.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/FilePath.h"
#include "core/InputScript.h"
#include "effects/EffectObject.h"
#include "gui/MomMenu.h"
#include "nature/UnderBrushObject.h"
#include "physics/Raycast.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tools/content/Lakes.h"
#include "tools/content/Units.h"
#include "world/Level.h"

namespace lakesruntest {

namespace {

using zv::test::movePlayer;
using zv::test::quit;

namespace fs = std::filesystem;

constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t lakesMission = 8;
constexpr std::int32_t skirtObjective = 1, blowObjective = 2;
// Script seconds: up the road to the riflemen's sight, to the bridge's near
// end, onto the bridge's middle, the charge set with a held use, onto the
// far shore before the fuse has burnt; the run gives up at giveUpAt.
constexpr double approachAt = 1.0, nearEndAt = 4.0, chargeAt = 5.0, farShoreAt = 9.0, giveUpAt = 26.0;
constexpr const char* useScript = "5.5 down e\n7.0 up e\n";
// The charge goes off a use time (1 s) after the use began, the fuse later.
constexpr double blastAt = 5.5 + 1.0 + content::lakesFuseSeconds;
constexpr const char* riflemen[] = {"lakes_rifleman_1", "lakes_rifleman_2", "lakes_rifleman_3"};

struct LakesRun {
    bool started = false;
    int reedsInWater = 0;  // reeds standing on the water where the ground lies below it
    int reedsOnWater = 0;  // all reeds at the water's surface
    bool hid = false;      // a rifleman ran for cover
    bool fought = false;   // a rifleman attacked
    bool skirted = false;
    bool skirtedEarly = false;
    float lowestOnBridge = 99.0f; // the player's feet while he stood on the bridge
    bool bridgeBeforeBlast = false;
    std::size_t pieces = 0;
    float farthestPiece = 0.0f; // how far a piece flew from where it stood
    bool bridgeGone = false;
    bool completedEarly = false; // the mission ended before the bridge was down
    bool completed = false;
    bool reachedHub = false;
};
LakesRun run;

void countReeds(zv::Level& level) {
    for (std::uint32_t i = 0; i < level.allObjects.count; ++i) {
        const auto* object = dynamic_cast<const zv::UnderBrushObject*>(level.allObjects[i].get());
        if (!object || object->getField().isNull())
            continue;
        for (const zv::Ref<zv::UnderbrushPatch>& patch : object->getField()->patches)
            for (std::uint32_t k = 0; k < patch->count; ++k) {
                const zv::UnderbrushInstance& reed = patch->instances[k];
                // Water plants stand 0.05 units above the surface, which lies at 0.
                if (std::fabs(reed.y - 0.05f) > 0.01f)
                    continue;
                ++run.reedsOnWater;
                NxRaycastHit hit;
                const zv::Ray down(zv::Vector4(reed.x, reed.y + 50.0f, reed.z, 1.0f),
                                   zv::Vector4(0.0f, -1.0f, 0.0f, 0.0f));
                if (zv::raycastClosestShape(hit, down, 8u, NX_RAYCAST_IMPACT, NX_STATIC_SHAPES) &&
                    hit.worldImpact.y < reed.y)
                    ++run.reedsInWater;
            }
    }
}

class LakesWatchState : public zv::test::MissionWatchState {
public:
    LakesWatchState() : MissionWatchState(hub, giveUpAt, run.reachedHub) {}

protected:
    void watch(zv::Level* level, zv::Player* player, double clock) override {
        if (!run.started) {
            run.started = true;
            // The fight is not what is tested here.
            player->setInvincible(true);
            if (auto* bridge = dynamic_cast<zv::EffectObject*>(level->findObject("lakes_bridge").get())) {
                bridgeAt = bridge->getPosition();
                for (const zv::EffectPiece& piece : bridge->pieces)
                    pieces.push_back(piece.object);
            }
            run.pieces = pieces.size();
        }
        for (const char* name : riflemen)
            if (auto* man = dynamic_cast<zv::NPC*>(level->findObject(name).get()); man && man->getBrain().isValid()) {
                const zv::Ref<zv::ActionState> action = man->getBrain()->getCurrentAction();
                const std::uint32_t kind = action.isValid() ? action->getKind() : 0;
                run.hid = run.hid || (clock > approachAt && kind == zv::actionHide);
                run.fought = run.fought || (run.hid && kind == zv::actionAttack);
            }
        const auto& finished = player->hud.finishedObjectives();
        if (clock < nearEndAt)
            run.skirtedEarly = run.skirtedEarly || finished.count(skirtObjective) == 1;
        run.skirted = run.skirted || finished.count(skirtObjective) == 1;
        if (clock > chargeAt + 1.0 && clock < farShoreAt)
            run.lowestOnBridge = std::min(run.lowestOnBridge, player->getPosition().y);
        if (clock > blastAt - 1.0 && clock < blastAt - 0.5)
            run.bridgeBeforeBlast = level->findObject("lakes_bridge").isValid();
        for (const zv::Ref<zv::MeshObject>& piece : pieces)
            if (piece.isValid() && piece->getPhysicsNode().isValid()) {
                const zv::Vector4 at = piece->getPosition();
                run.farthestPiece = std::max(run.farthestPiece, std::hypot(at.x - bridgeAt.x, at.y - bridgeAt.y,
                                                                           at.z - bridgeAt.z));
            }
        if (clock > blastAt + 1.0)
            run.bridgeGone = level->findObject("lakes_bridge").isNull();
        const bool completed = zv::momMenu.isLevelCompleted(lakesMission);
        if (clock < blastAt)
            run.completedEarly = run.completedEarly || completed || finished.count(blowObjective) == 1;
        run.completed = run.completed || (completed && finished.count(blowObjective) == 1);

        const auto step = [&](bool& done, double at, const char* target) {
            if (!done && clock > at) {
                done = true;
                movePlayer(*player, *level->findObject(target));
            }
        };
        step(approachDone, approachAt, "lakes_approach");
        step(nearEndDone, nearEndAt, "lakes_bridge_end");
        if (!chargeDone && clock > chargeAt)
            countReeds(*level);
        step(chargeDone, chargeAt, "lakes_charge");
        step(farShoreDone, farShoreAt, "lakes_far_shore");
    }

private:
    bool approachDone = false, nearEndDone = false, chargeDone = false, farShoreDone = false;
    zv::Vector4 bridgeAt;
    std::vector<zv::Ref<zv::MeshObject>> pieces;
};

TEST(LakesRunTest, TheChargeBlowsTheBridgeAndTheFarShoreThenCompletesTheMission) {
    zv::test::HeadlessGame game("lakesrun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / content::lakesLevel));
    const fs::path script = fs::path(game.folder()) / "lakesrun.script";
    std::ofstream(script) << useScript << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<LakesWatchState>(); });
    run = LakesRun();
    const int code =
        game.run({"-inputscript", script.string(), "-fixedstep", "0.05", content::lakesLevel});

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(run.started);
    EXPECT_GT(run.reedsInWater, 50) << "no reeds stand in the shallows (" << run.reedsOnWater << " at the surface)";
    EXPECT_TRUE(run.hid) << "no rifleman took cover";
    EXPECT_TRUE(run.fought) << "no rifleman fought from cover";
    EXPECT_FALSE(run.skirtedEarly);
    EXPECT_TRUE(run.skirted);
    EXPECT_GT(run.lowestOnBridge, content::units(1.3f)) << "the player fell through the bridge";
    EXPECT_TRUE(run.bridgeBeforeBlast) << "the bridge went before its fuse had burnt";
    EXPECT_EQ(run.pieces, 11u);
    EXPECT_GT(run.farthestPiece, content::units(1.0f)) << "the bridge's pieces were not thrown";
    EXPECT_TRUE(run.bridgeGone) << "the whole bridge stayed after its pieces flew";
    EXPECT_FALSE(run.completedEarly) << "the far shore ended the mission with the bridge standing";
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.reachedHub);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace lakesruntest
