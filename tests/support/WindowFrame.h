#pragma once
// A frame of noise put straight into the window, for the tests and
// benchmarks of the passes that read the drawn frame back (the post chain).

#include <cstdint>
#include <vector>

#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"

namespace zv::test {

// width x height RGB bytes from a fixed linear congruential sequence: the
// same frame in every run.
inline std::vector<std::uint8_t> noiseFrame(int width, int height) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * std::size_t(height) * 3);
    std::uint32_t seed = 12345;
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

// Writes RGB bytes into the window's lower-left corner as they are: no
// program, texture, blending or depth test in the way.
inline void putFrame(int width, int height, const std::vector<std::uint8_t>& rgb) {
    ShaderProgram::unbind();
    Material::unbindAll();
    setActiveTextureUnit(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glWindowPos2i(0, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}

} // namespace zv::test
