#pragma once
// What the in-game menus (the level-select hub and the upgrade menu) share:
// their images, the layout width, the white widget defaults of their builds
// and the showing and hiding of their controls.
//
// Main thread only.

#include <string>

#include "core/Ref.h"
#include "gui/Gui.h"
#include "render/Texture.h"

namespace zv {

// The image as a rectangle texture, uploaded when a GL context is current;
// empty when it cannot be loaded.
Ref<Texture> interfaceImage(const std::string& path);
// The same without the switch to a rectangle texture.
Ref<Texture> plainInterfaceImage(const std::string& path);
// The display's width over its height, from the display settings.
float interfaceAspect();
// Makes the widget defaults white (outlines half transparent) and returns
// the ones they replace, for the caller to put back.
gui::Defaults whiteMenuDefaults();
// Shown: enabled and drawn; hidden: neither. Null is ignored.
void showMenuControl(gui::Control* control);
void hideMenuControl(gui::Control* control);

} // namespace zv
