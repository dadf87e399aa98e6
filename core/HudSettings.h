#pragma once
// The player's heads-up display choices kept outside the display itself:
// the HUD colour index, the reticle choice and the subtitle switch. The
// preferences file reads and writes them; the settings page edits them.
//
// So far only the settings and their setters: the colour table, the reticle
// images and the console variables that mirror them come with the
// heads-up display.

#include <cstdint>

namespace zv {

// 0 orange, 1 blue, 2 grey, 3 green, 4 violet; an index out of range
// selects 0.
void setHudColor(std::uint32_t index);
std::uint32_t getHudColorSetting();

// The image is index / 2 (four images), the centre dot is drawn for even
// indices; an index whose image does not exist selects 0. With reload the
// reticle's textures are loaded (the preferences file passes false).
void setReticle(std::uint32_t index, bool reload);
std::uint32_t getReticleSetting();

void setSubtitlesEnabled(bool enabled);
bool areSubtitlesEnabled();

} // namespace zv
