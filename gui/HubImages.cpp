/*
 * Fetches menu pictures through the texture cache and uploads them at once when a GL context is
 * current, both kinds through one helper.
 */
#include "gui/HubImages.h"

#include "platform/SdlWindow.h"
#include "render/RenderGlobals.h"
#include "render/TextureCache.h"

namespace zv {

namespace {

Ref<Texture> loadMenuImage(const std::string& path, bool rectangle) {
    Ref<Texture> image = getTexture(path, true);
    if (image.isNull())
        return image;
    if (rectangle)
        image->setRectangle();
    // Processes without a window (tools, tests) lay menus out without
    // pictures on the card.
    if (sdlHasCurrentGLContext())
        image->contextUpload(false);
    return image;
}

} // namespace

Ref<Texture> interfaceImage(const std::string& path) {
    return loadMenuImage(path, true);
}

Ref<Texture> plainInterfaceImage(const std::string& path) {
    return loadMenuImage(path, false);
}

float interfaceAspect() {
    const AppSettings& settings = getAppSettings();
    // A height of 0 or less gives no usable ratio, so 4:3 stands in; 1920 by 1080 gives about
    // 1.78.
    return settings.height > 0 ? static_cast<float>(settings.width) / static_cast<float>(settings.height)
                               : 4.0f / 3.0f;
}

} // namespace zv
