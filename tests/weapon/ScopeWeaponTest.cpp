// The scoped rifle: its two overlay layers fade in with the aim and hide
// with it, the model goes once the scope covers the screen, and the smoke
// stays out of the view while aiming. Without pictures it aims and fires as
// any rifle.

#include "weapon/ScopeWeapon.h"

#include <gtest/gtest.h>

#include "render/OverlayLayer.h"
#include "scene/VisibleSet.h"
#include "tests/support/TestFolder.h"
#include "tests/world/PhysicsLevelFixture.h"
#include "weapon/SmokeNode.h"
#include "weapon/WeaponType.h"

namespace {

class ScopeWeaponTest : public worldtest::PhysicsLevelFixture {
protected:
    void TearDown() override {
        zv::clearOverlayLayers(zv::getColorLayers());
        zv::clearOverlayLayers(zv::getBlurLayers());
        PhysicsLevelFixture::TearDown();
    }
    // A rifle with both layers made as its pictures would make them.
    static zv::Ref<zv::ScopeWeapon> rifle() {
        zv::Ref<zv::ScopeWeapon> w(new zv::ScopeWeapon(zv::weaponMorganJames));
        w->scopeTexture.reset(new zv::Texture);
        w->lensTexture.reset(new zv::Texture);
        w->scopeLayer = zv::pushColorLayer(w->scopeTexture, -1.0f, 0x03020303);
        w->lensLayer = zv::pushBlurLayer(w->lensTexture, -1.0f);
        w->scopeLayer->setVisible(false);
        w->lensLayer->setVisible(false);
        w->aimInTimer.duration = 1.0f;
        return w;
    }
};

TEST_F(ScopeWeaponTest, TheOverlayFollowsTheFourthPowerOfTheAimAndHidesTheModelFromNinetyPercent) {
    zv::Ref<zv::ScopeWeapon> w = rifle();
    EXPECT_TRUE(w->noAutoReloadWhileAiming);
    w->aimIn(false);
    EXPECT_TRUE(w->scopeLayer->visible);
    EXPECT_TRUE(w->lensLayer->visible);
    w->aiming = true;
    const struct {
        float fraction, alpha;
        bool model;
    } cases[] = {{0.0f, 0.0f, true}, {0.5f, 0.0625f, true}, {0.97f, 0.8853f, true}, {0.975f, 0.9037f, false},
                 {1.0f, 1.0f, false}};
    for (const auto& c : cases) {
        w->aimInTimer.elapsed = c.fraction;
        w->update(0.0f, false);
        EXPECT_NEAR(w->scopeLayer->alpha, c.alpha, 1e-4f) << c.fraction;
        EXPECT_NEAR(w->lensLayer->alpha, c.alpha, 1e-4f) << c.fraction;
        EXPECT_EQ(w->showsModel(), c.model) << c.fraction;
    }
    // The aim ends: gone at once, and kept hidden while the aim-out runs.
    w->aimOut(true);
    EXPECT_FALSE(w->scopeLayer->visible);
    w->scopeLayer->setVisible(true);
    w->aimOutTimer.start();
    w->aimOutTimer.duration = 1.0f;
    w->update(0.0f, false);
    EXPECT_FALSE(w->scopeLayer->visible);
    EXPECT_FALSE(w->lensLayer->visible);
}

TEST_F(ScopeWeaponTest, WhileAimingTheSmokeStaysOutOfTheView) {
    zv::Ref<zv::ScopeWeapon> w = rifle();
    w->setUpSmoke();
    ASSERT_TRUE(w->getSmoke().isValid());
    // Rifles flash at the muzzle, and guns that flash smoke there.
    const zv::test::TestFolder folder("scopeflash", true);
    folder.write("base/particle/muzzle/flash.part", "Count 4\nOneShot\n");
    folder.write("base/particle/muzzle/flash.pfx", "System base/particle/muzzle/flash.part\n");
    w->setMuzzleEffect("base/particle/muzzle/flash.pfx");
    ASSERT_TRUE(w->muzzleEffect.isValid());
    w->loadedAmmo = 5;
    w->loadedRounds = 5;
    w->fireShot();
    ASSERT_GT(w->getSmokeTime(), 0.0f);
    for (const bool aiming : {true, false}) {
        w->aiming = aiming;
        zv::VisibleSet set;
        w->addToVisibleSet(set);
        EXPECT_EQ(set.renderNodes.size(), aiming ? 0u : 1u) << aiming;
    }
}

TEST_F(ScopeWeaponTest, WithoutPicturesThereIsNoOverlayAndTheModelAlwaysShows) {
    zv::Ref<zv::ScopeWeapon> w(new zv::ScopeWeapon(zv::weaponGewehr98K));
    w->setScopeTextures("base/weapon/none/scope.tga", "base/weapon/none/scope_lens.tga");
    EXPECT_TRUE(w->scopeLayer.isNull());
    EXPECT_TRUE(w->lensLayer.isNull());
    EXPECT_TRUE(zv::getColorLayers().empty());
    w->aimIn(false);
    w->aiming = true;
    w->aimInTimer.duration = 0.0f;
    w->update(0.1f, false);
    EXPECT_TRUE(w->showsModel());
    w->aimOut(true);
}

// The player weapon factory makes the rifles with a telescopic sight scoped
// and the other rifles not.
TEST_F(ScopeWeaponTest, TheFactoryMakesTheScopedRiflesScoped) {
    const struct {
        zv::WeaponType type;
        bool scoped;
    } cases[] = {{zv::weaponMorganJames, true},
                 {zv::weaponGewehr98K, true},
                 {zv::weaponM7CombatRifle, true},
                 {zv::weaponSpringfield, false},
                 {zv::weaponGewehr98, false}};
    for (const auto& c : cases) {
        zv::Ref<zv::Weapon> w = zv::createWeapon(c.type);
        ASSERT_TRUE(w.isValid()) << c.type;
        EXPECT_EQ(w->getType(), c.type);
        EXPECT_EQ(dynamic_cast<zv::ScopeWeapon*>(w.get()) != nullptr, c.scoped) << c.type;
    }
}

} // namespace
