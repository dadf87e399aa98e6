#pragma once
// File paths as the data writes them.
//
// The content was authored on a case-insensitive file system: the same folder
// is written "base/level/Antietam/..." in one place and "base/level/antietam/..."
// in another, and some paths use backslashes. Paths are therefore compared with
// pathEquals, and files are opened for reading with openFileForReading, which
// tries the exact path first and then resolves each component of the path
// without regard to letter case. Writing always uses the exact path.

#include <cstdio>
#include <string>
#include <string_view>

namespace zv {

// True when the texts are equal character by character, where '/' and '\'
// are the same character and letters A-Z equal a-z. False when either is null.
bool pathEquals(const char* a, const char* b);
bool pathEquals(const std::string& a, const char* b);
bool pathEquals(const std::string& a, const std::string& b);

// Finds the existing file or folder a path names when each component (split at
// '/' or '\') is matched without regard to letter case. The exact spelling of a
// component wins when it exists; among several case-insensitive matches the
// byte-wise smallest name is taken. False when some component has no match.
bool resolvePathCase(std::string_view path, std::string& resolved);

// Opens a file for binary reading: the exact path, else the path resolved by
// resolvePathCase. Null when neither opens.
std::FILE* openFileForReading(const char* path);

// True when a path named by data stays inside the game's folder: relative,
// without a drive letter, and without a ".." component (split at '/' or
// '\\'). Readers of description files refuse other paths, so a file cannot
// send the game to read anything outside its own data.
bool isInsideGameRoot(std::string_view path);

} // namespace zv
