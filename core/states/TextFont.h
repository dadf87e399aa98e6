#pragma once
// The text drawing the console needs of a bitmap font.
//
// A font draws text at its pen in the 2D projection (x from 0 to the aspect
// ratio, y from 0 at the top to 1 at the bottom) and leaves the pen after
// it; a line end starts the next line, which lies the character height
// divided by the line spacing further down. The user interface's bitmap
// fonts (glyph sheets with their kerning tables) implement this interface and
// replace the built-in font that getTextFont hands out until then.

#include <string>
#include <string_view>

#include "core/Ref.h"

namespace zv {

class TextFont {
public:
    virtual ~TextFont() = default;

    // Pen to line 0, column 0, x 0.
    virtual void resetCursor() = 0;
    // Character height; the character width follows from it.
    virtual void setSize(float height) = 0;
    virtual float getSize() const = 0;
    // A line end moves the pen down by the height divided by this (1 unless
    // the font says otherwise).
    virtual float getLineSpacing() const = 0;
    // 1: source alpha, one minus source alpha; 2: source alpha, one;
    // 3: one, one minus source alpha.
    virtual void setBlendMode(int mode) = 0;
    virtual int getBlendMode() const = 0;
    // Draws the text at the pen in the current colour. Needs a current GL
    // context.
    virtual void draw(std::string_view text) = 0;
};

// A font for the glyph sheet, loaded once and shared; each call hands out a
// copy with its own pen, size and blend mode. Until the glyph-sheet fonts
// exist this is a built-in fixed-width font whatever the sheet.
Ref<TextFont> getTextFont(const std::string& sheet, bool kerning);

} // namespace zv
