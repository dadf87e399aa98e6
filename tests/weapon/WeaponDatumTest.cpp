// Weapon parameter sets: parsing words into keys, lookups, the typed reads
// and the set arithmetic the upgrade merge is built on.

#include <gtest/gtest.h>

#include <sstream>

#include "weapon/WeaponDatum.h"

namespace {

// Feeds the values to the set as the stream that follows a key word. The result tells whether the
// word is a known key, not whether its values could be read; that shows only in the stream's
// state, which is lost here.
bool parse(zv::WeaponDatumSet& set, const std::string& word, const std::string& values) {
    std::istringstream in(values);
    return set.parse(in, word);
}

TEST(WeaponDatumTest, KeysParseInAnyCaseButAreLookedUpExactly) {
    zv::WeaponDatumSet set;
    EXPECT_TRUE(parse(set, "MESHOFFSET", "1 2 3"));
    float offset[3] = {};
    ASSERT_TRUE(set.readFloats("meshOffset", offset, 3));
    EXPECT_EQ(offset[0], 1.0f);
    EXPECT_EQ(offset[1], 2.0f);
    EXPECT_EQ(offset[2], 3.0f);

    EXPECT_TRUE(parse(set, "SoftBurst", "1"));
    EXPECT_TRUE(set.find("softBurst").isValid());
    EXPECT_TRUE(set.find("softburst").isNull());
    EXPECT_FALSE(parse(set, "blunderbuss", "1"));
    // Every key has its entry whether given or not, and the unknown word above added none.
    EXPECT_EQ(set.getParameters().size(), static_cast<std::size_t>(zv::WeaponDatumSet::keyCount));
}

TEST(WeaponDatumTest, AValueThatDoesNotReadFailsTheStreamAndKeepsWhatWasRead) {
    zv::WeaponDatumSet set;
    std::istringstream in("1 2 aimOffset 4 5 6");
    // The third number meets the word aimOffset and fails the stream. parse still returns true
    // because the key itself was known, and the key counts as given with the two numbers it got.
    ASSERT_TRUE(set.parse(in, "meshOffset"));
    EXPECT_TRUE(in.fail());
    const zv::Ref<zv::WeaponDatumBase> key = set.find("meshOffset");
    EXPECT_TRUE(key->given);
    EXPECT_EQ(key->toText(), "1\t2\t0");
}

TEST(WeaponDatumTest, TextOfTheKinds) {
    zv::WeaponDatumSet set;
    parse(set, "meshOffset", "1.5 0 -2");
    // A flag is kept as true or false, so 7 comes back as 1.
    parse(set, "automatic", "7");
    parse(set, "burstSize", "3");
    parse(set, "loadedAmmo", "-1");
    EXPECT_EQ(set.find("meshOffset")->toText(), "1.5\t0\t-2");
    EXPECT_EQ(set.find("automatic")->toText(), "1");
    EXPECT_EQ(set.find("burstSize")->toText(), "3");
    EXPECT_EQ(set.find("loadedAmmo")->toText(), "-1");
    // Defaults show in the text though not given.
    EXPECT_EQ(set.find("damageForce")->toText(), "800");
    EXPECT_EQ(set.find("reticle")->toText(), "1");
}

TEST(WeaponDatumTest, AKeyNoFileGaveIsNotReadWhateverItsStorageHolds) {
    zv::WeaponDatumSet set;
    float force = 5.0f;
    // damageForce has a default of 800, but a read of a key that is not given must leave the
    // caller's value alone, so 5 stays.
    EXPECT_FALSE(set.readFloat("damageForce", force));
    EXPECT_EQ(force, 5.0f);
    std::int32_t burst = 9;
    EXPECT_FALSE(set.readInt("burstSize", burst));
    parse(set, "burstSize", "3");
    EXPECT_TRUE(set.readInt("burstSize", burst));
    EXPECT_EQ(burst, 3);
    EXPECT_FALSE(set.readFloat("nothing", force));
}

TEST(WeaponDatumTest, DifferenceAndSumMergeAnUpgrade) {
    zv::WeaponDatumSet base, upgrade;
    parse(base, "fireTime", "1.0");
    parse(upgrade, "fireTime", "0.8");
    parse(upgrade, "softBurst", "1");
    parse(upgrade, "reloadTime", "2");

    // fireTime becomes 0.8 - 1.0 = -0.2. Adding that to the base restores 0.8, and since each
    // difference is relative to the base, those of several upgrades can be added up.
    const zv::WeaponDatumSet difference = upgrade - base;
    float value = 0.0f;
    ASSERT_TRUE(difference.readFloat("fireTime", value));
    EXPECT_NEAR(value, -0.2f, 1e-6f);

    const zv::WeaponDatumSet merged = base + difference;
    ASSERT_TRUE(merged.readFloat("fireTime", value));
    EXPECT_NEAR(value, 0.8f, 1e-6f);
    bool soft = false;
    ASSERT_TRUE(merged.readBool("softBurst", soft));
    EXPECT_TRUE(soft);
    // Given only by the upgrade: taken as it is.
    ASSERT_TRUE(merged.readFloat("reloadTime", value));
    EXPECT_EQ(value, 2.0f);
    // Subtracting from a key that is not given leaves it not given.
    EXPECT_FALSE((base - upgrade).find("reloadTime")->given);
}

TEST(WeaponDatumTest, CopiesKeepTheirOwnStorage) {
    zv::WeaponDatumSet a;
    parse(a, "fireTime", "1.0");
    zv::WeaponDatumSet b(a);
    zv::WeaponDatumSet c;
    parse(c, "aimZoom", "0.5");
    c = a;
    parse(b, "fireTime", "3.0");
    float value = 0.0f;
    a.readFloat("fireTime", value);
    // With shared storage the 3.0 parsed into b would show up here, and in c below.
    EXPECT_EQ(value, 1.0f);
    c.readFloat("fireTime", value);
    EXPECT_EQ(value, 1.0f);
    // Assignment starts from the defaults: c's own key is gone.
    EXPECT_FALSE(c.find("aimZoom")->given);
    EXPECT_EQ(c.find("aimZoom")->toText(), "0");
}

} // namespace
