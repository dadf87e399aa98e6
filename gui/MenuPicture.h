#pragma once
// Pictures named by outside text (the credits file, the instant-action
// tables) that are compressed with the compressed-texture cache written
// beside them. Such a path may only name a file under "base/": an absolute
// path or one with a ".." step is refused (with a line on the error channel
// naming the path), so that a file's text cannot make the game write
// elsewhere.
//
// Main thread only; without a GL context the picture is read but not
// uploaded.

#include <string>

#include "core/Ref.h"
#include "render/Texture.h"

namespace zv {

// A relative path under "base/" without a ".." step.
bool isContentPath(const std::string& path);

// The cached picture, compressed (unless its name asks for none) with the
// cache written, and uploaded; empty when it does not load or its path is
// refused. "what" names the caller in the refusal's line.
Ref<Texture> loadMenuPicture(const std::string& path, const char* what);

} // namespace zv
