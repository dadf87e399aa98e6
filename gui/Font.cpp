/*
 * Draws and measures text from glyph sheets. getFont loads a sheet with its kerning table, caches
 * the font and hands out clones. Drawing and measuring both pass their characters through step,
 * which moves the pen and, when given a batch, adds a quad; so a measured text wraps where the
 * drawn one does. beginBatch sets up the GL state, endBatch sends the collected quads, and the
 * drawing methods pop the state. The pen is kept between draws, so text continues where the last
 * one stopped until resetCursor.
 */
#include "gui/Font.h"

#include <filesystem>
#include <map>
#include <sstream>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/Translation.h"
#include "render/GL.h"
#include "render/GLContext.h"
#include "render/TextureCache.h"

namespace zv {

namespace {

constexpr const char* secondSheetPath = "base/interface/japanese.tga";

// The key is the sheet path alone, so the kerned argument of getFont counts only when a sheet is
// first loaded.
std::map<std::string, Ref<Font>>& fontCache() {
    static std::map<std::string, Ref<Font>> cache;
    return cache;
}

// A one-component sheet is coverage only: uploaded as alpha, so the text
// takes the caller's colour.
void prepareSheet(Texture& sheet) {
    // The format, rectangle target and filters have to be set before the upload, so getFont calls
    // this ahead of ensureUploaded.
    const Ref<ImageResource> image = sheet.getImage();
    if (image.isValid() && image->getComponentCount() == 1)
        sheet.setContextFormat(GL_ALPHA);
    sheet.setRectangle();
    // Rectangle textures have no mipmaps and no repeat.
    sheet.setFilters(GL_LINEAR, GL_LINEAR);
    sheet.setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

// A sheet uploaded in a context that has closed since (a restart) is
// uploaded again from the image it keeps.
void ensureUploaded(Texture& sheet) {
    if (sheet.getTextureID() == 0 || !isGLObjectLive(sheet.getGeneration()))
        sheet.contextUpload(false);
}

std::u16string widenBytes(std::string_view text) {
    std::u16string wide(text.size(), u'\0');
    // The unsigned cast keeps bytes above 127 in range: 0xE9 becomes U+00E9, where a signed char
    // would give U+FFE9.
    for (std::size_t i = 0; i < text.size(); ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    return wide;
}

template <class T> std::string formatted(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

// The rectangles of one text, drawn with one call per run of glyphs from the
// same sheet.
struct Font::Batch {
    std::vector<float> vertices; // u, v, x, y per corner
    // Not owned; the font's own references keep the sheets alive while the batch is in use.
    Texture* bound = nullptr;
};

// Sheets and kerning table are shared with the copy, while size, spacing, wrapping and pen become
// its own. A field added to the class must be copied here too, or the fonts from getFont lose it.
Ref<Font> Font::clone() const {
    Font* copy = new Font;
    copy->mSheet = mSheet;
    copy->mSecondSheet = mSecondSheet;
    copy->mKerning = mKerning;
    copy->mSize = mSize;
    copy->mCellRatio = mCellRatio;
    copy->mCharWidth = mCharWidth;
    copy->mWidthScale = mWidthScale;
    copy->mSpacing = mSpacing;
    copy->mWrapping = mWrapping;
    copy->mWrapColumns = mWrapColumns;
    copy->mLineSpacing = mLineSpacing;
    copy->mPenLine = mPenLine;
    copy->mPenColumn = mPenColumn;
    copy->mPenX = mPenX;
    copy->mBlendMode = mBlendMode;
    copy->mSecondSheetBound = mSecondSheetBound;
    return Ref<Font>(copy);
}

void Font::setSize(float size) {
    mSize = size;
    // The character width is derived from size and scale, so both setters recompute it: size 0.055
    // at scale 1 gives 0.0275.
    mCharWidth = size * mWidthScale * 0.5f;
}

void Font::setWidthScale(float scale) {
    mWidthScale = scale;
    mCharWidth = scale * mSize * 0.5f;
}

void Font::setWrapColumns(std::uint32_t columns) {
    mWrapColumns = columns;
    // Halves the limit for a kerned font in this language, so 80 columns become 40. The language
    // is read only now; after a change of language the limit has to be set again.
    if (mKerning.isValid() && languageControlCenter.getLanguage() == 6)
        mWrapColumns >>= 1;
}

void Font::resetCursor() {
    mPenLine = 0;
    mPenColumn = 0;
    mPenX = 0.0f;
}

void Font::nextLine() {
    ++mPenLine;
    mPenX = 0.0f;
    mPenColumn = 0;
}

void Font::newLineIfFull() {
    if (mWrapping && mPenColumn >= mWrapColumns)
        nextLine();
}

float Font::getLineSpacing() const {
    // The pitch is the distance between lines that step uses. With size 1, line spacing 1 and cell
    // ratio 2 it is 1 - 0.5 = 0.5, and the result is 2. A pitch of zero or less gives 1.
    const float pitch = mLineSpacing * mSize - (mSize - mSize / mCellRatio);
    return pitch > 0.0f ? mSize / pitch : 1.0f;
}

// Tries the main sheet first and the second one only for characters the main sheet lacks. Cells
// without a kerning entry get the full width and no offset. False means that neither table knows
// the character.
bool Font::lookupGlyph(char16_t c, Glyph& glyph) const {
    unsigned short cell = 0;
    if (findMainCell(c, cell)) {
        glyph.secondSheet = false;
        if (mKerning.isValid() && cell < mKerning->entries.size()) {
            glyph.offset = mKerning->entries[cell].offset;
            glyph.width = mKerning->entries[cell].width;
        } else {
            glyph.offset = 0.0f;
            glyph.width = 1.0f;
        }
        const float w = mSheet.isValid() ? static_cast<float>(mSheet->getWidth()) : 1.0f;
        const float h = mSheet.isValid() ? static_cast<float>(mSheet->getHeight()) : 1.0f;
        glyph.rect = mainCellRect(cell, w, h);
        return true;
    }
    if (findSecondCell(c, cell)) {
        glyph.secondSheet = true;
        glyph.offset = 0.0f;
        glyph.width = 1.0f;
        const float w = mSecondSheet.isValid() ? static_cast<float>(mSecondSheet->getWidth()) : 1.0f;
        const float h = mSecondSheet.isValid() ? static_cast<float>(mSecondSheet->getHeight()) : 1.0f;
        glyph.rect = secondCellRect(cell, w, h);
        return true;
    }
    return false;
}

// Handles one character: moves the pen, adds a quad when there is a batch, and returns how far the
// pen went to the right. Without a batch no GL call is made, which lets the measuring methods use
// it. newLine reports a line feed and a wrap alike.
float Font::step(char16_t c, Batch* batch, bool& newLine) {
    newLine = false;
    const std::int32_t line = mPenLine;
    float advance = 0.0f;
    switch (c) {
    case u' ':
        ++mPenColumn;
        // A blank is half a character wide in a kerned font, a full one otherwise.
        advance = mKerning.isValid() ? mCharWidth * 0.5f : mCharWidth;
        mPenX += advance;
        newLineIfFull();
        break;
    case u'\n':
    case u'\r':
        nextLine();
        break;
    case u'\t':
        // Moves the column count on to the next multiple of four: column 5 goes to 8, and so does
        // column 4.
        mPenColumn = (mPenColumn / 4 + 1) * 4;
        newLineIfFull();
        break;
    default: {
        Glyph glyph;
        // An unknown character leaves the pen and column untouched, and newLine stays false.
        if (!lookupGlyph(c, glyph))
            return 0.0f;
        // A character of the second sheet without that sheet is skipped.
        if (glyph.secondSheet && mSecondSheet.isNull())
            return 0.0f;
        if (batch) {
            Texture* sheet = glyph.secondSheet ? mSecondSheet.get() : mSheet.get();
            if (sheet && sheet != batch->bound) {
                // The quads collected so far belong to the sheet bound before, so they must be
                // drawn before the other one is bound.
                endBatch(*batch);
                sheet->bind();
                batch->bound = sheet;
                mSecondSheetBound = glyph.secondSheet;
            }
            const float d = mSize - mSize / mCellRatio;
            // The offset shifts the cell left by its blank margin, so the glyph itself begins at
            // the pen. The quad keeps the full character width, whatever the glyph's own width is.
            const float x0 = mPenX - mCharWidth * glyph.offset, x1 = x0 + mCharWidth;
            float y0 = static_cast<float>(mPenLine) * (mLineSpacing * mSize - d) - d / 2.0f;
            float height = mSize;
            if (glyph.secondSheet) {
                // Glyphs of the second sheet are drawn at 0.6 of the size; moving them down by 0.2
                // leaves the same space above and below.
                y0 += 0.2f * mSize;
                height = 0.6f * mSize;
            }
            const float y1 = y0 + height;
            const CellRect& r = glyph.rect;
            // The cell's top edge takes the top of its texture rectangle.
            const float quad[16] = {r.u0, r.v1, x0, y0, r.u1, r.v1, x1, y0,
                                    r.u1, r.v0, x1, y1, r.u0, r.v0, x0, y1};
            batch->vertices.insert(batch->vertices.end(), quad, quad + 16);
        }
        ++mPenColumn;
        // With spacing 0.1, glyph width 0.6 and character width 0.5 the pen moves by 0.35.
        advance = (mSpacing + glyph.width) * mCharWidth;
        mPenX += advance;
        // Japanese text wraps at any character; Latin text only at blanks.
        if (glyph.secondSheet)
            newLineIfFull();
        break;
    }
    }
    // Comparing the pen's line with the one at the start catches both nextLine and newLineIfFull.
    newLine = mPenLine != line;
    return advance;
}

void Font::beginBatch(Batch& batch) {
    setActiveTextureUnit(GL_TEXTURE0);
    // These two pushes are popped by drawText and drawStream after the last endBatch; a new caller
    // must do the same.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // Both sheets are uploaded up front, so that step only has to bind them in the middle of a
    // text.
    if (mSheet.isValid())
        ensureUploaded(*mSheet);
    if (mSecondSheet.isValid())
        ensureUploaded(*mSecondSheet);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    if (mSheet.isValid()) {
        mSheet->bind();
        batch.bound = mSheet.get();
    }
    mSecondSheetBound = false;
    // Mode 1 is ordinary alpha blending, 2 adds light to the background, 3 expects premultiplied
    // colour. Any other value keeps the blending the caller has set.
    switch (mBlendMode) {
    case 1:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case 2:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case 3:
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    default:
        break;
    }
    // The sheet is multiplied by the current colour, which is how the caller sets the text's
    // colour and opacity.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Sends the collected quads and empties the list. It runs at a change of sheet as well as at the
// end of a text, so it must not restore any GL state.
void Font::endBatch(Batch& batch) {
    if (batch.vertices.empty())
        return;
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), batch.vertices.data());
    // A corner is four floats, u and v before x and y, so positions start two floats in. The
    // pointers refer to the vector's memory, which must stay unchanged until glDrawArrays has read
    // it.
    glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), batch.vertices.data() + 2);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(batch.vertices.size() / 4));
    batch.vertices.clear();
}

void Font::drawText(std::u16string_view text) {
    Batch batch;
    beginBatch(batch);
    bool newLine = false;
    for (const char16_t c : text)
        step(c, &batch, newLine);
    endBatch(batch);
    glPopClientAttrib();
    glPopAttrib();
}

void Font::drawStream(std::istream& in) {
    Batch batch;
    beginBatch(batch);
    bool newLine = false;
    // Bytes are taken one by one and widened as in widenBytes, without decoding UTF-8.
    char c = 0;
    while (in.get(c))
        step(static_cast<unsigned char>(c), &batch, newLine);
    endBatch(batch);
    glPopClientAttrib();
    glPopAttrib();
}

void Font::draw(std::string_view text) {
    drawText(widenBytes(text));
}

float Font::measureWidth(std::u16string_view text) {
    // step moves the real pen, so its place is saved here and put back at the end. Measuring
    // starts from the current column, because that decides where a text wraps.
    const std::int32_t line = mPenLine;
    const std::uint32_t column = mPenColumn;
    const float x = mPenX;
    float running = 0.0f, widest = 0.0f;
    bool newLine = false;
    for (const char16_t c : text) {
        const float advance = step(c, nullptr, newLine);
        if (c == u'\n' || c == u'\r')
            running = 0.0f;
        else
            running += advance;
        // Taken before the reset below, so the character that causes a wrap still counts for the
        // line it ends. Advances of 0.5 and 0.5, a line feed and then 0.3 give 1.0.
        if (running > widest)
            widest = running;
        if (newLine)
            running = 0.0f;
    }
    mPenLine = line;
    mPenColumn = column;
    mPenX = x;
    if (text.size() == 1 && text[0] == u'P')
        debugLog.write(">> << >> << strsize = [[", widest, "]]\n");
    return widest;
}

float Font::measureWidth(std::string_view text) {
    return measureWidth(widenBytes(text));
}

int Font::countLines(std::u16string_view text) {
    const std::int32_t line = mPenLine;
    const std::uint32_t column = mPenColumn;
    const float x = mPenX;
    // An empty text counts as one line. A carriage return and a line feed each start a line in
    // step, so the pair adds two.
    int lines = 1;
    bool newLine = false;
    for (const char16_t c : text) {
        step(c, nullptr, newLine);
        if (newLine)
            ++lines;
    }
    mPenLine = line;
    mPenColumn = column;
    mPenX = x;
    return lines;
}

// Breaks the text by character count alone, without glyph widths or the pen. At 5 columns "abc
// defg" passes the limit at "e", and the blank before "d" becomes a line feed.
void Font::wrapText(std::u16string& text) const {
    std::uint32_t count = 0;
    std::size_t lastBlank = std::u16string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u' ' || text[i] == u'\t')
            lastBlank = i;
        ++count;
        if (count <= mWrapColumns)
            continue;
        if (lastBlank != std::u16string::npos) {
            text[lastBlank] = u'\n';
            // Goes back to the replaced blank, so the characters after it are counted again for
            // the new line.
            i = lastBlank;
        } else {
            // With no blank to replace, the break is inserted: "abcdefg" at 5 columns becomes
            // "abcde" and "fg". i now stands on the new line feed, and the loop goes on with the
            // character after it.
            text.insert(i, 1, u'\n');
        }
        count = 0;
        lastBlank = std::u16string::npos;
    }
}

Font& Font::operator<<(const std::string& text) {
    std::istringstream in(text);
    drawStream(in);
    return *this;
}

Font& Font::operator<<(const char* text) {
    return *this << std::string(text ? text : "");
}

Font& Font::operator<<(char c) {
    return *this << std::string(1, c);
}

Font& Font::operator<<(std::uint32_t value) {
    return *this << formatted(value);
}

Font& Font::operator<<(std::int32_t value) {
    return *this << formatted(value);
}

Font& Font::operator<<(float value) {
    return *this << formatted(value);
}

Font& Font::operator<<(double value) {
    return *this << formatted(value);
}

Font& Font::operator<<(std::int64_t value) {
    return *this << formatted(value);
}

Font& Font::operator<<(std::uint64_t value) {
    return *this << formatted(value);
}

Font& Font::operator<<(const std::u16string& text) {
    drawText(text);
    return *this;
}

Ref<Font> getFont(const std::string& sheetPath, bool kerned) {
    // The character tables have to exist before any lookup, so they are built ahead of the cache
    // test.
    buildGlyphTables();
    auto& cache = fontCache();
    if (const auto found = cache.find(sheetPath); found != cache.end())
        return found->second->clone();

    Ref<Texture> sheet = getTexture(sheetPath, true);
    // A failed load is not cached, so a later call tries the sheet again.
    if (sheet.isNull())
        return {};
    Ref<Font> font(new Font);
    font->mSheet = sheet;
    prepareSheet(*sheet);

    Ref<Texture> second = getTexture(secondSheetPath, true);
    // The second sheet is optional; without it step skips the characters that need it.
    if (second.isValid()) {
        prepareSheet(*second);
        ensureUploaded(*second);
        font->mSecondSheet = second;
    }

    if (kerned) {
        Ref<KerningTable> kerning(new KerningTable);
        const std::string kernPath = sheetPath + "_kern";
        FileReadStream in;
        bool loaded = false;
        if (in.open(kernPath)) {
            loaded = kerning->read(in);
            if (!loaded)
                errorLog.write(kernPath, ": the kerning table ends early; measuring the sheet again\n");
        }
        // With no usable table file the widths are measured from the sheet's pixels, which needs
        // an image with one byte per component.
        if (!loaded) {
            const Ref<ImageResource> image = sheet->getImage();
            if (image.isValid() && image->getBytesPerComponent() == 1 &&
                kerning->compute(image->getData(), image->getWidth(), image->getHeight(),
                                 static_cast<std::uint32_t>(image->getComponentCount()))) {
                // Written beside it and then renamed, so that a reader never
                // sees half a table.
                const std::string partPath = kernPath + ".part";
                FileWriteStream out;
                if (out.open(partPath)) {
                    // The close must succeed too before the rename, since buffered data may fail
                    // only then. If saving fails, the table in memory is still used.
                    const bool written = kerning->write(out) && out.close() == 0;
                    std::error_code ignored;
                    if (written)
                        std::filesystem::rename(partPath, kernPath, ignored);
                    else
                        std::filesystem::remove(partPath, ignored);
                }
            }
        }
        font->mKerning = kerning;
    }

    ensureUploaded(*sheet);
    cache[sheetPath] = font;
    return font->clone();
}

// These operators pass a null font through, so a chain of them on a font that did not load draws
// nothing.
Ref<Font> operator<<(Ref<Font> font, const std::string& text) {
    if (font.isValid())
        *font << text;
    return font;
}

Ref<Font> operator<<(Ref<Font> font, const char* text) {
    if (font.isValid())
        *font << text;
    return font;
}

Ref<Font> operator<<(Ref<Font> font, char c) {
    if (font.isValid())
        *font << c;
    return font;
}

Ref<Font> operator<<(Ref<Font> font, const std::u16string& text) {
    if (font.isValid())
        *font << text;
    return font;
}

} // namespace zv
