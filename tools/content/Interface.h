#pragma once
// The pictures the interface names (menu buttons and logo, list arrows, the
// failure overlay, the gamma ramp) and the video state's movie. The font
// glyph sheets are drawn by font_sheets.

namespace content {

void buildInterface();
void buildMovie();

} // namespace content
