// The opening captions' timing: fades, the black screen until 18 s, the
// columns, removal of expired items, the music started once.

#include <gtest/gtest.h>

#include "gui/CaptionSequence.h"
#include "tests/support/SilentSound.h"

namespace {

using zv::CaptionItem;
using zv::CaptionSequence;

// The opening as built (no font without a window), stepped to a time.
struct Opening {
    Opening() { sequence.buildIntro(); }
    void at(float time) { sequence.update(time - sequence.getTime()); }
    CaptionSequence sequence;
};

TEST(CaptionSequenceTest, TheOpeningHasNineItemsInOrderStartingAfterASecond) {
    Opening o;
    const auto& items = o.sequence.getItems();
    ASSERT_EQ(items.size(), 9u);
    EXPECT_FLOAT_EQ(o.sequence.getTime(), -1.0f);
    EXPECT_TRUE(items[0].isText && items[0].centred && items[0].clearScreen);
    EXPECT_TRUE(items[2].isImage && !items[2].isText && items[2].clearScreen);
    EXPECT_FLOAT_EQ(items[8].end, 51.5f);
    // Each credits block starts as the one before begins to fade out.
    for (std::size_t i = 4; i < 9; ++i)
        EXPECT_FLOAT_EQ(items[i].start, items[i - 1].fadeOutStart) << i;
    EXPECT_EQ(items[3].text, zv::openingCredits()[0]);
}

TEST(CaptionSequenceTest, ItemsFadeInAndOutAndNothingShowsBetweenTheLines) {
    Opening o;
    const CaptionItem first = o.sequence.getItems()[0];
    const CaptionItem second = o.sequence.getItems()[1];
    const struct {
        const CaptionItem& item;
        float time;
        float alpha;
    } cases[] = {
        {first, 0.5f, 0.5f},  {first, 2.0f, 1.0f},  {first, 4.5f, 0.5f},   {first, 5.0f, 0.0f},
        {second, 5.5f, 0.0f}, {second, 6.0f, 0.5f}, {second, 10.0f, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.item.alphaAt(c.time), c.alpha, 1e-6f) << c.time;
    // At 5.25 the first has gone and the second not begun: black only.
    o.at(5.25f);
    EXPECT_TRUE(o.sequence.clearsScreen());
    for (const CaptionItem& item : o.sequence.getItems())
        EXPECT_GT(item.start, 5.25f);
}

TEST(CaptionSequenceTest, TheScreenStaysBlackUntilEighteenSeconds) {
    const struct {
        float time;
        bool black;
    } cases[] = {{0.0f, true}, {10.75f, true}, {17.995f, true}, {18.05f, false}, {30.0f, false}};
    for (const auto& c : cases) {
        Opening o;
        o.at(c.time);
        // The title removed in this step still holds this frame black.
        o.at(c.time + 0.01f);
        EXPECT_EQ(o.sequence.clearsScreen(), c.black) << c.time;
    }
}

TEST(CaptionSequenceTest, TextColumnsAreChosenByTheSideAndCentredTextByItsWidth) {
    const float aspect = 16.0f / 9.0f;
    const struct {
        float x;
        bool centred;
        float width;
        float left;
    } cases[] = {{0.03f, false, 0.3f, 0.04f},
                 {0.85f, false, 0.3f, aspect - 0.28f},
                 {0.88f, false, 0.1f, aspect - 0.28f},
                 {0.5f, true, 0.4f, aspect * 0.5f - 0.2f}};
    for (const auto& c : cases) {
        CaptionItem item;
        item.x = c.x;
        item.centred = c.centred;
        EXPECT_FLOAT_EQ(item.textX(aspect, c.width), c.left) << c.x;
    }
}

TEST(CaptionSequenceTest, OneLongStepRemovesEveryExpiredItemAndTheMusicStartsOnce) {
    Opening o;
    zv::Ref<zv::SoundEffect> music(new zv::test::SilentSound);
    o.sequence.setMusic(music);
    o.sequence.update(0.0f);
    EXPECT_TRUE(o.sequence.isMusicStarted());
    EXPECT_FLOAT_EQ(music->getLoudness(), 3752.0f);
    EXPECT_TRUE(music->isRelative());
    // Started once: later steps leave it as it is.
    music->setLoudness(1.0f);
    o.sequence.update(0.1f);
    EXPECT_FLOAT_EQ(music->getLoudness(), 1.0f);
    o.at(31.5f);
    // Items 1 to 5 ended by 31; 6 to 9 remain.
    ASSERT_EQ(o.sequence.getItems().size(), 4u);
    EXPECT_FLOAT_EQ(o.sequence.getItems()[0].start, 30.0f);
    o.at(60.0f);
    EXPECT_TRUE(o.sequence.getItems().empty());
    EXPECT_FALSE(o.sequence.update(0.1f));
    EXPECT_FLOAT_EQ(o.sequence.getTime(), 60.0f);
}

} // namespace
