#pragma once
// Lettering for generated pictures (the opening's title card, the levels'
// briefing pictures): lines of text laid out with one of the game's own glyph
// sheets, which font_sheets draws before the content, and read back as ink
// coverage at a point of the picture.
//
//     Lettering letters("base/interface/cvlfont_noglow.tga");
//     letters.addLine("The Depot", 0.5f, 0.6f, 0.1f, 2.0f);
//     writeImage(path, 512, 256, false, [&](float u, float v) {
//         const float ink = letters.coverage(u, v);
//         ...
//     });
//
// Without the sheet (a line on standard error names it) every coverage is 0
// and the picture is written without its text.

#include <string>
#include <vector>

#include "gui/GlyphTables.h"

namespace content {

class Lettering {
public:
    explicit Lettering(const std::string& sheetPath);

    bool isValid() const { return mWidth > 0; }

    // Texts are 8-bit, each byte one character of the sheet.
    // One line centred on u, its cells from v - height / 2 to v + height / 2
    // (v up, both in fractions of the picture); aspect is the picture's width
    // over its height. The width it takes, in u.
    float addLine(const std::string& text, float u, float v, float height, float aspect);
    // Text broken at blanks into lines of at most columns characters, each
    // centred on u, the first centred on v and the next ones below it, a
    // line pitch of 1.25 heights apart.
    void addText(const std::string& text, std::size_t columns, float u, float v, float height, float aspect);

    // The ink's coverage, 0 ... 1, at u, v.
    float coverage(float u, float v) const;

private:
    struct Glyph {
        float x0, y0, x1, y1; // in the picture
        zv::CellRect cell;    // in the sheet's texels
    };
    float sampleAlpha(float x, float y) const;

    int mWidth = 0, mHeight = 0, mComponents = 0;
    std::vector<unsigned char> mPixels; // row 0 the bottom of the sheet
    zv::KerningTable mKerning;
    std::vector<Glyph> mGlyphs;
};

} // namespace content
