#pragma once
// What the nature files share and nothing else needs.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "render/Shader.h"

namespace zv {

// A program of the grass or water passes with its uniforms registered in a
// fixed order; the passes address them by that position.
struct NatureProgram {
    Ref<ShaderProgram> program;
    std::vector<Ref<ShaderUniform>> uniforms;

    void make(const char* vertex, const char* fragment, std::uint32_t flags, std::initializer_list<const char*> names) {
        uniforms.clear();
        program = getShaderProgram(vertex, fragment, flags);
        if (program.isNull())
            return;
        for (const char* name : names)
            uniforms.push_back(program->getUniform(name));
    }
    // -1 (which GL ignores) for a uniform the program lacks.
    std::int32_t at(int index) const {
        return program.isValid() && index < static_cast<int>(uniforms.size()) ? uniforms[index]->location : -1;
    }
};

// The whole text of a file (the level package first, as every reader
// opens); false when it does not open.
bool readWholeText(const std::string& path, std::string& text);

} // namespace zv
