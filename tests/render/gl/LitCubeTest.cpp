// A cube with a Phong material and a diffuse map, lit by one point light,
// drawn with the driver and read back from the frame buffer: the face
// turned to the light shows the texture's colour scaled by the light, the
// face turned away stays black, the background keeps the clear colour.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/Startup.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"

namespace {

using zv::Material;
using zv::Ref;

using Rgb = std::array<int, 3>;

// The faces of a unit cube: normal, tangent (u) and binormal (v), with
// tangent x binormal = normal so that the corners run counter-clockwise
// seen from outside.
struct Face {
    float n[3], t[3], b[3];
};
constexpr Face faces[] = {
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
};

void drawCube() {
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    glBegin(GL_QUADS);
    for (const Face& f : faces) {
        glNormal3fv(f.n);
        glMultiTexCoord3fv(GL_TEXTURE4, f.t);
        glMultiTexCoord3fv(GL_TEXTURE5, f.b);
        for (const auto& c : corners) {
            glMultiTexCoord2f(GL_TEXTURE0, (c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f);
            glVertex3f(0.5f * (f.n[0] + c[0] * f.t[0] + c[1] * f.b[0]),
                       0.5f * (f.n[1] + c[0] * f.t[1] + c[1] * f.b[1]),
                       0.5f * (f.n[2] + c[0] * f.t[2] + c[1] * f.b[2]));
        }
    }
    glEnd();
}

Rgb pixel(int x, int y) {
    std::uint8_t rgba[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

class LitCubeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(std::string(CINDERVALE_TEST_DATA) + "/../../data");
        zv::textureCacheEnabled = false;
        glEnable(GL_CULL_FACE);
    }
    void TearDown() override {
        Material::unbindAll();
        material.release();
        zv::clearMaterialCache();
        zv::clearTextureCache();
        zv::clearShaderCaches();
        zv::forgetBoundTextures();
        zv::setCurrentLightRadius(80.0f);
        zv::setCurrentLightColor(1, 1, 1, 1);
        std::filesystem::current_path(previous);
        zv::textureCacheEnabled = true;
    }

    // The cube at 4 units in front of the eye, turned 45 degrees about y so
    // that its +x face looks to the right of the view and its +z face to the
    // left; the light 3 units out along the +x face's normal.
    void render(float r, float g, float b, float radius) {
        glViewport(0, 0, 64, 64);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.5, 0.5, -0.5, 0.5, 1, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, 0, -4);
        zv::setCurrentLightPosition(3, 0, 3, 1);
        zv::setCurrentLightColor(r, g, b, 1);
        zv::setCurrentLightRadius(radius);
        glRotatef(-45, 0, 1, 0);
        ASSERT_TRUE(material->bind(1));
        drawCube();
        Material::unbindAll();
        glFinish();
    }

    zv::test::GLTestContext context{64, 64};
    std::filesystem::path previous;
    Ref<Material> material;
};

TEST_F(LitCubeTest, LitAndUnlitFaces) {
    material = Ref<Material>(new Material);
    ASSERT_TRUE(material->parse("PhongLight { DiffuseMap " + std::string(CINDERVALE_TEST_DATA) +
                                    "/materials/orange.tga }",
                                "cube.mat"));
    ASSERT_TRUE(material->getChannel(1)->program->isLinked());

    // The texture is (200, 120, 40); at the lit face's middle the light falls
    // straight on at 3.7 units, attenuated by 1 - d^2 / r^2.
    struct Case {
        float r, g, b, radius;
        Rgb lowLit, highLit;
    };
    const Case cases[] = {
        {1, 1, 1, 20, {170, 100, 25}, {205, 128, 50}},
        {0, 1, 0, 20, {0, 100, 0}, {4, 128, 4}},
        {1, 1, 1, 3, {0, 0, 0}, {4, 4, 4}}, // the face lies beyond the light's reach
    };
    for (const Case& c : cases) {
        render(c.r, c.g, c.b, c.radius);
        const Rgb lit = pixel(38, 32), unlit = pixel(26, 32), background = pixel(2, 2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(lit[i], c.lowLit[i]) << "channel " << i << " radius " << c.radius;
            EXPECT_LE(lit[i], c.highLit[i]) << "channel " << i << " radius " << c.radius;
            EXPECT_LE(unlit[i], 4) << "channel " << i;
        }
        EXPECT_EQ(background, (Rgb{0, 0, 255}));
        // Above and below the cube is background too.
        EXPECT_EQ(pixel(32, 60), (Rgb{0, 0, 255}));
    }
}

TEST_F(LitCubeTest, TextureCoordinatesReachTheDiffuseMap) {
    material = Ref<Material>(new Material);
    ASSERT_TRUE(material->parse("PhongLight { DiffuseMap " + std::string(CINDERVALE_TEST_DATA) +
                                    "/materials/halves.tga }",
                                "halves.mat"));
    render(1, 1, 1, 20);
    // The lit face spans about x 32 ... 44; its u runs from its left edge
    // (red half) to its right edge (green half).
    const Rgb left = pixel(34, 32), right = pixel(42, 32);
    EXPECT_GT(left[0], 150);
    EXPECT_LT(left[1], 40);
    EXPECT_GT(right[1], 120);
    EXPECT_LT(right[0], 40);
}

// A ground of two layers reads those two and no more: its grey gradient
// weighs the third and fourth layers' channels too, yet the maps another
// surface left on their units never show through. Both layers are orange,
// so the lit face is the orange of the plain cube whatever lies on units 2
// and 3.
TEST_F(LitCubeTest, GroundOfTwoLayersShowsNoOtherSurfacesMaps) {
    const std::string maps = std::string(CINDERVALE_TEST_DATA) + "/materials/";
    material = Ref<Material>(new Material);
    ASSERT_TRUE(material->parse("PhongLayeredLight { DiffuseMap " + maps + "orange.tga DiffuseMap2 " + maps +
                                    "orange.tga Gradient " + maps + "grey.tga }",
                                "ground.mat"));
    ASSERT_TRUE(material->getChannel(1)->program->isLinked());
    Ref<zv::Texture> left = zv::getTexture(maps + "halves.tga", false);
    ASSERT_TRUE(left.isValid());
    left->contextUpload(false);
    for (bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "halves on units 2 and 3" : "nothing on units 2 and 3");
        for (std::uint32_t unit : {2u, 3u}) {
            zv::setActiveTextureUnit(GL_TEXTURE0 + unit);
            if (stale)
                left->bind();
            else
                glBindTexture(GL_TEXTURE_2D, 0);
        }
        zv::forgetBoundTextures();
        zv::setActiveTextureUnit(GL_TEXTURE0);
        render(1, 1, 1, 20);
        const Rgb lit = pixel(38, 32);
        const Rgb low = {170, 100, 25}, high = {205, 128, 50};
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(lit[i], low[i]) << "channel " << i;
            EXPECT_LE(lit[i], high[i]) << "channel " << i;
        }
    }
}

} // namespace
