// The weapon slot: the magazine state it keeps for its holder follows the
// weapon through every change (shots of bullets and of projectiles,
// reloads, new magazines, copies) in every slot that holds the weapon, and a
// slot that takes another weapon or none, or whose weapon is deleted,
// answers for what it holds now.

#include "weapon/NPCWeaponSlot.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "tests/character/PlayerFixture.h"
#include "weapon/NPCProjectileWeapon.h"

namespace {

using zv::Ref;

// A projectile weapon whose shots leave no projectile behind.
class Launcher : public zv::NPCProjectileWeapon {
public:
    zv::WeaponType getType() const override { return zv::weaponBow; }
    Ref<zv::NPCWeapon> clone() const override { return {}; }
    void launch(const zv::Ray&, float, const zv::DamageInfo&) override {}
};

// A quiet gun (or projectile launcher) of the size, loaded with the rounds,
// at (0, 5, 0) looking along +z over the player fixture's floor.
Ref<zv::NPCWeapon> gun(std::int32_t size, std::int32_t rounds, bool projectiles = false) {
    Ref<zv::NPCWeapon> weapon(projectiles ? static_cast<zv::NPCWeapon*>(new Launcher)
                                          : new zv::NPCPlainWeapon(0));
    weapon->makeNoise = 0;
    weapon->setMagazine(size, rounds);
    zv::Matrix4 placement;
    placement.M[13] = 5.0f;
    weapon->setTransform(placement);
    return weapon;
}

using NPCWeaponSlotTest = playertest::PlayerFixture;

TEST_F(NPCWeaponSlotTest, EverySlotHoldingAWeaponFollowsEachChangeOfItsMagazine) {
    for (const bool projectiles : {false, true}) {
        SCOPED_TRACE(projectiles ? "projectile weapon" : "bullet weapon");
        const Ref<zv::NPCWeapon> weapon = gun(2, 2, projectiles);
        const Ref<zv::NPCWeapon> full = gun(5, 5), empty = gun(5, 0);
        zv::NPCWeaponSlot hands, sling;
        hands = weapon;
        sling = weapon;
        const zv::NPCWeaponSlot copied(hands);
        const struct {
            const char* change;
            std::function<void()> apply;
            bool empty;
        } steps[] = {
            {"held", [] {}, false},
            {"a shot", [&] { weapon->fire(false, nullptr); }, false},
            {"the last round fired", [&] { weapon->fire(false, nullptr); }, true},
            {"reloaded", [&] { weapon->reload(); }, false},
            {"rounds taken out", [&] { weapon->setAmmo(0); }, true},
            {"copied from a full weapon", [&] { weapon->copyFrom(*full); }, false},
            {"copied from an empty weapon", [&] { weapon->copyFrom(*empty); }, true},
            {"no magazine at all", [&] { weapon->setMagazine(-1, 0); }, false},
            {"a shot without a magazine", [&] { weapon->fire(false, nullptr); }, false},
            {"an empty magazine of three", [&] { weapon->setMagazine(3, 0); }, true},
        };
        for (const auto& step : steps) {
            step.apply();
            ASSERT_EQ(weapon->isMagazineEmpty(), step.empty) << step.change;
            for (const zv::NPCWeaponSlot* slot : {&std::as_const(hands), &std::as_const(sling), &copied}) {
                EXPECT_EQ(slot->get(), weapon.get()) << step.change;
                EXPECT_EQ(slot->isMagazineEmpty(), step.empty) << step.change;
                EXPECT_EQ(slot->isLoaded(), !step.empty) << step.change;
            }
        }
    }
}

TEST_F(NPCWeaponSlotTest, ASlotAnswersForTheWeaponItHoldsNow) {
    const auto expectHolds = [](const zv::NPCWeaponSlot& slot, const zv::NPCWeapon* weapon, bool empty,
                                const char* when) {
        EXPECT_EQ(slot.get(), weapon) << when;
        EXPECT_EQ(slot.isValid(), weapon != nullptr) << when;
        EXPECT_EQ(slot.isMagazineEmpty(), weapon && empty) << when;
        EXPECT_EQ(slot.isLoaded(), weapon && !empty) << when;
    };
    const Ref<zv::NPCWeapon> full = gun(5, 5), empty = gun(5, 0);
    zv::NPCWeaponSlot slot;
    expectHolds(slot, nullptr, false, "new");
    slot = empty;
    expectHolds(slot, empty.get(), true, "an empty weapon taken");
    slot = full;
    expectHolds(slot, full.get(), false, "swapped for a full one");
    empty->reload();
    full->setAmmo(0);
    expectHolds(slot, full.get(), true, "the one put away reloaded, the one held emptied");
    slot = slot.ref();
    expectHolds(slot, full.get(), true, "the same weapon taken again");
    slot.release();
    expectHolds(slot, nullptr, false, "released");
    full->reload();
    expectHolds(slot, nullptr, false, "the released weapon reloaded");

    // A slot gone before its weapon: the weapon's next change must not reach
    // it (the sanitiser sees a write to a freed slot).
    {
        zv::NPCWeaponSlot brief;
        brief = full;
    }
    full->setAmmo(1);

    // The slot holding the last share lets the weapon go with it.
    slot = gun(5, 5);
    ASSERT_TRUE(slot.isValid());
    slot = full;
    expectHolds(slot, full.get(), false, "the last share of the previous weapon dropped");

    // A weapon deleted while held leaves its slots holding none; they take
    // another afterwards.
    Ref<zv::NPCWeapon> doomed = gun(5, 0);
    zv::NPCWeaponSlot a, b;
    a = doomed;
    b = doomed;
    doomed.deleteObject();
    expectHolds(a, nullptr, false, "the weapon deleted");
    expectHolds(b, nullptr, false, "the weapon deleted");
    a = full;
    expectHolds(a, full.get(), false, "another weapon after the deleted one");
}

} // namespace
