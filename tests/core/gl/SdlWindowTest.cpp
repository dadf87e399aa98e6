// The SDL2 video layer on the offscreen driver.
#include "platform/SdlWindow.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string error;
        ASSERT_TRUE(zv::sdlInit(error)) << error;
        static const bool glLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
        (void)glLoaded;
    }
    // SDL and the GL library stay loaded to the end of the process: leaks
    // inside the driver can only be told apart from ours while its code is
    // still mapped.
    void TearDown() override { zv::sdlCloseWindow(video); }
    zv::SdlVideo video;
};

TEST_F(SdlWindowTest, WindowWithCurrentContext) {
    int w = 0, h = 0;
    ASSERT_TRUE(zv::sdlDesktopSize(w, h));
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);

    zv::sdlSetGLAttribute(zv::GLAttribute::DepthSize, 24);
    zv::sdlSetGLAttribute(zv::GLAttribute::SwapControl, 1); // refused headless: no failure
    ASSERT_TRUE(zv::sdlOpenWindow("test", 320, 200, false, true, video)) << zv::sdlError();
    EXPECT_NE(video.window, nullptr);
    EXPECT_NE(video.glContext, nullptr);
    EXPECT_TRUE(zv::sdlMakeCurrent(video));
    int ww = 0, wh = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(video.window), &ww, &wh);
    EXPECT_EQ(ww, 320);
    EXPECT_EQ(wh, 200);
    zv::sdlSwapWindow(video.window);

    // A failed try keeps the window that was open.
    void* before = video.window;
    EXPECT_FALSE(zv::sdlOpenWindow("test", 20000, 20000, false, false, video));
    EXPECT_FALSE(zv::sdlError().empty());
    EXPECT_EQ(video.window, before);
    EXPECT_TRUE(zv::sdlMakeCurrent(video));

    zv::sdlCloseWindow(video);
    EXPECT_EQ(video.window, nullptr);
    EXPECT_FALSE(zv::sdlMakeCurrent(video));
}

TEST_F(SdlWindowTest, HeadlessGammaAndBoxes) {
    ASSERT_TRUE(zv::sdlOpenWindow("test", 64, 64, false, false, video)) << zv::sdlError();
    std::uint16_t r[256], g[256], b[256];
    // The offscreen driver reports a ramp but cannot set one.
    EXPECT_TRUE(zv::sdlGetGammaRamp(video.window, r, g, b));
    EXPECT_FALSE(zv::sdlSetGammaRamp(video.window, r, g, b));
    EXPECT_FALSE(zv::sdlSetGammaRamp(nullptr, r, g, b));
    // Never blocks headless.
    EXPECT_EQ(zv::sdlAskYesNo(nullptr, "Cindervale", "Start anyway?"), zv::BoxAnswer::NotShown);
}

TEST_F(SdlWindowTest, CloseRequestIsTakenOnce) {
    EXPECT_FALSE(zv::sdlTakeCloseRequest());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    SDL_FlushEvent(SDL_QUIT); // the input layer would drop it
    EXPECT_TRUE(zv::sdlTakeCloseRequest());
    EXPECT_FALSE(zv::sdlTakeCloseRequest());
}

} // namespace
