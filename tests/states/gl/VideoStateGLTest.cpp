// The video state with a real movie: pictures come when due, late ones are
// dropped, the picture is drawn between bars, a fresh entry starts again at
// the first picture and the end opens the menu.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "states/VideoState.h"
#include "platform/MovieDecoder.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "sound/SoundDevice.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestFolder.h"
#include "tests/sound/FakeAudioDriver.h"
#include "tests/support/ScriptedInput.h"

#include <cstring>

namespace {

class MenuStub : public velk::State {
public:
    void enter() override { ++entered; }
    int entered = 0;
};

// Hands out the events of the next frame at each pump.
using ScriptedInput = zv::test::QueuedInput;

constexpr int rate = 24;
constexpr double period = 1.0 / rate;

class VideoStateGL : public ::testing::Test {
protected:
    VideoStateGL() : context(64, 36), folder("video_state_gl", true) {}

    void SetUp() override {
        if (!context.ok())
            GTEST_SKIP() << "no GL context";
        std::string fault;
        std::filesystem::create_directories(folder.path("base/video"));
        ASSERT_TRUE(zv::writeSampleMovie(folder.path("base/video/trailer1.bik"), 64, 48, 10, rate,
                                         fault))
            << fault;
        std::filesystem::create_directories(folder.path("base/shaders"));
        for (const char* name : {"YcRcB_to_RGB.vert", "YcRcB_to_RGB.frag"})
            std::filesystem::copy_file(std::string(CINDERVALE_SOURCE_DIR) + "/data/base/shaders/" + name,
                                       folder.path(std::string("base/shaders/") + name));
        kernel = velk::Kernel::instance();
        kernel->addState("MenuState", &menu);
        kernel->addState("VideoState", &video);
        zv::setInputTranslator(&input);
        // Errors left by making the context are not ours.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        zv::setInputTranslator(nullptr);
        if (kernel && kernel->top() == &video)
            video.leave();
        velk::Kernel::destroyInstance();
        // Programs are cached per process; the next test has a new context.
        zv::clearShaderCaches();
    }

    zv::test::GLTestContext context;
    zv::test::TestFolder folder;
    velk::Kernel* kernel = nullptr;
    MenuStub menu;
    zv::VideoState video;
    ScriptedInput input;
};

TEST_F(VideoStateGL, PicturesComeWhenDueAndLateOnesAreDropped) {
    ASSERT_TRUE(kernel->push("VideoState"));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(video.isMovieOpen());
    EXPECT_NE(video.textureY, 0u);
    video.update(0.0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_FALSE(video.waiting);
    EXPECT_EQ(video.currentFrame(), 0);
    EXPECT_GE(video.pitchY, 64);
    video.update(period * 0.5);
    EXPECT_TRUE(video.waiting);
    EXPECT_EQ(video.currentFrame(), 0);
    video.update(period * 0.6);
    EXPECT_FALSE(video.waiting);
    EXPECT_EQ(video.currentFrame(), 1);
    // A long stall: pictures 2 and 3 are late, 4 is shown.
    video.update(period * 3.0);
    EXPECT_EQ(video.currentFrame(), 4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(VideoStateGL, EnteringAgainStartsAtTheFirstPicture) {
    ASSERT_TRUE(kernel->push("VideoState"));
    video.update(0.0);
    video.update(period * 5.5);
    EXPECT_EQ(video.currentFrame(), 5);
    video.leave();
    EXPECT_EQ(video.textureY, 0u);
    video.enter();
    video.update(0.0);
    EXPECT_EQ(video.currentFrame(), 0);
}

TEST_F(VideoStateGL, MotionDoesNotSkipAKeyDoes) {
    ASSERT_TRUE(kernel->push("VideoState"));
    video.update(0.0);
    input.next = {{6, 30.0f}, {7, 4.0f}, {30, 1.0f}, {35, 1.0f}};
    video.postFrame();
    EXPECT_EQ(kernel->top(), &video);
    input.next = {{6, 30.0f}, {80, 1.0f}};
    video.postFrame();
    EXPECT_EQ(kernel->top(), &menu);
    EXPECT_FALSE(video.isMovieOpen());
}

TEST_F(VideoStateGL, TheEndOfTheMovieOpensTheMenu) {
    ASSERT_TRUE(kernel->push("VideoState"));
    for (int frame = 0; frame < 40 && kernel->top() == &video; ++frame) {
        video.update(period);
        video.postFrame();
    }
    EXPECT_EQ(kernel->top(), &menu);
    EXPECT_EQ(menu.entered, 1);
}

TEST_F(VideoStateGL, AFourThirdsMovieOnAWideScreenHasPillarBars) {
    glViewport(0, 0, 64, 36);
    zv::setViewportSize(64, 36);
    ASSERT_TRUE(kernel->push("VideoState"));
    video.update(0.0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    video.render();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // 16:9 screen, 4:3 picture: w = 4/3 of a screen 16/9 wide leaves
    // (16/9 - 4/3) / 2 / (16/9) = 1/8 of the width on each side: 8 pixels.
    std::vector<unsigned char> row(64 * 4);
    glReadPixels(0, 18, 64, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    auto lit = [&](int x) { return row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2] > 30; };
    for (int x : {0, 3, 6, 57, 60, 63})
        EXPECT_FALSE(lit(x)) << x;
    for (int x : {10, 20, 32, 44, 53})
        EXPECT_TRUE(lit(x)) << x;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The same movie with a tone, played on a recording sound device.
class VideoSoundGL : public VideoStateGL {
protected:
    static constexpr int tone = 300;
    // Two seconds: longer than the buffers hold.
    static constexpr int pictures = 48;
    void SetUp() override {
        VideoStateGL::SetUp();
        if (IsSkipped())
            return;
        std::string fault;
        ASSERT_TRUE(zv::writeSampleMovie(folder.path("base/video/trailer1.bik"), 64, 48, pictures, rate, fault,
                                         tone))
            << fault;
        zv::shutdownSound();
        zv::setAudioDriver(&fake);
        ASSERT_TRUE(zv::initSound());
    }
    void TearDown() override {
        VideoStateGL::TearDown();
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
    }
    std::uint32_t source() const { return fake.played.empty() ? 0 : fake.played[0]; }
    // Every sample queued on the movie's source so far, oldest first; the
    // played blocks taken off the queue were recorded when they went.
    std::vector<std::int16_t> queued() {
        std::vector<std::int16_t> all = gone;
        for (std::uint32_t buffer : fake.sources[source()].queue) {
            const auto& data = fake.buffers[buffer].data;
            const std::size_t at = all.size();
            all.resize(at + data.size() / 2);
            std::memcpy(all.data() + at, data.data(), data.size());
        }
        return all;
    }
    // The device plays n blocks (they are recorded before their buffers are
    // filled again).
    void play(int n) {
        auto& s = fake.sources[source()];
        for (int i = 0; i < n && i < static_cast<int>(s.queue.size()); ++i) {
            const auto& data = fake.buffers[s.queue[static_cast<std::size_t>(i)]].data;
            const std::size_t at = gone.size();
            gone.resize(at + data.size() / 2);
            std::memcpy(gone.data() + at, data.data(), data.size());
        }
        s.processed = n;
    }

    zv::test::FakeAudioDriver fake;
    std::vector<std::int16_t> gone;
};

TEST_F(VideoSoundGL, TheToneIsQueuedInOrderAndThePicturesFollowIt) {
    ASSERT_TRUE(kernel->push("VideoState"));
    ASSERT_TRUE(video.sound().isActive());
    ASSERT_NE(source(), 0u);
    const long total = static_cast<long>(pictures) * zv::sampleMovieAudioRate / rate;
    std::vector<std::int16_t> expected(static_cast<std::size_t>(total));
    for (long n = 0; n < total; ++n)
        expected[static_cast<std::size_t>(n)] = zv::sampleMovieTone(n, tone);

    // Entry fills every buffer, a tenth of a second each.
    const std::size_t block = zv::sampleMovieAudioRate / 10;
    std::vector<std::int16_t> heard = queued();
    ASSERT_EQ(heard.size(), block * zv::MovieSound::bufferCount);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), expected.begin()));

    // The device has played two blocks and a quarter of the third: the
    // picture due at 0.225 s is shown whatever the frame time said.
    video.update(0.0);
    play(2);
    fake.sources[source()].sampleOffset = static_cast<int>(block / 4);
    video.update(0.001);
    EXPECT_NEAR(video.clock(), 0.225, 1e-4);
    EXPECT_EQ(video.currentFrame(), static_cast<int>(0.225 * rate));

    // Played to the end: every sample went out once, in order.
    for (int round = 0; round < 40 && queued().size() < expected.size(); ++round) {
        play(static_cast<int>(fake.sources[source()].queue.size()));
        fake.sources[source()].sampleOffset = 0;
        video.update(0.001);
    }
    EXPECT_EQ(queued(), expected);
}

TEST_F(VideoSoundGL, LeavingStopsTheSoundAndGivesTheSourceBack) {
    const int freeStreams = zv::getFreeSourceCount(true);
    ASSERT_TRUE(kernel->push("VideoState"));
    EXPECT_EQ(zv::getFreeSourceCount(true), freeStreams - 1);
    video.leave();
    EXPECT_FALSE(video.sound().isActive());
    EXPECT_EQ(zv::getFreeSourceCount(true), freeStreams);
    EXPECT_EQ(fake.sources[source()].state, zv::SourceState::Stopped);
}

TEST_F(VideoStateGL, AMovieWithoutSoundRunsOnTheFrameClock) {
    ASSERT_TRUE(kernel->push("VideoState"));
    EXPECT_FALSE(video.sound().isActive());
    video.update(0.0);
    video.update(period * 2.5);
    EXPECT_NEAR(video.clock(), period * 2.5, 1e-9);
    EXPECT_EQ(video.currentFrame(), 2);
}

} // namespace
