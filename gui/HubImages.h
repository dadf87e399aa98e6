#pragma once
// The images and the layout width of the in-game menus (the level-select
// hub and the upgrade menu).
//
// Main thread only.

#include <string>

#include "core/Ref.h"
#include "render/Texture.h"

namespace zv {

// The image as a rectangle texture, uploaded when a GL context is current;
// empty when it cannot be loaded.
Ref<Texture> interfaceImage(const std::string& path);
// The same without the switch to a rectangle texture.
Ref<Texture> plainInterfaceImage(const std::string& path);
// The display's width over its height, from the display settings.
float interfaceAspect();

} // namespace zv
