#include <gtest/gtest.h>

#include "character/PostEffectQueue.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::PostEffectQueue;
using zv::PostEffectSettings;
using zv::Ref;

// Settings whose only change is the sharpness, one above the default, so
// that the blended sharpness less the default is the entry's factor.
class PostEffectQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::clearPostEffectSettings();
        folder.write("base/post/sharp.post", "sharpness 1.75\n");
        folder.write("base/post/soft.post", "sharpness -0.25\nbloomGamma 3\n");
        sharp = zv::getPostEffectSettings("sharp.post", true);
        soft = zv::getPostEffectSettings("soft.post", true);
        ASSERT_TRUE(sharp.isValid());
        ASSERT_TRUE(soft.isValid());
    }
    void TearDown() override { zv::clearPostEffectSettings(); }

    float shown(const PostEffectQueue& q) const {
        PostEffectSettings out;
        q.apply(PostEffectSettings(), out);
        return out.sharpness - 0.75f;
    }

    zv::test::TestFolder folder{"postqueue", true};
    Ref<PostEffectSettings> sharp;
    Ref<PostEffectSettings> soft;
};

TEST_F(PostEffectQueueTest, EntriesFadeInHoldOrFadeOutAtTheirTimesAndGoTheFrameAfterRunningOut) {
    struct Step {
        float dt;      // update before looking
        float factor;  // what the entry shows afterwards
        bool present;
    };
    struct Case {
        const char* name;
        float fade, duration;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"fade 2 then out over 3",
         2.0f,
         3.0f,
         {{0.0f, 0.0f, true},
          {1.0f, 0.5f, true},
          {1.0f, 1.0f, true},
          {1.5f, 0.5f, true},
          {1.5f, 0.0f, true},
          {0.1f, 0.0f, false}}},
        {"fade 1 then held", 1.0f, 0.0f, {{0.0f, 0.0f, true}, {0.5f, 0.5f, true}, {0.5f, 1.0f, true}, {10.0f, 1.0f, true}}},
        {"full at once then out over 4 (negative fade)",
         -1.0f,
         4.0f,
         {{0.0f, 1.0f, true}, {2.0f, 0.5f, true}, {2.0f, 0.0f, true}, {0.01f, 0.0f, false}}},
        {"in over 1 and held (negative duration)", 1.0f, -1.0f, {{0.25f, 0.25f, true}, {5.0f, 1.0f, true}}},
        // No times at all: held at full strength.
        {"no times", -1.0f, -1.0f, {{0.0f, 1.0f, true}, {3.0f, 1.0f, true}}},
        // A step longer than what is left stops at 0 for one frame.
        {"overshoot", 0.0f, 1.0f, {{5.0f, 0.0f, true}, {0.0f, 0.0f, true}, {0.01f, 0.0f, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostEffectQueue q;
        q.push(sharp, c.fade, c.duration);
        ASSERT_EQ(q.entries.size(), 1u);
        EXPECT_GE(q.entries[0].fade, 0.0f);
        EXPECT_GE(q.entries[0].duration, 0.0f);
        for (const Step& s : c.steps) {
            q.update(s.dt);
            ASSERT_EQ(q.entries.size(), s.present ? 1u : 0u);
            if (s.present) {
                EXPECT_NEAR(shown(q), s.factor, 1e-5f);
            }
        }
    }
}

TEST_F(PostEffectQueueTest, LaterEntriesBlendOverEarlierOnesAndPushesNeedSettingsAndAnOpenQueue) {
    PostEffectQueue q;
    q.push(sharp, -1.0f, 2.0f);
    q.push(soft, 2.0f, 0.0f);
    q.update(1.0f);
    // sharp at 0.5: 0.75 -> 1.25; soft at 0.5 over that: 1.25 -> 0.5.
    PostEffectSettings out;
    q.apply(PostEffectSettings(), out);
    EXPECT_NEAR(out.sharpness, 0.5f, 1e-5f);
    EXPECT_NEAR(out.bloomGamma, 2.5f, 1e-5f);
    EXPECT_EQ(q.newestEffect().get(), soft.get());

    q.push(Ref<PostEffectSettings>(), 1.0f, 1.0f);
    EXPECT_EQ(q.entries.size(), 2u);
    q.locked = true;
    q.push(sharp, 1.0f, 1.0f);
    EXPECT_EQ(q.entries.size(), 2u);
    // Locked stops pushes, not the running entries.
    q.update(1.5f);
    EXPECT_EQ(q.entries.size(), 2u);
    q.update(0.1f);
    EXPECT_EQ(q.entries.size(), 1u);

    // An entry that lost its settings goes on the next update.
    q.entries[0].effect = Ref<PostEffectSettings>();
    q.update(0.0f);
    EXPECT_TRUE(q.entries.empty());
    EXPECT_TRUE(q.newestEffect().isNull());
}

TEST_F(PostEffectQueueTest, SavedQueueComesBackByNameWithItsTimesAndFlags) {
    PostEffectQueue q;
    q.push(sharp, 2.0f, 3.0f);
    q.push(soft, 1.0f, 0.0f);
    q.push(sharp, -1.0f, 4.0f);
    q.update(0.75f);
    q.locked = true;
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(q.writeState(out));
    // locked, count, then per entry 12 bytes of times, the name and the flag.
    const std::size_t names = 2 * (sharp->name.size() + 1) + soft->name.size() + 1;
    EXPECT_EQ(bytes.size(), 2 + 3 * 13 + names);

    PostEffectQueue back;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(back.readState(in));
    EXPECT_TRUE(back.locked);
    ASSERT_EQ(back.entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.entries[i].fade, q.entries[i].fade);
        EXPECT_EQ(back.entries[i].duration, q.entries[i].duration);
        EXPECT_EQ(back.entries[i].remaining, q.entries[i].remaining);
        EXPECT_EQ(back.entries[i].hold, q.entries[i].hold);
        // Found again in the settings cache under the name they were saved by.
        EXPECT_EQ(back.entries[i].effect.get(), q.entries[i].effect.get());
    }

    // Every cut is refused with a line naming the stream, and the queue
    // keeps what it held.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const zv::ByteArray part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        zv::MemReadStream partIn(&part);
        zv::test::LogCapture log(zv::errorLog);
        PostEffectQueue keep;
        keep.push(soft, 1.0f, 1.0f);
        EXPECT_FALSE(keep.readState(partIn));
        EXPECT_TRUE(log.contains("cut short"));
        EXPECT_EQ(keep.entries.size(), 1u);
        EXPECT_FALSE(keep.locked);
    }
}

TEST_F(PostEffectQueueTest, AnUnknownNameReadsAsAnEntryTheNextUpdateDrops) {
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    zv::writeValue(out, std::uint8_t(0));
    zv::writeValue(out, std::uint8_t(1));
    for (float f : {1.0f, 1.0f, 2.0f})
        zv::writeValue(out, f);
    zv::writeString(out, "base/post/gone.post");
    zv::writeValue(out, std::uint8_t(0));
    PostEffectQueue q;
    zv::MemReadStream in(&bytes);
    zv::test::LogCapture log(zv::errorLog);
    ASSERT_TRUE(q.readState(in));
    ASSERT_EQ(q.entries.size(), 1u);
    EXPECT_TRUE(q.entries[0].effect.isNull());
    q.update(0.0f);
    EXPECT_TRUE(q.entries.empty());
}

TEST_F(PostEffectQueueTest, MoreThan255EntriesSaveTheNewest255WithAWarning) {
    PostEffectQueue q;
    for (int i = 0; i < 300; ++i)
        q.push(i % 2 ? soft : sharp, static_cast<float>(i), 1.0f);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    zv::test::LogCapture log(zv::warningLog);
    ASSERT_TRUE(q.writeState(out));
    EXPECT_TRUE(log.contains("300"));

    PostEffectQueue back;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(back.readState(in));
    // The count and the entries agree, and nothing is left unread.
    ASSERT_EQ(back.entries.size(), 255u);
    EXPECT_EQ(static_cast<std::size_t>(in.tell()), bytes.size());
    for (std::size_t i = 0; i < 255; ++i) {
        EXPECT_EQ(back.entries[i].fade, static_cast<float>(i + 45));
        EXPECT_EQ(back.entries[i].effect.get(), (i + 45) % 2 ? soft.get() : sharp.get());
    }

    // Exactly 255 writes all of them, without a warning.
    q.entries.resize(255);
    bytes.clear();
    zv::MemWriteStream again(&bytes);
    log.clear();
    ASSERT_TRUE(q.writeState(again));
    EXPECT_FALSE(log.contains("saved"));
    EXPECT_EQ(bytes[1], 255);
}

} // namespace
