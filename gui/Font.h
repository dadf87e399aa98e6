#pragma once
// Bitmap fonts: text drawn as textured rectangles from glyph sheets.
//
// A zv::Font draws from a main sheet of 24 x 9 cells (Latin, accented Latin,
// Cyrillic) and the shared second sheet "base/interface/japanese.tga" of
// 50 x 28 cells (gui/GlyphTables.h). A kerned font spaces the main sheet's
// glyphs by the ink of each cell, measured once from the sheet's pixels and
// kept beside the sheet in a "_kern" file. Fonts are loaded once per sheet
// path; every zv::getFont call hands out a copy with its own size, wrapping,
// blending and pen, sharing the sheets and the kerning table:
//
//     zv::Ref<zv::Font> font = zv::getFont("base/interface/cvlfont.tga", true);
//     zv::begin2D();
//     glTranslatef(0.1f, 0.1f, 0.0f);
//     font->resetCursor();
//     *font << "Score: " << score;
//     zv::end2D();
//
// Text is drawn at the pen in the 2D space of zv::begin2D (y down) in the
// current colour; the pen moves on with every character, so consecutive
// draws continue where the last one stopped.
//
// Main thread only; drawing needs the GL context.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "core/Ref.h"
#include "states/TextFont.h"
#include "gui/GlyphTables.h"
#include "render/Texture.h"

namespace zv {

class Font : public TextFont {
public:
    Font() = default;

    // A new font sharing the sheets and the kerning table, with every other
    // field (the pen included) copied.
    Ref<Font> clone() const;

    void setSize(float size) override;
    float getSize() const override { return mSize; }
    void setWidthScale(float scale);
    float getWidthScale() const { return mWidthScale; }
    float getCharWidth() const { return mCharWidth; }
    void setCellRatio(float ratio) { mCellRatio = ratio; }
    float getCellRatio() const { return mCellRatio; }
    // The height of one visible text line: size / cell ratio.
    float getLineHeight() const { return mSize / mCellRatio; }
    void setSpacing(float spacing) { mSpacing = spacing; }
    float getSpacing() const { return mSpacing; }
    void setFontLineSpacing(float spacing) { mLineSpacing = spacing; }
    float getFontLineSpacing() const { return mLineSpacing; }
    void setWrapping(bool wrapping) { mWrapping = wrapping; }
    bool isWrapping() const { return mWrapping; }
    // Halved for a kerned font while the language is the seventh (its
    // characters are twice as wide as a Latin column).
    void setWrapColumns(std::uint32_t columns);
    // Puts back a count getWrapColumns gave, as it was (no halving).
    void restoreWrapColumns(std::uint32_t columns) { mWrapColumns = columns; }
    std::uint32_t getWrapColumns() const { return mWrapColumns; }
    void setBlendMode(int mode) override { mBlendMode = mode; }
    int getBlendMode() const override { return mBlendMode; }
    bool isKerned() const { return mKerning.isValid(); }
    const Ref<Texture>& getSheet() const { return mSheet; }
    const Ref<Texture>& getSecondSheet() const { return mSecondSheet; }
    const Ref<KerningTable>& getKerning() const { return mKerning; }

    // Pen.
    void resetCursor() override;
    void newLineIfFull();
    int getPenLine() const { return mPenLine; }
    std::uint32_t getPenColumn() const { return mPenColumn; }
    float getPenX() const { return mPenX; }

    struct Glyph {
        CellRect rect;
        float offset = 0.0f;
        float width = 1.0f;
        bool secondSheet = false;
    };
    bool lookupGlyph(char16_t c, Glyph& glyph) const;

    // Drawing, each text as one batch of rectangles.
    void drawText(std::u16string_view text);
    // Every byte read to the end of the stream, as a code unit 0 to 255.
    void drawStream(std::istream& in);
    // TextFont's narrow drawing: each byte one code unit.
    void draw(std::string_view text) override;
    // The line pitch against the character height, for TextFont users.
    float getLineSpacing() const override;

    // Measuring from the current pen; the pen is left where it was.
    float measureWidth(std::u16string_view text);
    float measureWidth(std::string_view text) override;
    int countLines(std::u16string_view text);
    // Line feeds at the last blank (or before the character) wherever a line
    // would pass the wrap column count.
    void wrapText(std::u16string& text) const;

    Font& operator<<(const std::string& text);
    Font& operator<<(const char* text);
    Font& operator<<(char c);
    Font& operator<<(std::uint32_t value);
    Font& operator<<(std::int32_t value);
    Font& operator<<(float value);
    Font& operator<<(double value);
    Font& operator<<(std::int64_t value);
    Font& operator<<(std::uint64_t value);
    Font& operator<<(const std::u16string& text);

    // Loading (zv::getFont) fills these.
    Ref<Texture> mSheet;
    Ref<Texture> mSecondSheet;
    Ref<KerningTable> mKerning;

private:
    struct Batch;
    // One character at the pen: drawn into the batch when there is one,
    // otherwise only walked. newLine tells whether the pen moved to another
    // line. Returns the advance.
    float step(char16_t c, Batch* batch, bool& newLine);
    void beginBatch(Batch& batch);
    void endBatch(Batch& batch);
    void nextLine();

    float mSize = 0.05f;
    float mCellRatio = 1.0f;
    float mCharWidth = 0.025f;
    float mWidthScale = 1.0f;
    float mSpacing = 0.0f;
    bool mWrapping = false;
    std::uint32_t mWrapColumns = 80;
    float mLineSpacing = 1.0f;
    std::int32_t mPenLine = 0;
    std::uint32_t mPenColumn = 0;
    float mPenX = 0.0f;
    std::int32_t mBlendMode = 1;
    bool mSecondSheetBound = false;
};

// A private copy of the font for the sheet, loading it on first use: the
// sheet and "base/interface/japanese.tga" as rectangle textures and, when
// kerned, the kerning table from path + "_kern" or measured from the sheet
// (and then written there). Empty when the sheet cannot be loaded; nothing
// is kept then, so a later call tries again. The first request of a path
// decides whether its font is kerned.
Ref<Font> getFont(const std::string& sheetPath, bool kerned);

// Draw through a held handle and pass it on: font << "text" << 12.
Ref<Font> operator<<(Ref<Font> font, const std::string& text);
Ref<Font> operator<<(Ref<Font> font, const char* text);
Ref<Font> operator<<(Ref<Font> font, char c);
Ref<Font> operator<<(Ref<Font> font, const std::u16string& text);

} // namespace zv
