// Items: the weapon-to-item mapping, the type table, offers to the player
// (range and pick-up delay), heat decay, pick-up through the player's
// inventories, mounting, and the level record in its stored versions.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PhysicsLevelFixture.h"
#include "character/GuyDesc.h"
#include "character/Player.h"
#include "core/Stream.h"
#include "tests/anim/MeshFixtures.h"
#include "tests/character/PlayerFixture.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponDesc.h"
#include "world/Event.h"
#include "world/ItemObject.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace {

class ItemObjectTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        scratch = std::make_unique<zv::test::MeshScratch>("item");
        // One cube serves for all the item meshes, since the tests compare file names and physics
        // modes but not shapes.
        const zv::ByteArray bytes = zv::test::meshBytes(*zv::test::cubeMesh(0.25f));
        for (const char* name : {"base/weapon/coltnavy/colt_npc.mesh", "base/prop/maxim/maxim_lod.mesh",
                                 "base/prop/healthpack/healthpack.mesh", "base/weapon/nagant/nagantlod.mesh",
                                 "base/weapon/nagant/nagantlod_bayonet.mesh", "base/prop/ww1/zeppelin/maxim_gun.mesh",
                                 "base/prop/ww1/germanartillery/ger_howitzer.mesh"})
            scratch->folder.write(name, std::string(bytes.begin(), bytes.end()));
        // The level's player, whom items offer themselves to.
        scratch->folder.write("base/character/player.guy", playertest::playerGuy);
        // Emptied before the player is initialised, so a description cached by an earlier test
        // cannot stand in for the files just written.
        zv::clearGuyCache();
        zv::clearWeaponDescCache();
        player = worldtest::adopt(new zv::Player);
        const float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        ASSERT_TRUE(player->init(zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f), angles));
        player->addToLevel();
    }
    void TearDown() override {
        // The level is unloaded before the made objects are destroyed, and the scratch folder
        // outlives both the mesh cache and the base fixture.
        zv::unloadLevel(false);
        zv::clearGuyCache();
        zv::clearWeaponDescCache();
        worldtest::destroyMadeObjects();
        zv::Mesh::clearCache();
        PhysicsLevelFixture::TearDown();
        scratch.reset();
    }
    // Registers the item for destruction in TearDown. A null item passes through unregistered, so
    // callers can wrap a creation that is expected to fail and test the result afterwards.
    static zv::Ref<zv::ItemObject> keep(zv::Ref<zv::ItemObject> item) {
        if (item.isValid())
            worldtest::madeObjects().push_back(item);
        return item;
    }

    // The item the player was offered this frame; empty when none.
    zv::Object* offered() const { return player->usableItem.get(); }

    zv::Ref<zv::Player> player;
    std::unique_ptr<zv::test::MeshScratch> scratch;
};

TEST_F(ItemObjectTest, NpcWeaponsMapToTheirItems) {
    struct Case {
        std::int32_t weapon;
        zv::ItemType item; // 0: no item
        std::int32_t loaded, carried;
    } cases[] = {{8, 14, 2500, 2500}, {1, 1, 6, 12}, {15, 0, 0, 0}, {22, 0, 0, 0}, {0, 0, 0, 0}, {33, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        EXPECT_EQ(zv::itemTypeForWeapon(c.weapon), c.item);
        zv::Ref<zv::ItemObject> item = keep(zv::ItemObject::createForNpcWeapon(c.weapon));
        // An item must exist exactly when the mapping gives a non-zero type, so the null check
        // that follows skips just the cases where none was expected.
        ASSERT_EQ(item.isValid(), c.item != 0);
        if (item.isNull())
            continue;
        EXPECT_EQ(item->getItemType(), c.item);
        EXPECT_EQ(item->getWeaponType(), c.weapon);
        EXPECT_EQ(item->getLoadedRounds(), c.loaded);
        EXPECT_EQ(item->getCarriedRounds(), c.carried);
    }
}

TEST_F(ItemObjectTest, TypesSetNameRangeAndBody) {
    zv::Ref<zv::ItemObject> maxim = keep(zv::ItemObject::create(14));
    ASSERT_TRUE(maxim.isValid());
    EXPECT_EQ(maxim->getDisplayName(), "a Maxim Machine Gun");
    EXPECT_TRUE(maxim->isMountedGun());
    EXPECT_TRUE(maxim->isNpcUsable());
    // The range is a squared distance: 49 is 7 times 7, and the 81 further down is 9 times 9. The
    // offer test checks both limits from either side.
    EXPECT_FLOAT_EQ(maxim->getPickUpRange(), 49.0f);
    // A mounted gun stays where it is placed, while the rifle below gets a dynamic body.
    EXPECT_FALSE(maxim->getPhysicsNode()->isDynamic());

    zv::Ref<zv::ItemObject> nagant = keep(zv::ItemObject::create(10));
    ASSERT_TRUE(nagant.isValid());
    EXPECT_FALSE(nagant->isMountedGun());
    EXPECT_FLOAT_EQ(nagant->getPickUpRange(), 81.0f);
    EXPECT_TRUE(nagant->getPhysicsNode()->isDynamic());
    const std::string mesh = nagant->getMeshSet().high->getFileName();
    // Either mesh is accepted for this type, so the test does not depend on which one creation
    // picks.
    EXPECT_TRUE(mesh == "base/weapon/nagant/nagantlod.mesh" || mesh == "base/weapon/nagant/nagantlod_bayonet.mesh");

    // Type 0 means no item and fails silently. The other numbers are gaps in the type table and
    // log an error, with the number directly after the word "type".
    struct Case {
        zv::ItemType type;
        const char* message;
    } cases[] = {{0, ""}, {4, "unknown item type4!\n"}, {19, "unknown item type19!\n"}, {29, "unknown item type29!\n"}};
    for (const Case& c : cases) {
        worldtest::ErrorListener errors;
        EXPECT_TRUE(zv::ItemObject::create(c.type).isNull());
        EXPECT_EQ(errors.text(), c.message);
    }
}

TEST_F(ItemObjectTest, OffersWithinRangeAfterThePickUpDelay) {
    struct Case {
        zv::ItemType type;
        float distance;
        bool offered;
    } cases[] = {{1, 8.9f, true}, {1, 9.1f, false}, {14, 6.9f, true}, {14, 7.1f, false}, {23, 9.9f, true}};
    // Squared, 8.9 gives 79.21, inside 81, and 9.1 gives 82.81, outside it. For type 14, 6.9 gives
    // 47.61 and 7.1 gives 50.41, either side of 49.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " at " << c.distance);
        zv::Ref<zv::ItemObject> item = keep(zv::ItemObject::create(c.type));
        ASSERT_TRUE(item.isValid());
        item->setPosition(zv::Vector4(0, 0, 0, 1));
        player->setPosition(zv::Vector4(0, 0, c.distance, 1));
        // Cleared for each case, or an offer left from the case before could be mistaken for a new
        // one.
        player->usableItem = zv::Ref<zv::Object>();
        item->update(1.0f / 60.0f);
        EXPECT_EQ(offered(), c.offered ? item.get() : nullptr);
    }
    // A dropped weapon waits a second; a disabled one is still offered.
    zv::Ref<zv::ItemObject> dropped = keep(zv::ItemObject::createForNpcWeapon(1));
    ASSERT_TRUE(dropped.isValid());
    dropped->setPosition(zv::Vector4(0, 0, 0, 1));
    // Updates use up the delay: after the first half second 0.5 remains and there is no offer. The
    // second brings it to zero, and the offer comes in that same update.
    dropped->setPickUpDelay(1.0f);
    dropped->handleEvent(zv::EventFactory::create(zv::eventDeactivate), zv::eventDeactivate);
    player->setPosition(zv::Vector4(1, 0, 0, 1));
    player->usableItem = zv::Ref<zv::Object>();
    dropped->update(0.5f);
    EXPECT_EQ(offered(), nullptr);
    dropped->update(0.5f);
    EXPECT_EQ(offered(), dropped.get());
}

// Decay must follow elapsed time and not the number of frames; a fixed loss per frame would leave
// the three rates with different heat.
TEST_F(ItemObjectTest, HeatHalvesInAboutThreeSecondsAtAnyFrameRate) {
    zv::Ref<zv::ItemObject> maxim = keep(zv::ItemObject::create(14));
    ASSERT_TRUE(maxim.isValid());
    for (int fps : {20, 60, 144}) {
        SCOPED_TRACE(fps);
        maxim->setHeat(1.0f);
        // Runs about 3.2 seconds: 64 frames at 20, 192 at 60 and 460 at 144, where the division
        // rounds down. Multiplying first matters, as 32 / 10 alone would be 3.
        for (int i = 0; i < fps * 32 / 10; ++i)
            maxim->update(1.0f / static_cast<float>(fps));
        EXPECT_NEAR(maxim->getHeat(), 0.5f, 0.01f);
    }
    EXPECT_FLOAT_EQ(maxim->getMountPoint().y, 2.5f);
    EXPECT_FLOAT_EQ(maxim->getPivotPoint().z, 1.0f);
}

TEST_F(ItemObjectTest, PickUpGoesThroughTheInventory) {
    scratch->folder.write("base/weapon/coltnavy.gun", "loadedAmmo 6 carriedAmmo 12\n");
    // The description must be read again, now that a file with a reserve of 12 exists.
    zv::clearWeaponDescCache();
    zv::Ref<zv::ItemObject> first = keep(zv::ItemObject::create(1));
    ASSERT_TRUE(first.isValid());
    first->pickUp(*player);
    // Being flagged for deletion is the sign that an item was taken; the object itself is still
    // there to be asked.
    EXPECT_TRUE(first->isDeleteFlagged());
    const zv::Ref<zv::Weapon> held = player->mainWeapons.findWeapon(zv::weaponColtNavy);
    ASSERT_TRUE(held.isValid());
    // A full reserve takes no more rounds: the second Colt stays.
    zv::Ref<zv::ItemObject> colt = keep(zv::ItemObject::create(1));
    ASSERT_TRUE(colt.isValid());
    colt->pickUp(*player);
    EXPECT_FALSE(colt->isDeleteFlagged());
    // Emptying the reserve makes room for rounds, so the disabled state alone can explain why the
    // next pick-up does nothing.
    held->carriedRounds = 0;
    colt->handleEvent(zv::EventFactory::create(zv::eventDeactivate), zv::eventDeactivate);
    colt->pickUp(*player);
    EXPECT_EQ(held->carriedRounds, 0);
    colt->handleEvent(zv::EventFactory::create(zv::eventActivate), zv::eventActivate);
    colt->pickUp(*player);
    EXPECT_TRUE(colt->isDeleteFlagged());
    // Enabled again, the same item is taken and the reserve goes from 0 to 12.
    EXPECT_EQ(held->carriedRounds, 12);

    zv::Ref<zv::ItemObject> health = keep(zv::ItemObject::create(15));
    ASSERT_TRUE(health.isValid());
    health->pickUp(*player);
    EXPECT_EQ(player->mainWeapons.healthKits, 1);
    EXPECT_TRUE(health->isDeleteFlagged());
    // Mounted guns are mounted, not taken.
    zv::Ref<zv::ItemObject> maxim = keep(zv::ItemObject::create(14));
    ASSERT_TRUE(maxim.isValid());
    maxim->pickUp(*player);
    EXPECT_FALSE(maxim->isDeleteFlagged());
}

TEST_F(ItemObjectTest, MountingNeedsToLookAlongTheBarrel) {
    zv::Ref<zv::ItemObject> maxim = keep(zv::ItemObject::create(14));
    ASSERT_TRUE(maxim.isValid());
    // Angles turn the gunner about axis 1, with 180 the best fit. 140 is 40 degrees off and
    // mounts, 130 is 50 off and does not, so the limit lies between.
    struct Case {
        float degrees;
        bool mounts;
    } cases[] = {{180.0f, true}, {140.0f, true}, {130.0f, false}, {0.0f, false}};
    zv::Ref<worldtest::TestObject> gunner = worldtest::TestObject::make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        // A new matrix for each case, so the rotations do not add up.
        zv::Matrix4 facing;
        facing.rotateAboutAxis(c.degrees, 1);
        gunner->setTransform(facing);
        EXPECT_EQ(maxim->canBeMountedBy(gunner.get()), c.mounts);
    }
    EXPECT_FALSE(maxim->canBeMountedBy(nullptr));
}

TEST_F(ItemObjectTest, LevelRecordRoundTripsInEveryStoredForm) {
    zv::Ref<zv::ItemObject> maxim = keep(zv::ItemObject::create(14));
    zv::Ref<zv::ItemObject> colt = keep(zv::ItemObject::create(1));
    ASSERT_TRUE(maxim.isValid() && colt.isValid());
    // These differ from the type's own 6 and 12, so the checks can tell stored rounds from
    // defaults.
    colt->setRounds(3, 4);
    colt->setPosition(zv::Vector4(1, 2, 3, 1));
    colt->handleEvent(zv::EventFactory::create(zv::eventDeactivate), zv::eventDeactivate);
    // A Maxim's rounds do not survive the record: 7 and 8 go in, and the type's 2500 and 2500 come
    // back.
    maxim->setRounds(7, 8);
    struct Case {
        zv::ItemObject* item;
        int version;
        std::size_t cut; // bytes the version does not store
        std::int32_t loaded, carried;
        bool enabled;
    } cases[] = {
        {colt.get(), zv::levelFileVersion, 0, 3, 4, false},
        {colt.get(), 87, 1, 3, 4, true},
        {colt.get(), 53, 5, 6, 12, true},
        {maxim.get(), zv::levelFileVersion, 0, 2500, 2500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item->getItemType() << " v" << c.version);
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(c.version);
        ASSERT_TRUE(c.item->writeLevel(out));
        // Fields added by later versions sit at the end, so cutting the tail gives the older form.
        // Without the last byte the disabled Colt comes back enabled; without four more its rounds
        // return to 6 and 12.
        bytes.resize(bytes.size() - c.cut);
        zv::MemReadStream in(&bytes);
        in.setVersion(c.version);
        zv::Ref<zv::Object> back = zv::createLevelObject(zv::ItemObject::kind, in);
        ASSERT_TRUE(back.isValid());
        worldtest::madeObjects().push_back(back);
        // The reader must stop exactly at the end: short of it a stored field was left unread,
        // which would shift whatever follows in a level.
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
        // Casting to a reference throws if the factory made another class, which fails the test.
        auto& item = dynamic_cast<zv::ItemObject&>(*back);
        EXPECT_EQ(item.getLoadedRounds(), c.loaded);
        EXPECT_EQ(item.getCarriedRounds(), c.carried);
        EXPECT_EQ(item.isEnabled(), c.enabled);
        EXPECT_NEAR(item.getPosition().z, c.item->getPosition().z, 1e-5f);
        // Writing again can match only where nothing was replaced by a default, which rules out
        // the cut records and the Maxim with its reset rounds.
        if (c.cut == 0 && c.item == colt.get()) {
            zv::ByteArray again;
            zv::MemWriteStream againOut(&again);
            againOut.setVersion(c.version);
            ASSERT_TRUE(item.writeLevel(againOut));
            EXPECT_EQ(again, bytes);
        }
    }
}

} // namespace
