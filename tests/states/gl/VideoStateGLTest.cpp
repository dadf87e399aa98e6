// The video state with a real movie: pictures come when due, late ones are
// dropped, the picture is drawn between bars, a fresh entry starts again at
// the first picture and the end opens the menu.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/states/VideoState.h"
#include "platform/MovieDecoder.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestFolder.h"

namespace {

class MenuStub : public velk::State {
public:
    void enter() override { ++entered; }
    int entered = 0;
};

// Hands out the events of the next frame at each pump.
class ScriptedInput : public zv::InputTranslator {
public:
    void pump() override {
        clearEvents();
        for (const zv::InputEvent& e : next)
            pushEvent(e);
        next.clear();
    }
    std::vector<zv::InputEvent> next;
};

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

} // namespace
