#include <gtest/gtest.h>

#include "core/Stream.h"
#include "tests/world/WorldFixture.h"
#include "weapon/WeaponInventory.h"

namespace {

TEST(WeaponInventoryTest, SavedStateRoundTripsAndACutRecordIsRefused) {
    zv::WeaponInventory w;
    w.addWeapon(zv::createWeapon(zv::weaponSpringfield));
    w.addWeapon(zv::createWeapon(zv::weaponStunMarbles));
    w.addWeapon(zv::createWeapon(zv::weaponMaxim));
    w.slots[0]->roundsLoaded = 5;
    w.slots[0]->roundsCarried = 40;
    w.healthKits = 3;
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(w.writeState(out));

    zv::WeaponInventory r;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(r.readState(in));
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    EXPECT_EQ(r.healthKits, 3);
    ASSERT_NE(r.findWeapon(zv::weaponSpringfield), nullptr);
    EXPECT_EQ(r.findWeapon(zv::weaponSpringfield)->roundsCarried, 40);
    EXPECT_TRUE(r.isActiveWeaponMounted());
    EXPECT_EQ(r.currentSlot, w.currentSlot);

    for (std::size_t cut = 1; cut < bytes.size(); cut += 3) {
        zv::ByteArray part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        worldtest::ErrorListener errors;
        zv::MemReadStream shortIn(&part);
        zv::WeaponInventory s;
        EXPECT_FALSE(s.readState(shortIn)) << cut;
        EXPECT_TRUE(errors.contains("cut short")) << cut;
    }
}

TEST(WeaponInventoryTest, AnUnknownWeaponTypeIsReported) {
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    zv::writeValue(out, std::int32_t(0));
    zv::writeValue(out, std::int32_t(0));
    zv::writeValue(out, std::uint16_t(1));
    zv::writeValue(out, std::int16_t(99));
    zv::writeValue(out, std::int16_t(1));
    zv::writeValue(out, std::int16_t(1));
    worldtest::ErrorListener errors;
    zv::MemReadStream in(&bytes);
    zv::WeaponInventory w;
    EXPECT_FALSE(w.readState(in));
    EXPECT_TRUE(errors.contains("failed to create weapon of type 99\n"));
}

TEST(WeaponInventoryTest, SwitchingCyclesAndMarblesAreSelectedByType) {
    zv::WeaponInventory w;
    EXPECT_EQ(w.activeWeapon(), nullptr);
    w.addWeapon(zv::createWeapon(zv::weaponSpringfield));
    w.addWeapon(zv::createWeapon(zv::weaponStunMarbles));
    EXPECT_TRUE(w.isFull());
    w.switchWeapon();
    EXPECT_EQ(w.activeWeapon()->getType(), zv::weaponSpringfield);
    w.selectMarbles();
    EXPECT_TRUE(w.isMarblesSelected());
    EXPECT_TRUE(w.useHealthKit() == false);
    w.addHealthKits(1);
    EXPECT_TRUE(w.useHealthKit());
    w.dropActiveWeapon(false);
    EXPECT_EQ(w.activeWeapon()->getType(), zv::weaponSpringfield);
}

} // namespace
