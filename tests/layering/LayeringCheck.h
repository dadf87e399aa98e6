#pragma once
// Reads the sources of the engine and the game against the library order.
//
// The engine is a stack of folders (platform, core, render, ...), each of
// which may include only headers of its own folder and of the folders before
// it; the game folders sit above the whole engine and may include each other
// and any engine header. Library code includes nothing of tests/, tools/,
// bench/ or app/. The system libraries behind platform/ (SDL, OpenAL, Vorbis,
// Bullet, FFmpeg) are included only there, and the GL loader only through
// render/GL.h. Each engine folder's CMakeLists.txt links only earlier layers,
// and no build file links static libraries as a group.

#include <filesystem>
#include <string>
#include <vector>

namespace layering {

struct Rules {
    // Bottom first, as folders relative to the root ("scene").
    std::vector<std::string> engine;
    std::vector<std::string> game;
};

// One line per fault: "path:line: what".
std::vector<std::string> check(const std::filesystem::path& root, const Rules& rules);

} // namespace layering
