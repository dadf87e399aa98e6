// The console's weapon cheats on a real player: "ammo" fills the reserve of
// the weapon in hand, "guns" hands out the era sets, "guns.points" sets the
// upgrade points and "guns.reload" reads the gun files anew.

#include <gtest/gtest.h>

#include <vector>

#include "states/EngineConsole.h"
#include "tests/character/PlayerFixture.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponInventory.h"

namespace {

class WeaponCheatTest : public playertest::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        folder.write("base/weapon/coltnavy.gun", "loadedAmmo 6 carriedAmmo 36\n");
        folder.write("base/weapon/springfield.gun", "loadedAmmo 1 carriedAmmo 20\n");
        folder.write("base/weapon/henry.gun", "loadedAmmo 15 carriedAmmo 60\n");
        folder.write("base/weapon/morganjames.gun", "loadedAmmo 5 carriedAmmo 25\n");
        zv::clearWeaponDescCache();
    }
    void TearDown() override {
        zv::clearWeaponDescCache();
        PlayerFixture::TearDown();
    }

    static std::vector<zv::WeaponType> types(const zv::WeaponInventory& inventory) {
        std::vector<zv::WeaponType> held;
        for (const zv::Ref<zv::Weapon>& weapon : inventory.slots)
            if (weapon.isValid())
                held.push_back(weapon->getType());
        return held;
    }
};

TEST_F(WeaponCheatTest, GunsGivesTheNamedSetsAmmoFillsTheReserveAndPointsAreStored) {
    zv::Ref<zv::Player> p = makePlayer();
    settle(*p, 2);
    // Room for a whole set.
    p->mainWeapons.compactSlots(8);

    // "cw" is the civil war row; nothing else matches it.
    EXPECT_EQ(zv::EngineConsole::GunsCheatFunction().execute("cw"), "The gun is GOOD!");
    EXPECT_EQ(types(p->mainWeapons), (std::vector<zv::WeaponType>{1, 3, 4, 2}));
    // A second set replaces the first.
    EXPECT_EQ(zv::EngineConsole::GunsCheatFunction().execute("civilwar"), "The gun is GOOD!");
    EXPECT_EQ(types(p->mainWeapons), (std::vector<zv::WeaponType>{1, 3, 4, 2}));

    // The weapon in hand (the Springfield, added last) gets a full reserve.
    const zv::Ref<zv::Weapon> springfield = p->mainWeapons.getActiveWeapon();
    ASSERT_TRUE(springfield.isValid());
    ASSERT_EQ(springfield->getType(), 2);
    springfield->setAmmo(1, 0);
    EXPECT_EQ(zv::EngineConsole::AmmoCheatFunction().execute(""), "I'ma gonna run you over");
    EXPECT_EQ(springfield->getReserveRounds(), springfield->carriedAmmo);
    EXPECT_GT(springfield->carriedAmmo, 0);

    EXPECT_EQ(zv::EngineConsole::SetUpgradePointsFunction().execute("3"), "done.");
    EXPECT_EQ(p->mainWeapons.getUpgradePoints(), 3);

    // "stun" cuts the row to three slots, keeping the first three guns.
    folder.write("base/weapon/stunmarbles.gun", "loadedAmmo 3 carriedAmmo 0\n");
    EXPECT_EQ(zv::EngineConsole::GunsCheatFunction().execute("stun"), "The gun is GOOD!");
    ASSERT_EQ(p->mainWeapons.slots.size(), 3u);
    EXPECT_EQ(p->mainWeapons.slots[0]->getType(), zv::weaponColtNavy);

    // A name without a package adds nothing by itself; "none" matches id 0
    // and imports nothing.
    EXPECT_EQ(zv::EngineConsole::GunsCheatFunction().execute("luger"), "The gun is GOOD!");
    EXPECT_TRUE(types(p->mainWeapons).empty());
    EXPECT_TRUE(types(p->secondWeapons).empty());
}

TEST_F(WeaponCheatTest, ReloadReadsTheGunFilesAgainIntoTheHeldWeapons) {
    zv::Ref<zv::Player> p = makePlayer();
    settle(*p, 2);
    ASSERT_TRUE(p->mainWeapons.addWeapon(zv::weaponHenryRifle, 0, 0));
    EXPECT_EQ(p->mainWeapons.getActiveWeapon()->carriedAmmo, 60);
    folder.write("base/weapon/henry.gun", "loadedAmmo 15 carriedAmmo 90\n");
    EXPECT_EQ(zv::EngineConsole::ReloadGunsFunction().execute(""), "done.");
    EXPECT_EQ(p->mainWeapons.getActiveWeapon()->carriedAmmo, 90);
}

} // namespace
