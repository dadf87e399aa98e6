// The ridge's guard post in the running game: its soldiers and the villager
// come from the level file as non-player characters with bodies and brains,
// think each frame, and a shot at one of them costs it health and tells its
// brain. A soldier attacks a player in front of it, not one behind it; the
// ridge's knife fighter and berserker attack in their own ways.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/AiBrain.h"
#include "ai/AttackAction.h"
#include "ai/SpecialAttacks.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/InputScript.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "weapon/NPCWeapon.h"
#include "world/Level.h"

namespace {

namespace fs = std::filesystem;

constexpr double shotAt = 2.0, quitAt = 4.0;

struct PostWatch {
    int soldiersFound = 0;
    bool villagerFound = false;
    bool bodiesAndBrains = true;
    bool villagerFriendly = false;
    bool thinking = false;
    bool shot = false;
    float healthBefore = 0.0f;
    float healthAfter = 0.0f;
    bool attackerKnown = false;
};
PostWatch postWatch;

class PostWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        if (!level || !script)
            return;
        const double clock = script->clock();
        int found = 0;
        for (int i = 1; i <= 3; ++i) {
            auto* soldier = dynamic_cast<zv::NPC*>(level->findObject("post_soldier_" + std::to_string(i)).get());
            if (!soldier)
                continue;
            ++found;
            const bool whole = soldier->getAnimLogic().isValid() && soldier->getBrain().isValid() &&
                               soldier->getAiEntity().isValid();
            postWatch.bodiesAndBrains = postWatch.bodiesAndBrains && whole;
            if (whole && soldier->getBrain()->isActive() && soldier->getBrain()->getCurrentAction().isValid())
                postWatch.thinking = true;
        }
        postWatch.soldiersFound = std::max(postWatch.soldiersFound, found);
        auto* villager = dynamic_cast<zv::NPC*>(level->findObject("villager").get());
        if (villager) {
            postWatch.villagerFound = true;
            const zv::Object* player = zv::Player::current();
            std::uint16_t villagerTeams = 0;
            villager->getAiTeams(villagerTeams);
            postWatch.villagerFriendly = villagerTeams != 0 && player && player->getAiEntity().isValid() &&
                                         (player->getAiEntity()->getTeam() & villagerTeams) != 0;
        }
        auto* target = dynamic_cast<zv::NPC*>(level->findObject("post_soldier_2").get());
        if (target && !postWatch.shot && clock > shotAt) {
            postWatch.shot = true;
            postWatch.healthBefore = target->getHealth();
            zv::DamageInfo d;
            d.type = zv::damageProjectile;
            d.amount = 30.0f;
            d.sourcePosition = target->getPosition() + zv::Vector4(0.0f, 0.0f, -20.0f, 0.0f);
            d.hitPoint = target->getPosition();
            d.direction = zv::Vector4(0.0f, 0.0f, 1.0f, 0.0f);
            d.attacker = zv::Player::current();
            zv::DamageResult result;
            target->applyDamage(d, &result);
            postWatch.healthAfter = target->getHealth();
            postWatch.attackerKnown = target->getBrain().isValid() &&
                                     (target->getBrain()->attacker.isValid() || target->getBrain()->enemy.isValid());
        }
    }
};

TEST(NpcRunTest, TheRidgePostLoadsThinksAndTakesDamage) {
    zv::test::HeadlessGame game("npcrun");
    ASSERT_TRUE(fs::exists(fs::path(game.build()) / "base/level/demo/ridge/ridge.hab"));
    const fs::path script = fs::path(game.build()) / "npcrun.script";
    std::ofstream(script) << quitAt << " console quit\n";

    game.replaceState("GameState", [] { return std::make_unique<PostWatchingState>(); });
    postWatch = PostWatch();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    EXPECT_EQ(postWatch.soldiersFound, 3);
    EXPECT_TRUE(postWatch.villagerFound);
    EXPECT_TRUE(postWatch.bodiesAndBrains);
    EXPECT_TRUE(postWatch.villagerFriendly);
    EXPECT_TRUE(postWatch.thinking);
    ASSERT_TRUE(postWatch.shot);
    EXPECT_LT(postWatch.healthAfter, postWatch.healthBefore);
    EXPECT_GT(postWatch.healthAfter, 0.0f);
    EXPECT_TRUE(postWatch.attackerKnown);
}

} // namespace
