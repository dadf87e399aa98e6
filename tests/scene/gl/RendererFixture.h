#pragma once
// A GL context with the game's data folder as the working directory, so
// that the renderer finds base/shaders/ and base/texturelib/, and the caches
// emptied afterwards.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"

namespace zv::test {

using Rgb = std::array<int, 3>;

inline Rgb readPixel(int x, int y) {
    std::uint8_t rgba[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

class RendererFixture : public testing::Test {
protected:
    explicit RendererFixture(int width = 64, int height = 64) : context(width, height) {}

    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        zv::setGLDriverInfo(nullptr);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(std::string(CINDERVALE_TEST_DATA) + "/../../data");
        // Compressed uploads write their cache files beside the images: not
        // into the source tree.
        zv::Texture::setCompressionEnabled(false);
        zv::setViewportSize(64, 64);
        glViewport(0, 0, 64, 64);
    }
    void TearDown() override {
        zv::Material::unbindAll();
        zv::ShaderProgram::unbind();
        zv::clearMaterialCache();
        zv::clearTextureCache();
        zv::clearShaderCaches();
        zv::forgetBoundTextures();
        zv::releaseRenderGlobals();
        zv::setViewportSize(1, 1);
        zv::Texture::setCompressionEnabled(true);
        std::filesystem::current_path(previous);
    }

    zv::test::GLTestContext context;
    std::filesystem::path previous;
};

} // namespace zv::test
