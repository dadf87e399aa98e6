// The reload: its eased progress, the quick reload that speeds it up, the
// jam that a press outside the window causes, the refill with a level's
// unlimited reserve, and the counts of a weapon without a magazine.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/weapon/WeaponSpy.h"
#include "world/Level.h"

namespace {

using weapontest::SpyWeapon;

// The reload's raw progress at which the eased progress is the value.
float rawAt(float eased) {
    return (std::asin(2.0f * eased - 1.0f) + 1.5707964f) / 3.1415927f;
}

zv::Ref<SpyWeapon> reloadingWeapon() {
    zv::Ref<SpyWeapon> w(new SpyWeapon);
    w->loadedRounds = 0;
    w->sweetSpot[0] = 0.4f;
    w->sweetSpot[1] = 0.6f;
    w->reload();
    w->run(1, 0.0f);
    EXPECT_EQ(w->reloadStarts, 1);
    return w;
}

TEST(WeaponReloadTest, TheProgressIsEasedAtBothEnds) {
    zv::Ref<SpyWeapon> w = reloadingWeapon();
    const struct {
        float raw, eased;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {0.25f, 0.1464466f}};
    for (const auto& c : cases) {
        w->reloadTimer.elapsed = c.raw;
        EXPECT_NEAR(w->getReloadProgress(), c.eased, 1e-6f) << c.raw;
    }
    // Idle, the progress is 0; a reload without length is done.
    w->reloadTimer.active = false;
    EXPECT_EQ(w->getReloadProgress(), 0.0f);
    w->reloadTimer.active = true;
    w->reloadTimer.duration = 0.0f;
    EXPECT_EQ(w->getReloadProgress(), 1.0f);
}

TEST(WeaponReloadTest, PressesNearTheEndsAreIgnoredAndKeepTheTry) {
    for (const float eased : {0.05f, 0.95f}) {
        zv::Ref<SpyWeapon> w = reloadingWeapon();
        w->reloadTimer.elapsed = rawAt(eased);
        w->reload();
        EXPECT_FALSE(w->quickReloadTried) << eased;
        EXPECT_FALSE(w->quickReloaded) << eased;
        EXPECT_FALSE(w->isJammed()) << eased;
        EXPECT_TRUE(w->isReloading()) << eased;
    }
}

TEST(WeaponReloadTest, APressInTheWindowDoublesTheRestOfTheReload) {
    zv::Ref<SpyWeapon> w = reloadingWeapon();
    w->run(50, 0.01f);
    EXPECT_TRUE(w->isInQuickReloadWindow());
    w->reload();
    EXPECT_TRUE(w->quickReloaded);
    EXPECT_TRUE(w->quickReloadTried);
    EXPECT_FALSE(w->isInQuickReloadWindow());
    // A second press changes nothing.
    w->reload();
    EXPECT_FALSE(w->isJammed());
    // The half left takes a quarter of a second.
    w->run(24, 0.01f);
    EXPECT_TRUE(w->isReloading());
    w->run(2, 0.01f);
    EXPECT_FALSE(w->isReloading());
    EXPECT_EQ(w->loadedRounds, 30);
    EXPECT_EQ(w->carriedRounds, 30);
    EXPECT_FALSE(w->quickReloadTried);
}

TEST(WeaponReloadTest, APressOutsideTheWindowJamsAndFillsThreeSecondsLate) {
    zv::Ref<SpyWeapon> w = reloadingWeapon();
    w->run(30, 0.01f);
    EXPECT_FALSE(w->isInQuickReloadWindow());
    w->reload();
    EXPECT_EQ(w->jams, 1);
    EXPECT_TRUE(w->isJammed());
    EXPECT_FALSE(w->isReloading());
    // The progress stays where the jam began.
    const float frozen = w->getReloadProgress();
    w->run(100, 0.01f);
    EXPECT_EQ(w->getReloadProgress(), frozen);
    // No new reload while jammed; the magazine fills 4 s after the start.
    w->reload();
    EXPECT_FALSE(w->isReloading());
    w->run(265, 0.01f);
    EXPECT_EQ(w->loadedRounds, 0);
    w->run(10, 0.01f);
    EXPECT_FALSE(w->isJammed());
    EXPECT_EQ(w->loadedRounds, 30);
}

TEST(WeaponReloadTest, AnUnlimitedReserveGivesAFullReserveBack) {
    zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    const struct {
        bool unlimited;
        int carried, wantLoaded, wantCarried;
    } cases[] = {{true, 4, 4, 6}, {false, 4, 4, 0}, {true, 20, 6, 20}, {false, 20, 6, 14}};
    for (const auto& c : cases) {
        level->levelFlag1 = c.unlimited;
        zv::Ref<SpyWeapon> w(new SpyWeapon);
        w->loadedAmmo = 6;
        w->loadedRounds = 0;
        w->carriedRounds = c.carried;
        w->finishReload();
        EXPECT_EQ(w->loadedRounds, c.wantLoaded) << c.unlimited << " " << c.carried;
        EXPECT_EQ(w->carriedRounds, c.wantCarried) << c.unlimited << " " << c.carried;
    }
    zv::setCurrentLevel(zv::Ref<zv::Level>());
}

TEST(WeaponReloadTest, AWeaponWithoutAMagazineKeepsItsCounts) {
    for (const bool noReserve : {false, true}) {
        zv::Ref<SpyWeapon> w(new SpyWeapon);
        w->loadedAmmo = -1;
        w->noReserve = noReserve;
        w->loadedRounds = 0;
        w->carriedRounds = 5;
        w->setAmmo(3, 7);
        EXPECT_EQ(w->loadedRounds, 0) << noReserve;
        EXPECT_EQ(w->carriedRounds, 5) << noReserve;
        EXPECT_FALSE(w->isReloading());
    }
}

TEST(WeaponReloadTest, AReloadWhileAimingEndsTheAimInTheSameCall) {
    zv::Ref<SpyWeapon> w(new SpyWeapon);
    w->aimInTimer.duration = 0.2f;
    w->aimOutTimer.duration = 0.3f;
    w->loadedRounds = 2;
    w->aimIn(false);
    w->run(30, 0.01f);
    ASSERT_EQ(w->getAimFraction(), 1.0f);
    w->reload();
    EXPECT_FALSE(w->aiming);
    EXPECT_TRUE(w->aimOutTimer.active);
    EXPECT_TRUE(w->isReloading());
    // While reloading the weapon does not aim.
    w->aimIn(false);
    EXPECT_FALSE(w->aiming);
    // Aiming in with the reload cancelled does.
    w->aimIn(true);
    EXPECT_TRUE(w->aiming);
    EXPECT_FALSE(w->isReloading());
}

} // namespace
