#pragma once
// The text drawing the console needs of a bitmap font.
//
// A font draws text at its pen in the 2D projection (x from 0 to the aspect
// ratio, y from 0 at the top to 1 at the bottom) and leaves the pen after
// it; a line end starts the next line, which lies the character height
// divided by the line spacing further down. The game's bitmap fonts
// (gui/Font.h: glyph sheets with their kerning tables) implement it.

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
    // The width the text takes at the current size (its widest line), the
    // pen left where it was.
    virtual float measureWidth(std::string_view text) = 0;
};

// The bitmap font for the glyph sheet (zv::getFont), loaded once and shared;
// each call hands out a copy with its own pen, size and blend mode. Empty
// when the sheet cannot be loaded.
Ref<TextFont> getTextFont(const std::string& sheet, bool kerning);

} // namespace zv
