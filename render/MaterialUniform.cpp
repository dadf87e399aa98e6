// Material uniforms: reading, writing, attaching and applying.

#include "render/MaterialUniform.h"

#include "core/LogChannel.h"
#include "core/TextTokens.h"
#include "render/GL.h"

namespace zv {

// The length is tested first, so key[7] is there to read. "Uniform5" and "Uniform12" are turned
// down before a field changes. "Uniform3" sets count to 3 and fills values[0] to values[2].
bool MaterialUniform::parse(const std::string& key, std::istream& in) {
    if (key.size() != 8 || key.compare(0, 7, "Uniform") != 0 || key[7] < '1' || key[7] > '4')
        return false;
    count = key[7] - '0';
    readToken(in, name);
    for (std::int32_t i = 0; i < count; ++i)
        readFloat(in, values[i]);
    return true;
}

void MaterialUniform::write(std::ostream& out) const {
    out << "\tUniform" << count << ' ' << name << '\t';
    for (std::int32_t i = 0; i < count; ++i)
        out << exactText(values[i]) << ' ';
    out << "\n\r";
}

void MaterialUniform::attach(const Ref<ShaderProgram>& program) {
    if (program.isNull())
        return;
    // Location -1 is how GL reports a name that is not an active uniform. The entry is kept, and
    // apply() skips it.
    uniform = program->getUniform(name);
    if (uniform->location == -1)
        errorLog.write("failed to find uniform", count, " ", name, " shader!\n");
}

// glUniform calls act on the program in use, so the model's program must be current first. The
// count picks the function; the 1 passed is the number of vectors.
void MaterialUniform::apply() const {
    if (uniform.isNull() || uniform->location < 0)
        return;
    switch (count) {
    case 1:
        glUniform1fvARB(uniform->location, 1, values);
        break;
    case 2:
        glUniform2fvARB(uniform->location, 1, values);
        break;
    case 3:
        glUniform3fvARB(uniform->location, 1, values);
        break;
    case 4:
        glUniform4fvARB(uniform->location, 1, values);
        break;
    }
}

} // namespace zv
