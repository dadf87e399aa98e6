// Shadow maps against the GL driver of this machine: the fitted range, the
// map's size and reuse, and the baked map's sizes and result.

#include "render/ShadowMap.h"
#include "render/GL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/GLCaps.h"
#include "render/ImageResource.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"

namespace {

using zv::Matrix4;
using zv::Ref;
using zv::Texture;
using zv::Vector4;

// A driver of the GL 1.4 kind: frame buffers, no non-power-of-two textures.
class OldDriver : public zv::GLDriverInfo {
public:
    std::string readString(zv::GLString which) override {
        switch (which) {
        case zv::GLString::Vendor:
            return "Mesa";
        case zv::GLString::Renderer:
            return "old";
        case zv::GLString::Version:
            return "1.4";
        default:
            return "GL_EXT_framebuffer_object GL_ARB_depth_texture";
        }
    }
    float readMaxTextureAnisotropy() override { return 1.0f; }
};

bool allFinite(const Matrix4& m) {
    for (float e : m.M)
        if (!std::isfinite(e))
            return false;
    return true;
}

// Rows: right, up, back, position.
Matrix4 cameraMatrix(const Vector4& right, const Vector4& up, const Vector4& back, const Vector4& position) {
    Matrix4 m;
    m.setAxes(right, up, back, {position.x, position.y, position.z});
    return m;
}

class ShadowMapGLTest : public testing::Test {
protected:
    static void SetUpTestSuite() { context = new zv::test::GLTestContext(); }
    static void TearDownTestSuite() {
        zv::clearTextureCache();
        delete context;
        context = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(context->ok()) << context->error();
        zv::setGLDriverInfo(nullptr);
    }
    void TearDown() override {
        zv::setGLDriverInfo(nullptr);
        EXPECT_EQ(zv::frameBufferBindDepth(), 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    static zv::test::GLTestContext* context;
};
zv::test::GLTestContext* ShadowMapGLTest::context = nullptr;

TEST_F(ShadowMapGLTest, RangeShrinksWhenLookingAlongTheLight) {
    zv::ShadowMap map;
    EXPECT_EQ(map.getRange(), 0.0f);
    const Vector4 sun(0, -2, 0, 0);
    const float d = 300.0f;
    struct Case {
        const char* what;
        Matrix4 camera;
        float range;
    } cases[] = {
        // Looking level, at right angles to the light: the whole distance.
        {"level", cameraMatrix({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 2, 5, 1}), d},
        // Straight down along the light: 35 %.
        {"down", cameraMatrix({1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {5, 20, 5, 1}), 0.35f * d},
        // 60 degrees below level: c = sin 60.
        {"steep", cameraMatrix({1, 0, 0, 0}, {0, 0.5f, -0.8660254f, 0}, {0, 0.8660254f, 0.5f, 0}, {0, 10, 0, 1}),
         d * (0.35f + 0.65f * std::pow(1.0f - 2.0f * (0.8660254f - 0.5f), 9.0f))},
    };
    for (const Case& c : cases) {
        map.render(c.camera, 60.0f, d, 1.5f, sun, 256);
        map.end();
        EXPECT_NEAR(map.getRange(), c.range, 1e-3f * d) << c.what;
        EXPECT_TRUE(allFinite(map.getMatrix())) << c.what;
    }
    // Straight along the light the near offset divides by 0.00001.
    map.render(cases[1].camera, 60.0f, d, 1.5f, sun, 256);
    map.end();
    EXPECT_NEAR(map.getNearOffset(), (0.2f + std::sqrt(0.2f * 0.35f * d)) * 1.5f / 0.00001f,
                1e-3f * map.getNearOffset());

    // A point in view within the range lands on the map.
    map.render(cases[2].camera, 60.0f, d, 1.5f, sun, 256);
    map.end();
    Vector4 p(0, 10 - 0.8660254f * 30, -0.5f * 30, 1);
    p.transform(map.getMatrix());
    EXPECT_GT(p.w, 0.0f);
    EXPECT_TRUE(p.x / p.w > 0.0f && p.x / p.w < 1.0f) << p.x / p.w;
    EXPECT_TRUE(p.y / p.w > 0.0f && p.y / p.w < 1.0f) << p.y / p.w;
}

TEST_F(ShadowMapGLTest, SizeRoundsDownWithoutNonPowerOfTwoAndIsKept) {
    OldDriver old;
    zv::setGLDriverInfo(&old);
    ASSERT_FALSE(zv::hasNonPowerOfTwoTextures());
    zv::ShadowMap map;
    const Matrix4 camera = cameraMatrix({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 2, 0, 1});
    map.render(camera, 60.0f, 300.0f, 1.0f, {0, -1, 0.5f, 0}, 1000);
    // Bound for drawing, with a depth-only target.
    EXPECT_EQ(zv::frameBufferBindDepth(), 1u);
    EXPECT_EQ(zv::boundFrameBuffer(), map.getFrameBuffer()->getName());
    map.end();
    const Ref<Texture> first = map.getTexture();
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first->getWidth(), 512u);
    EXPECT_EQ(first->getHeight(), 512u);
    EXPECT_EQ(first->getName(), "Dynamic Shadow Map");
    ASSERT_EQ(map.getFrameBuffer()->getAttachments().size(), 1u);
    EXPECT_EQ(map.getFrameBuffer()->getAttachments()[0].point, static_cast<std::uint32_t>(GL_DEPTH_ATTACHMENT_EXT));

    // The second render reuses it.
    const std::uint32_t id = first->getTextureID();
    map.render(camera, 60.0f, 300.0f, 1.0f, {0, -1, 0.5f, 0}, 1000);
    map.end();
    EXPECT_TRUE(map.getTexture() == first);
    EXPECT_EQ(map.getTexture()->getTextureID(), id);
    // 1024 is a power of two already: rebuilt at that size.
    map.create(1024);
    EXPECT_EQ(map.getTexture()->getWidth(), 1024u);
    EXPECT_FALSE(map.getTexture() == first);
}

TEST_F(ShadowMapGLTest, BakedMapSizesAndResult) {
    const Vector4 a(-100, 0, -50, 1), b(100, 30, 50, 1);
    Ref<Texture> colour, depth;
    Matrix4 matrix;
    // Not powers of two: refused, nothing made.
    EXPECT_FALSE(zv::beginStaticShadowMap(a, b, {0, -2, 0, 0}, 1000, 1024));
    EXPECT_FALSE(zv::beginStaticShadowMap(a, b, {0, -2, 0, 0}, 0, 1024));
    EXPECT_EQ(zv::frameBufferBindDepth(), 0u);
    zv::endStaticShadowMap(colour, depth, matrix);
    EXPECT_TRUE(colour.isNull());

    // The sun straight up over the level, at 4096 clamped to 2048.
    ASSERT_TRUE(zv::beginStaticShadowMap(a, b, {0, -2, 0, 0}, 4096, 64));
    EXPECT_EQ(zv::frameBufferBindDepth(), 1u);
    zv::endStaticShadowMap(colour, depth, matrix);
    ASSERT_TRUE(colour.isValid());
    ASSERT_TRUE(depth.isValid());
    EXPECT_EQ(colour->getWidth(), 2048u);
    EXPECT_EQ(colour->getHeight(), 64u);
    EXPECT_EQ(depth->getWidth(), 2048u);
    EXPECT_EQ(colour->getName(), "Baked Shadow Map");
    ASSERT_TRUE(allFinite(matrix));
    // The bounds' centre maps to the middle of the map, the corners to its
    // edges.
    Vector4 centre(0, 15, 0, 1), corner(100, 0, 50, 1);
    centre.transform(matrix);
    corner.transform(matrix);
    EXPECT_NEAR(centre.x, 0.5f, 1e-4f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-4f);
    EXPECT_NEAR(std::fabs(corner.x - 0.5f), 0.5f, 1e-4f);
    EXPECT_NEAR(std::fabs(corner.y - 0.5f), 0.5f, 1e-4f);
    // Nothing was drawn: the map read back is all white.
    ASSERT_TRUE(colour->getImage().isValid());
    EXPECT_EQ(colour->getImage()->getData()[0], 255);
    EXPECT_TRUE(colour->isCompressed());
}

} // namespace
