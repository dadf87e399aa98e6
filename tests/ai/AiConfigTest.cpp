// AI profiles: defaults, keys, includes, failures, the cache and our writer.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "ai/AiConfig.h"
#include "core/LogChannel.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::AiConfig;

// Parses from memory, so no file or cached record takes part. The record starts out with its
// defaults, and whatever the parser set before it stopped is still in the copy returned. That is
// how the tests tell an ignored entry from one that was read.
AiConfig parse(const std::string& text) {
    AiConfig config;
    std::istringstream in(text);
    zv::parseAiConfig(in, config);
    return config;
}

// The profile cache is global and outlives a test, and the tests reuse short file names. It is
// cleared on both sides so that no test sees a record left by another, in this fixture or
// elsewhere.
class AiConfigFiles : public ::testing::Test {
protected:
    void SetUp() override { zv::clearAiConfigCache(); }
    void TearDown() override { zv::clearAiConfigCache(); }
    zv::test::TestFolder folder{"aiconf", true};
    // Built with the fixture, before SetUp runs, so text() covers the whole test body, failed
    // opens and includes alike.
    zv::test::LogCapture errors{zv::errorLog};
};

TEST(AiConfig, TheDefaultsAreAPlainSoldiers) {
    const AiConfig config = parse("");
    EXPECT_EQ(config.AiTypeName, "Soldier");
    EXPECT_EQ(config.VisionDistance, 120.0f);
    EXPECT_EQ(config.VisionFOV, 130.0f);
    EXPECT_EQ(config.FriendRadius, 100.0f);
    EXPECT_EQ(config.MoveGrenadeFleeChance, 0.75f);
    EXPECT_FALSE(config.AttackOnlyWhenProvoked);
    // isinf also accepts negative infinity, hence the separate check of the sign.
    EXPECT_TRUE(std::isinf(config.Racism) && config.Racism > 0.0f);
}

TEST(AiConfig, KeysCommentsAndOverrides) {
    zv::test::LogCapture errors(zv::errorLog);
    // Line breaks do not matter here: two entries share a line with a block comment between them.
    // VisionDistance becomes 80 and then 90.
    const AiConfig config = parse("// a profile\nAiTypeName Heavy /* big */ VisionDistance 80\n"
                                  "VisionDistance 90 MeleeDistance -2.5 visiondistance 3\n");
    EXPECT_EQ(config.AiTypeName, "Heavy");
    EXPECT_EQ(config.VisionDistance, 90.0f) << "a later entry wins";
    EXPECT_EQ(config.MeleeDistance, -2.5f);
    // An unknown word costs one message and the parse goes on. The lower-case key is not
    // recognised, so its 3 is taken for the next key and reported as well.
    EXPECT_EQ(errors.text(), "AiConfig: unkown token: visiondistance\nAiConfig: unkown token: 3\n")
        << "keys are case-sensitive; the value is a word of its own then";
}

TEST(AiConfig, TheFlagTakesNoValue) {
    zv::test::LogCapture errors(zv::errorLog);
    // The key alone sets the flag, and the 0 is then read as a key of its own. A profile therefore
    // cannot switch the flag off by writing 0 after it.
    const AiConfig config = parse("AttackOnlyWhenProvoked 0");
    EXPECT_TRUE(config.AttackOnlyWhenProvoked);
    EXPECT_EQ(errors.text(), "AiConfig: unkown token: 0\n");
}

TEST(AiConfig, AValueThatDoesNotParseEndsTheParse) {
    zv::test::LogCapture errors(zv::errorLog);
    // VisionFOV is stored before the stop and stays 45. FriendRadius keeps its default of 100
    // because "lots" is no number. Unlike an unknown key, a bad value logs nothing.
    const AiConfig config = parse("VisionFOV 45 FriendRadius lots VisionDistance 10");
    EXPECT_EQ(config.VisionFOV, 45.0f);
    EXPECT_EQ(config.FriendRadius, 100.0f);
    EXPECT_EQ(config.VisionDistance, 120.0f) << "nothing after the bad value is read";
    EXPECT_EQ(errors.text(), "");
    // A key at the very end has no value: the parse ends too.
    EXPECT_EQ(parse("AiTypeName").AiTypeName, "Soldier");
    EXPECT_EQ(parse("GrenadeChance").GrenadeChance, 1.0f);
}

TEST_F(AiConfigFiles, AMissingFileGivesTheDefaultsAndIsNotCached) {
    zv::Ref<AiConfig> a = zv::openAiConfigFile("TEH_DEFAULT", true);
    ASSERT_TRUE(a.isValid());
    EXPECT_EQ(a->AiTypeName, "Soldier");
    EXPECT_EQ(errors.text(), "Cannot open file TEH_DEFAULT!\n");
    // The file appears only after the failed open. Had the defaults been cached under this name,
    // the second open would still say Soldier. Holding a also keeps its address from being reused,
    // so comparing the pointers is meaningful.
    folder.write("TEH_DEFAULT", "AiTypeName Civilian\n");
    zv::Ref<AiConfig> b = zv::openAiConfigFile("TEH_DEFAULT", true);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(b->AiTypeName, "Civilian");
}

TEST_F(AiConfigFiles, TheCacheSharesOneRecordPerName) {
    folder.write("s.aiconf", "VisionFOV 60\n");
    zv::Ref<AiConfig> a = zv::openAiConfigFile("s.aiconf", true);
    zv::Ref<AiConfig> b = zv::openAiConfigFile("s.aiconf", true);
    EXPECT_EQ(a.get(), b.get());
    // With false the cached record is not handed out: the file gives a second record with equal
    // values.
    zv::Ref<AiConfig> fresh = zv::openAiConfigFile("s.aiconf", false);
    EXPECT_NE(fresh.get(), a.get());
    EXPECT_EQ(fresh->VisionFOV, 60.0f);
    zv::clearAiConfigCache();
    // a still holds the old record, so a new one cannot land at the same address.
    EXPECT_NE(zv::openAiConfigFile("s.aiconf", true).get(), a.get());
    // An empty file or one of comments is the defaults, and is cached.
    folder.write("empty.aiconf", "/* nothing */ // at all\n");
    zv::Ref<AiConfig> empty = zv::openAiConfigFile("empty.aiconf", true);
    EXPECT_EQ(empty->VisionDistance, 120.0f);
    EXPECT_EQ(zv::openAiConfigFile("empty.aiconf", true).get(), empty.get());
    EXPECT_EQ(errors.text(), "");
}

TEST_F(AiConfigFiles, ProfilesIncludingOneBaseDifferOnlyInTheirOverrides) {
    AiConfig base;
    base.VisionDistance = 150.0f;
    base.AttackDuckOdds = 0.25f;
    base.AttackOnlyWhenProvoked = true;
    folder.write("base.aiconf", zv::writeAiConfigText(base, "", nullptr));
    AiConfig heavy = base;
    heavy.AiTypeName = "Heavy";
    heavy.MeleeDistance = 9.5f;
    folder.write("heavy.aiconf", zv::writeAiConfigText(heavy, "base.aiconf", &base));
    AiConfig civilian = base;
    civilian.AiTypeName = "Civilian";
    folder.write("civilian.aiconf", zv::writeAiConfigText(civilian, "base.aiconf", &base));

    const zv::Ref<AiConfig> h = zv::openAiConfigFile("heavy.aiconf", true);
    const zv::Ref<AiConfig> c = zv::openAiConfigFile("civilian.aiconf", true);
    EXPECT_EQ(h->AiTypeName, "Heavy");
    EXPECT_EQ(c->AiTypeName, "Civilian");
    EXPECT_EQ(h->VisionDistance, 150.0f);
    EXPECT_EQ(c->AttackDuckOdds, 0.25f);
    EXPECT_TRUE(h->AttackOnlyWhenProvoked && c->AttackOnlyWhenProvoked);
    EXPECT_EQ(h->MeleeDistance, 9.5f);
    // 7 is the default, which base leaves alone. A 9.5 here would mean that Heavy's override had
    // leaked into another profile through the shared base.
    EXPECT_EQ(c->MeleeDistance, 7.0f);
    EXPECT_EQ(errors.text(), "");
}

TEST_F(AiConfigFiles, OurWriterReadsBackEveryValue) {
    AiConfig config;
    config.AiTypeName = "MountedHorse";
    config.VisionNearDistance = 0.1f;
    // Neither a third nor 0.1 has an exact binary form. The exact comparisons below hold only if
    // the writer prints enough digits to restore the same float.
    config.AttackAimTimeMax = 1.0f / 3.0f;
    // Zero differs from the default of 1, so the writer must not take it for an unset value.
    config.GrenadeChance = 0.0f;
    config.Racism = 12345.678f;
    config.AttackOnlyWhenProvoked = true;
    folder.write("all.aiconf", zv::writeAiConfigText(config, "", nullptr));
    const zv::Ref<AiConfig> back = zv::openAiConfigFile("all.aiconf", false);
    EXPECT_EQ(back->AiTypeName, config.AiTypeName);
    EXPECT_EQ(back->VisionNearDistance, config.VisionNearDistance);
    EXPECT_EQ(back->AttackAimTimeMax, config.AttackAimTimeMax);
    EXPECT_EQ(back->GrenadeChance, 0.0f);
    EXPECT_EQ(back->Racism, config.Racism);
    EXPECT_TRUE(back->AttackOnlyWhenProvoked);
    // Comparing the two texts also covers written fields that have no check of their own above.
    EXPECT_EQ(zv::writeAiConfigText(*back, "", nullptr), zv::writeAiConfigText(config, "", nullptr));
    EXPECT_EQ(errors.text(), "");
}

TEST_F(AiConfigFiles, IncludesNestDeeperThanSixteenAreRefused) {
    // p0 includes p1 ... each sets its own depth as the vision distance.
    for (int i = 0; i < 20; ++i)
        folder.write("p" + std::to_string(i) + ".aiconf",
                     (i < 19 ? "#include p" + std::to_string(i + 1) + ".aiconf\n" : std::string()) +
                         "VisionNearDistance " + std::to_string(i) + "\n");
    folder.write("top.aiconf", "#include p0.aiconf\n");
    // Each file's own entry follows its include and so overrides the deeper ones: p15 sets 15, p14
    // then 14, and so on out to p0 with 0. Only the include of p16 is refused; the files around it
    // are still read to their ends.
    const zv::Ref<AiConfig> top = zv::openAiConfigFile("top.aiconf", true);
    // top holds p0 .. p15; p16 would be the 17th level.
    EXPECT_EQ(top->VisionNearDistance, 0.0f);
    EXPECT_EQ(errors.text(), "Cannot include file \"p16.aiconf\": includes nested deeper than 16!\n");
}

} // namespace
