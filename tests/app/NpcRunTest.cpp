// The ridge's guard post in the running game: its soldiers and the villager
// come from the level file as non-player characters with bodies and brains,
// think each frame, and a shot at one of them costs it health and tells its
// brain; a soldier without a grenade in his hand throws one from above and
// ahead of his weapon. The stroll trigger by the start sends the villager
// wandering a second into the level. A soldier attacks a player in front of
// it, not one behind it; the ridge's knife fighter and berserker attack in
// their own ways.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/AiBrain.h"
#include "ai/AiConfig.h"
#include "ai/AiEntity.h"
#include "ai/AttackAction.h"
#include "ai/SpecialAttacks.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/InputScript.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tools/content/Units.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/NPCWeapon.h"
#include "world/Level.h"

namespace npcruntest {

namespace {

namespace fs = std::filesystem;

constexpr double shotAt = 2.0, throwAt = 3.0, quitAt = 6.0;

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
    bool villagerWanderedEarly = false;
    bool villagerWandering = false;
    float villagerWalked = 0.0f; // metres on the flat while wandering
    zv::Vector4 villagerLast;
    float goalFromSpot = -1.0f; // his walk's goal to the stroll's spot, farthest
    // Of the characters holding a weapon at the end: how many, and the
    // farthest that a weapon's reload sound stood from its holder.
    int armed = 0;
    float reloadSoundFromHolder = -1.0f;
    // A post soldier, who shows no grenade in his hand, throws one at the
    // player: where it starts against his weapon's placement then (its
    // origin and up and forward axes), and how many were left to him.
    bool thrown = false;
    bool grenadeInLevel = false;
    zv::Vector4 grenadeStart;
    zv::Matrix4 weaponPlacement;
    int grenadesBefore = -1, grenadesAfter = -1;
};
PostWatch postWatch;

// The explosives standing in the level.
std::vector<zv::Object*> explosives(const zv::Level& level) {
    std::vector<zv::Object*> found;
    for (std::uint32_t i = 0; i < level.allObjects.count; ++i)
        if (auto* e = dynamic_cast<zv::ExplosiveObject*>(level.allObjects[i].get()))
            found.push_back(e);
    return found;
}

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
            const bool wandering = villager->getBrain().isValid() &&
                                   villager->getBrain()->getCurrentAction().isValid() &&
                                   villager->getBrain()->getCurrentAction()->getKind() == zv::actionWander;
            // The path to his goal may first lead away from the spot, round
            // what stands between: what counts is that he walks, and where to.
            if (wandering && postWatch.villagerWandering)
                postWatch.villagerWalked += (villager->getPosition() - postWatch.villagerLast).lengthXZ();
            postWatch.villagerLast = villager->getPosition();
            const zv::Ref<zv::Object> stroll = level->findObject("ridge_stroll");
            const zv::Ref<zv::AiEntity>& agent = villager->getBrain().isValid() ? villager->getBrain()->getAgent()
                                                                                : zv::Ref<zv::AiEntity>();
            if (wandering && stroll.isValid() && agent.isValid() && agent->isMoving())
                postWatch.goalFromSpot =
                    std::max(postWatch.goalFromSpot, (agent->getGoal() - stroll->getPosition()).lengthXZ());
            // The trigger waits a second after the level's first frame.
            if (clock < 0.5)
                postWatch.villagerWanderedEarly = postWatch.villagerWanderedEarly || wandering;
            postWatch.villagerWandering = postWatch.villagerWandering || wandering;
            postWatch.villagerFound = true;
            const zv::Object* player = zv::Player::current();
            std::uint16_t villagerTeams = 0;
            villager->getAiTeams(villagerTeams);
            postWatch.villagerFriendly = villagerTeams != 0 && player && player->getAiEntity().isValid() &&
                                         (player->getAiEntity()->getTeam() & villagerTeams) != 0;
        }
        // A weapon goes with its holder every frame, fired or not: its reload
        // is heard where the holder stands.
        if (clock > quitAt - 0.5) {
            postWatch.armed = 0;
            postWatch.reloadSoundFromHolder = -1.0f;
            for (std::uint32_t i = 0; i < level->allObjects.count; ++i) {
                const auto* npc = dynamic_cast<const zv::NPC*>(level->allObjects[i].get());
                if (!npc || npc->getWeapon().isNull() || npc->getWeapon()->reloadSound.isNull())
                    continue;
                ++postWatch.armed;
                const zv::Vector4 heard = npc->getWeapon()->reloadSound->getPosition();
                postWatch.reloadSoundFromHolder =
                    std::max(postWatch.reloadSoundFromHolder, (heard - npc->getPosition()).length());
            }
        }
        auto* thrower = dynamic_cast<zv::NPC*>(level->findObject("post_soldier_1").get());
        zv::Player* player = zv::Player::current();
        if (thrower && player && !postWatch.thrown && clock > throwAt && thrower->getBrain().isValid() &&
            thrower->getWeapon().isValid()) {
            postWatch.thrown = true;
            zv::NPCWeapon& weapon = *thrower->getWeapon();
            // Every third rifle of the post carries stick grenades; this one
            // is given one whatever the deal.
            weapon.grenades = std::max(weapon.grenades, 1);
            postWatch.grenadesBefore = weapon.grenades;
            const std::vector<zv::Object*> before = explosives(*level);
            zv::Ref<zv::Object> target;
            for (std::uint32_t i = 0; i < level->allObjects.count; ++i)
                if (level->allObjects[i].get() == player)
                    target = level->allObjects[i];
            thrower->getBrain()->throwGrenade(target);
            postWatch.grenadesAfter = weapon.grenades;
            postWatch.weaponPlacement = weapon.transform;
            for (zv::Object* e : explosives(*level))
                if (std::find(before.begin(), before.end(), e) == before.end()) {
                    postWatch.grenadeInLevel = e->isInLevel();
                    postWatch.grenadeStart = e->getPosition();
                }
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
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / "base/level/demo/ridge/ridge.hab"));
    const fs::path script = fs::path(game.folder()) / "npcrun.script";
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
    EXPECT_FALSE(postWatch.villagerWanderedEarly);
    EXPECT_TRUE(postWatch.villagerWandering) << "the stroll trigger did not send the villager wandering";
    // He sets out for a point about the spot (2.5 m round it, give or take
    // the 2 m cell his goal snaps to) and covers a few metres toward it.
    EXPECT_GE(postWatch.goalFromSpot, 0.0f) << "he never walked while wandering";
    EXPECT_LT(postWatch.goalFromSpot, 4.5f);
    EXPECT_GT(postWatch.villagerWalked, 2.0f);
    EXPECT_TRUE(postWatch.thinking);
    ASSERT_TRUE(postWatch.shot);
    EXPECT_LT(postWatch.healthAfter, postWatch.healthBefore);
    EXPECT_GT(postWatch.healthAfter, 0.0f);
    EXPECT_TRUE(postWatch.attackerKnown);
    ASSERT_GT(postWatch.armed, 0);
    EXPECT_GE(postWatch.reloadSoundFromHolder, 0.0f);
    EXPECT_LT(postWatch.reloadSoundFromHolder, 8.0f) << "a weapon's reload is heard away from its holder";

    // Without a grenade in his hand the soldier's grenade leaves from three
    // units above and three ahead of his weapon, clear of his body, not
    // from the weapon itself.
    ASSERT_TRUE(postWatch.thrown) << "the post's first soldier was never asked to throw";
    EXPECT_EQ(postWatch.grenadesAfter, postWatch.grenadesBefore - 1);
    ASSERT_TRUE(postWatch.grenadeInLevel) << "no grenade came into the level";
    const zv::Matrix4& w = postWatch.weaponPlacement;
    const zv::Vector4 origin = w.column(3), up = w.column(1), ahead = w.column(2);
    const zv::Vector4 expected(origin.x + 3.0f * (up.x + ahead.x), origin.y + 3.0f * (up.y + ahead.y),
                               origin.z + 3.0f * (up.z + ahead.z), 1.0f);
    const zv::Vector4 start = postWatch.grenadeStart;
    EXPECT_LT((zv::Vector4(start.x, start.y, start.z, 1.0f) - expected).length(), 0.05f)
        << "the grenade does not start three units above and three ahead of the weapon";
    // The held gun may be turned in his hand: the offset is the weapon's own
    // up and ahead, whatever way they point.
    EXPECT_GT((zv::Vector4(start.x, start.y, start.z, 1.0f) - origin).length(), 2.0f)
        << "the grenade starts at the thrower's weapon";
}

// A character of the ridge in the running game with the player set down in
// front of it or behind it, standing still. What its brain did about the
// player from then on.
struct SightWatch {
    bool placed = false;
    bool sawPlayer = false;
    bool attacking = false;
    bool hurtPlayer = false;
    bool fired = false;
    std::uint32_t attackKindsSeen = 0; // bit 0 plain, 1 knife, 2 berserk
    bool meleeOnPlayer = false;
    zv::Vector4 facing;
};
SightWatch sightWatch;
std::string sightName;
float sightOffset = 0.0f;

class SightWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player)
            return;
        auto* npc = dynamic_cast<zv::NPC*>(level->findObject(sightName).get());
        if (!npc || npc->getBrain().isNull())
            return;
        const zv::Ref<zv::AiBrain> brain = npc->getBrain();
        if (!sightWatch.placed) {
            if (script->clock() < 1.0)
                return;
            // The body's facing as the level placed it, on the flat.
            const zv::Matrix4 m = npc->getTransform();
            zv::Vector4 f(m.M[8], 0.0f, m.M[10], 0.0f);
            f.normalize();
            sightWatch.facing = f;
            zv::Vector4 spot = npc->getPosition() + f * sightOffset;
            spot.y += 3.0f;
            spot.w = 1.0f;
            // Set down on the ground: a falling player counts as moving.
            player->dropToGround(spot);
            player->setPosition(spot);
            // The player can be hurt but not killed: a dead player would
            // stop the script's clock, and the game would never quit.
            player->description.buddha = true;
            sightWatch.placed = true;
            healthBefore = player->getHealth();
            ammoBefore = npc->getWeapon().isValid() ? npc->getWeapon()->getAmmo() : 0;
            return;
        }
        // Seen himself, the player is the brain's attacker; told of him by a
        // teammate, its enemy.
        if (brain->enemy.get() == player || brain->attacker.get() == player)
            sightWatch.sawPlayer = true;
        const zv::Ref<zv::ActionState> action = brain->getCurrentAction();
        if (action.isValid() && action->getTarget().get() == player) {
            if (action->getKind() == zv::actionAttack) {
                sightWatch.attacking = true;
                if (dynamic_cast<zv::AttackAction*>(action.get()))
                    sightWatch.attackKindsSeen |= 1u;
                if (dynamic_cast<zv::StabbyAttackAction*>(action.get()))
                    sightWatch.attackKindsSeen |= 2u;
                if (dynamic_cast<zv::BerserkAttackAction*>(action.get()))
                    sightWatch.attackKindsSeen |= 4u;
            }
            if (action->getKind() == zv::actionMelee)
                sightWatch.meleeOnPlayer = true;
        }
        // A hit is noted, then healed.
        if (player->getHealth() < healthBefore) {
            sightWatch.hurtPlayer = true;
            player->setHealth(healthBefore);
        }
        if (npc->getWeapon().isValid() && npc->getWeapon()->getAmmo() < ammoBefore)
            sightWatch.fired = true;
    }

private:
    float healthBefore = 0.0f;
    std::int32_t ammoBefore = 0;
};

SightWatch runSightCase(const std::string& name, float offset, double seconds) {
    zv::test::HeadlessGame game("npcsight");
    const fs::path script = fs::path(game.folder()) / "npcsight.script";
    std::ofstream(script) << seconds << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<SightWatchingState>(); });
    sightWatch = SightWatch();
    sightName = name;
    sightOffset = offset;
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    return sightWatch;
}

// One game per case: a second game started in the same test program stalls
// in the software renderer's start-up on a loaded machine.
TEST(NpcRunTest, APostSoldierAttacksThePlayerInFrontOfIt) {
    const SightWatch front = runSightCase("post_soldier_1", 12.0f, 9.0);
    ASSERT_TRUE(front.placed);
    // The post was placed facing the landing spot, west and south of it.
    EXPECT_LT(front.facing.x, -0.5f);
    EXPECT_LT(front.facing.z, 0.0f);
    EXPECT_TRUE(front.sawPlayer);
    EXPECT_TRUE(front.attacking);
    EXPECT_EQ(front.attackKindsSeen, 1u);
    EXPECT_TRUE(front.fired || front.hurtPlayer);
}

TEST(NpcRunTest, APostSoldierLeavesAPlayerStandingBehindItAlone) {
    const SightWatch behind = runSightCase("post_soldier_1", -12.0f, 6.0);
    ASSERT_TRUE(behind.placed);
    EXPECT_FALSE(behind.sawPlayer);
    EXPECT_FALSE(behind.attacking);
    EXPECT_FALSE(behind.hurtPlayer);
}

// The shipped profiles of the ridge's short-sighted fighters: they see
// twenty metres, nearer than the kinds they are made from, in world units.
TEST(NpcRunTest, TheRidgesShortSightedFightersSeeTwentyMetres) {
    const struct {
        const char* profile;
        const char* kind;
    } fighters[] = {{"knife_fighter", "stabby"}, {"ridge_berserker", "berserker"}};
    const fs::path ai = fs::path(CINDERVALE_BUILD_DIR) / "base/ai";
    for (const auto& fighter : fighters) {
        zv::AiConfig profile, kind;
        std::ifstream profileFile(ai / (std::string(fighter.profile) + ".aiconf"));
        std::ifstream kindFile(ai / (std::string(fighter.kind) + ".aiconf"));
        ASSERT_TRUE(profileFile && kindFile) << fighter.profile;
        zv::parseAiConfig(profileFile, profile);
        zv::parseAiConfig(kindFile, kind);
        EXPECT_NEAR(profile.VisionDistance, content::units(20.0f), 0.01f) << fighter.profile;
        EXPECT_LT(profile.VisionDistance, kind.VisionDistance) << fighter.profile;
    }
}

TEST(NpcRunTest, TheRidgeKnifeFighterTakesThePlayerOnWithHisKnife) {
    const SightWatch watch = runSightCase("knife_fighter", 10.0f, 7.0);
    ASSERT_TRUE(watch.placed);
    EXPECT_TRUE(watch.sawPlayer);
    EXPECT_EQ(watch.attackKindsSeen, 2u);
}

TEST(NpcRunTest, TheRidgeBerserkerTakesThePlayerOnInHisOwnWay) {
    const SightWatch watch = runSightCase("berserker", 10.0f, 7.0);
    ASSERT_TRUE(watch.placed);
    EXPECT_TRUE(watch.sawPlayer);
    EXPECT_EQ(watch.attackKindsSeen, 4u);
}

} // namespace

} // namespace npcruntest
