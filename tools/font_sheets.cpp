// Draws the glyph sheets of the game's bitmap fonts from TrueType faces:
//
//     font_sheets OUT_DIR SANS.ttf MONO.ttf [JAPANESE.ttf]
//
// writes into OUT_DIR
//   cvlfont.tga, cvlfont_noglow.tga   the menu and heads-up fonts, 32 x 64 cells
//                                     (the first with a soft glow around the ink)
//   cvlfont_noglow_tiny.tga           the same at 16 x 32 cells
//   courier_tiny.tga                  the console font, fixed width, 16 x 32 cells
//   japanese.tga                      the second sheet, 50 x 28 cells of 30 x 36
// and removes any "_kern" file beside them, since the game measures the
// kerning of a new sheet on first use. Main sheets hold 24 x 9 cells in the
// order of gui/GlyphTables.h. Characters a face has no glyph for get a box,
// so a missing glyph shows instead of vanishing.
//
// Every sheet is white premultiplied by its coverage, in four components:
// the fonts blend with source alpha as well as premultiplied (one, one minus
// source alpha), and a coverage-only sheet would light its whole cells under
// the latter.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/GlyphTables.h"

namespace {

struct Sheet {
    int width = 0, height = 0;
    std::vector<std::uint8_t> coverage; // row 0 at the top of the picture

    Sheet(int w, int h) : width(w), height(h), coverage(static_cast<std::size_t>(w) * h, 0) {}
    std::uint8_t& at(int x, int y) { return coverage[static_cast<std::size_t>(y) * width + x]; }
};

struct Style {
    int cellWidth, cellHeight;
    int pixelWidth, pixelHeight; // FreeType's pixel size: horizontal, vertical
    int baseline;                // from the cell's top
};

// Draws a character into the cell whose top-left corner is (cx, cy).
void drawGlyph(FT_Face face, char16_t c, const Style& style, Sheet& sheet, int cx, int cy) {
    const FT_UInt index = face ? FT_Get_Char_Index(face, c) : 0;
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) {
        // A box inside the cell.
        const int x0 = cx + 3, x1 = cx + style.cellWidth - 3;
        const int y0 = cy + style.cellHeight / 4, y1 = cy + style.baseline;
        for (int x = x0; x < x1; ++x)
            sheet.at(x, y0) = sheet.at(x, y1 - 1) = 255;
        for (int y = y0; y < y1; ++y)
            sheet.at(x0, y) = sheet.at(x1 - 1, y) = 255;
        return;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
    // Two columns stay blank at the left: the kerning measurement looks one
    // pixel to the right of each column it tests.
    int left = face->glyph->bitmap_left + 2;
    left = std::clamp(left, 2, std::max(2, style.cellWidth - w - 1));
    const int top = style.baseline - face->glyph->bitmap_top;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int px = left + x, py = top + y;
            if (px < 1 || px >= style.cellWidth - 1 || py < 0 || py >= style.cellHeight)
                continue;
            std::uint8_t& out = sheet.at(cx + px, cy + py);
            out = std::max(out, bitmap.buffer[y * bitmap.pitch + x]);
        }
}

// A soft halo around the ink, kept below half intensity so that the kerning
// measurement, which counts only bright pixels, ignores it.
void addGlow(Sheet& sheet, int cellWidth, int cellHeight) {
    Sheet glow(sheet.width, sheet.height);
    constexpr int radius = 3;
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x) {
            int sum = 0, n = 0;
            const int cx = x / cellWidth * cellWidth, cy = y / cellHeight * cellHeight;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    // The glow stays inside its own cell.
                    if (sx < cx || sx >= cx + cellWidth || sy < cy || sy >= cy + cellHeight)
                        continue;
                    sum += sheet.at(sx, sy);
                    ++n;
                }
            glow.at(x, y) = static_cast<std::uint8_t>(std::min(100, n ? sum * 3 / n : 0));
        }
    for (std::size_t i = 0; i < sheet.coverage.size(); ++i)
        sheet.coverage[i] = std::max(sheet.coverage[i], glow.coverage[i]);
}

// Uncompressed TGA, rows bottom up: grey, or white premultiplied by the
// coverage in four components.
bool writeTGA(const std::string& path, const Sheet& sheet, bool premultipliedWhite) {
    std::ofstream out(path, std::ios::binary);
    if (!out)
        return false;
    const int components = premultipliedWhite ? 4 : 1;
    const std::uint8_t header[18] = {0,
                                     0,
                                     static_cast<std::uint8_t>(premultipliedWhite ? 2 : 3),
                                     0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     static_cast<std::uint8_t>(sheet.width & 255),
                                     static_cast<std::uint8_t>(sheet.width >> 8),
                                     static_cast<std::uint8_t>(sheet.height & 255),
                                     static_cast<std::uint8_t>(sheet.height >> 8),
                                     static_cast<std::uint8_t>(components * 8),
                                     static_cast<std::uint8_t>(premultipliedWhite ? 8 : 0)};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(sheet.width) * components);
    for (int y = sheet.height - 1; y >= 0; --y) {
        for (int x = 0; x < sheet.width; ++x) {
            const std::uint8_t v = sheet.coverage[static_cast<std::size_t>(y) * sheet.width + x];
            for (int k = 0; k < components; ++k)
                row[static_cast<std::size_t>(x) * components + k] = v;
        }
        out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    return static_cast<bool>(out);
}

bool drawMainSheet(FT_Face face, const Style& style, bool glow, const std::string& path) {
    if (FT_Set_Pixel_Sizes(face, style.pixelWidth, style.pixelHeight) != 0)
        return false;
    Sheet sheet(zv::mainSheetColumns * style.cellWidth, zv::mainSheetRows * style.cellHeight);
    const std::vector<char16_t> characters = zv::mainSheetCharacters();
    for (std::size_t n = 0; n < characters.size(); ++n)
        drawGlyph(face, characters[n], style, sheet, static_cast<int>(n % zv::mainSheetColumns) * style.cellWidth,
                  static_cast<int>(n / zv::mainSheetColumns) * style.cellHeight);
    if (glow)
        addGlow(sheet, style.cellWidth, style.cellHeight);
    std::filesystem::remove(path + "_kern");
    return writeTGA(path, sheet, true);
}

bool drawSecondSheet(FT_Face face, const Style& style, const std::string& path) {
    if (face && FT_Set_Pixel_Sizes(face, style.pixelWidth, style.pixelHeight) != 0)
        return false;
    Sheet sheet(zv::secondSheetColumns * style.cellWidth, zv::secondSheetRows * style.cellHeight);
    for (std::uint32_t n = 0; zv::secondSheetCharacters[n]; ++n) {
        const int cx = static_cast<int>(n % zv::secondSheetColumns) * style.cellWidth;
        const int cy = static_cast<int>(n / zv::secondSheetColumns) * style.cellHeight;
        drawGlyph(face, zv::secondSheetCharacters[n], style, sheet, cx, cy);
    }
    return writeTGA(path, sheet, true);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: font_sheets OUT_DIR SANS.ttf MONO.ttf [JAPANESE.ttf]\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::filesystem::create_directories(dir);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return 1;
    FT_Face sans = nullptr, mono = nullptr, japanese = nullptr;
    if (FT_New_Face(library, argv[2], 0, &sans) != 0 || FT_New_Face(library, argv[3], 0, &mono) != 0) {
        std::fprintf(stderr, "font_sheets: cannot open %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    if (argc > 4 && FT_New_Face(library, argv[4], 0, &japanese) != 0) {
        std::fprintf(stderr, "font_sheets: cannot open %s; the second sheet gets boxes\n", argv[4]);
        japanese = nullptr;
    }

    // Proportional glyphs are drawn three quarters as wide as high so that
    // the widest fit a cell half as wide as it is high.
    const Style large{32, 64, 30, 40, 47};
    const Style tiny{16, 32, 15, 20, 24};
    const Style console{16, 32, 24, 24, 25};
    const Style second{30, 36, 28, 28, 29};
    bool ok = drawMainSheet(sans, large, true, dir + "/cvlfont.tga") &&
              drawMainSheet(sans, large, false, dir + "/cvlfont_noglow.tga") &&
              drawMainSheet(sans, tiny, false, dir + "/cvlfont_noglow_tiny.tga") &&
              drawMainSheet(mono, console, false, dir + "/courier_tiny.tga");
    if (ok) {
        ok = drawSecondSheet(japanese, second, dir + "/japanese.tga");
    }
    FT_Done_FreeType(library);
    if (!ok) {
        std::fprintf(stderr, "font_sheets: could not write the sheets into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
