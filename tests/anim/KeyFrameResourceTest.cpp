/*
 * Checks how key frame animations are read from bytes, written back, compressed, marked and
 * cached. Most tests build a byte image with animBytes, feed it through readAnim and call compress
 * or markStillBones themselves. The cache tests write the same kind of image to a scratch folder
 * and go through load, which adds the cache, the compression setting and the log messages. Those
 * share process-wide state, so their fixture restores it around each test.
 */
#include "anim/KeyFrameResource.h"

#include <gtest/gtest.h>

#include "AnimFiles.h"
#include "core/ConsoleVariable.h"
#include "tests/support/TestFolder.h"

using zv::test::AnimFrame;
using zv::test::AnimKey;

namespace {

// The result is null when the bytes are refused; fault, if given, then holds the reason. The
// stream reads the caller's array in place.
zv::Ref<zv::KeyFrameResource> readAnim(const zv::ByteArray& bytes, std::string* fault = nullptr) {
    zv::MemReadStream in(&bytes);
    return zv::KeyFrameResource::read(in, fault);
}

AnimKey keyAt(float x, std::uint32_t flags = 0) {
    AnimKey k;
    k.position[0] = x;
    k.flags = flags;
    return k;
}

// One bone moving along x by step per frame, frames spacing seconds apart.
std::vector<AnimFrame> creep(int frames, float step, float spacing) {
    std::vector<AnimFrame> out;
    for (int f = 0; f < frames; ++f)
        out.push_back({f * spacing, {keyAt(f * step)}});
    return out;
}

class KeyFrameCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::KeyFrameResource::clearCache();
        zv::test::LogCapture quiet(zv::errorLog);
        zv::KeyFrameResource::load("binds-the-settings.anim"); // missing; binds "anim.*" on first use
    }
    void TearDown() override {
        // Relies on SetUp's load having bound the name. Without the reset, the "0" set by one test
        // would still hold in the next.
        zv::findConsoleVariable("anim.compress")->reset();
        zv::KeyFrameResource::clearCache();
    }
    zv::test::TestFolder folder{"keyframes", true};
};

} // namespace

TEST(KeyFrameResourceTest, ReadsFramesKeysAndFlags) {
    AnimKey rotated = keyAt(1.0f, 0x0101); // bit 8 reaches flagsOr only
    // The file stores a rotation as w, x, y, z, so slot 0 comes back as w and slot 3 as z.
    rotated.rotation[0] = 0.5f;
    rotated.rotation[3] = -0.5f;
    const std::vector<AnimFrame> frames{{0.0f, {keyAt(0.0f, 1), rotated}},
                                        {0.5f, {keyAt(2.0f, 0), keyAt(3.0f, 4)}}};
    zv::Ref<zv::KeyFrameResource> r = readAnim(zv::test::animBytes(0.5f, frames));
    ASSERT_TRUE(r.isValid());
    EXPECT_EQ(r->boneCount(), 2u);
    EXPECT_EQ(r->frameCount(), 2u);
    EXPECT_EQ(r->length(), 0.5f);
    EXPECT_EQ(r->frameTime(1), 0.5f);
    EXPECT_EQ(r->key(0, 1).position.x, 1.0f);
    EXPECT_EQ(r->key(0, 1).rotation.w, 0.5f);
    EXPECT_EQ(r->key(0, 1).rotation.z, -0.5f);
    EXPECT_EQ(r->key(1, 0).position.x, 2.0f);
    // The flag bytes are the last frame's; the summaries cover every frame.
    EXPECT_EQ(r->boneFlags(0), 0);
    EXPECT_EQ(r->boneFlags(1), 4);
    // The four keys together: 1 | 0x101 | 0 | 4 = 0x105. flagsAnd is 0 because bone 0 has no flags
    // in frame 1.
    EXPECT_EQ(r->flagsOr(), 0x105u);
    EXPECT_EQ(r->flagsAnd(), 0u);
    EXPECT_EQ(r->keyCount(), 4u);
    EXPECT_TRUE(r->timesAscend());
    // Recomputes the summary from the flag bytes alone, so what only the earlier frame had is
    // lost: 0 | 4 = 4.
    r->updateFlagSummary();
    EXPECT_EQ(r->flagsOr(), 4u);
}

TEST(KeyFrameResourceTest, WriteReadsBackTheSameBytes) {
    const std::vector<AnimFrame> frames{{0.0f, {keyAt(0.0f, 1), keyAt(1.0f, 0)}},
                                        {0.25f, {keyAt(2.0f, 1), keyAt(-3.0f, 0)}},
                                        {1.0f, {keyAt(2.5f, 1), keyAt(4.0f, 0)}}};
    const zv::ByteArray original = zv::test::animBytes(1.0f, frames);
    zv::Ref<zv::KeyFrameResource> r = readAnim(original);
    ASSERT_TRUE(r.isValid());
    zv::ByteArray written;
    zv::MemWriteStream out(&written);
    ASSERT_TRUE(r->write(out));
    EXPECT_EQ(written, original);

    // A compressed resource writes every frame's keys in full again.
    r->compress();
    zv::ByteArray again;
    zv::MemWriteStream out2(&again);
    ASSERT_TRUE(r->write(out2));
    EXPECT_EQ(again, original);
}

TEST(KeyFrameResourceTest, FilesOfTheWrongSizeAreRefused) {
    // Three frames of one bone take 120 bytes: 12 fixed and 36 for each frame, a 4-byte time and a
    // 32-byte key.
    const std::vector<AnimFrame> frames = creep(3, 1.0f, 0.5f);
    const zv::ByteArray whole = zv::test::animBytes(1.0f, frames);
    for (std::size_t n = 0; n < whole.size(); ++n) {
        zv::ByteArray part(whole.begin(), whole.begin() + n);
        EXPECT_TRUE(readAnim(part).isNull()) << n;
    }
    zv::ByteArray longer = whole;
    longer.push_back(0);
    struct Case {
        const char* what;
        zv::ByteArray bytes;
    };
    // The last two arguments of animBytes are the bone and frame counts to declare; -1 keeps the
    // true one. Two declared frames call for 12 + 2 x 36 = 84 bytes, four for 156, and neither is
    // 120. The huge counts ask for about 137 billion bytes, more than 32-bit arithmetic can hold,
    // so a wrapped size must not pass for a match.
    const Case cases[] = {
        {"one byte too many", longer},
        {"more bones than stored", zv::test::animBytes(1.0f, frames, 2)},
        {"more frames than stored", zv::test::animBytes(1.0f, frames, -1, 4)},
        {"huge counts", zv::test::animBytes(1.0f, frames, 65535, 65535)},
        {"fewer frames than stored", zv::test::animBytes(1.0f, frames, -1, 2)},
    };
    for (const Case& c : cases) {
        std::string fault;
        EXPECT_TRUE(readAnim(c.bytes, &fault).isNull()) << c.what;
        EXPECT_NE(fault.find("does not match"), std::string::npos) << c.what << ": " << fault;
    }
    // No frames or no bones at all is an empty but valid animation.
    EXPECT_TRUE(readAnim(zv::test::animBytes(0.0f, {})).isValid());
    EXPECT_TRUE(readAnim(zv::test::animBytes(1.0f, {{0.0f, {}}, {1.0f, {}}})).isValid());
}

TEST(KeyFrameResourceTest, CompressionDropsKeysWithinTheToleranceOfTheKeptKey) {
    // 0.00005 per frame is not below 0.0001 x 0.1: everything stays.
    zv::Ref<zv::KeyFrameResource> close = readAnim(zv::test::animBytes(0.4f, creep(5, 0.00005f, 0.1f)));
    close->compress();
    EXPECT_EQ(close->keyCount(), 5u);

    // One second apart every odd frame falls onto the key before it; each
    // even one is exactly 0.0001 from the kept key and stays.
    zv::Ref<zv::KeyFrameResource> apart = readAnim(zv::test::animBytes(4.0f, creep(5, 0.00005f, 1.0f)));
    apart->compress();
    // Frames 0, 2 and 4 remain. Frame 2 is two seconds after frame 0 yet is not merged, so the
    // tolerance does not grow with the time since the kept key.
    EXPECT_EQ(apart->keyCount(), 3u);
    EXPECT_EQ(&apart->key(1, 0), &apart->key(0, 0));
    EXPECT_EQ(&apart->key(3, 0), &apart->key(2, 0));
    EXPECT_NE(&apart->key(2, 0), &apart->key(0, 0));
    EXPECT_FLOAT_EQ(apart->key(4, 0).position.x, 0.0002f);

    // Three frames, two bones, bone 1 constant: frames 0, 1, 2 of bone 0 and
    // one shared key of bone 1, in the order the frames first use them.
    std::vector<AnimFrame> frames;
    for (int f = 0; f < 3; ++f)
        frames.push_back({f * 0.5f, {keyAt(f * 1.0f), keyAt(7.0f)}});
    zv::Ref<zv::KeyFrameResource> r = readAnim(zv::test::animBytes(1.0f, frames));
    r->compress();
    EXPECT_EQ(r->keyCount(), 4u);
    EXPECT_EQ(&r->key(2, 1), &r->key(0, 1));
    // The distances in the key array give the order: frame 0 bone 0, frame 0 bone 1, frame 1 bone
    // 0, frame 2 bone 0.
    EXPECT_EQ(&r->key(0, 1) - &r->key(0, 0), 1);
    EXPECT_EQ(&r->key(1, 0) - &r->key(0, 0), 2);
    EXPECT_EQ(&r->key(2, 0) - &r->key(0, 0), 3);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(r->key(f, 0).position.x, f * 1.0f);

    // Times that run backwards give a negative tolerance: nothing merges.
    zv::Ref<zv::KeyFrameResource> backwards =
        readAnim(zv::test::animBytes(1.0f, {{1.0f, {keyAt(0)}}, {0.0f, {keyAt(0)}}}));
    EXPECT_FALSE(backwards->timesAscend());
    // The gap is 0 - 1 = -1 second, so the tolerance is -0.0001 and even a difference of 0 is not
    // below it.
    backwards->compress();
    EXPECT_EQ(backwards->keyCount(), 2u);
}

TEST(KeyFrameResourceTest, MarkStillBones) {
    // One frame: every bone not yet marked is still.
    zv::Ref<zv::KeyFrameResource> one =
        readAnim(zv::test::animBytes(0.0f, {{0.0f, {keyAt(1, 2), keyAt(2, 1)}}}));
    // Sets bit 0 and keeps the others: 2 becomes 3, 1 stays 1, and the flagsAnd summary follows as
    // 3 & 1 = 1.
    one->markStillBones();
    EXPECT_EQ(one->boneFlags(0), 3);
    EXPECT_EQ(one->boneFlags(1), 1);
    EXPECT_EQ(one->flagsAnd(), 1u);

    zv::Ref<zv::KeyFrameResource> two =
        readAnim(zv::test::animBytes(1.0f, {{0.0f, {keyAt(1), keyAt(2)}}, {1.0f, {keyAt(1), keyAt(2.5f)}}}));
    two->markStillBones();
    EXPECT_EQ(two->boneFlags(0), 1);
    EXPECT_EQ(two->boneFlags(1), 0);
    EXPECT_EQ(two->flagsOr(), 1u);
    EXPECT_EQ(two->flagsAnd(), 0u);
}

TEST_F(KeyFrameCacheTest, LoadCachesCompressesAndReportsFaults) {
    folder.write("walk.anim", zv::test::asString(zv::test::animBytes(4.0f, creep(5, 0.00005f, 1.0f))));
    zv::Ref<zv::KeyFrameResource> a = zv::KeyFrameResource::load("walk.anim");
    ASSERT_TRUE(a.isValid());
    EXPECT_EQ(a->name(), "walk.anim");
    EXPECT_EQ(a->keyCount(), 3u); // "anim.compress" is on by default
    EXPECT_EQ(zv::KeyFrameResource::load("walk.anim").get(), a.get());

    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_TRUE(zv::KeyFrameResource::load("x.anim").isNull());
    EXPECT_EQ(errors.text(), "KeyFrameAnimator: cant open file x.anim\n");
    folder.write("short.anim", zv::test::asString(zv::test::animBytes(1.0f, creep(3, 1, 0.5f), -1, 4)));
    EXPECT_TRUE(zv::KeyFrameResource::load("short.anim").isNull());
    // Searched for rather than compared, since the capture still holds the x.anim message. The
    // file has three frames but declares four: 12 + 4 x 36 = 156.
    EXPECT_NE(errors.text().find("KeyFrameAnimator: cant load file short.anim: its size 120 does not match 4 "
                                 "frames of 1 bones (156)\n"),
              std::string::npos)
        << errors.text();
    // Just walk.anim: neither failed load left an entry behind.
    EXPECT_EQ(zv::KeyFrameResource::cache().size(), 1u);

    zv::test::LogCapture warnings(zv::warningLog);
    folder.write("back.anim", zv::test::asString(zv::test::animBytes(1.0f, {{0.5f, {}}, {0.25f, {}}})));
    EXPECT_TRUE(zv::KeyFrameResource::load("back.anim").isValid());
    EXPECT_EQ(warnings.text(), "KeyFrameAnimator: frame times of back.anim do not ascend\n");
}

TEST_F(KeyFrameCacheTest, CompressionOffKeepsEveryKey) {
    // Must come before load, which applies the setting as it loads; the same data ends up with 3
    // keys in the test above.
    zv::findConsoleVariable("anim.compress")->setFromString("0");
    folder.write("idle.anim", zv::test::asString(zv::test::animBytes(4.0f, creep(5, 0.00005f, 1.0f))));
    zv::Ref<zv::KeyFrameResource> r = zv::KeyFrameResource::load("idle.anim");
    ASSERT_TRUE(r.isValid());
    EXPECT_EQ(r->keyCount(), 5u);
    EXPECT_NE(&r->key(1, 0), &r->key(0, 0));
}
