// Soldiers and grenades on the ridge in the running game, read from the
// brains and the level's objects: a guard who carries grenades lobs one at
// the player behind a crate within his throwing range, and it flies over
// him and goes off. Places come from the level's objects and the soldier's
// profile, not from coordinates.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/ActionState.h"
#include "ai/AiBrain.h"
#include "ai/AiConfig.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "tests/support/Scenario.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/NPCWeapon.h"
#include "weapon/WeaponType.h"
#include "world/Level.h"
#include "world/MeshObject.h"

namespace soldiergrenaderuntest {

using namespace zv::test;

namespace {

using zv::test::actionOf;
using zv::test::flatDirection;
using zv::test::flatDistance;

int grenadesOf(const zv::NPC& soldier) {
    return soldier.getWeapon().isValid() ? soldier.getWeapon()->grenades : 0;
}

// The first of the guard post who carries grenades; null when none does.
zv::NPC* postGrenadier() {
    for (int i = 1; i <= 3; ++i)
        if (auto* npc = object<zv::NPC>("post_soldier_" + std::to_string(i));
            npc && npc->getBrain().isValid() && grenadesOf(*npc) > 0)
            return npc;
    return nullptr;
}

// The plain mesh object with a body (a crate or a drum) whose distance
// from the point comes nearest the wanted one.
zv::Object* propAtDistance(const zv::Vector4& point, float wanted) {
    zv::Object* best = nullptr;
    float bestMiss = 1.0e30f;
    for (zv::MeshObject* mesh : objectsOf<zv::MeshObject>()) {
        if (std::string(mesh->getTypeName()) != "Mesh")
            continue;
        if (mesh->getPhysicsNode().isNull())
            continue;
        const float miss = std::fabs(flatDistance(mesh->getPosition(), point) - wanted);
        if (miss < bestMiss) {
            bestMiss = miss;
            best = mesh;
        }
    }
    return best;
}

// Catches: the thrown grenade never made (throwGrenadeFrom makes no object),
// the brain's grenade desire at 0, a lob aimed away from the target.
TEST(SoldierGrenadeRunTest, AGuardWithGrenadesLobsOneOverTheCratesAtThePlayerBehindThem) {
    Scenario fight("soldiergrenade", "base/level/demo/ridge/ridge.hab");
    struct {
        zv::Object* crate = nullptr;
        std::string thrower;
        bool inSight = false, behindCover = false;
        double attackAt = -1.0, grenadeAt = -1.0;
        int grenadesBefore = 0, grenadesAfter = 0;
        float rangeMin = 0.0f, rangeMax = 0.0f, nearestPass = 1.0e30f;
        zv::Vector4 throwerAt, playerAt;
        std::vector<zv::ExplosiveObject*> before;
        ExplosiveFlight grenade;
    } seen;

    fight.at(0.1, [&] { player().description.buddha = true; });
    // The crate nearest the middle of his throwing range; into his sight a
    // way toward it, so that he takes the player for his target.
    fight.at(0.3, [&] {
        zv::NPC* npc = postGrenadier();
        if (!npc)
            return;
        const zv::AiConfig& profile = zv::profileOf(*npc->getBrain());
        seen.crate = propAtDistance(npc->getPosition(), 0.5f * (profile.GrenadeMinDistance + profile.GrenadeMaxDistance));
        if (!seen.crate)
            return;
        seen.thrower = npc->getName();
        seen.grenadesBefore = grenadesOf(*npc);
        const float sight = zv::profileOf(*npc->getBrain()).VisionDistance;
        const zv::Vector4 toCrate = flatDirection(npc->getPosition(), seen.crate->getPosition());
        placePlayer(npc->getPosition().x + toCrate.x * 0.8f * sight,
                    npc->getPosition().z + toCrate.z * 0.8f * sight);
        seen.inSight = true;
    });
    // Once he attacks: back to the start, behind the crate on its far side
    // from him, within his throwing range.
    fight.everyFrame([&] {
        zv::NPC* npc = object<zv::NPC>(seen.thrower);
        if (!npc || !seen.inSight || seen.behindCover || actionOf(*npc) != zv::actionAttack)
            return;
        seen.attackAt = fight.played();
        const zv::Vector4 crate = seen.crate->getPosition();
        const zv::Vector4 away = flatDirection(npc->getPosition(), crate);
        const float behind = 4.0f * player().radius;
        placePlayer(crate.x + away.x * behind, crate.z + away.z * behind);
        seen.behindCover = true;
        const zv::AiConfig& profile = zv::profileOf(*npc->getBrain());
        seen.rangeMin = profile.GrenadeMinDistance;
        seen.rangeMax = profile.GrenadeMaxDistance;
    });
    fight.everyFrame([&] {
        zv::NPC* npc = object<zv::NPC>(seen.thrower);
        if (!npc || !seen.behindCover)
            return;
        // Other guards on the ridge carry grenades too: his is the one that
        // comes into the level after his throw began.
        if (actionOf(*npc) == zv::actionGrenade && seen.grenadeAt < 0.0) {
            seen.grenadeAt = fight.played();
            seen.before = objectsOf<zv::ExplosiveObject>();
            // He may have come closer since he lost sight of the player.
            seen.throwerAt = npc->getPosition();
            seen.playerAt = player().getPosition();
        }
        seen.grenadesAfter = grenadesOf(*npc);
        if (seen.grenadeAt >= 0.0)
            seen.grenade.follow(fight.played(), [&](const zv::ExplosiveObject& e) {
                return e.damage.fromPlayer == 0 &&
                       std::find(seen.before.begin(), seen.before.end(), &e) == seen.before.end();
            });
        if (seen.grenade.explosive && seen.grenade.blastAt < 0.0)
            seen.nearestPass =
                std::min(seen.nearestPass, flatDistance(seen.grenade.last, player().getPosition()));
    });
    EXPECT_EQ(fight.play(15.0), 0);

    ASSERT_NE(seen.crate, nullptr) << "no crate in the level";
    ASSERT_FALSE(seen.thrower.empty()) << "nobody at the guard post carries grenades";
    ASSERT_TRUE(seen.behindCover) << seen.thrower << " never attacked";
    ASSERT_GE(seen.grenadeAt, 0.0) << seen.thrower << " never began a throw";
    const float range = flatDistance(seen.throwerAt, seen.playerAt);
    EXPECT_GT(range, seen.rangeMin) << "he threw from nearer than his profile allows";
    EXPECT_LT(range, seen.rangeMax) << "he threw from farther than his profile allows";
    EXPECT_EQ(seen.grenadesAfter, seen.grenadesBefore - 1);
    ASSERT_NE(seen.grenade.explosive, nullptr) << seen.thrower << "'s thrown grenade never appeared";
    EXPECT_NE(seen.grenade.desc.find("stickgrenade"), std::string::npos) << seen.grenade.desc;
    EXPECT_LT(flatDistance(seen.grenade.from, seen.throwerAt), 0.25f * range)
        << "it left from somewhere else";
    ASSERT_GE(seen.grenade.blastAt, 0.0) << "the thrown grenade never went off";
    // A lob aimed at the player's feet from the guard's hand comes down at
    // him or, thrown from higher up, beyond him: it goes over where he
    // stands, not off to one side or short.
    EXPECT_LT(seen.nearestPass, 0.25f * range)
        << "the grenade passed " << seen.nearestPass << " from the player";
}

// The guard post firing at the player, who throws a stick grenade among
// them: its first touch of the ground warns the guards near it, and one
// whose warning finds him mid-burst (the only time he reads it) runs from it.
// Catches: the warning never broadcast (no scaresAI on a thrown grenade),
// the brain's flee roll never made, and a retreat that runs toward the blast.
TEST(SoldierGrenadeRunTest, AGuardMidBurstWhenAGrenadeLandsByHimRunsFromIt) {
    Scenario fight("soldierretreat", "base/level/demo/ridge/ridge.hab");
    struct {
        bool placed = false;
        double throwAt = -1.0, landedAt = -1.0, retreatAt = -1.0;
        std::string fled;
        std::uint32_t lastAction[3] = {99u, 99u, 99u}, actionBefore = 99u;
        zv::Vector4 landing, fledFrom;
        float fledTo = 0.0f;
        ExplosiveFlight grenade;
    } seen;
    constexpr double throwAt = 4.0;

    fight.at(0.3, [&] {
        player().description.buddha = true;
        player().secondWeapons.addWeapon(zv::weaponStickGrenade, 1, 4);
        zv::NPC* npc = object<zv::NPC>("post_soldier_1");
        if (!npc || npc->getBrain().isNull())
            return;
        // In his sight, toward where the level starts the player.
        const float sight = zv::profileOf(*npc->getBrain()).VisionDistance;
        const zv::Vector4 toStart = flatDirection(npc->getPosition(), player().getPosition());
        placePlayer(npc->getPosition().x + toStart.x * 0.6f * sight,
                    npc->getPosition().z + toStart.z * 0.6f * sight);
        seen.placed = true;
    });
    // Aimed as far below the soldier as his eyes are above him: the throw
    // leaves the hand rising, and at this strength and distance it comes
    // down among the post (aimed at him or above, it flies over the post and
    // lands far beyond).
    fight.at(throwAt - 0.5, [&] {
        if (zv::NPC* npc = object<zv::NPC>("post_soldier_1"))
            aimAt(npc->getPosition() -
                  zv::Vector4(0.0f, npc->getEyePosition().y - npc->getPosition().y, 0.0f, 0.0f));
    });
    fight.press(throwAt, "g");
    fight.everyFrame([&] {
        if (!seen.placed || fight.played() < throwAt)
            return;
        seen.grenade.follow(fight.played(),
                            [](const zv::ExplosiveObject& e) { return e.damage.fromPlayer != 0; });
        zv::ExplosiveObject* grenade = seen.grenade.explosive;
        if (grenade && seen.landedAt < 0.0 && seen.grenade.blastAt < 0.0 && grenade->isTouched()) {
            seen.landedAt = fight.played();
            seen.landing = grenade->getPosition();
        }
        for (int i = 1; i <= 3; ++i) {
            zv::NPC* npc = object<zv::NPC>("post_soldier_" + std::to_string(i));
            if (!npc || npc->isDead())
                continue;
            if (seen.landedAt < 0.0) {
                seen.lastAction[i - 1] = actionOf(*npc);
                continue;
            }
            const std::uint32_t action = actionOf(*npc), before = seen.lastAction[i - 1];
            seen.lastAction[i - 1] = action;
            if (seen.fled.empty() && action == zv::actionRetreat) {
                seen.fled = npc->getName();
                seen.actionBefore = before;
                seen.retreatAt = fight.played();
                seen.fledFrom = npc->getPosition();
            }
            if (npc->getName() == seen.fled && fight.played() < seen.retreatAt + 2.0)
                seen.fledTo = std::max(seen.fledTo, flatDistance(npc->getPosition(), seen.landing) -
                                                        flatDistance(seen.fledFrom, seen.landing));
        }
    });
    EXPECT_EQ(fight.play(12.0), 0);

    ASSERT_TRUE(seen.placed);
    ASSERT_NE(seen.grenade.explosive, nullptr) << "G threw nothing";
    ASSERT_GE(seen.landedAt, 0.0) << "the grenade never touched anything";
    ASSERT_FALSE(seen.fled.empty()) << "no guard ran from the grenade";
    EXPECT_TRUE(seen.actionBefore == zv::actionFire || seen.actionBefore == zv::actionGrenade)
        << seen.fled << " took the warning in action " << seen.actionBefore;
    EXPECT_GT(seen.fledTo, 0.0f) << seen.fled << " ran no farther from where the grenade landed";
}

} // namespace

} // namespace soldiergrenaderuntest
