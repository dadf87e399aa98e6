// The ridge's guard post fighting the player in the running game, read from
// the soldier's brain: a soldier who sees the player and has rifle shots
// fired past him grows afraid, and his attack's hiding choice sends him
// crouched at a run to the cover point it found. Distances come from the
// level's objects and the soldier's profile, not from coordinates.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/ActionState.h"
#include "ai/AiBrain.h"
#include "ai/AiConfig.h"
#include "ai/AiEntity.h"
#include "ai/AttackAction.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "tests/support/Scenario.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponType.h"
#include "world/Level.h"

namespace soldierfightruntest {

using namespace zv::test;

namespace {

using zv::test::actionOf;
using zv::test::flatDirection;
using zv::test::flatDistance;

const zv::AiConfig* profileOf(const zv::NPC& soldier) {
    const zv::Ref<zv::AiBrain>& brain = soldier.getBrain();
    return brain.isValid() && brain->getConfig().isValid() ? brain->getConfig().get() : nullptr;
}

// The soldier's attack action while it is the brain's current action.
zv::AttackAction* attackOf(const zv::NPC& soldier) {
    const zv::Ref<zv::AiBrain>& brain = soldier.getBrain();
    return brain.isValid() ? dynamic_cast<zv::AttackAction*>(brain->getCurrentAction().get()) : nullptr;
}

// A point on the soldier's chest: between his feet and his eyes.
zv::Vector4 chestOf(const zv::NPC& soldier) {
    return soldier.getPosition() * 0.4f + soldier.getEyePosition() * 0.6f;
}


} // namespace

namespace {

// The player stands on the ground a way from the soldier toward where the
// level starts him, which the post faces: within the soldier's sight.
void placeInSight(const zv::NPC& soldier, const zv::Vector4& start, float fraction) {
    const zv::AiConfig* profile = profileOf(soldier);
    const float reach = fraction * (profile ? profile->VisionDistance : 0.0f);
    const zv::Vector4 toStart = flatDirection(soldier.getPosition(), start);
    placePlayer(soldier.getPosition().x + toStart.x * reach, soldier.getPosition().z + toStart.z * reach);
}

} // namespace

TEST(SoldierFightRunTest, ASoldierUnderFireRunsCrouchedForTheCoverHisAttackFinds) {
    Scenario fight("soldierfight_hide", "base/level/demo/ridge/ridge.hab");
    const auto target = [] { return object<zv::NPC>("post_soldier_2"); };
    struct {
        bool placed = false;
        double attackAt = -1.0, hideAt = -1.0;
        float fearAtHide = 0.0f;
        zv::Vector4 from, goal;
        float goalDistance = 0.0f, nearestGoal = 1.0e30f;
        bool crouched = false, scriptedHide = false;
        std::int32_t stance = -1;
    } seen;

    fight.at(0.3, [&] {
        player().description.buddha = true;
        player().mainWeapons.addWeapon(zv::weaponHenryRifle, 15, 30);
        if (zv::NPC* soldier = target()) {
            placeInSight(*soldier, player().getPosition(), 0.9f);
            seen.placed = true;
        }
    });
    // Shots past his side at chest height, two of his widths wide of him,
    // so that they frighten him without felling him.
    fight.everyFrame([&] {
        zv::NPC* soldier = target();
        if (!soldier || fight.played() < 1.0 || fight.played() > 6.0)
            return;
        const zv::Vector4 toHim = flatDirection(player().getPosition(), soldier->getPosition());
        const zv::Vector4 side(-toHim.z, 0.0f, toHim.x, 0.0f);
        aimAt(chestOf(*soldier) + side * (2.0f * soldier->radius));
    });
    // Three rifle shots, the lever worked between them.
    fight.press(2.0, "leftMouse");
    fight.press(3.5, "leftMouse");
    fight.press(5.0, "leftMouse");
    fight.everyFrame([&] {
        zv::NPC* soldier = target();
        if (!soldier || !seen.placed || soldier->isDead())
            return;
        const std::uint32_t action = actionOf(*soldier);
        seen.scriptedHide = seen.scriptedHide || action == zv::actionHide;
        if (seen.attackAt < 0.0 && action == zv::actionAttack)
            seen.attackAt = fight.played();
        zv::AttackAction* attack = attackOf(*soldier);
        const zv::Ref<zv::AiEntity>& agent = soldier->getBrain()->getAgent();
        if (seen.hideAt < 0.0 && attack && attack->choice == zv::desireHide && agent.isValid() && agent->isMoving()) {
            seen.hideAt = fight.played();
            seen.fearAtHide = soldier->getBrain()->getFear().fear;
            seen.from = soldier->getPosition();
            seen.goal = attack->goalPoint;
            seen.goalDistance = flatDistance(seen.from, seen.goal);
        }
        if (seen.hideAt < 0.0 || fight.played() > seen.hideAt + 3.0)
            return;
        seen.nearestGoal = std::min(seen.nearestGoal, flatDistance(soldier->getPosition(), seen.goal));
        seen.stance = soldier->getStance();
        seen.crouched = seen.crouched || seen.stance == 1;
    });
    EXPECT_EQ(fight.play(10.0), 0);

    ASSERT_TRUE(seen.placed);
    ASSERT_GE(seen.attackAt, 0.0) << "the soldier never attacked the player";
    ASSERT_GE(seen.hideAt, 0.0) << "the soldier never ran for cover";
    EXPECT_FALSE(seen.scriptedHide);
    EXPECT_GT(seen.fearAtHide, 1.0f) << "he hid without being frightened";
    EXPECT_GT(seen.goalDistance, 0.0f) << "the cover point lies where he stood";
    EXPECT_LT(seen.nearestGoal, 0.5f * seen.goalDistance) << "he did not run toward the cover";
    EXPECT_TRUE(seen.crouched) << "he ran for cover standing";
}

} // namespace soldierfightruntest
