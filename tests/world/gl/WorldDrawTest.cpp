// Drawing the world: the white first frames of a level, the level renderer's
// frame or a black clear, and the failure overlay's countdown.

#include "world/WorldDraw.h"

#include <gtest/gtest.h>

#include <array>

#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderOptions.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

class WorldDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        glViewport(0, 0, 16, 16);
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        // The level's renderer clears to red before it draws the (empty)
        // sets, with no post effects.
        kept = zv::renderOptions;
        zv::renderOptions.post = false;
        zv::renderOptions.clearColor[0] = 1.0f;
    }
    void TearDown() override {
        zv::renderOptions = kept;
        zv::worldVariables.renderWorld = true;
        zv::missionFailed = false;
        zv::unloadLevel(false);
        // The renderer's programs and textures belong to this test's context.
        zv::Material::unbindAll();
        zv::clearMaterialCache();
        zv::clearTextureCache();
        zv::clearShaderCaches();
        zv::forgetBoundTextures();
    }
    static std::array<unsigned char, 4> centre() {
        std::array<unsigned char, 4> pixel{};
        glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }

    zv::test::GLTestContext context{16, 16};
    zv::Ref<zv::Level> level;
    zv::RenderOptions kept;
};

TEST_F(WorldDrawTest, FirstFramesAreWhiteThenTheWorldIsDrawn) {
    using Pixel = std::array<unsigned char, 4>;
    // "whitey" is 4: frames 0 to 3 only clear to white.
    for (std::int32_t frame = 0; frame < 4; ++frame) {
        zv::worldFrameCount = frame;
        zv::renderWorld();
        EXPECT_EQ(centre(), (Pixel{255, 255, 255, 255})) << frame;
    }
    zv::worldFrameCount = 4;
    zv::renderWorld();
    EXPECT_EQ(centre()[0], 255);
    EXPECT_EQ(centre()[1], 0);

    // "render.world" off: the frame is cleared black.
    zv::worldVariables.renderWorld = false;
    zv::renderWorld();
    EXPECT_EQ(centre(), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WorldDrawTest, FailureOverlayCountsFromItsEdge) {
    zv::worldFrameCount = 10;
    zv::missionFailed = true;
    zv::renderWorld();
    EXPECT_EQ(zv::failureOverlayCountdown(), 15.0f);
    zv::countDownFailureOverlay(1.0f);
    zv::renderWorld();
    EXPECT_EQ(zv::failureOverlayCountdown(), 14.0f) << "only the edge restarts it";
    zv::missionFailed = false;
    zv::renderWorld();
    zv::missionFailed = true;
    zv::renderWorld();
    EXPECT_EQ(zv::failureOverlayCountdown(), 15.0f);
    // Debug overlays draw without GL errors.
    zv::worldVariables.debug = true;
    zv::frustumUpdate = false;
    zv::drawWorldDebug();
    zv::worldVariables.debug = false;
    zv::frustumUpdate = true;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
