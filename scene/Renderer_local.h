#pragma once
// What the renderer's files share and nothing else needs.

#include <cstdint>

#include "core/Ref.h"
#include "render/GL.h"
#include "render/Shader.h"
#include "render/Texture.h"

namespace zv {

// One rectangle over the whole target: corners (-1, -1) ... (1, 1) with
// unit-0 coordinates (0, 0) ... (1, 1); the full-screen vertex programs
// place it on the screen whatever the matrices are.
void drawFullScreenRectangle();
// The uniform's location in the program; -1 (ignored by GL) when the
// program has no such active uniform.
GLint uniformLocation(ShaderProgram& program, const char* name);
// Binds the texture on unit GL_TEXTURE0 + unit and leaves that unit active.
void bindTextureOnUnit(const Ref<Texture>& texture, std::uint32_t unit);

} // namespace zv
