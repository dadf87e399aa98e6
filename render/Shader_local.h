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
// The lines of the engine-wide defines the text names (by name anywhere in
// it), sorted: two texts that differ only in the other defines compile
// alike, whatever the order the defines were set in.
std::string relevantShaderDefines(const std::string& text);

} // namespace zv
