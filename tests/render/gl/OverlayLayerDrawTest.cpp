// Overlay layers drawn through the GL: the fade read back from the frame,
// the darkening blend, the kept aspect and the state left behind.

#include "render/OverlayLayer.h"

#include <gtest/gtest.h>

#include "render/GL.h"
#include "render/ImageResource.h"
#include "render/RenderGlobals.h"
#include "tests/support/GLTestContext.h"

namespace {

using zv::Ref;

class OverlayLayerDrawTest : public testing::Test {
protected:
    static void SetUpTestSuite() { context = new zv::test::GLTestContext(64, 64); }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(context->ok()) << context->error();
        glViewport(0, 0, 64, 64);
        zv::forgetBoundTextures();
    }
    void TearDown() override {
        zv::clearOverlayLayers(zv::getBlurLayers());
        zv::clearOverlayLayers(zv::getColorLayers());
        zv::setAppSettings(zv::AppSettings());
        zv::forgetBoundTextures();
    }
    // A 2 x 1 texture: the left texel, then the right, drawn unfiltered.
    static Ref<zv::Texture> texels(std::uint32_t left, std::uint32_t right) {
        Ref<zv::Texture> t = zv::createTexture(2, 1, GL_RGBA, true, 2);
        std::uint8_t* data = t->getImage()->getData();
        for (int i = 0; i < 4; ++i) {
            data[i] = static_cast<std::uint8_t>(left >> (24 - 8 * i));
            data[4 + i] = static_cast<std::uint8_t>(right >> (24 - 8 * i));
        }
        t->setFilters(GL_NEAREST, GL_NEAREST);
        t->contextUpload(false);
        return t;
    }
    static void clear(float grey) {
        glClearColor(grey, grey, grey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    static std::uint32_t pixel(int x, int y) {
        std::uint8_t p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    }
    static int red(int x, int y) { return static_cast<int>(pixel(x, y) >> 24); }

    static inline zv::test::GLTestContext* context = nullptr;
};

TEST_F(OverlayLayerDrawTest, TimedLayerFadesOverTheFrame) {
    Ref<zv::Texture> white = texels(0xFFFFFFFF, 0xFFFFFFFF);
    Ref<zv::ColorLayer> layer = zv::pushColorLayer(white, 2.0f, 0x03020303u);
    auto& stack = zv::getColorLayers();
    const float expected[] = {255, 128, 0};
    for (float shade : expected) {
        clear(0.0f);
        zv::drawOverlayLayers(stack);
        EXPECT_NEAR(red(10, 10), shade, 2);
        EXPECT_NEAR(red(60, 50), shade, 2);
        zv::updateOverlayLayers(stack, 1.0f);
    }
    // Once past its time it is gone: the frame stays as cleared.
    zv::updateOverlayLayers(stack, 1.0f);
    EXPECT_TRUE(stack.empty());
    clear(0.0f);
    zv::drawOverlayLayers(stack);
    EXPECT_EQ(red(32, 32), 0);
}

TEST_F(OverlayLayerDrawTest, DarkeningBlendFadesTheColourItself) {
    Ref<zv::Texture> white = texels(0xFFFFFFFF, 0xFFFFFFFF);
    // Destination times one minus the source colour.
    Ref<zv::ColorLayer> layer = zv::pushColorLayer(white, 2.0f, 0x00000301);
    zv::updateOverlayLayers(zv::getColorLayers(), 1.0f);
    clear(1.0f);
    zv::drawOverlayLayers(zv::getColorLayers());
    EXPECT_NEAR(red(32, 32), 128, 2);
    // Hidden layers are not drawn.
    layer->setVisible(false);
    clear(1.0f);
    zv::drawOverlayLayers(zv::getColorLayers());
    EXPECT_EQ(red(32, 32), 255);
}

// On a 16:9 window a kept-aspect layer's u runs from -0.389 to 1.389: near
// the left edge the repeated texture shows its right texel.
TEST_F(OverlayLayerDrawTest, KeptAspectWidensTheTextureRange) {
    zv::AppSettings settings;
    settings.width = 1600;
    settings.height = 900;
    zv::setAppSettings(settings);
    Ref<zv::Texture> halves = texels(0xFF0000FF, 0x00FF00FF);
    Ref<zv::BlurLayer> layer = zv::pushBlurLayer(halves, -1.0f);
    clear(0.0f);
    zv::drawOverlayLayers(zv::getBlurLayers());
    EXPECT_EQ(pixel(6, 32), 0xFF0000FFu); // u 0.1: the left texel
    EXPECT_EQ(pixel(58, 32), 0x00FF00FFu);
    layer->setKeepAspect(true);
    clear(0.0f);
    zv::drawOverlayLayers(zv::getBlurLayers());
    EXPECT_EQ(pixel(6, 32), 0x00FF00FFu);  // u -0.21 repeats to 0.79
    EXPECT_EQ(pixel(32, 32), 0x00FF00FFu); // the middle of the texture lands at the centre
    EXPECT_EQ(pixel(31, 32), 0xFF0000FFu);
    EXPECT_EQ(pixel(58, 32), 0xFF0000FFu); // u 1.21 repeats to 0.21
    // Drawing leaves depth testing and texturing as they were.
    glEnable(GL_DEPTH_TEST);
    zv::drawOverlayLayers(zv::getBlurLayers());
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glDisable(GL_DEPTH_TEST);
}

} // namespace
