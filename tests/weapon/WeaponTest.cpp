// The weapon base: the per-frame driver, lowering and raising, the values
// it takes from its gun file, the ammunition counts, the names and the
// type tables.

#include <array>
#include <gtest/gtest.h>

#include <cmath>

#include "core/ConsoleVariable.h"
#include "core/Translation.h"
#include "scene/VisibleSet.h"
#include "tests/support/TestFolder.h"
#include "weapon/Weapon.h"
#include "weapon/SmokeNode.h"
#include "weapon/WeaponDesc.h"
#include "world/UpgradeTable.h"

namespace {

class WeaponTest : public testing::Test {
protected:
    void SetUp() override { zv::clearWeaponDescCache(); }
    void TearDown() override {
        zv::clearWeaponDescCache();
        zv::languageControlCenter.table(zv::messageTable).clear();
    }

    // A Colt whose gun file is the text.
    zv::Ref<zv::Weapon> colt(const std::string& gunFile) {
        folder.write("base/weapon/coltnavy.gun", gunFile + "\nupgrade melee 1\n");
        zv::Ref<zv::Weapon> weapon = zv::createWeapon(zv::weaponColtNavy);
        weapon->applyUpgrades(zv::UpgradeTable());
        return weapon;
    }

    // A weapon the factory makes plain, its gun file the text.
    zv::Ref<zv::Weapon> plain(zv::WeaponType type, const std::string& path, const std::string& gunFile) {
        folder.write(path, gunFile + "\n");
        // The plain weapon as the factory made it before the id had a class
        // of its own: a muzzle that smokes.
        zv::Ref<zv::PlainWeapon> weapon(new zv::PlainWeapon(type));
        weapon->setUpSmoke();
        weapon->applyUpgrades(zv::UpgradeTable());
        return weapon;
    }

    zv::test::TestFolder folder{"weapon", true};
};

TEST_F(WeaponTest, LoweringHalfwayThroughARaiseContinuesFromTheMirroredPoint) {
    zv::Ref<zv::Weapon> w = colt("tempLowerTime 0.5");
    // Raising a weapon that is not lowered changes nothing.
    w->raise();
    EXPECT_FALSE(w->raiseTimer.active);

    // A weapon all the way up lowers from the start; held down longer than
    // the lowering takes, it comes up in the raise's own time.
    w->lower();
    EXPECT_EQ(w->lowerTimer.elapsed, 0.0f);
    for (int i = 0; i < 80; ++i)
        w->advance(0.01f, true);
    EXPECT_TRUE(w->isLowered());
    EXPECT_NEAR(w->lowerTimer.elapsed, 0.8f, 1e-4f);
    w->burstCount = 3;
    w->raise();
    EXPECT_FALSE(w->isLowered());
    EXPECT_EQ(w->burstCount, 0u);
    EXPECT_NEAR(w->raiseTimer.elapsed, 0.0f, 1e-4f);
    for (int i = 0; i < 20; ++i)
        w->advance(0.01f, true);
    EXPECT_NEAR(w->raiseTimer.elapsed, 0.2f, 1e-4f);
    w->lower();
    EXPECT_NEAR(w->lowerTimer.elapsed, 0.3f, 1e-4f);
    EXPECT_FALSE(w->raiseTimer.active);
}

TEST_F(WeaponTest, CrosshairTintsFadeByAFixedFactorPerSecond) {
    zv::Ref<zv::Weapon> w = colt("");
    w->blockedShotFade = 1.0f;
    w->fireStopFade = 1.0f;
    for (int i = 0; i < 35; ++i)
        w->advance(0.01f, false);
    EXPECT_NEAR(w->blockedShotFade, 0.4966f, 0.001f);
    EXPECT_NEAR(w->fireStopFade, 0.4966f, 0.001f);
}

TEST_F(WeaponTest, GunFileValuesAndTheirDerivedOnes) {
    zv::Ref<zv::Weapon> w = colt("aimTime 0.4 reloadTime 2.5 tempLowerTime 0.3 carriedAmmo 0 loadedAmmo 6 "
                                 "automatic 0 meshOffset 1 2 3 burstSize 3");
    EXPECT_NEAR(w->aimOutTimer.duration, 0.52f, 1e-6f);
    EXPECT_NEAR(w->jamTimer.duration, 5.5f, 1e-6f);
    EXPECT_EQ(w->lowerTimer.duration, 0.3f);
    EXPECT_EQ(w->raiseTimer.duration, 0.3f);
    EXPECT_TRUE(w->semiAutomatic);
    EXPECT_EQ(w->soundGroupSize, 3);
    EXPECT_EQ(w->meshOffsetMatrix.M[13], 2.0f);
    // No reserve: whatever carriedRounds holds, none is reported.
    EXPECT_TRUE(w->noReserve);
    w->carriedRounds = 12;
    EXPECT_EQ(w->getReserveRounds(), 0);
    // Keys a file leaves out keep the weapon's defaults.
    EXPECT_EQ(w->damageForce, 800.0f);
    EXPECT_EQ(w->soundRadius, 120.0f);
}

TEST_F(WeaponTest, UpgradesReReadGivenKeysOverTheCurrentValues) {
    // The clip-size upgrade brings a reserve to a weapon that had none.
    folder.write("base/weapon/coltnavy.gun",
                 "class sidearm\ncarriedAmmo 0\nloadedAmmo 6\naimLimit 45 20\nupgrade clipsize 1\ncarriedAmmo 30\ndamageForce 5\n");
    zv::Ref<zv::Weapon> w = zv::createWeapon(zv::weaponColtNavy);
    // Nothing is read before the first upgrade: the Colt has no magazine
    // of its own in code.
    EXPECT_EQ(w->loadedAmmo, 0);
    EXPECT_EQ(w->fireTimer.duration, 1.0f);
    zv::UpgradeTable table;
    w->applyUpgrades(table);
    EXPECT_EQ(w->loadedAmmo, 6);
    EXPECT_EQ(w->carriedAmmo, 0);
    EXPECT_TRUE(w->noReserve);
    EXPECT_EQ(w->aimLimit[0], 45.0f);
    EXPECT_EQ(w->aimLimit[1], 20.0f);
    // A file that does not mention "automatic" fires automatically.
    EXPECT_FALSE(w->semiAutomatic);
    table.set(static_cast<int>(zv::weaponClassSidearm), 2, 1);
    w->applyUpgrades(table);
    EXPECT_EQ(w->carriedAmmo, 30);
    EXPECT_TRUE(w->noReserve);
    EXPECT_EQ(w->damageForce, 5.0f);
    // Without the upgrade the base's keys are read again; a key only the
    // upgrade gave keeps its last value.
    w->applyUpgrades(zv::UpgradeTable());
    EXPECT_EQ(w->carriedAmmo, 0);
    EXPECT_EQ(w->damageForce, 5.0f);
}

TEST_F(WeaponTest, AShotLightsTheSmokeWhichFadesInThenOutAndShowsWhileItLives) {
    zv::Ref<zv::Weapon> w = plain(zv::weaponSpringfield, "base/weapon/springfield.gun",
                                  "loadedAmmo 6 carriedAmmo 36 fireTime 0.35 automatic 0");
    auto& plain = static_cast<zv::PlainWeapon&>(*w);
    ASSERT_TRUE(plain.getSmoke().isValid());
    zv::Matrix4 at;
    at.setTranslation(zv::Vector3(10.0f, 2.0f, 0.0f));
    w->setTransform(at);
    w->setAmmo(6, 36);
    zv::VisibleSet set;
    w->addToVisibleSet(set);
    EXPECT_EQ(set.renderNodes.count, 0u);

    w->pullTrigger();
    w->advance(0.01f, true);
    ASSERT_EQ(w->loadedRounds, 5);
    EXPECT_FLOAT_EQ(plain.getSmokeTime(), 5.0f);
    // Restarted at the muzzle, one unit ahead along -z.
    EXPECT_FLOAT_EQ(plain.getSmoke()->emitterPosition.z, -1.0f);
    w->letGoTrigger();
    // Fading in over two seconds, then out over five.
    const struct {
        float until, intensity;
    } ramp[] = {{1.0f, 0.5f}, {2.0f, 1.0f}, {4.5f, 0.5f}};
    float now = 0.01f;
    for (const auto& r : ramp) {
        for (; now < r.until - 1e-4f; now += 0.01f)
            w->advance(0.01f, true);
        EXPECT_NEAR(plain.getSmoke()->intensity, r.intensity, 0.02f) << r.until;
    }
    w->addToVisibleSet(set);
    ASSERT_EQ(set.renderNodes.count, 1u);
    EXPECT_EQ(set.renderNodes[0], plain.getSmoke().get());
    set.clear();
    for (int i = 0; i < 300; ++i)
        w->advance(0.01f, true);
    w->addToVisibleSet(set);
    EXPECT_EQ(set.renderNodes.count, 0u);

    // With "smoke" off a new gun has none.
    zv::ConsoleVariableBase* smoke = zv::findConsoleVariable("smoke");
    ASSERT_NE(smoke, nullptr);
    smoke->setFromString("0");
    const zv::Ref<zv::Weapon> quiet = this->plain(zv::weaponSpringfield, "base/weapon/springfield.gun", "");
    EXPECT_TRUE(static_cast<zv::PlainWeapon&>(*quiet).getSmoke().isNull());
    smoke->reset();
}

TEST_F(WeaponTest, TheDropPointIsTheModelOffsetRaisedThroughThePlacement) {
    zv::Ref<zv::Weapon> w = colt("meshOffset 0.2 -0.3 -0.5");
    zv::Matrix4 at;
    at.setTranslation(zv::Vector3(10.0f, 1.0f, 5.0f));
    w->setTransform(at);
    const zv::Vector4 p = w->getDropPoint();
    EXPECT_NEAR(p.x, 10.2f, 1e-5f);
    EXPECT_NEAR(p.y, 0.85f, 1e-5f);
    EXPECT_NEAR(p.z, 4.5f, 1e-5f);
}

TEST_F(WeaponTest, AmmunitionCountsAndTheReload) {
    zv::Ref<zv::Weapon> w = colt("loadedAmmo 6 carriedAmmo 30 reloadTime 1.0");
    const struct {
        int loaded, carried, wantLoaded, wantCarried;
    } cases[] = {{6, 10, 6, 10}, {9, 10, 6, 13}, {2, 40, 2, 30}, {-3, 5, 0, 5}};
    for (const auto& c : cases) {
        w->reloadTimer.active = true;
        w->setAmmo(c.loaded, c.carried);
        EXPECT_EQ(w->loadedRounds, c.wantLoaded) << c.loaded << " " << c.carried;
        EXPECT_EQ(w->carriedRounds, c.wantCarried) << c.loaded << " " << c.carried;
    }
    // Without a reserve the counts pool into the magazine; a negative reserve
    // read from a damaged save leaves it empty, never below zero.
    w->noReserve = true;
    for (const auto& c : {std::array{4, 1, 5}, std::array{6, 10, 6}, std::array{0, -256, 0}, std::array{3, -2, 1}}) {
        w->setAmmo(c[0], c[1]);
        EXPECT_EQ(w->loadedRounds, c[2]) << c[0] << " " << c[1];
        EXPECT_EQ(w->carriedRounds, 0);
    }
    w->noReserve = false;
    w->reloadTimer.active = false;
    EXPECT_FALSE(w->addAmmo(0));
    w->setAmmo(2, 28);
    EXPECT_TRUE(w->addAmmo(5));
    EXPECT_EQ(w->carriedRounds, 30);
    EXPECT_TRUE(w->isAmmoFull());
    EXPECT_FALSE(w->addAmmo(1));

    // A reload takes its time, then fills the magazine from the reserve.
    w->reload();
    EXPECT_TRUE(w->isReloading());
    for (int i = 0; i < 99; ++i)
        w->advance(0.01f, false);
    EXPECT_EQ(w->loadedRounds, 2);
    w->advance(0.02f, false);
    EXPECT_FALSE(w->isReloading());
    EXPECT_EQ(w->loadedRounds, 6);
    EXPECT_EQ(w->carriedRounds, 26);
    // A full magazine does not reload.
    w->reload();
    EXPECT_FALSE(w->isReloading());
    EXPECT_FALSE(w->isEmpty());
}

TEST_F(WeaponTest, NamesOfTheBaseAndOfThePlayersWeapons) {
    zv::Weapon base;
    EXPECT_STREQ(base.getName(), "None");
    EXPECT_TRUE(base.getDisplayName().empty());

    zv::Ref<zv::Weapon> colt = zv::createWeapon(zv::weaponColtNavy);
    EXPECT_STREQ(colt->getName(), "COLT REVOLVER");
    EXPECT_STREQ(zv::createWeapon(zv::weaponStunMarbles)->getName(), "Stun Marbles");
    EXPECT_STREQ(zv::createWeapon(zv::weaponGewehr98K)->getName(), "GEWER 98K");

    // A key the language lacks gives nothing and is looked up again.
    auto& table = zv::languageControlCenter.table(zv::messageTable);
    EXPECT_TRUE(colt->getDisplayName().empty());
    table["weapon_name_coltrevolver"][0] = u"Colt";
    EXPECT_EQ(colt->getDisplayName(), u"Colt");
    // Once filled it stays, whatever the language says later.
    table["weapon_name_coltrevolver"][0] = u"Revolver";
    EXPECT_EQ(colt->getDisplayName(), u"Colt");
    // Classes without a key keep the cache empty.
    EXPECT_TRUE(zv::createWeapon(zv::weaponCannon)->getDisplayName().empty());
}

TEST_F(WeaponTest, TheFactoryMakesThePlayersWeaponsOnly) {
    for (zv::WeaponType type = -2; type < 40; ++type) {
        const zv::Ref<zv::Weapon> w = zv::createWeapon(type);
        const bool player = type >= 1 && type <= 28 && type != 21;
        ASSERT_EQ(w.isValid(), player) << type;
        if (!player)
            continue;
        // The grenade weapons take their type from their descriptions, which
        // are not here: a missing one's default type is 0.
        const bool fromDescription = type == zv::weaponStickGrenade || type == zv::weaponHandBomb;
        EXPECT_EQ(w->getType(), fromDescription ? 0 : type) << type;
        const bool mounted = type == 8 || type == 12 || type == 24 || type == 25 || type == 26 || type == 28;
        EXPECT_EQ(w->mounted, mounted) << type;
    }
}

TEST_F(WeaponTest, TypeTablesAnswerOnlyValidIds) {
    // The factory registers icons as it builds weapons.
    zv::clearWeaponIcons();
    for (zv::WeaponType type = -1; type <= zv::weaponTypeCount; ++type) {
        const bool highlighted = type == 11 || type == 14 || type == 16 || type == 17 || type == 19 ||
                                 type == 20 || type == 23 || type == 26 || type == 27;
        EXPECT_EQ(zv::isHighlightedWeaponType(type), highlighted) << type;
        const bool valid = type >= 0 && type < zv::weaponTypeCount;
        EXPECT_EQ(std::string(zv::getWeaponDisplayName(type)).empty(), !valid) << type;
        EXPECT_EQ(std::string(zv::getWeaponShortName(type)).empty(), !valid) << type;
        EXPECT_TRUE(zv::getWeaponIcon(type).isNull());
        const bool gunFile = type >= 1 && type <= 28 && type != 21;
        EXPECT_EQ(zv::getGunFilePath(type) != nullptr, gunFile) << type;
        if (valid)
            EXPECT_EQ(zv::weaponTypeOfName(zv::getWeaponShortName(type)), type);
    }
    EXPECT_STREQ(zv::getWeaponDisplayName(0), "None");
    EXPECT_STREQ(zv::getGunFilePath(zv::weaponGewehr98K), "base/weapon/98k.gun");
    EXPECT_STREQ(zv::getGunFilePath(zv::weaponArtillery), "base/weapon/howitzer.gun");
    // An icon for an id outside the table is not kept anywhere.
    zv::setWeaponIcon(34, "base/interface/none.tga", "");
    zv::setWeaponIcon(-1, "base/interface/none.tga", "");
    EXPECT_TRUE(zv::getWeaponIcon(34).isNull());
}

} // namespace
