#pragma once
// Between the two halves of the shader module: the source cache lives with
// the text handling (Shader_source.cpp), the compiled objects with the
// program cache (Shader.cpp).

#include <string>

namespace zv {

// expandShaderIncludes for the text of a file, which then cannot include
// itself either.
void expandShaderIncludesOf(const std::string& fileName, std::string& text);
// Re-reads every cached source that still opens; the others keep their text.
void reloadShaderSources();
void clearShaderSources();

} // namespace zv
