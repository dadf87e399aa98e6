// The level-of-detail scale and the level file's named-entry list.

#include "render/LevelOfDetail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/RenderOptions.h"
#include "tests/support/LogCapture.h"

namespace {

using zv::ByteArray;
using zv::LevelEntry;
using zv::LevelEntryList;
using zv::Ref;

// Kept at namespace scope so that the hook lambda can append to it without a capture.
std::vector<float> hookRatios;

// The scale, the values, the refresh flag and the hook are global, so each test starts from the
// same state and puts it back afterwards.
class LevelOfDetailTest : public testing::Test {
protected:
    void SetUp() override {
        savedOptions = zv::renderOptions;
        // Quality 0 keeps the level's own factor out of the scale, so the next call really sets it
        // to 1.
        zv::renderOptions.quality = 0;
        zv::setLodScale(1.0f);
        // Must follow setLodScale, which multiplies the current values by the ratio of new to old
        // scale; the fresh defaults then belong to scale 1. The flag is cleared after that call
        // for the same reason, and the hook goes in last so the reset is not recorded.
        zv::levelOfDetail = zv::LevelOfDetail{};
        zv::lodRefreshRequested = false;
        hookRatios.clear();
        zv::setLodRescaleHook([](float r) { hookRatios.push_back(r); });
    }
    void TearDown() override {
        zv::renderOptions.quality = 0;
        zv::setLodScale(1.0f);
        zv::setLodRescaleHook(nullptr);
        zv::levelOfDetail = zv::LevelOfDetail{};
        zv::lodRefreshRequested = false;
        // Restored last, since the scale reset above relies on quality 0.
        zv::renderOptions = savedOptions;
    }
    zv::RenderOptions savedOptions;
};

TEST_F(LevelOfDetailTest, RequestsUpToZeroCountAsOne) {
    for (float request : {0.0f, -3.0f}) {
        // Moving away from 1 first makes the next request a real change; otherwise the checks
        // would pass even if it were ignored.
        zv::setLodScale(2.0f);
        zv::setLodScale(request);
        EXPECT_EQ(zv::getLodScale(), 1.0f) << request;
        EXPECT_EQ(zv::levelOfDetail.meshCullFactor, 1.0f) << request;
    }
}

TEST_F(LevelOfDetailTest, LevelFactorAppliesAboveTheLowestQuality) {
    zv::levelOfDetail.global = 2.0f;
    zv::setLodScale(1.5f);
    EXPECT_EQ(zv::getLodScale(), 1.5f);
    zv::renderOptions.quality = 1;
    // The same request as before now takes effect, because the level factor joins in: 1.5 * 2 = 3.
    // The ratio to the old scale is 2, which brings meshDetailFactor from 1.5 to 3.
    zv::setLodScale(1.5f);
    EXPECT_EQ(zv::getLodScale(), 3.0f);
    EXPECT_FLOAT_EQ(zv::levelOfDetail.meshDetailFactor, 3.0f);
}

TEST_F(LevelOfDetailTest, ValuesFollowTheRatioAndReturn) {
    const zv::LevelOfDetail start = zv::levelOfDetail;
    zv::setLodScale(2.0f);
    EXPECT_TRUE(zv::lodRefreshRequested);
    // A reference, so the checks after the second setLodScale see the new values, while start
    // stays a copy.
    const zv::LevelOfDetail& lod = zv::levelOfDetail;
    // Factors go with the ratio, squared distances with its square.
    EXPECT_EQ(lod.meshDetailFactor, 2.0f);
    EXPECT_EQ(lod.meshCullFactor, 2.0f);
    EXPECT_EQ(lod.particleCullFactor, 300.0f);
    EXPECT_EQ(lod.lightCullFactor, 22.0f);
    // Doubling a distance of 125 gives 250, and 250 squared is 62500, four times 15625.
    EXPECT_EQ(lod.meshNearDistanceSquared, 4 * 15625.0f);
    EXPECT_EQ(lod.characterImpostorSquared, 4 * 19600.0f);
    EXPECT_EQ(lod.characterDetailSquared, 4 * 3025.0f);
    EXPECT_EQ(lod.ragdollCullSquared, 4 * 250000.0f);
    EXPECT_EQ(lod.groupDistanceSquared, 4 * 250000.0f);
    EXPECT_EQ(lod.farRoomDistanceSquared, 4 * 640000.0f);
    // Not scaled.
    EXPECT_EQ(lod.global, 1.0f);
    EXPECT_EQ(lod.physicsCull, 300.0f);
    EXPECT_EQ(lod.trunkPhysicsCull, 300.0f);
    EXPECT_EQ(lod.trunkRayCull, 150.0f);
    EXPECT_EQ(lod.characterUpdateSquared, 19600.0f);

    zv::setLodScale(1.0f);
    // Byte equality works because the ratios 2 and 0.5 are powers of two and multiply without
    // rounding; other ratios might not return exactly.
    EXPECT_EQ(std::memcmp(&lod, &start, sizeof start), 0);
    EXPECT_EQ(hookRatios, (std::vector<float>{2.0f, 0.5f}));
}

TEST_F(LevelOfDetailTest, SameScaleChangesNothing) {
    zv::setLodScale(2.0f);
    // The first call raised the flag, so it has to be cleared before the repeat can be judged.
    zv::lodRefreshRequested = false;
    const zv::LevelOfDetail before = zv::levelOfDetail;
    zv::setLodScale(2.0f);
    EXPECT_FALSE(zv::lodRefreshRequested);
    EXPECT_EQ(std::memcmp(&zv::levelOfDetail, &before, sizeof before), 0);
}

TEST_F(LevelOfDetailTest, ConsoleValuesAreRescaledFromTheirNewLevel) {
    zv::ConsoleVariableBase* cull = zv::findConsoleVariable("lod.meshcullfactor");
    ASSERT_NE(cull, nullptr);
    EXPECT_EQ(cull->defaultString(), "1");
    ASSERT_NE(zv::findConsoleVariable("lod.characterdetailsquared"), nullptr);
    ASSERT_NE(zv::findConsoleVariable("lod.trunk.raycull"), nullptr);
    EXPECT_EQ(zv::findConsoleVariable("lod.characterdetailsquared")->defaultString(), "3025");
    // The ratio applies to the value now held: 3 * 2 = 6. Recomputing from the default of 1 would
    // give 2 and lose the console change.
    cull->setFromString("3");
    zv::setLodScale(2.0f);
    EXPECT_EQ(cull->valueString(), "6");
}

ByteArray written(const Ref<LevelEntryList>& list) {
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    EXPECT_TRUE(zv::writeLevelEntryList(out, list));
    return bytes;
}

Ref<LevelEntryList> twoEntries() {
    Ref<LevelEntryList> list(new LevelEntryList);
    // The flag a is 7, b is 5 and c is 0; the 5 shows that b is stored as 1 rather than as held.
    list->entries.push_back(LevelEntry{"gate", 7, 5, 0});
    list->entries.push_back(LevelEntry{"", 0, 1, 1});
    return list;
}

TEST(LevelEntryListTest, WritesCountNamesAndFlags) {
    // A null list is written as a plain count of zero. The count takes four bytes, low byte first,
    // and each entry is its name with a closing 0 followed by three flag bytes, so the empty name
    // below is a single 0.
    EXPECT_EQ(written(Ref<LevelEntryList>()), (ByteArray{0, 0, 0, 0}));
    // Flag a as held; b and c as 0 or 1.
    EXPECT_EQ(written(twoEntries()),
              (ByteArray{2, 0, 0, 0, 'g', 'a', 't', 'e', 0, 7, 1, 0, 0, 0, 1, 1}));
}

TEST(LevelEntryListTest, ReadingKeepsNoEntries) {
    const ByteArray bytes = written(twoEntries());
    for (bool keep : {false, true}) {
        zv::MemReadStream in(&bytes);
        // Starts with two entries so the outcomes differ: without keep they are cleared, with keep
        // they stay at 2, not the 4 that adding the read ones would give.
        Ref<LevelEntryList> list = twoEntries();
        EXPECT_TRUE(zv::readLevelEntryList(in, list, keep));
        // The entries are still read through to the end, leaving the stream just past the list.
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
        EXPECT_EQ(list->entries.size(), keep ? 2u : 0u);
    }
    // With no list to fill, the bytes are parsed all the same.
    zv::MemReadStream in(&bytes);
    EXPECT_TRUE(zv::readLevelEntryList(in, Ref<LevelEntryList>(), false));
}

TEST(LevelEntryListTest, CutOrOverlongListsFailWithALogLine) {
    const ByteArray whole = written(twoEntries());
    // Stops short of the full size, so each length cuts the data somewhere: in the count, in a
    // name or before a flag.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        ByteArray cut(whole.begin(), whole.begin() + static_cast<long>(length));
        zv::MemReadStream in(&cut);
        in.setName("cut.hab");
        // A new capture on each pass, so a line logged for an earlier length cannot satisfy this
        // one.
        zv::test::LogCapture errors(zv::errorLog);
        EXPECT_FALSE(zv::readLevelEntryList(in, Ref<LevelEntryList>(new LevelEntryList), false)) << length;
        EXPECT_TRUE(errors.contains("cut.hab")) << length;
    }
    // A count far beyond the bytes that follow is refused before any entry
    // is read.
    const ByteArray damaged{0xff, 0xff, 0xff, 0x7f, 'a', 0, 1, 0, 0};
    zv::MemReadStream in(&damaged);
    in.setName("damaged.hab");
    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_FALSE(zv::readLevelEntryList(in, Ref<LevelEntryList>(), false));
    EXPECT_EQ(errors.text(), "Level: damaged.hab: entry count larger than the file in the named-entry list\n");
    // Only the four count bytes were consumed: 0x7fffffff entries cannot fit in the five bytes
    // left.
    EXPECT_EQ(in.tell(), 4);
}

} // namespace
