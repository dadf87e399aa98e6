// The player's weapon inventory: adding, selecting and switching with the
// marbles, compacting, "player.gunslots", the per-frame update, the world
// drop of a third gun, and the saved state.

#include <gtest/gtest.h>

#include "core/ConsoleVariable.h"
#include "core/Stream.h"
#include "tests/anim/MeshFixtures.h"
#include "tests/character/PlayerFixture.h"
#include "tests/world/WorldFixture.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponInventory.h"
#include "world/ItemObject.h"
#include "world/LevelFile.h"

namespace {

// Gun files of the weapons the cases use, with magazines and reserves.
void writeGunFiles(const zv::test::TestFolder& folder) {
    // The cases count on these numbers: the Colt's magnitude of 6 in the magazine and 36 in
    // reserve are the limits that reloading and adding rounds run into.
    folder.write("base/weapon/coltnavy.gun", "loadedAmmo 6 carriedAmmo 36 upgrade clipsize 1 loadedAmmo 8\n");
    folder.write("base/weapon/springfield.gun", "loadedAmmo 1 carriedAmmo 20 upgrade reload 1 reloadTime 1\n");
    folder.write("base/weapon/henry.gun", "loadedAmmo 15 carriedAmmo 60 upgrade reload 1 reloadTime 1\n");
    folder.write("base/weapon/stunmarbles.gun", "loadedAmmo 3 carriedAmmo 0 upgrade melee 1 meleeTime 1\n");
    // Cleared after the writing, so that descriptions cached earlier do not hide the new files.
    zv::clearWeaponDescCache();
}

class WeaponInventoryTest : public testing::Test {
protected:
    void SetUp() override { writeGunFiles(folder); }
    // The folder goes away with the fixture, so the descriptions read from it must not stay cached
    // for later tests.
    void TearDown() override { zv::clearWeaponDescCache(); }

    zv::test::TestFolder folder{"inventory", true};
};

TEST_F(WeaponInventoryTest, ANewInventoryHasTwoEmptySlotsAndSlotZeroSelected) {
    zv::WeaponInventory w;
    EXPECT_EQ(w.slots.size(), 2u);
    EXPECT_EQ(w.currentSlot, 0);
    EXPECT_EQ(w.previousSlot, 0);
    EXPECT_TRUE(w.getActiveWeapon().isNull());
    EXPECT_FALSE(w.isFull());
}

TEST_F(WeaponInventoryTest, AWeaponHeldAlreadyTakesRoundsOnly) {
    // Two slots are enough for the Colt and the Springfield, and adding a gun selects it, so the
    // Springfield's slot 1 is current. The second Colt must leave that selection alone.
    zv::WeaponInventory w;
    ASSERT_TRUE(w.addWeapon(zv::weaponColtNavy, 6, 10));
    ASSERT_TRUE(w.addWeapon(zv::weaponSpringfield, 1, 5));
    EXPECT_EQ(w.currentSlot, 1);
    ASSERT_TRUE(w.addWeapon(zv::weaponColtNavy, 2, 3));
    EXPECT_EQ(w.currentSlot, 1);
    // The loaded and the carried rounds of the second Colt both go to the reserve: 10 + 2 + 3 =
    // 15.
    EXPECT_EQ(w.findWeapon(zv::weaponColtNavy)->carriedRounds, 15);
    // The reserve fills up to its largest; a full one takes nothing.
    EXPECT_TRUE(w.addWeapon(zv::weaponColtNavy, 40, 0));
    // 15 + 40 would be 55, so the reserve stops at the 36 of the gun file. The call still reports
    // success because some rounds were taken.
    EXPECT_EQ(w.findWeapon(zv::weaponColtNavy)->carriedRounds, 36);
    EXPECT_FALSE(w.addWeapon(zv::weaponColtNavy, 1, 0));
    EXPECT_FALSE(w.addWeapon(zv::weaponRailgun, 1, 1));
}

TEST_F(WeaponInventoryTest, SwitchingSkipsTheMarblesAndLeavingThemReturns) {
    zv::WeaponInventory w;
    // A new inventory has two slots; a third is needed so that the marbles do not push out a gun.
    w.compactSlots(3);
    ASSERT_TRUE(w.addWeapon(zv::weaponColtNavy, 6, 0));
    ASSERT_TRUE(w.addWeapon(zv::weaponSpringfield, 1, 0));
    ASSERT_TRUE(w.addWeapon(zv::weaponStunMarbles, 3, 0));
    // Added last, the marbles are selected; the weapon before them is the
    // Springfield, though the Colt lies between them in slot order.
    EXPECT_TRUE(w.isMarblesSelected());
    // With true, getActiveWeapon() looks past the marbles to the weapon that leaving them would
    // bring back.
    EXPECT_EQ(w.getActiveWeapon(true)->getType(), zv::weaponSpringfield);
    w.switchWeapon();
    EXPECT_EQ(w.activeWeapon()->getType(), zv::weaponSpringfield);
    // From slot 1 the next slot holds the marbles, so the switch passes over them and wraps round
    // to the Colt in slot 0.
    w.switchWeapon();
    EXPECT_EQ(w.activeWeapon()->getType(), zv::weaponColtNavy);
    w.selectMarbles();
    EXPECT_TRUE(w.isMarblesSelected());
    // The marbles were taken up from the Colt, so the alternate is the other gun, while the next
    // switch still goes back to the Colt.
    EXPECT_EQ(w.getAlternateWeapon()->getType(), zv::weaponSpringfield);
    w.switchWeapon();
    EXPECT_EQ(w.activeWeapon()->getType(), zv::weaponColtNavy);

    // One weapon and the marbles: switching from the weapon does nothing.
    zv::WeaponInventory one;
    ASSERT_TRUE(one.addWeapon(zv::weaponColtNavy, 6, 0));
    ASSERT_TRUE(one.addWeapon(zv::weaponStunMarbles, 3, 0));
    // The first switch only leaves the marbles for the Colt. The second finds no other gun and has
    // to keep the Colt, not take the marbles.
    one.switchWeapon();
    EXPECT_EQ(one.activeWeapon()->getType(), zv::weaponColtNavy);
    one.switchWeapon();
    EXPECT_EQ(one.activeWeapon()->getType(), zv::weaponColtNavy);
}

TEST_F(WeaponInventoryTest, CompactingMovesTheLaterWeaponsDown) {
    zv::WeaponInventory w;
    // Sets the slots directly, leaving 0 and 1 empty in front of the two guns, a layout that
    // adding weapons would not give.
    w.slots.resize(4);
    w.slots[2] = zv::createWeapon(zv::weaponColtNavy);
    w.slots[3] = zv::createWeapon(zv::weaponHenryRifle);
    // Cutting to two slots must not lose the guns in slots 2 and 3: they move to 0 and 1 and keep
    // their order.
    w.compactSlots(2);
    ASSERT_EQ(w.slots.size(), 2u);
    EXPECT_EQ(w.slots[0]->getType(), zv::weaponColtNavy);
    EXPECT_EQ(w.slots[1]->getType(), zv::weaponHenryRifle);
    // A request for no slots still leaves one, so slot 0 exists at all times.
    w.compactSlots(0);
    EXPECT_EQ(w.slots.size(), 1u);
}

TEST_F(WeaponInventoryTest, GunSlotsFollowTheVariableWithinOneToSixtyFour) {
    zv::WeaponInventory main, second;
    const zv::Matrix4 view;
    // Brings the shared applied value in line with the variable before the first case, so that "3"
    // counts as a change whatever ran earlier.
    main.update(0.0f, view);
    zv::ConsoleVariableBase* variable = zv::findConsoleVariable("player.gunslots");
    ASSERT_NE(variable, nullptr);
    // The value applied is shared: the first inventory updated after a
    // change follows it, and the second one too when the first corrected it.
    const struct {
        const char* set;
        std::size_t mainSlots, secondSlots;
        const char* reads;
    } cases[] = {{"3", 3, 2, "3"}, {"0", 1, 1, "1"}, {"4000000000", 64, 64, "64"}, {"2", 2, 64, "2"}};
    // With "3" only main follows, since second then sees no change and keeps its 2 slots. With "0"
    // main takes the lower limit 1 and writes it back to the variable; that is a change again, so
    // second follows too. The same happens at the upper limit 64 for a number too large for 32
    // signed bits. "2" needs no correction, so second stays at 64, and the variable ends at the
    // slot count of a new inventory.
    for (const auto& c : cases) {
        variable->setFromString(c.set);
        main.update(0.0f, view);
        second.update(0.0f, view);
        EXPECT_EQ(main.slots.size(), c.mainSlots) << c.set;
        EXPECT_EQ(second.slots.size(), c.secondSlots) << c.set;
        EXPECT_EQ(variable->valueString(), c.reads) << c.set;
    }
}

TEST_F(WeaponInventoryTest, EveryWeaponHeldIsAdvancedTheSelectedOneLowered) {
    zv::WeaponInventory w;
    ASSERT_TRUE(w.addWeapon(zv::weaponColtNavy, 2, 10));
    // Adding the Springfield selects it, which puts the Colt away with 2 of its 6 rounds loaded.
    ASSERT_TRUE(w.addWeapon(zv::weaponSpringfield, 1, 5));
    // The Colt, put away, reloads all the same (in its 2.2 s).
    zv::Ref<zv::Weapon> colt = w.findWeapon(zv::weaponColtNavy);
    colt->reload();
    ASSERT_TRUE(colt->isReloading());
    zv::Matrix4 view;
    view.M[12] = 4.0f;
    // 140 frames make about 2.33 s, just past the reload time.
    for (int i = 0; i < 140; ++i)
        w.update(1.0f / 60.0f, view);
    EXPECT_EQ(colt->loadedRounds, 6);
    // Element 12 is the x position: the weapon put away is moved along with the view as well.
    EXPECT_EQ(colt->transform.M[12], 4.0f);

    // A request lasts for one update. The next update without a new one raises the weapon again,
    // so a caller has to ask every frame for as long as it should stay down.
    w.requestLower();
    w.update(0.01f, view);
    EXPECT_TRUE(w.isLowered());
    EXPECT_TRUE(w.activeWeapon()->isLowered());
    EXPECT_FALSE(colt->isLowered());
    w.update(0.01f, view);
    EXPECT_FALSE(w.isLowered());
    EXPECT_FALSE(w.activeWeapon()->isLowered());
}

TEST_F(WeaponInventoryTest, SavedStateRoundTripsAndACutRecordIsRefused) {
    zv::WeaponInventory w;
    ASSERT_TRUE(w.addWeapon(zv::weaponSpringfield, 1, 12));
    ASSERT_TRUE(w.addWeapon(zv::weaponStunMarbles, 3, 0));
    // The inventory has only two slots and both are taken, yet the Maxim is accepted without
    // pushing out the Springfield, which is found again after reading.
    ASSERT_TRUE(w.addWeapon(zv::weaponMaxim, 100, 200));
    // While a mounted weapon is held no slot can be selected.
    EXPECT_FALSE(w.selectSlot(0));
    w.healthKits = 3;
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(w.writeState(out));

    // Read as a save of the current version: the Maxim's mounted flag is
    // read back too.
    zv::WeaponInventory r;
    zv::MemReadStream in(&bytes);
    in.setVersion(static_cast<int>(zv::levelFileVersion));
    ASSERT_TRUE(r.readState(in));
    // The reader must use up exactly what was written; a byte more or less would shift whatever
    // follows the inventory in a save.
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    EXPECT_EQ(r.healthKits, 3);
    ASSERT_TRUE(r.findWeapon(zv::weaponSpringfield).isValid());
    EXPECT_EQ(r.findWeapon(zv::weaponSpringfield)->loadedRounds, 1);
    EXPECT_EQ(r.findWeapon(zv::weaponSpringfield)->carriedRounds, 12);
    EXPECT_TRUE(r.isActiveWeaponMounted());
    EXPECT_EQ(r.previousSlot, w.previousSlot);

    // Cuts the record after 1, 4, 7 and so on bytes, so the end falls inside values as well as
    // between them. Each cut gets a new inventory and a new listener, so one failure cannot pass
    // for another.
    for (std::size_t cut = 1; cut < bytes.size(); cut += 3) {
        zv::ByteArray part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        worldtest::ErrorListener errors;
        zv::MemReadStream shortIn(&part);
        shortIn.setVersion(static_cast<int>(zv::levelFileVersion));
        zv::WeaponInventory s;
        EXPECT_FALSE(s.readState(shortIn)) << cut;
        EXPECT_TRUE(errors.contains("cut short")) << cut;
    }
}

TEST_F(WeaponInventoryTest, AWeaponTypeThatCannotBeMadeStopsTheReading) {
    // The loop variable is 16 bits wide because writeValue() takes the width from its argument.
    // With a plain int the type would fill four bytes and the values after it would be misread.
    for (std::int16_t type : {99, 21, 0}) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        // A record written by hand, in the order and widths that readState() expects, with a count
        // of one and a single weapon entry.
        zv::writeValue(out, std::int32_t(0));
        zv::writeValue(out, std::int32_t(0));
        zv::writeValue(out, std::uint16_t(1));
        zv::writeValue(out, type);
        zv::writeValue(out, std::int16_t(1));
        zv::writeValue(out, std::int16_t(1));
        worldtest::ErrorListener errors;
        zv::MemReadStream in(&bytes);
        zv::WeaponInventory w;
        EXPECT_FALSE(w.readState(in));
        // The line break after the number makes the whole type match; without it a longer number
        // beginning with the same digits would pass.
        EXPECT_TRUE(errors.contains("failed to create weapon of type " + std::to_string(type) + "\n"));
    }
}

// Built on the player fixture because dropping and picking up need a level with a player in it.
// The cases therefore write the gun files themselves, into the folder of their own meshes.
class WeaponDropTest : public playertest::PlayerFixture {};

// With both slots full, a third gun throws the selected one into the world
// along the view: an item with its rounds that waits a second.
TEST_F(WeaponDropTest, AThirdGunThrowsTheSelectedOneAlongTheView) {
    zv::Ref<zv::Player> p = makePlayer(0.0f, 0.0f, 90.0f);
    zv::test::MeshScratch meshes("drop");
    writeGunFiles(meshes.folder);
    // The same small cube is written for all three guns, since the drop needs a mesh to load but
    // the shape does not matter here.
    const zv::ByteArray box = zv::test::meshBytes(*zv::test::cubeMesh(0.1f));
    for (const char* mesh : {"base/weapon/coltnavy/colt_npc.mesh", "base/weapon/springfield/springfieldLOW.mesh",
                             "base/weapon/henryrifle/henryLOW.mesh"})
        meshes.folder.write(mesh, std::string(box.begin(), box.end()));
    zv::WeaponInventory& w = p->mainWeapons;
    ASSERT_TRUE(w.addWeapon(zv::weaponColtNavy, 4, 9));
    ASSERT_TRUE(w.addWeapon(zv::weaponSpringfield, 1, 3));
    // The Springfield was added last and is selected; going back to slot 0 makes the Colt the one
    // to be thrown.
    ASSERT_TRUE(w.selectSlot(0));
    // Objects added later stand behind this index, so the search below looks only at what the
    // exchange put into the level.
    const std::size_t before = zv::currentLevelPointer()->allObjects.size();
    ASSERT_TRUE(w.addWeapon(zv::weaponHenryRifle, 15, 20));
    // The Henry takes over the slot of the gun it replaced, so the selection does not move.
    EXPECT_EQ(w.currentSlot, 0);
    EXPECT_EQ(w.activeWeapon()->getType(), zv::weaponHenryRifle);
    EXPECT_EQ(w.findSlot(zv::weaponColtNavy), -1);

    zv::ItemObject* dropped = nullptr;
    const auto& objects = zv::currentLevelPointer()->allObjects;
    for (std::size_t i = before; i < objects.size(); ++i)
        if (auto* item = dynamic_cast<zv::ItemObject*>(objects[i].get()))
            dropped = item;
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->getWeaponType(), zv::weaponColtNavy);
    EXPECT_EQ(dropped->getLoadedRounds(), 4);
    EXPECT_EQ(dropped->getCarriedRounds(), 9);
    EXPECT_EQ(dropped->getPickUpDelay(), 1.0f);
    const zv::Vector4 start = dropped->getPosition();
    for (int i = 0; i < 6; ++i)
        frame();
    zv::Vector4 moved = dropped->getPosition() - start;
    const zv::Vector4 view = p->getViewDirection();
    // The way moved is projected onto the horizontal view direction. Height is left out because
    // the thrown gun also rises or falls.
    EXPECT_GT(moved.x * view.x + moved.z * view.z, 0.5f);
}

// Guns lying within reach are picked up, one a frame, while a slot is free.
TEST_F(WeaponDropTest, TouchedGunsArePickedUpWhileASlotIsFree) {
    zv::Ref<zv::Player> p = makePlayer();
    zv::test::MeshScratch meshes("pickup");
    writeGunFiles(meshes.folder);
    const zv::ByteArray box = zv::test::meshBytes(*zv::test::cubeMesh(0.1f));
    for (const char* mesh : {"base/weapon/coltnavy/colt_npc.mesh", "base/weapon/springfield/springfieldLOW.mesh",
                             "base/weapon/henryrifle/henryLOW.mesh"})
        meshes.folder.write(mesh, std::string(box.begin(), box.end()));
    const struct {
        // The types 1, 2 and 9 are the guns whose files and meshes were written above, all placed
        // within a few units of the player.
        zv::ItemType type;
        float x, z;
    } items[] = {{1, 2.0f, 0.0f}, {2, 2.0f, 1.0f}, {9, 3.0f, -2.0f}};
    for (const auto& i : items) {
        zv::Ref<zv::ItemObject> item = zv::ItemObject::create(i.type);
        ASSERT_TRUE(item.isValid());
        item->setPosition(zv::Vector4(i.x, 0.2f, i.z, 1.0f));
        item->addToLevel();
    }
    for (int i = 0; i < 20; ++i) {
        // Input comes before the frame, in the order of a game step.
        p->processInput(1.0f / 60.0f);
        frame();
        // The world's lifetime pass: an item picked up leaves the level.
        zv::Array<zv::Ref<zv::Object>>& ending = zv::currentLevelPointer()->lifetimeList;
        for (std::uint32_t e = 0; e < ending.size(); ++e)
            if (ending[e].isValid() && ending[e]->isDeleteFlagged()) {
                // A handle of its own keeps the object alive while removeFromLevel() takes it out
                // of the level; deleteObject() then works through this handle.
                zv::Ref<zv::Object> held = ending[e];
                held->removeFromLevel();
                held.deleteObject();
            }
        // Emptied every frame, so that an object already removed is not handled a second time.
        ending.clear();
    }
    // Two of the three are carried; the third waits as a swap.
    EXPECT_TRUE(p->mainWeapons.isFull());
    int carried = 0;
    // Only the number carried is checked, not which guns, since that depends on the order of
    // pick-up. Slot 0 is a valid find, hence the comparison with >= 0.
    for (zv::WeaponType type : {zv::weaponColtNavy, zv::weaponSpringfield, zv::weaponHenryRifle})
        carried += p->mainWeapons.findSlot(type) >= 0 ? 1 : 0;
    EXPECT_EQ(carried, 2);
}

} // namespace
