/*
 * Screens a picture path before the texture cache sees it, then fetches and compresses the
 * picture, and uploads it where a GL context is current.
 */
#include "gui/MenuPicture.h"

#include "core/LogChannel.h"
#include "platform/SdlWindow.h"
#include "render/TextureCache.h"

namespace zv {

bool isContentPath(const std::string& path) {
    if (path.compare(0, 5, "base/") != 0)
        return false;
    // Any step of "..", whichever separator stands beside it.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        // The last step has no separator behind it and ends at the path's size: "base/a/.." splits
        // into "base", "a" and "..", and the third refuses it.
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

Ref<Texture> loadMenuPicture(const std::string& path, const char* what) {
    if (!isContentPath(path)) {
        errorLog.write(what, ": picture path refused (not under base/): ", path, "\n");
        return {};
    }
    Ref<Texture> t = getTexture(path, true);
    if (t.isNull())
        return t;
    t->setCompressed(true, false, true);
    if (sdlHasCurrentGLContext())
        t->contextUpload(false);
    return t;
}

} // namespace zv
