/*
 * Keeps the display choices in file-local variables and checks each index as it is set, so the
 * getters return only indices in range.
 */
#include "core/HudSettings.h"

namespace zv {

namespace {

constexpr std::uint32_t hudColorCount = 5;
constexpr std::uint32_t reticleImageCount = 4;

std::uint32_t hudColorSetting = 0;
std::uint32_t reticleSetting = 0;
bool subtitlesSetting = true;

} // namespace

void setHudColor(std::uint32_t index) {
    hudColorSetting = index < hudColorCount ? index : 0;
}

std::uint32_t getHudColorSetting() {
    return hudColorSetting;
}

void setReticle(std::uint32_t index, bool) {
    // The highest index kept is 7, since 7 / 2 = 3; 8 / 2 = 4 selects 0.
    reticleSetting = index / 2 < reticleImageCount ? index : 0;
}

std::uint32_t getReticleSetting() {
    return reticleSetting;
}

void setSubtitlesEnabled(bool enabled) {
    subtitlesSetting = enabled;
}

bool areSubtitlesEnabled() {
    return subtitlesSetting;
}

} // namespace zv
