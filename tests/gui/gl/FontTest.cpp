// The bitmap fonts: loading, kerning files, the pen, measuring and wrapping,
// and text drawn into a hidden window from the sheets the build draws.

#include "core/Translation.h"
#include "gui/Draw2D.h"
#include "gui/Font.h"
#include "render/GL.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

constexpr int width = 200, height = 100;

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        std::filesystem::current_path(CINDERVALE_BUILD_DIR);
        glViewport(0, 0, width, height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override { zv::languageControlCenter.setLanguage(0); }

    // Pixels lit (red above the threshold) inside a rectangle given in
    // pixels from the top-left corner.
    int litIn(int x0, int y0, int x1, int y1, int threshold = 128) {
        std::vector<unsigned char> pixels(width * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int lit = 0;
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
                lit += pixels[((height - 1 - y) * width + x) * 4] > threshold;
        return lit;
    }
    zv::test::GLTestContext context{width, height};
};

TEST_F(FontTest, CopiesShareTheSheetsButNotTheirSettings) {
    zv::Ref<zv::Font> a = zv::getFont("base/interface/courier_tiny.tga", false);
    zv::Ref<zv::Font> b = zv::getFont("base/interface/courier_tiny.tga", true);
    ASSERT_TRUE(a.isValid());
    ASSERT_TRUE(b.isValid());
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->getSheet().get(), b->getSheet().get());
    // The first request decided: unkerned.
    EXPECT_FALSE(b->isKerned());
    a->setSize(0.2f);
    EXPECT_FLOAT_EQ(a->getCharWidth(), 0.1f);
    EXPECT_FLOAT_EQ(b->getSize(), 0.05f);
    EXPECT_EQ(a->getSheet()->getType(), static_cast<std::uint32_t>(GL_TEXTURE_RECTANGLE_ARB));
    ASSERT_TRUE(a->getSecondSheet().isValid());
    EXPECT_NE(a->getSecondSheet()->getTextureID(), 0u);

    EXPECT_TRUE(zv::getFont("base/interface/no_such_font.tga", true).isNull());
}

TEST_F(FontTest, KerningIsMeasuredOnceAndKeptBesideTheSheet) {
    zv::test::TestFolder folder("font-kerning");
    const std::string sheet = folder.path("tiny.tga");
    std::filesystem::copy_file("base/interface/cvlfont_noglow_tiny.tga", sheet);
    zv::Ref<zv::Font> font = zv::getFont(sheet, true);
    ASSERT_TRUE(font.isValid());
    ASSERT_TRUE(font->isKerned());
    EXPECT_EQ(std::filesystem::file_size(sheet + "_kern"), 2406u);
    // Narrow "i" against wide "W": the ink widths of the cells.
    zv::Font::Glyph i, w;
    ASSERT_TRUE(font->lookupGlyph(u'i', i));
    ASSERT_TRUE(font->lookupGlyph(u'W', w));
    EXPECT_LT(i.width, w.width);
    EXPECT_GT(i.width, 0.0f);
    EXPECT_LE(w.offset + w.width, 1.0f);

    // A space is half a cell in a kerned font, a whole one otherwise.
    font->setSize(0.1f);
    EXPECT_FLOAT_EQ(font->measureWidth(u" "), 0.025f);
    zv::Ref<zv::Font> plain = zv::getFont("base/interface/courier_tiny.tga", false);
    plain->setSize(0.1f);
    EXPECT_FLOAT_EQ(plain->measureWidth(u" "), 0.05f);

    // A truncated table is measured again rather than kept half plain.
    zv::test::TestFolder other("font-kerning-cut");
    const std::string cut = other.path("tiny.tga");
    std::filesystem::copy_file("base/interface/cvlfont_noglow_tiny.tga", cut);
    std::filesystem::copy_file(sheet + "_kern", cut + "_kern");
    std::filesystem::resize_file(cut + "_kern", 1000);
    zv::Ref<zv::Font> again = zv::getFont(cut, true);
    ASSERT_TRUE(again.isValid());
    EXPECT_EQ(again->getKerning()->entries[198].width, font->getKerning()->entries[198].width);
    EXPECT_EQ(std::filesystem::file_size(cut + "_kern"), 2406u);

    // Kerned fonts halve their wrap columns in the seventh language.
    zv::languageControlCenter.setLanguage(6);
    font->setWrapColumns(80);
    EXPECT_EQ(font->getWrapColumns(), 40u);
    plain->setWrapColumns(80);
    EXPECT_EQ(plain->getWrapColumns(), 80u);
}

TEST_F(FontTest, PenTabsWrappingAndMeasuring) {
    zv::Ref<zv::Font> font = zv::getFont("base/interface/courier_tiny.tga", false);
    ASSERT_TRUE(font.isValid());
    font->setSize(0.1f);
    zv::begin2D();
    font->drawText(u"abcde\t");
    EXPECT_EQ(font->getPenColumn(), 8u);
    EXPECT_FLOAT_EQ(font->getPenX(), 0.25f); // the tab does not move the pen
    font->drawText(u"\t");
    EXPECT_EQ(font->getPenColumn(), 12u);

    // With 10 columns a space as tenth character starts a new line; ten
    // letters and an eleventh stay on one line while drawing.
    font->resetCursor();
    font->setWrapping(true);
    font->setWrapColumns(10);
    font->drawText(u"abcdefghi ");
    EXPECT_EQ(font->getPenLine(), 1);
    font->resetCursor();
    font->drawText(u"abcdefghijk");
    EXPECT_EQ(font->getPenLine(), 0);
    std::u16string text = u"abcdefghijk";
    font->wrapText(text);
    EXPECT_EQ(text, u"abcdefghij\nk");
    text = u"one two three four";
    font->wrapText(text);
    EXPECT_EQ(text, u"one two\nthree four");
    zv::end2D();

    font->setWrapping(false);
    font->resetCursor();
    EXPECT_FLOAT_EQ(font->measureWidth(u"ab\nabcd"), 0.2f);
    EXPECT_EQ(font->getPenColumn(), 0u);
    EXPECT_EQ(font->countLines(u""), 1);
    EXPECT_EQ(font->countLines(u"a\nb\rc"), 3);
    // Characters in neither table are skipped without advancing.
    EXPECT_FLOAT_EQ(font->measureWidth(u"\u4e01"), 0.0f); // not on the second sheet
    EXPECT_FLOAT_EQ(font->measureWidth(u"a\u0100b"), 0.1f);

    zv::Font::Glyph glyph;
    ASSERT_TRUE(font->lookupGlyph(0x00E9, glyph));
    const zv::CellRect e = zv::mainCellRect(96, static_cast<float>(font->getSheet()->getWidth()),
                                            static_cast<float>(font->getSheet()->getHeight()));
    EXPECT_EQ(glyph.rect.u0, e.u0);
    EXPECT_EQ(glyph.rect.v1, e.v1);
    zv::Font::Glyph dash, hyphen;
    ASSERT_TRUE(font->lookupGlyph(0x2014, dash));
    ASSERT_TRUE(font->lookupGlyph(u'-', hyphen));
    EXPECT_EQ(dash.rect.u0, hyphen.rect.u0);
    ASSERT_TRUE(font->lookupGlyph(0x3042, glyph));
    EXPECT_TRUE(glyph.secondSheet);
}

// Text lands where the pen says: line n at n times the size, glyphs of both
// sheets, nothing outside.
TEST_F(FontTest, TextIsDrawnAtThePenInTheCurrentColour) {
    zv::Ref<zv::Font> font = zv::getFont("base/interface/cvlfont_noglow.tga", true);
    ASSERT_TRUE(font.isValid());
    font->setSize(0.2f); // 20 pixels high, cells 10 wide
    zv::begin2D();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    font->resetCursor();
    font->drawText(u"HH\nHH");
    *font << "\n" << 42 << u"\u3042";
    zv::end2D();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Two lines of "HH" in the top-left 20 x 40 pixels, the number and the
    // Japanese glyph on the third line, nothing right of them.
    EXPECT_GT(litIn(0, 0, 22, 20), 20);
    EXPECT_GT(litIn(0, 20, 22, 40), 20);
    EXPECT_GT(litIn(0, 40, 22, 60), 20);
    // The Japanese glyph's thin strokes shrink to grey at this size.
    EXPECT_GT(litIn(12, 44, 24, 58, 40), 3);
    EXPECT_EQ(litIn(26, 0, width, height, 0), 0);
    EXPECT_EQ(litIn(0, 62, width, height, 0), 0);
}

} // namespace
