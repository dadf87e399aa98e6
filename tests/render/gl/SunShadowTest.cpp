// The sun's shadow on environment-lit surfaces, the ground's program and the
// meshes', drawn with the driver: a ground plane seen in perspective, lit
// where the sun's shadow map says it is lit and where the shadow has faded
// out with distance, row by row as each pixel's own eye position puts it,
// however large the triangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/GL.h"
#include "render/Shader.h"
#include "render/TerrainLayerBits.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"

namespace {

using zv::Ref;
using zv::ShaderProgram;

constexpr int size = 256;
// The ground lies this far below the eye; the view is 90 degrees wide.
constexpr float groundDepth = 4.0f;

class SunShadowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(std::string(CINDERVALE_TEST_DATA) + "/../../data");
        glViewport(0, 0, size, size);
        glGenTextures(5, textures);
    }
    void TearDown() override {
        ShaderProgram::unbind();
        glDeleteTextures(5, textures);
        zv::clearShaderCaches();
        zv::forgetBoundTextures();
        std::filesystem::current_path(previous);
    }

    void texture2D(GLuint unit, GLuint name, int width, int height, const std::vector<std::uint8_t>& rgba) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    void cube(GLuint unit, GLuint name, std::uint8_t grey, std::uint8_t alpha) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_CUBE_MAP, name);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const std::uint8_t texel[4] = {grey, grey, grey, alpha};
        for (GLenum face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         texel);
    }

    // The ground drawn with the one-layer terrain program or the meshes'
    // program under the given shadow fade (scale, bias on the eye
    // distance); the grey of each row up the middle column.
    std::vector<int> drawGround(bool terrain, float fadeScale, float fadeBias) {
        // The meshes' program reads the sun's shadow under the renderer's
        // SHADOWS define.
        if (!terrain)
            zv::setShaderDefine("SHADOWS", nullptr);
        Ref<ShaderProgram> program =
            terrain ? zv::getShaderProgram("base/shaders/environment_terrain.vert",
                                           "base/shaders/environment_terrain.frag", 1u << zv::shaderTerrainLayersShift)
                    : zv::getShaderProgram("base/shaders/environment.vert", "base/shaders/environment.frag", 0);
        if (!terrain)
            zv::removeShaderDefine("SHADOWS");
        EXPECT_TRUE(program.isValid() && program->isLinked());
        if (program.isNull())
            return {};
        // White ground, white baked shadow, a white lit sky and a black
        // shadowed one: the pixel's grey is how lit the sun leaves it.
        texture2D(0, textures[0], 1, 1, {255, 255, 255, 255});
        // The sun's map: nothing in front of the ground in its lower row,
        // something at depth 0 in its upper.
        texture2D(5, textures[1], 1, 2, {255, 255, 255, 255, 0, 0, 0, 255});
        texture2D(6, textures[2], 1, 1, {255, 255, 255, 255});
        // The meshes' sky is in RGBM: alpha 8 of 255 makes white 1.
        cube(9, textures[3], 255, terrain ? 255 : 8);
        cube(10, textures[4], 0, 255);
        glActiveTexture(GL_TEXTURE0);
        program->bind();
        const auto at = [&](const char* name) { return program->getUniform(name)->location; };
        glUniform1i(at(terrain ? "diffuseMap0" : "diffuseMap"), 0);
        glUniform1i(at("shadowMap"), 5);
        glUniform1i(at("bakedShadowMap"), 6);
        glUniform1i(at("lightDIM"), 9);
        glUniform1i(at("shadowDIM"), 10);
        const float identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        glUniformMatrix3fv(at("L"), 1, GL_FALSE, identity3);
        // Eye to shadow map: t = 0.4 - 0.01 z, so the map's upper row (the
        // occluder) covers the ground beyond 10 units from the eye; depth
        // 0.5 everywhere. Column-major.
        const float s[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, -0.01f, 0, 0, 0.5f, 0.4f, 0.5f, 1};
        glUniformMatrix4fv(at("S"), 1, GL_FALSE, s);
        const float identity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glUniformMatrix4fv(at("BS"), 1, GL_FALSE, identity4);
        glUniform2f(at("shadowfade"), fadeScale, fadeBias);
        glUniform4f(at("terrainscale"), 1, 1, 0, 0);

        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 200.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // One quad from under the eye to 150 units ahead: two triangles
        // spanning every row of the ground.
        glBegin(GL_QUADS);
        glNormal3f(0, 1, 0);
        glMultiTexCoord3f(GL_TEXTURE4, 1, 0, 0);
        glMultiTexCoord3f(GL_TEXTURE5, 0, 0, -1);
        glMultiTexCoord2f(GL_TEXTURE0, 0.5f, 0.5f);
        glVertex3f(-200, -groundDepth, -0.5f);
        glVertex3f(200, -groundDepth, -0.5f);
        glVertex3f(200, -groundDepth, -150);
        glVertex3f(-200, -groundDepth, -150);
        glEnd();
        ShaderProgram::unbind();
        std::vector<int> greys;
        for (int y = 0; y < size; ++y) {
            std::uint8_t rgba[4] = {0, 0, 0, 0};
            glReadPixels(size / 2, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            greys.push_back(rgba[2] == 255 && rgba[0] == 0 ? -1 : rgba[0]);
        }
        return greys;
    }

    zv::test::GLTestContext context{size, size};
    std::filesystem::path previous;
    GLuint textures[5] = {0, 0, 0, 0, 0};
};

TEST_F(SunShadowTest, TheSunsShadowAndItsFadeFallWhereEachPixelsEyePositionPutsThem) {
    struct Case {
        const char* what;
        float fadeScale, fadeBias;
        // How lit the ground is at a distance d from the eye.
        float (*lit)(float d);
    };
    const Case cases[] = {
        {"the map alone", 0.0f, 0.0f, [](float d) { return d < 10.0f ? 1.0f : 0.0f; }},
        {"faded out from 15 to 20 units", 0.2f, -3.0f,
         [](float d) { return d < 10.0f ? 1.0f : std::clamp((d - 15.0f) / 5.0f, 0.0f, 1.0f); }},
    };
    for (bool terrain : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(terrain ? "the ground's program" : "the meshes' program");
            const std::vector<int> greys = drawGround(terrain, c.fadeScale, c.fadeBias);
            ASSERT_EQ(greys.size(), std::size_t(size)) << c.what;
            int checked = 0, shadowed = 0;
            for (int y = 0; y < size; ++y) {
                // The row's centre looks down at the ground this far ahead.
                const float ndc = (float(y) + 0.5f) / float(size) * 2.0f - 1.0f;
                if (ndc >= -groundDepth / 150.0f) {
                    if (ndc > -groundDepth / 150.0f + 2.0f / float(size))
                        EXPECT_EQ(greys[y], -1) << c.what << ": above the ground's end, row " << y;
                    continue;
                }
                const float d = groundDepth / -ndc;
                // Rows within a row's distance of an edge of the shadow or the fade may
                // round either way.
                const float dy = d * d / groundDepth * 2.0f / float(size);
                const float lit = c.lit(d);
                if (std::abs(c.lit(d - dy) - lit) > 0.05f || std::abs(c.lit(d + dy) - lit) > 0.05f) {
                    if (lit == 0.0f || lit == 1.0f)
                        continue;
                }
                EXPECT_NEAR(greys[y], lit * 255.0f, 6.0f) << c.what << ": row " << y << ", " << d << " units ahead";
                ++checked;
                shadowed += lit < 0.5f;
            }
            EXPECT_GT(checked, size / 3) << c.what;
            EXPECT_GT(shadowed, 5) << c.what;
        }
    }
}

} // namespace
