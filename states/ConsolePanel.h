#pragma once
// The developer console's panel: the font it is drawn with and the drawing.
// What the panel shows (scroll-back, typed line, open or closed) is the
// console's own (core/Console.h).
//
// Main thread, GL context current for the drawing and the font load.

#include "core/Console.h"
#include "core/Ref.h"
#include "states/TextFont.h"

namespace zv {

// "base/interface/courier_tiny.tga" without kerning, blended additively.
void loadConsoleFont();
void setConsoleFont(const Ref<TextFont>& font);
const Ref<TextFont>& consoleFont();

// Draws the panel, the last lines of the scroll-back, the typed line and a
// blinking cursor; only while the console is open and once a font is loaded.
void drawConsole(const Console& console);

} // namespace zv
