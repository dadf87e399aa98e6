// The player weapon factory: which ids build, the icons it registers, the
// failure line for ids without a player weapon, and "gun.debug".

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "render/ImageResource.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponFactory.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponType.h"

namespace {

class WeaponFactoryTest : public testing::Test {
protected:
    void SetUp() override {
        zv::clearWeaponDescCache();
        zv::clearWeaponIcons();
    }
    void TearDown() override {
        zv::clearWeaponDescCache();
        zv::clearWeaponIcons();
        // The icons written here go with the folder.
        zv::clearTextureCache();
    }

    // A small picture at every icon path the factory names.
    void writeIcons() {
        for (zv::WeaponType type = 0; type < zv::weaponTypeCount; ++type) {
            const char* path = zv::playerWeaponIconPath(type);
            if (!path)
                continue;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            zv::Ref<zv::ImageResource> image = zv::ImageResource::create(4, 4, 4, 2, true);
            ASSERT_TRUE(image->write(path)) << path;
        }
    }

    zv::test::TestFolder folder{"weaponfactory", true};
};

TEST_F(WeaponFactoryTest, EveryPlayerIdBuildsANewWeaponOfItsTypeAndRegistersItsIcon) {
    writeIcons();
    zv::test::LogCapture errors(zv::errorLog);
    for (zv::WeaponType type = 1; type <= 28; ++type) {
        if (type == zv::weaponRailgun)
            continue;
        const zv::Ref<zv::Weapon> first = zv::createWeapon(type);
        const zv::Ref<zv::Weapon> second = zv::createWeapon(type);
        ASSERT_TRUE(first.isValid()) << type;
        ASSERT_TRUE(second.isValid()) << type;
        EXPECT_NE(first.get(), second.get()) << "every call builds a new weapon: " << type;
        const char* icon = zv::playerWeaponIconPath(type);
        const zv::Ref<zv::Texture> registered = zv::getWeaponIcon(type);
        if (icon) {
            ASSERT_TRUE(registered.isValid()) << type;
            EXPECT_EQ(registered->getName(), icon) << type;
        }
    }
    EXPECT_FALSE(errors.contains("failed to create weapon")) << errors.text();
}

TEST_F(WeaponFactoryTest, IconsFollowTheTableSharedWhereWeaponsShareOne) {
    // The bow and the marbles have none; the two grenade weapons take the
    // one their explosive description names.
    for (zv::WeaponType type : {13, 14, 15, 22, 0, 21, 29, -1, 34})
        EXPECT_EQ(zv::playerWeaponIconPath(type), nullptr) << type;
    for (zv::WeaponType type : {16, 24, 25})
        EXPECT_STREQ(zv::playerWeaponIconPath(type), "base/weapon/ma22artillery/icon.tga") << type;
    EXPECT_STREQ(zv::playerWeaponIconPath(8), "base/weapon/maxim/icon.tga");
    EXPECT_STREQ(zv::playerWeaponIconPath(12), "base/weapon/maxim/icon.tga");
    EXPECT_STREQ(zv::playerWeaponIconPath(23), "base/weapon/smg/icon.tga");
    EXPECT_STREQ(zv::playerWeaponIconPath(18), "base/weapon/98k/icon.tga");
    // Every other player id has an icon of its own.
    std::set<std::string> own;
    for (zv::WeaponType type = 1; type <= 28; ++type)
        if (const char* path = zv::playerWeaponIconPath(type))
            own.insert(path);
    EXPECT_EQ(own.size(), 20u);

    // The three artillery pieces show one texture from the cache.
    writeIcons();
    for (zv::WeaponType type : {16, 24, 25})
        zv::createWeapon(type);
    ASSERT_TRUE(zv::getWeaponIcon(16).isValid());
    EXPECT_EQ(zv::getWeaponIcon(16).get(), zv::getWeaponIcon(24).get());
    EXPECT_EQ(zv::getWeaponIcon(16).get(), zv::getWeaponIcon(25).get());
    for (zv::WeaponType type : {13, 14})
        zv::createWeapon(type);
    EXPECT_TRUE(zv::getWeaponIcon(13).isNull());
    EXPECT_TRUE(zv::getWeaponIcon(14).isNull());
}

TEST_F(WeaponFactoryTest, AnIdWithoutAPlayerWeaponLogsItsNumberAndTouchesNoTable) {
    writeIcons();
    folder.write("base/weapon/coltnavy.gun", "loadedAmmo 6\n");
    zv::test::LogCapture errors(zv::errorLog);
    for (zv::WeaponType type : {-7, -1, 0, 21, 29, 33, 34, 1000}) {
        errors.clear();
        EXPECT_TRUE(zv::createWeapon(type).isNull()) << type;
        EXPECT_EQ(errors.text(), "failed to create weapon of type " + std::to_string(type) + "\n");
    }
    for (zv::WeaponType type = 0; type < zv::weaponTypeCount; ++type)
        EXPECT_TRUE(zv::getWeaponIcon(type).isNull()) << type;
    // "gun.debug" is bound by the first call, whatever its id.
    EXPECT_NE(zv::findConsoleVariable("gun.debug"), nullptr);
}

} // namespace
