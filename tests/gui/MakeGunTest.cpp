// "-makegun": the weapon names it knows and the packages it writes.

#include "gui/MenuState.h"

#include <gtest/gtest.h>

#include "core/LogChannel.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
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

    errors.clear();
    auto saved = zv::WeaponAppendix::contentLoader;
    int made = 0;
    zv::WeaponAppendix::contentLoader = [&made](int type) {
        made = type;
        return true;
    };
    EXPECT_TRUE(zv::makeWeaponPackage("luger"));
    zv::WeaponAppendix::contentLoader = saved;
    EXPECT_EQ(made, 5);
    EXPECT_TRUE(std::filesystem::exists("base/weapon/luger.cage"));
    EXPECT_EQ(errors.text(), "");
}

} // namespace
