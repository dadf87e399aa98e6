// Items: the weapon-to-item mapping, the type table, offers to the player
// (range and pick-up delay), heat decay, pick-up through the player's
// inventories, mounting, and the level record in its stored versions.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PhysicsLevelFixture.h"
#include "core/Stream.h"
#include "tests/anim/MeshFixtures.h"
#include "world/Event.h"
#include "world/ItemObject.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace {

// The player as items see it: offers and inventory calls are recorded.
struct PlayerProbe {
    zv::Ref<worldtest::TestObject> player;
    std::vector<zv::Object*> offers;
    std::vector<std::vector<std::int32_t>> weapons;
    bool accept = true;
};
PlayerProbe* probe = nullptr;

class ItemObjectTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        scratch = std::make_unique<zv::test::MeshScratch>("item");
        const zv::ByteArray bytes = zv::test::meshBytes(*zv::test::cubeMesh(0.25f));
        for (const char* name : {"base/weapon/coltnavy/colt_npc.mesh", "base/prop/maxim/maxim_lod.mesh",
                                 "base/prop/healthpack/healthpack.mesh", "base/weapon/nagant/nagantlod.mesh",
                                 "base/weapon/nagant/nagantlod_bayonet.mesh", "base/prop/ww1/zeppelin/maxim_gun.mesh",
                                 "base/prop/ww1/germanartillery/ger_howitzer.mesh"})
            scratch->folder.write(name, std::string(bytes.begin(), bytes.end()));
        probe = &mProbe;
        mProbe.player = worldtest::TestObject::make();
        zv::itemPlayerHooks.player = [] { return zv::Ref<zv::Object>(probe->player); };
        zv::itemPlayerHooks.offerInteractTarget = [](zv::Object&, const zv::Ref<zv::Object>& item) {
            probe->offers.push_back(item.get());
        };
        zv::itemPlayerHooks.addWeapon = [](zv::Object&, std::int32_t w, std::int32_t l, std::int32_t c) {
            probe->weapons.push_back({w, l, c});
            return probe->accept;
        };
        zv::itemPlayerHooks.addHealthPacks = [](zv::Object&, std::int32_t c) {
            probe->weapons.push_back({0, 0, c});
            return probe->accept;
        };
    }
    void TearDown() override {
        zv::itemPlayerHooks = zv::ItemPlayerHooks();
        probe = nullptr;
        zv::unloadLevel(false);
        worldtest::destroyMadeObjects();
        zv::Mesh::clearCache();
        PhysicsLevelFixture::TearDown();
        scratch.reset();
    }
    static zv::Ref<zv::ItemObject> keep(zv::Ref<zv::ItemObject> item) {
        if (item.isValid())
            worldtest::madeObjects().push_back(item);
        return item;
    }

    PlayerProbe mProbe;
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
    EXPECT_FLOAT_EQ(maxim->getPickUpRange(), 49.0f);
    EXPECT_FALSE(maxim->getPhysicsNode()->isDynamic());

    zv::Ref<zv::ItemObject> nagant = keep(zv::ItemObject::create(10));
    ASSERT_TRUE(nagant.isValid());
    EXPECT_FALSE(nagant->isMountedGun());
    EXPECT_FLOAT_EQ(nagant->getPickUpRange(), 81.0f);
    EXPECT_TRUE(nagant->getPhysicsNode()->isDynamic());
    const std::string mesh = nagant->getMeshSet().high->getFileName();
    EXPECT_TRUE(mesh == "base/weapon/nagant/nagantlod.mesh" || mesh == "base/weapon/nagant/nagantlod_bayonet.mesh");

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
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " at " << c.distance);
        zv::Ref<zv::ItemObject> item = keep(zv::ItemObject::create(c.type));
        ASSERT_TRUE(item.isValid());
        item->setPosition(zv::Vector4(0, 0, 0, 1));
        mProbe.player->setPosition(zv::Vector4(0, 0, c.distance, 1));
        mProbe.offers.clear();
        item->update(1.0f / 60.0f);
        EXPECT_EQ(mProbe.offers.size(), c.offered ? 1u : 0u);
    }
    // A dropped weapon waits a second; a disabled one is still offered.
    zv::Ref<zv::ItemObject> dropped = keep(zv::ItemObject::createForNpcWeapon(1));
    ASSERT_TRUE(dropped.isValid());
    dropped->setPosition(zv::Vector4(0, 0, 0, 1));
    dropped->setPickUpDelay(1.0f);
    dropped->handleEvent(zv::EventFactory::create(zv::eventDeactivate), zv::eventDeactivate);
    mProbe.player->setPosition(zv::Vector4(1, 0, 0, 1));
    mProbe.offers.clear();
    dropped->update(0.5f);
    EXPECT_TRUE(mProbe.offers.empty());
    dropped->update(0.5f);
    EXPECT_EQ(mProbe.offers.size(), 1u);
}

TEST_F(ItemObjectTest, HeatHalvesInAboutThreeSecondsAtAnyFrameRate) {
    zv::Ref<zv::ItemObject> maxim = keep(zv::ItemObject::create(14));
    ASSERT_TRUE(maxim.isValid());
    for (int fps : {20, 60, 144}) {
        SCOPED_TRACE(fps);
        maxim->setHeat(1.0f);
        for (int i = 0; i < fps * 32 / 10; ++i)
            maxim->update(1.0f / static_cast<float>(fps));
        EXPECT_NEAR(maxim->getHeat(), 0.5f, 0.01f);
    }
    EXPECT_FLOAT_EQ(maxim->getMountPoint().y, 2.5f);
    EXPECT_FLOAT_EQ(maxim->getPivotPoint().z, 1.0f);
}

TEST_F(ItemObjectTest, PickUpGoesThroughTheInventory) {
    zv::Ref<zv::ItemObject> colt = keep(zv::ItemObject::create(1));
    ASSERT_TRUE(colt.isValid());
    mProbe.accept = false;
    colt->pickUp(*mProbe.player);
    EXPECT_FALSE(colt->isDeleteFlagged());
    ASSERT_EQ(mProbe.weapons.size(), 1u);
    EXPECT_EQ(mProbe.weapons[0], (std::vector<std::int32_t>{1, 6, 12}));
    colt->handleEvent(zv::EventFactory::create(zv::eventDeactivate), zv::eventDeactivate);
    mProbe.accept = true;
    colt->pickUp(*mProbe.player);
    EXPECT_EQ(mProbe.weapons.size(), 1u);
    colt->handleEvent(zv::EventFactory::create(zv::eventActivate), zv::eventActivate);
    colt->pickUp(*mProbe.player);
    EXPECT_TRUE(colt->isDeleteFlagged());

    zv::Ref<zv::ItemObject> health = keep(zv::ItemObject::create(15));
    ASSERT_TRUE(health.isValid());
    health->pickUp(*mProbe.player);
    EXPECT_EQ(mProbe.weapons.back(), (std::vector<std::int32_t>{0, 0, 1}));
    // Mounted guns are mounted, not taken.
    zv::Ref<zv::ItemObject> maxim = keep(zv::ItemObject::create(14));
    ASSERT_TRUE(maxim.isValid());
    maxim->pickUp(*mProbe.player);
    EXPECT_FALSE(maxim->isDeleteFlagged());
}

TEST_F(ItemObjectTest, MountingNeedsToLookAlongTheBarrel) {
    zv::Ref<zv::ItemObject> maxim = keep(zv::ItemObject::create(14));
    ASSERT_TRUE(maxim.isValid());
    struct Case {
        float degrees;
        bool mounts;
    } cases[] = {{180.0f, true}, {140.0f, true}, {130.0f, false}, {0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        zv::Matrix4 facing;
        facing.rotateAboutAxis(c.degrees, 1);
        mProbe.player->setTransform(facing);
        EXPECT_EQ(maxim->canBeMountedBy(mProbe.player.get()), c.mounts);
    }
    EXPECT_FALSE(maxim->canBeMountedBy(nullptr));
}

TEST_F(ItemObjectTest, LevelRecordRoundTripsInEveryStoredForm) {
    zv::Ref<zv::ItemObject> maxim = keep(zv::ItemObject::create(14));
    zv::Ref<zv::ItemObject> colt = keep(zv::ItemObject::create(1));
    ASSERT_TRUE(maxim.isValid() && colt.isValid());
    colt->setRounds(3, 4);
    colt->setPosition(zv::Vector4(1, 2, 3, 1));
    colt->handleEvent(zv::EventFactory::create(zv::eventDeactivate), zv::eventDeactivate);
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
        bytes.resize(bytes.size() - c.cut);
        zv::MemReadStream in(&bytes);
        in.setVersion(c.version);
        zv::Ref<zv::Object> back = zv::createLevelObject(zv::ItemObject::kind, in);
        ASSERT_TRUE(back.isValid());
        worldtest::madeObjects().push_back(back);
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
        auto& item = dynamic_cast<zv::ItemObject&>(*back);
        EXPECT_EQ(item.getLoadedRounds(), c.loaded);
        EXPECT_EQ(item.getCarriedRounds(), c.carried);
        EXPECT_EQ(item.isEnabled(), c.enabled);
        EXPECT_NEAR(item.getPosition().z, c.item->getPosition().z, 1e-5f);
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
