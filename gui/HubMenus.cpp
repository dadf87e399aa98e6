/*
 * Loads menu images, gives the layout ratio, whitens the widget defaults for a menu's build and
 * shows or hides its controls. A menu calls whiteMenuDefaults before it creates its controls,
 * since new controls take their colours from the defaults, and assigns the returned copy back
 * afterwards.
 */
#include "gui/HubMenus.h"

#include "platform/SdlWindow.h"
#include "render/RenderGlobals.h"
#include "render/TextureCache.h"
#include "sound/SoundEffect.h"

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
    // A height of 0 or less falls back to 4:3.
    return settings.height > 0 ? static_cast<float>(settings.width) / static_cast<float>(settings.height)
                               : 4.0f / 3.0f;
}

gui::Defaults whiteMenuDefaults() {
    // Copied before the colours change; the copy also holds references to the interface sounds, so
    // putting it back restores those too.
    const gui::Defaults saved = gui::defaults;
    gui::Control::assignColor(gui::defaults.color, 1.0f, 1.0f, 1.0f, 1.0f);
    gui::Control::assignColor(gui::defaults.textColor, 1.0f, 1.0f, 1.0f, 1.0f);
    gui::Control::assignColor(gui::defaults.outlineColor, 1.0f, 1.0f, 1.0f, 0.5f);
    return saved;
}

void showMenuControl(gui::Control* control) {
    if (control)
        control->mEnabled = true, control->mHidden = false;
}

void hideMenuControl(gui::Control* control) {
    if (control)
        control->mEnabled = false, control->mHidden = true;
}

} // namespace zv
