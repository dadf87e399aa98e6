// Gun files: the grammar, the failures and their messages, the cache and
// the upgrade merge.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/LogChannel.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "weapon/WeaponDesc.h"
#include "world/UpgradeTable.h"

namespace {

// The cache is emptied before and after each test because it keeps descriptions by path, and one
// would otherwise reach the next test. The two log captures live as long as the test, so they
// gather the lines of every load in it.
class WeaponDescTest : public testing::Test {
protected:
    void SetUp() override { zv::clearWeaponDescCache(); }
    void TearDown() override { zv::clearWeaponDescCache(); }

    // A description loaded from text written as base/weapon/test.gun.
    zv::Ref<zv::WeaponDesc> load(const std::string& text, bool expectLoaded = true) {
        // Each call overwrites the same file and reads it into a new description, past the cache.
        // The description is returned even when loading fails, so that a test can look at what was
        // read up to that point.
        folder.write("base/weapon/test.gun", text);
        zv::Ref<zv::WeaponDesc> desc(new zv::WeaponDesc);
        EXPECT_EQ(desc->load("base/weapon/test.gun"), expectLoaded);
        return desc;
    }
    static float value(const zv::WeaponDatumSet& set, const char* key) {
        // Stays -99 when the key is not given, which tells that apart from a given 0.
        float v = -99.0f;
        set.readFloat(key, v);
        return v;
    }

    zv::test::TestFolder folder{"gundesc", true};
    zv::test::LogCapture errors{zv::errorLog};
    zv::test::LogCapture warnings{zv::warningLog};
};

TEST_F(WeaponDescTest, OwnedLevelsMergeAsDifferencesFromTheBase) {
    // Against the base of 1.0, firerate 2 is a difference of -0.2 and reload 1 one of +0.1, so
    // owning both gives 0.9. Levels the file has no block for change nothing.
    zv::Ref<zv::WeaponDesc> desc = load("class sidearm\n"
                                        "fireTime 1.0\n"
                                        "upgrade firerate 2\nfireTime 0.8\n"
                                        "upgrade reload 1\nfireTime 1.1\n");
    EXPECT_EQ(desc->weaponClass, zv::weaponClassSidearm);
    const struct {
        int firerate, reload;
        float fireTime;
    } cases[] = {{0, 0, 1.0f}, {2, 0, 0.8f}, {0, 1, 1.1f}, {2, 1, 0.9f}, {1, 0, 1.0f}, {3, 4, 1.0f}};
    for (const auto& c : cases) {
        zv::UpgradeTable table;
        table.set(zv::weaponClassSidearm, 0, c.firerate);
        table.set(zv::weaponClassSidearm, 1, c.reload);
        // Another class's row does not count.
        table.set(zv::weaponClassRifle, 0, 2);
        // One description serves all the cases, so each merge must start again from the base:
        // after 0.9 with both upgrades, the next case is back at 1.0.
        desc->applyUpgrades(table);
        EXPECT_NEAR(value(desc->merged, "fireTime"), c.fireTime, 1e-5f) << c.firerate << " " << c.reload;
    }
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(warnings.text(), "");
}

TEST_F(WeaponDescTest, AnUnknownUpgradeStopsLoadingAndKeepsWhatCameBefore) {
    zv::Ref<zv::WeaponDesc> desc = load("fireTime 2\nupgrade bogus 2\nreloadTime 3\n", false);
    EXPECT_EQ(errors.text(), "Gun File Error: bogus is not a recognized weapon upgrade\n");
    EXPECT_EQ(value(desc->base, "fireTime"), 2.0f);
    EXPECT_FALSE(desc->base.find("reloadTime")->given);
}

TEST_F(WeaponDescTest, LevelsOutsideOneToThreeWriteTheBase) {
    // With a level outside the range the upgrade's name does not matter: BOGUS 0 is no error here,
    // while bogus 2 in the test above fails the load. The form without a level writes the base as
    // well.
    zv::Ref<zv::WeaponDesc> desc =
        load("upgrade reload 4\nreloadTime 3\nupgrade BOGUS 0\nfireTime 2\nupgrade clipsize 3\nloadedAmmo 9\n"
             "upgrade base\naimZoom 0.5\n");
    EXPECT_EQ(value(desc->base, "reloadTime"), 3.0f);
    EXPECT_EQ(value(desc->base, "fireTime"), 2.0f);
    EXPECT_EQ(value(desc->base, "aimZoom"), 0.5f);
    std::int32_t clip = 0;
    EXPECT_TRUE(desc->upgradeSet(2, 3).readInt("loadedAmmo", clip));
    EXPECT_EQ(clip, 9);
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(warnings.text(), "");
}

TEST_F(WeaponDescTest, WarningsAndErrorsOfTheGrammar) {
    const struct {
        const char* text;
        const char* error;
        const char* warning;
    } cases[] = {
        {"upgrade base\nfireTime 1\n", "", "gun file 'base/weapon/test.gun' has no upgrade information\n"},
        {"fireTime 1 bogus 2 upgrade melee 1\n", "WeaponDesc ignored token 'bogus' in gun file\n"
                                                  "WeaponDesc ignored token '2' in gun file\n",
         ""},
        // Parsing ends at a number that does not read, with the key named.
        {"upgrade melee 1\nfireTime abc reloadTime 2\n", "",
         "gun file 'base/weapon/test.gun': a value of 'firetime' cannot be read\n"},
        {"upgrade melee x\n", "",
         "gun file 'base/weapon/test.gun': the level of upgrade 'melee' cannot be read\n"},
        // Comments stand before statements only.
        {"// a comment\n/* and\nanother */ fireTime 1 upgrade accuracy 1\n", "", ""},
    };
    // The first text has an upgrade line, but only for the base, so it still counts as having
    // none. An ignored word does not take its value along, so the 2 after bogus is reported too. A
    // value that cannot be read only ends the parsing: load still returns true, unlike after an
    // unknown upgrade.
    for (const auto& c : cases) {
        errors.clear();
        warnings.clear();
        load(c.text);
        EXPECT_EQ(errors.text(), c.error) << c.text;
        EXPECT_EQ(warnings.text(), c.warning) << c.text;
    }
}

TEST_F(WeaponDescTest, ClassWordsInAnyCase) {
    EXPECT_EQ(load("class UBER upgrade melee 1")->weaponClass, zv::weaponClassUber);
    // An unknown class word leaves the class read before it.
    EXPECT_EQ(load("class grenade class musket upgrade melee 1")->weaponClass, zv::weaponClassGrenade);
}

TEST_F(WeaponDescTest, AMissingFileIsWarnedOfCachedAndNotCreated) {
    zv::test::LogCapture loads(zv::loadLog);
    zv::Ref<zv::WeaponDesc> first = zv::getWeaponDesc("base/weapon/missing.gun");
    EXPECT_TRUE(warnings.contains("gun file 'base/weapon/missing.gun' cannot be opened\n")) << warnings.text();
    EXPECT_FALSE(std::filesystem::exists("base/weapon/missing.gun"));
    EXPECT_EQ(first->weaponClass, zv::weaponClassRifle);
    EXPECT_EQ(zv::getWeaponDesc("base/weapon/missing.gun").get(), first.get());
    // One line for two calls: the second was answered from the cache, although the file could not
    // be opened.
    EXPECT_EQ(loads.text(), "loading gun file 'base/weapon/missing.gun'\n");

    zv::clearWeaponDescCache();
    // The old description is still held by first, so its address cannot be reused and a different
    // pointer proves a new object.
    EXPECT_NE(zv::getWeaponDesc("base/weapon/missing.gun").get(), first.get());
}

TEST_F(WeaponDescTest, TypesFindTheirFilesThroughTheTable) {
    folder.write("base/weapon/mauserc96.gun", "class sidearm upgrade melee 1\n");
    EXPECT_EQ(zv::getWeaponDescForType(zv::weaponMauserC96)->weaponClass, zv::weaponClassSidearm);
    // These ids give null, not the default description that a missing file gives.
    for (zv::WeaponType none : {0, 21, 29, 33, 34, -1})
        EXPECT_TRUE(zv::getWeaponDescForType(none).isNull()) << none;
}

TEST_F(WeaponDescTest, ItsTextReadsBackToTheSameSets) {
    zv::Ref<zv::WeaponDesc> desc = load("class uber\nautomatic 0\nmeshOffset 1.5 0 -2\nloadedAmmo 6\n"
                                        "upgrade clipsize 1\nloadedAmmo 8\nupgrade melee 3\nmeleeTime 0.25\n");
    const std::string text = desc->toText();
    zv::Ref<zv::WeaponDesc> again = load(text);
    EXPECT_EQ(again->toText(), text);
    // Keys are written in the set's own order, not the file's: automatic came first in the text.
    // Its 0 is written too, because what counts is that the key was given.
    EXPECT_EQ(zv::givenKeysText(again->base), "meshOffset\t1.5\t0\t-2\nautomatic\t0\nloadedAmmo\t6\n");
    EXPECT_NE(text.find("upgrade melee 3\nmeleeTime\t0.25\n"), std::string::npos) << text;
}

// Floats past six digits, tiny and huge ones, and a negative zero come back
// from the written text bit for bit.
TEST_F(WeaponDescTest, ItsTextKeepsEveryBitOfItsFloats) {
    // The values sit at the edges: 1.5e-38 is close to the smallest normal float and 3.4028235e38
    // is the largest finite one.
    zv::Ref<zv::WeaponDesc> desc =
        load("class rifle\nfireTime 0.1234567\nmeshOffset 1.5e-38 -0 3.4028235e38\n"
             "upgrade clipsize 2\nreloadTime 2.7182817\n");
    zv::Ref<zv::WeaponDesc> again = load(desc->toText());
    EXPECT_EQ(again->toText(), desc->toText());
    const auto bitsOf = [](const zv::WeaponDatumSet& set, const char* key, std::uint32_t count) {
        std::vector<std::uint32_t> bits(static_cast<std::size_t>(count));
        std::vector<float> values(static_cast<std::size_t>(count), -99.0f);
        EXPECT_TRUE(set.readFloats(key, values.data(), count)) << key;
        // The bits are compared because == takes -0 and 0 as equal and would miss a lost sign.
        std::memcpy(bits.data(), values.data(), bits.size() * sizeof(float));
        return bits;
    };
    EXPECT_EQ(bitsOf(again->base, "fireTime", 1), bitsOf(desc->base, "fireTime", 1));
    EXPECT_EQ(value(again->base, "fireTime"), 0.1234567f);
    EXPECT_EQ(bitsOf(again->base, "meshOffset", 3), bitsOf(desc->base, "meshOffset", 3));
    // Only the sign bit is set, which is negative zero.
    EXPECT_EQ(bitsOf(again->base, "meshOffset", 3)[1], 0x80000000u);
    const std::string text = desc->toText();
    EXPECT_NE(text.find("reloadTime\t2.7182817"), std::string::npos) << text;
}

} // namespace
