#include "render/RenderGlobals.h"

namespace zv {

namespace {
AppSettings appSettings;
int viewportWidth = 1;
int viewportHeight = 1;
} // namespace

void setAppSettings(const AppSettings& settings) {
    appSettings = settings;
}

const AppSettings& getAppSettings() {
    return appSettings;
}

void setViewportSize(int width, int height) {
    viewportWidth = width;
    viewportHeight = height;
}

void getViewportSize(int& width, int& height) {
    width = viewportWidth;
    height = viewportHeight;
}

} // namespace zv
