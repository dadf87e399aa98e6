// The loading screen's frame in a hidden window: the driver has finished
// drawing it before it is presented, while the level loads and during the
// fade alike. Left queued, these frames pile up behind an off-screen
// surface's present, and the driver keeps what the queue took: the game's
// memory grew with every level loaded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Texture.h"
#include "states/LoadingState.h"
#include "states/SDLBootState.h"
#include "tests/support/GLTestContext.h"

namespace {

std::vector<std::string> events;
decltype(epoxy_glFinish) realFinish = nullptr;

void recordFinish() {
    events.push_back("finish");
    realFinish();
}

void recordPresent() {
    events.push_back("present");
}

class LoadingScreenGL : public ::testing::Test {
protected:
    void SetUp() override {
        if (!context.ok())
            GTEST_SKIP() << "no GL context";
        savedSettings = zv::getAppSettings();
        zv::AppSettings settings = savedSettings;
        settings.width = 64;
        settings.height = 64;
        zv::setAppSettings(settings);
        savedHook = zv::swapBuffersHook;
        zv::swapBuffersHook = recordPresent;
        // Resolved once through epoxy's own pointer before it is replaced.
        glFinish();
        realFinish = epoxy_glFinish;
        epoxy_glFinish = recordFinish;
        events.clear();
    }
    void TearDown() override {
        if (!context.ok())
            return;
        epoxy_glFinish = realFinish;
        zv::swapBuffersHook = savedHook;
        zv::setAppSettings(savedSettings);
        events.clear();
    }

    zv::test::GLTestContext context{64, 64};
    zv::AppSettings savedSettings;
    void (*savedHook)() = nullptr;
};

TEST_F(LoadingScreenGL, EachFrameIsFinishedBeforeItIsPresented) {
    zv::LoadingState state;
    state.briefingImage = zv::createTexture(16, 8, GL_RGBA, true, 2);
    ASSERT_TRUE(state.briefingImage.isValid());
    // Loading (bands, trivia rules) and waiting for the key (the fade).
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "waiting for the key" : "loading");
        state.waitingForKey = waiting;
        events.clear();
        for (int frame = 0; frame < 3; ++frame)
            state.render();
        EXPECT_EQ(events, (std::vector<std::string>{"finish", "present", "finish", "present", "finish", "present"}));
    }
    state.briefingImage->contextRelease();
}

} // namespace
