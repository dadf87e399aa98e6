// The performance display drawn into a hidden window, and its GPU mode with
// the driver's own timer queries.

#include "states/PerfHUDDraw.h"
#include "core/PerfHUD.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using zv::PerfHUD;

constexpr int size = 512;

class PerfHUDDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        // The fonts' glyph sheets are in the build's base/.
        std::filesystem::current_path(CINDERVALE_BUILD_DIR);
        zv::installGLPerfHUDBackend();
        glViewport(0, 0, size, size);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        PerfHUD::level = 0;
        PerfHUD::setDefaultBackend(nullptr);
    }
    // Red of the pixel at x, y from the top-left.
    int redAt(int x, int yFromTop) {
        unsigned char pixel[4] = {};
        glReadPixels(x, size - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return pixel[0];
    }
    zv::test::GLTestContext context{size, size};
};

TEST_F(PerfHUDDrawTest, OverlayOverTheSceneAndStateRestored) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

    PerfHUD::level = 0;
    zv::drawPerfHUD();
    EXPECT_EQ(redAt(60, 19), 255);

    PerfHUD::level = 2;
    zv::drawPerfHUD();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The header box: grey 0.2 at alpha 0.65 over white, right of its text.
    EXPECT_NEAR(redAt(60, 19), 122, 3);
    EXPECT_EQ(redAt(300, 19), 255);

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    float colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[1], 1.0f);
    EXPECT_EQ(colour[2], 1.0f);
    EXPECT_EQ(colour[3], 1.0f);
}

// Level 3 on the real driver: the passes' queries come back some frames
// later, are added to their timers, and do not pile up. On a driver whose
// queries are not used (Mesa's tiling software renderer) each pass is timed
// whole by the clock instead, on a machine that may be busy.
TEST_F(PerfHUDDrawTest, TimerQueriesMeasureTheGpu) {
    if (!zv::hasTimerQuery())
        GTEST_SKIP() << "the driver offers no timer queries";
    PerfHUD::level = 3;
    PerfHUD::endFrame();
    std::size_t most = 0;
    for (int frame = 0; frame < 12; ++frame) {
        PerfHUD::beginFrame();
        PerfHUD::beginTimer(PerfHUD::timerMeshes);
        glColor4f(0.3f, 0.4f, 0.5f, 1.0f);
        for (int i = 0; i < 20; ++i)
            glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
        PerfHUD::endTimer(PerfHUD::timerMeshes);
        PerfHUD::beginTimer(PerfHUD::timerPostFx); // not GPU-flagged: the clock
        PerfHUD::endTimer(PerfHUD::timerPostFx);
        zv::drawPerfHUD();
        PerfHUD::endFrame();
        PerfHUD::postFrame();
        glFinish();
        most = std::max(most, PerfHUD::liveQueryCount());
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_GT(PerfHUD::timer(PerfHUD::timerMeshes).time, 0.0);
    EXPECT_LT(PerfHUD::timer(PerfHUD::timerMeshes).time, 12.0) << "under a second a frame";
    EXPECT_LE(most, 2u);
}

// Level 2 on the real driver, through the renderer's brackets: with usable
// timer queries each pass's row holds the GPU's time read back from them,
// unmarked; without them (Mesa's tiling software renderer, whose queries do
// not keep to their pass) the CPU clock times the pass and its row is
// marked.
TEST_F(PerfHUDDrawTest, DetailedLevelReadsPassesFromQueriesOrMarksTheClock) {
    PerfHUD::level = 2;
    PerfHUD::endFrame();
    const bool queries = zv::glTimerQueriesUsed();
    std::size_t most = 0;
    // Two windows of averages: the first frames' queries arrive late.
    for (int frame = 0; frame < 2 * PerfHUD::framesPerAverage; ++frame) {
        PerfHUD::beginFrame();
        PerfHUD::beginTimer(PerfHUD::timerRender);
        PerfHUD::beginTimer(PerfHUD::timerRender, PerfHUD::timerMeshes);
        glColor4f(0.3f, 0.4f, 0.5f, 1.0f);
        for (int i = 0; i < 10; ++i)
            glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
        PerfHUD::endTimer(PerfHUD::timerRender, PerfHUD::timerMeshes);
        PerfHUD::endTimer(PerfHUD::timerRender);
        PerfHUD::endFrame();
        PerfHUD::postFrame();
        glFinish();
        most = std::max(most, PerfHUD::liveQueryCount());
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const PerfHUD::Timer& meshes = PerfHUD::timer(PerfHUD::timerMeshes);
    EXPECT_GT(meshes.shown, 0.0);
    EXPECT_LT(meshes.shown, 1.0) << "under a second a frame";
    EXPECT_EQ(meshes.shownOnCpu, !queries);
    if (queries)
        EXPECT_GT(most, 0u) << "the pass was timed by a query";
    else
        EXPECT_EQ(most, 0u);
}

} // namespace
