#pragma once
// A GL driver that answers without a context: no strings, no anisotropy.

#include <string>

#include "render/GLCaps.h"

namespace zv::test {

struct BlankDriver : GLDriverInfo {
    std::string readString(GLString) override { return ""; }
    float readMaxTextureAnisotropy() override { return 1.0f; }
};

} // namespace zv::test
