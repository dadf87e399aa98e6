#pragma once
// Render globals: the state every piece of drawing code shares within a
// frame. So far the display settings chosen at start-up and the size of the
// current drawing surface; the matrices, lights, fog and shared textures come
// with the renderer.
//
// The boot state publishes the settings and the viewport size once its
// window exists and again after every size change. Main thread only.

#include "core/AppSettings.h"

namespace zv {

// A copy of the window and frame-buffer settings; the record's defaults
// until the boot state publishes its own.
void setAppSettings(const AppSettings& settings);
const AppSettings& getAppSettings();

// Width and height in pixels of the current drawing surface; 1 by 1 at start.
void setViewportSize(int width, int height);
void getViewportSize(int& width, int& height);

} // namespace zv
