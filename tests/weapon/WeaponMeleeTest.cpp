// The melee blow's timing and its effect on a running reload. The target
// search and the hit are tested over a physics world in
// tests/character/WeaponMeleeTargetTest.cpp.

#include <gtest/gtest.h>

#include "tests/weapon/WeaponSpy.h"

namespace {

using weapontest::SpyWeapon;

TEST(WeaponMeleeTest, ABlowLateInAReloadCompletesItAnEarlyOneLosesIt) {
    const struct {
        float progress;
        bool quickened;
        bool completes;
    } cases[] = {{0.9f, false, true}, {0.5f, false, false}, {0.5f, true, true}, {0.86f, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        zv::Ref<SpyWeapon> w(new SpyWeapon);
        w->loadedRounds = 10;
        w->reload();
        w->run(1, 0.0f);
        w->reloadTimer.elapsed = c.progress;
        w->quickReloaded = c.quickened;
        ASSERT_TRUE(w->melee());
        EXPECT_EQ(w->isReloading(), c.completes);
        // The blow runs instead of the reload; the reload ends in the first
        // frame after it.
        w->run(50, 0.01f);
        EXPECT_EQ(w->loadedRounds, 10);
        w->run(2, 0.01f);
        EXPECT_FALSE(w->isInMelee());
        EXPECT_FALSE(w->isReloading());
        EXPECT_EQ(w->loadedRounds, c.completes ? 30 : 10);
    }
}

TEST(WeaponMeleeTest, AJamGoesOnThroughABlow) {
    zv::Ref<SpyWeapon> w(new SpyWeapon);
    w->jamTimer.active = true;
    w->reloadTimer.elapsed = 0.9f;
    ASSERT_TRUE(w->melee());
    EXPECT_TRUE(w->isJammed());
    EXPECT_FALSE(w->isReloading());
}

TEST(WeaponMeleeTest, TheHitLandsOnceWhenTheSwingCrossesItsMoment) {
    const struct {
        float hitTime;
        int frame;
    } cases[] = {{0.0f, 1}, {0.25f, 3}, {0.45f, 5}};
    for (const auto& c : cases) {
        zv::Ref<SpyWeapon> w(new SpyWeapon);
        w->meleeTimer.duration = 0.5f;
        w->meleeHitTime = c.hitTime;
        ASSERT_TRUE(w->melee());
        w->run(10, 0.1f);
        EXPECT_EQ(w->hitFrames, (std::vector<int>{c.frame})) << c.hitTime;
        EXPECT_FALSE(w->isInMelee());
    }
}

TEST(WeaponMeleeTest, BlowsAreRefusedWhileBusyAndAnEmptyMagazineReloadsAfterOne) {
    zv::Ref<SpyWeapon> w(new SpyWeapon);
    w->meleeEnabled = false;
    EXPECT_FALSE(w->melee());
    EXPECT_FALSE(w->meleeCharge());
    w->meleeEnabled = true;
    w->lower();
    EXPECT_FALSE(w->melee());
    w->raise();
    w->fireTimer.active = true;
    EXPECT_FALSE(w->melee());
    w->fireTimer.active = false;
    // A weapon that does not lunge strikes plainly.
    EXPECT_TRUE(w->meleeCharge());
    EXPECT_FALSE(w->meleeLunge);
    EXPECT_FALSE(w->melee());
    // Firing is refused during the blow.
    w->pullTrigger();
    EXPECT_FALSE(w->isFiring());

    zv::Ref<SpyWeapon> empty(new SpyWeapon);
    empty->loadedRounds = 0;
    ASSERT_TRUE(empty->melee());
    empty->run(60, 0.01f);
    EXPECT_TRUE(empty->isReloading());
}

} // namespace
