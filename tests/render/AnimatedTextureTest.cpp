// Animated textures without a GL context: the frame files loaded, the time
// and frame of a pass, the random start and clones.

#include "render/AnimatedTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/Random.h"
#include "render/TextureCache.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::AnimatedTexture;
using zv::Ref;
using zv::test::LogCapture;
using zv::test::TestFolder;

const std::string orange = std::string(CINDERVALE_TEST_DATA) + "/materials/orange.tga";

class AnimatedTextureTest : public testing::Test {
protected:
    void TearDown() override { zv::clearTextureCache(); }

    // A series of that many frames (copies of one image) under base.
    std::string frames(const TestFolder& folder, int count) {
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "fx_%03d.tga", i);
            std::filesystem::copy_file(orange, folder.path(name));
        }
        return folder.path("fx_");
    }
    // An animation of that many missing frames: only the timing matters.
    static Ref<AnimatedTexture> timing(std::uint32_t count, float length) {
        LogCapture errors(zv::errorLog);
        Ref<AnimatedTexture> a = AnimatedTexture::load("/nonexistent/frame_", count);
        a->setLength(length);
        return a;
    }
};

TEST_F(AnimatedTextureTest, LoadsNumberedFramesThroughTheCache) {
    TestFolder folder("animated");
    const std::string base = frames(folder, 3);
    Ref<AnimatedTexture> a = AnimatedTexture::load(base, 3);
    ASSERT_TRUE(a.isValid());
    EXPECT_EQ(a->getFrameCount(), 3);
    EXPECT_EQ(a->getLength(), 1.0f);
    EXPECT_EQ(a->getTime(), 0.0f);
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(a->getFrame(i).isValid()) << i;
        EXPECT_EQ(a->getFrame(i)->getName(), folder.path("fx_00" + std::to_string(i) + ".tga"));
    }
    EXPECT_TRUE(a->getFrame(3).isNull());
    // The same series again shares the cached textures.
    Ref<AnimatedTexture> again = AnimatedTexture::load(base, 3);
    EXPECT_TRUE(again->getFrame(1) == a->getFrame(1));
    // A missing frame stays empty; the rest load.
    LogCapture errors(zv::errorLog);
    Ref<AnimatedTexture> longer = AnimatedTexture::load(base, 4);
    EXPECT_TRUE(longer->getFrame(2).isValid());
    EXPECT_TRUE(longer->getFrame(3).isNull());
    // Another extension.
    std::filesystem::copy_file(orange, folder.path("shot_000.TGA"));
    EXPECT_TRUE(AnimatedTexture::load(folder.path("shot_"), 1, ".TGA")->getFrame(0).isValid());
}

TEST_F(AnimatedTextureTest, FrameCountsOverNineHundredNinetyNineAreRefused) {
    LogCapture errors(zv::errorLog);
    EXPECT_TRUE(AnimatedTexture::load("/nonexistent/x_", 1000).isNull());
    EXPECT_EQ(errors.text(), "AnimatedTexture: frame count too big!\n");
    Ref<AnimatedTexture> most = AnimatedTexture::load("/nonexistent/x_", 999);
    ASSERT_TRUE(most.isValid());
    EXPECT_EQ(most->getFrameCount(), 999);
    // The last file asked for is number 998.
    EXPECT_NE(errors.text().find("/nonexistent/x_998.tga"), std::string::npos);
    EXPECT_EQ(errors.text().find("/nonexistent/x_999.tga"), std::string::npos);
}

TEST_F(AnimatedTextureTest, UpdateWrapsTimeIntoOnePass) {
    struct Step {
        float start, step, time;
        int frame;
    };
    // Ten frames over two seconds: 0.2 seconds a frame.
    const Step steps[] = {
        {0.0f, 0.45f, 0.45f, 2}, {0.45f, 1.6f, 0.05f, 0}, {0.0f, -0.5f, 1.5f, 7},
        {0.0f, 2.0f, 0.0f, 0},   {0.0f, 7.1f, 1.1f, 5},   {1.0f, -5.0f, 0.0f, 0},
        {0.0f, 1.99f, 1.99f, 9}, {0.0f, -1e-9f, 0.0f, 0}, {0.0f, 1e30f, std::fmod(1e30f, 2.0f), -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.start << " + " << s.step);
        Ref<AnimatedTexture> a = timing(10, 2.0f);
        a->setTime(s.start);
        a->update(s.step);
        EXPECT_NEAR(a->getTime(), s.time, 1e-5f);
        EXPECT_GE(a->getTime(), 0.0f);
        EXPECT_LT(a->getTime(), 2.0f);
        if (s.frame >= 0) {
            EXPECT_EQ(a->getCurrentFrame(), s.frame);
        }
    }
    Ref<AnimatedTexture> a = timing(10, 2.0f);
    a->setTime(5.0f);
    EXPECT_FLOAT_EQ(a->getTime(), 1.0f);
    EXPECT_EQ(a->getCurrentFrame(), 5);
}

// Without a positive length or frames there is no pass: the animation stands
// at time 0 on frame 0 instead of dividing by zero or looping forever.
TEST_F(AnimatedTextureTest, NoPassStandsStill) {
    const float nan = std::nanf("");
    for (float length : {0.0f, -1.0f, nan}) {
        Ref<AnimatedTexture> a = timing(10, length);
        for (float step : {0.5f, -3.0f, 1e30f}) {
            a->update(step);
            EXPECT_EQ(a->getTime(), 0.0f) << length;
            EXPECT_EQ(a->getCurrentFrame(), 0);
        }
        a->setTime(4.0f);
        EXPECT_EQ(a->getTime(), 0.0f);
    }
    Ref<AnimatedTexture> empty = timing(0, 2.0f);
    empty->update(1.0f);
    EXPECT_EQ(empty->getTime(), 0.0f);
    EXPECT_EQ(empty->getCurrentFrame(), 0);
    EXPECT_TRUE(empty->getFrame(0).isNull());
    empty->bind(); // nothing to bind
    EXPECT_FALSE(empty->needsBind());
    empty->randomizeStart();
    EXPECT_EQ(empty->getFrameCount(), 0);
    // A step that is not a number leaves a valid time.
    Ref<AnimatedTexture> a = timing(10, 2.0f);
    a->update(nan);
    EXPECT_EQ(a->getTime(), 0.0f);
}

TEST_F(AnimatedTextureTest, RandomStartRotatesTheFrames) {
    TestFolder folder("animated-random");
    std::filesystem::copy_file(orange, folder.path("a_000.tga"));
    std::filesystem::copy_file(std::string(CINDERVALE_TEST_DATA) + "/materials/grey.tga",
                               folder.path("a_001.tga"));
    std::filesystem::copy_file(std::string(CINDERVALE_TEST_DATA) + "/materials/halves.tga",
                               folder.path("a_002.tga"));
    Ref<AnimatedTexture> single = AnimatedTexture::load(folder.path("a_"), 1);
    Ref<zv::Texture> only = single->getFrame(0);
    single->randomizeStart();
    EXPECT_TRUE(single->getFrame(0) == only);

    for (std::uint32_t seed : {1u, 7u, 12345u}) {
        Ref<AnimatedTexture> a = AnimatedTexture::load(folder.path("a_"), 3);
        Ref<zv::Texture> before[3] = {a->getFrame(0), a->getFrame(1), a->getFrame(2)};
        zv::globalRandom.state = seed;
        zv::RandomGenerator copy = zv::globalRandom;
        const int offset = copy.rangeInt(0, 2);
        a->randomizeStart();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(a->getFrame((offset + i) % 3) == before[i]) << seed << " " << i;
        EXPECT_EQ(zv::globalRandom.state, copy.state);
    }
}

TEST_F(AnimatedTextureTest, CloneSharesFramesAndTimingFromFrameZero) {
    TestFolder folder("animated-clone");
    Ref<AnimatedTexture> a = AnimatedTexture::load(frames(folder, 4), 4);
    a->setLength(4.0f);
    a->update(2.5f);
    EXPECT_EQ(a->getCurrentFrame(), 2);
    Ref<AnimatedTexture> copy = a->clone();
    EXPECT_EQ(copy->getFrameCount(), 4);
    EXPECT_EQ(copy->getLength(), 4.0f);
    EXPECT_EQ(copy->getTime(), 2.5f);
    EXPECT_EQ(copy->getCurrentFrame(), 0);
    EXPECT_TRUE(copy->getFrame(3) == a->getFrame(3));
    copy->update(0.0f);
    EXPECT_EQ(copy->getCurrentFrame(), 2);
}

} // namespace
