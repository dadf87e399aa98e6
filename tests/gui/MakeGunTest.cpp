// "-makegun": the weapon names it knows and the packages it writes.

#include "gui/MenuState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/Archiver.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponType.h"
#include "world/Appendix.h"

namespace {

TEST(MakeGunTest, NamesAreWeaponTypesWithoutRegardToCaseOrSlashKind) {
    const std::pair<const char*, int> cases[] = {
        {"none", 0},     {"coltnavy", 1}, {"LUGER", 5}, {"lavabombfar", 33}, {"ww1artillery", 24},
        {"Railgun", 21}, {"", -1},        {"colt", -1}, {"coltnavy ", -1},   {"luger/", -1}};
    for (const auto& [name, type] : cases)
        EXPECT_EQ(zv::weaponTypeOfName(name), type) << name;
}

TEST(MakeGunTest, AKnownNameExportsItsPackageAndAnUnknownOneIsIgnored) {
    zv::test::TestFolder folder("makegun", true);
    std::filesystem::create_directories("base/weapon");
    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_FALSE(zv::makeWeaponPackage(""));
    EXPECT_FALSE(zv::makeWeaponPackage("blunderbuss"));
    EXPECT_EQ(errors.text(), "");

    // "none" is index 0, which no weapon package may hold.
    EXPECT_TRUE(zv::makeWeaponPackage("none"));
    EXPECT_TRUE(errors.contains("appendix failed to write valid header")) << errors.text();

    // The Luger's package holds its gun file as the build writes it (the
    // rest of its content is not in the folder, which the loaders report).
    errors.clear();
    std::filesystem::copy_file(std::string(CINDERVALE_BUILD_DIR) + "/base/weapon/luger.gun",
                               "base/weapon/luger.gun");
    EXPECT_TRUE(zv::makeWeaponPackage("luger"));
    EXPECT_FALSE(errors.contains("failed to export appendix")) << errors.text();
    zv::FileReadStream package("base/weapon/luger.cage");
    ASSERT_TRUE(package.isOpen());
    zv::Archiver reader(&package);
    zv::ArchiveStream* entry = nullptr;
    ASSERT_TRUE(reader.takeNext(zv::appendixHeaderEntry, entry));
    std::unique_ptr<zv::ArchiveStream> header(entry);
    std::uint8_t bytes[3] = {};
    ASSERT_EQ(header->read(bytes, 3), 3);
    EXPECT_EQ(bytes[2], 5); // the Luger's type
    ASSERT_TRUE(reader.takeByName("base/weapon/luger.gun", entry));
    std::unique_ptr<zv::ArchiveStream> gun(entry);
    EXPECT_EQ(gun->size(), static_cast<int>(std::filesystem::file_size("base/weapon/luger.gun")));
    zv::clearWeaponDescCache();
    zv::clearWeaponIcons();
}

} // namespace
