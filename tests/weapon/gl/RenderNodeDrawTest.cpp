// Render nodes drawn in a GL window: a ribbon and a smoke wisp each put
// pixels into a frame buffer through the renderer's node pass, a node
// appended twice draws twice, and a ribbon too short to draw leaves the GL
// state alone.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/FrameBuffer.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "scene/RenderNode.h"
#include "scene/VisibleSet.h"
#include "tests/support/GLTestContext.h"
#include "weapon/RibbonNode.h"
#include "weapon/SmokeNode.h"

namespace {

using zv::Vector4;

constexpr int side = 64;

class RenderNodeDraw : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        zv::Texture::setCompressionEnabled(false);
        colour = zv::createTexture(side, side, GL_RGBA, true, 2);
        ASSERT_TRUE(colour->contextUpload(false));
        target = zv::createFrameBuffer(side, side);
        ASSERT_TRUE(target->attachTexture(colour, GL_COLOR_ATTACHMENT0_EXT));
        target->bind();
        glViewport(0, 0, side, side);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        zv::Matrix4 camera;
        camera.setIdentity();
        zv::setCameraMatrix(camera, false);
        glDisable(GL_DEPTH_TEST);
        clear();
    }
    void TearDown() override {
        set.clear();
        if (target.isValid())
            target->unbind();
        zv::Material::unbindAll();
        zv::ShaderProgram::unbind();
        zv::clearTextureCache();
        zv::forgetBoundTextures();
        zv::releaseRenderGlobals();
        zv::Texture::setCompressionEnabled(true);
    }

    static void clear() {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The summed red of the frame buffer.
    static long redSum() {
        std::vector<unsigned char> pixels(side * side * 4);
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        long sum = 0;
        for (int i = 0; i < side * side; ++i)
            sum += pixels[static_cast<std::size_t>(i) * 4];
        return sum;
    }
    long drawn() {
        clear();
        zv::drawRenderNodes(set.renderNodes, false);
        set.clear();
        return redSum();
    }

    zv::test::GLTestContext context{side, side};
    zv::Ref<zv::Texture> colour;
    zv::Ref<zv::FrameBuffer> target;
    zv::VisibleSet set;
};

TEST_F(RenderNodeDraw, ARibbonDrawsAcrossTheViewAndTwiceWhenAppendedTwice) {
    zv::Ref<zv::RibbonNode> ribbon(new zv::RibbonNode(16, 0.3f));
    // A dim texture, so that two additive passes do not saturate.
    zv::Ref<zv::Texture> grey = zv::createTexture(4, 4, GL_RGBA, true, 2);
    std::memset(grey->getImage()->getData(), 60, grey->getImage()->getDataSize());
    ASSERT_TRUE(grey->contextUpload(false));
    ribbon->setTexture(grey);
    for (int i = 0; i < 8; ++i)
        ribbon->addPoint(Vector4(-2.0f + 0.5f * static_cast<float>(i), 0.0f, -5.0f, 1.0f));
    set.addRenderNode(ribbon.get());
    const long once = drawn();
    EXPECT_GT(once, 0);
    // Additive blending: the same node twice in a frame is brighter.
    set.addRenderNode(ribbon.get());
    set.addRenderNode(nullptr);
    set.addRenderNode(ribbon.get());
    EXPECT_GT(drawn(), once);
}

TEST_F(RenderNodeDraw, ARibbonOfOnePointLeavesTheGLStateAsItFoundIt) {
    const struct {
        bool blend, cull;
    } states[] = {{false, false}, {true, true}, {false, true}};
    for (const auto& c : states) {
        zv::RibbonNode ribbon(4, 1.0f);
        for (int points = 0; points < 3; ++points) {
            c.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            c.cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
            ribbon.draw();
            // Drawn or not, the enable bits are restored.
            EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend) << points;
            EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, c.cull) << points;
            EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_FALSE) << points;
            ribbon.addPoint(Vector4(static_cast<float>(points), 0.0f, -5.0f, 1.0f));
        }
    }
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderNodeDraw, ASmokeWispRisingFromTheMuzzleShows) {
    zv::smokeSettings() = zv::SmokeSettings();
    zv::Ref<zv::SmokeNode> smoke(new zv::SmokeNode);
    smoke->restart(Vector4(0.0f, -1.0f, -4.0f, 1.0f));
    smoke->intensity = 1.0f;
    for (int i = 0; i < 60; ++i) {
        smoke->trackEmitter(Vector4(0.0f, -1.0f, -4.0f, 1.0f), 10.0f / 60.0f);
        smoke->update(1.0f / 60.0f);
    }
    // Brighter than the background, blended at the smoke's opacity.
    zv::smokeSettings().colour = Vector4(1.0f, 1.0f, 1.0f, 1.0f);
    set.addRenderNode(smoke.get());
    EXPECT_GT(drawn(), 0);
    // The debug view draws too, and the node leaves blending as it was.
    zv::smokeSettings().debug = true;
    set.addRenderNode(smoke.get());
    EXPECT_GT(drawn(), 0);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    zv::smokeSettings() = zv::SmokeSettings();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
