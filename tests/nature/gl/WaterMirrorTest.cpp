// A water's mirror drawn through the renderer's reflection pass with the
// game's water hooks: only the part of the reflection target the surface
// can read is drawn, the rest keeps what it held, a surface out of view
// draws no mirror, and the pass leaves no scissor behind for the post
// passes that share the target.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "nature/Nature.h"
#include "nature/WaterSurface.h"
#include "render/FrameBuffer.h"
#include "render/GL.h"
#include "render/RenderOptions.h"
#include "render/Shader.h"
#include "scene/Renderer.h"
#include "scene/VisibleSet.h"
#include "tests/support/FirstDraw.h"
#include "tests/scene/gl/RendererFixture.h"
#include "tests/scene/gl/SceneFixtures.h"

namespace {

using zv::PixelRect;
using zv::Ref;

class WaterMirrorTest : public zv::test::RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        zv::installNaturePasses();
        renderer.createRenderTargets();
        ASSERT_TRUE(renderer.reflectionFrameBuffer.isValid());
        // The eye at (0, 0, 4) looking down -z, 90 degrees, near plane at 1.
        zv::test::placeCamera(4.0f);
        water.halfWidth = 1.0f;
        water.halfDepth = 1.0f;
        water.reflectionMag[0] = 0.04f;
        water.reflectionMag[1] = 0.052f;
        set.waters.append(&water);
        set.nearestWater = &water;
        renderer.visibleSet = renderer.currentSet = &set;
        // Nothing but the mirror's own clear is drawn.
        options.meshes = options.treeLeaves = options.treeTrunks = options.sky = false;
    }
    void TearDown() override {
        set.clear();
        RendererFixture::TearDown();
    }

    // The reflection target painted red, then the mirror drawn with a blue
    // clear; its pixels after, RGB bytes, rows from the bottom.
    std::vector<std::uint8_t> mirrorOverRed() {
        renderer.reflectionFrameBuffer->bind();
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.reflectionFrameBuffer->unbind();
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        renderer.renderReflection(options, false);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        Ref<zv::ImageResource> image = renderer.reflectionTarget->contextDownload(GL_RGB, 2, 0);
        if (image.isNull())
            return {};
        return {image->getData(), image->getData() + 3 * image->getWidth() * image->getHeight()};
    }

    zv::WaterSurface water;
    zv::VisibleSet set;
    zv::RenderOptions options;
    zv::Renderer renderer;
};

TEST_F(WaterMirrorTest, OnlyThePartTheSurfaceReadsIsDrawn) {
    // A small pond ahead and below: its middle lands at about a third up the
    // view, a little off its middle to the right.
    water.setPosition(zv::Vector4(0.5f, -2.0f, -2.0f, 1.0f));
    const int width = renderer.reflectionFrameBuffer->getWidth(),
              height = renderer.reflectionFrameBuffer->getHeight();
    const PixelRect area = renderer.mirrorScissor();
    ASSERT_FALSE(area.empty());
    EXPECT_LT(area.width * area.height, width * height / 2);
    const std::vector<std::uint8_t> pixels = mirrorOverRed();
    ASSERT_EQ(pixels.size(), std::size_t(3 * width * height));
    int drawn = 0, kept = 0, wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &pixels[std::size_t(3 * (y * width + x))];
            const bool inside =
                x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
            const bool blue = p[0] == 0 && p[2] == 255, red = p[0] == 255 && p[2] == 0;
            drawn += inside && blue;
            kept += !inside && red;
            wrong += inside ? !blue : !red;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(drawn, area.width * area.height);
    EXPECT_EQ(kept, width * height - area.width * area.height);
    // Where the pond's middle is seen, the mirror is drawn: (0.5, -2, -2)
    // is 6 ahead of the eye, so at (0.5 / 6, -2 / 6) of the half view.
    const int cx = int((0.5f / 6.0f * 0.5f + 0.5f) * float(width));
    const int cy = int((-2.0f / 6.0f * 0.5f + 0.5f) * float(height));
    EXPECT_EQ(pixels[std::size_t(3 * (cy * width + cx)) + 2], 255);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// The unseen start frames draw a ripple of no strength at the surface's
// centre while none is running, so that the first splash finds the
// ripples' code made; it shows nothing. A surface below the eye drawn
// without and with it: what it sends and what it shows.
TEST_F(WaterMirrorTest, AFadedRippleIsSentAndShowsNothing) {
    ASSERT_TRUE(zv::loadWaterShaders());
    water.setPosition(zv::Vector4(0.0f, -1.0f, 0.0f, 1.0f));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    auto draw = [&](bool fadedRipple) {
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        zv::test::sendEmptyBatches();
        const GLuint sent = zv::test::primitivesSent([&] { water.drawSurface(false, {}, false, fadedRipple); });
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(viewport[2]) * viewport[3] * 4);
        glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return std::make_pair(sent, pixels);
    };
    const auto plain = draw(false), faded = draw(true);
    EXPECT_GT(faded.first, plain.first);
    EXPECT_TRUE(faded.second == plain.second);
    // A surface with a ripple running draws that one alone.
    ASSERT_TRUE(water.addSplash(0.0f, 0.0f, 1.0f, 1.0f, false));
    EXPECT_EQ(draw(true).first, draw(false).first);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    zv::ShaderProgram::unbind();
}

TEST_F(WaterMirrorTest, ASurfaceOutOfViewDrawsNoMirror) {
    // Behind the eye.
    water.setPosition(zv::Vector4(0.0f, -2.0f, 10.0f, 1.0f));
    EXPECT_TRUE(renderer.mirrorScissor().empty());
    const std::vector<std::uint8_t> pixels = mirrorOverRed();
    ASSERT_FALSE(pixels.empty());
    for (std::size_t i = 0; i < pixels.size(); i += 3)
        ASSERT_EQ(pixels[i], 255) << i / 3;
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

} // namespace
