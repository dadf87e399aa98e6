#pragma once
// Material uniforms: float values a .mat block hands to its model's shader.
//
// Particle models let a block name any uniform of their program with one to
// four floats:
//
//     Uniform3 tint 1 0.5 0.25
//
// The entry is read from the block, attached to the program once the model
// has chosen it, and applied every time the model binds. Main thread only.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Ref.h"
#include "render/Shader.h"

namespace zv {

class MaterialUniform {
public:
    // "Uniform1" ... "Uniform4": the name and that many floats; any other
    // key answers false and changes nothing.
    bool parse(const std::string& key, std::istream& in);
    // "\tUniform<count> <name>\t" then each used value and a blank, then
    // line feed and carriage return.
    void write(std::ostream& out) const;
    // Finds the uniform in the program; a program without it is reported.
    void attach(const Ref<ShaderProgram>& program);
    // Sets the values on the current program, when attached and active.
    void apply() const;

    std::string name = "[invalidUniform]";
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::int32_t count = 1;
    Ref<ShaderUniform> uniform;
};

} // namespace zv
