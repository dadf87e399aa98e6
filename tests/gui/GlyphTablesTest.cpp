// The glyph tables, cell rectangles and kerning tables of the bitmap fonts.

#include "core/Stream.h"
#include "gui/Font.h"
#include "gui/GlyphTables.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

unsigned short mainCell(char16_t c) {
    zv::buildGlyphTables();
    unsigned short cell = 0xFFFF;
    EXPECT_TRUE(zv::findMainCell(c, cell)) << std::hex << static_cast<int>(c);
    return cell;
}

TEST(GlyphTablesTest, MainTableCellsAndAliases) {
    const struct {
        char16_t c;
        unsigned short cell;
    } cases[] = {
        {u'!', 0},    {u'~', 93},   {0x00C7, 94}, {0x00E9, 96},  {0x00BF, 129}, {0x0410, 130}, {0x042F, 161},
        {0x0430, 162}, {0x044F, 193}, {0x0401, 194}, {0x2026, 198}, {0x2014, 12}, {0x201C, 1},   {0x2019, 6},
        {0x201A, 11}, {0x00B0, 35},  {0x00C3, 32}, {0x00CB, 36},  {0x00CF, 40}, {0x00D5, 46},  {0x00DA, 52},
        {0x00C8, 110}, {0x00C9, 110},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mainCell(c.c), c.cell) << std::hex << static_cast<int>(c.c);
    EXPECT_EQ(zv::mainGlyphTable().size(), 229u);
    unsigned short cell = 0;
    EXPECT_FALSE(zv::findMainCell(u' ', cell));
    EXPECT_FALSE(zv::findMainCell(0x3042, cell));
}

TEST(GlyphTablesTest, SecondTableListsItsCellsInCodeOrderAndSharesNothing) {
    zv::buildGlyphTables();
    EXPECT_EQ(zv::secondGlyphTable().size(), zv::secondSheetCharacterCount);
    EXPECT_EQ(zv::secondSheetCharacters[zv::secondSheetCharacterCount], 0);
    for (std::uint32_t n = 0; n < zv::secondSheetCharacterCount; ++n) {
        if (n > 0) {
            ASSERT_LT(zv::secondSheetCharacters[n - 1], zv::secondSheetCharacters[n]);
        }
        unsigned short cell = 0;
        ASSERT_TRUE(zv::findSecondCell(zv::secondSheetCharacters[n], cell));
        EXPECT_EQ(cell, n);
        EXPECT_FALSE(zv::findMainCell(zv::secondSheetCharacters[n], cell));
    }
    unsigned short cell = 0;
    EXPECT_TRUE(zv::findSecondCell(0x3001, cell));
    EXPECT_EQ(cell, 0);
    EXPECT_FALSE(zv::findSecondCell(u'A', cell));
}

// Every character the message tables show has a cell in one of the sheets.
TEST(GlyphTablesTest, EveryCharacterOfTheMessageTableHasACell) {
    zv::buildGlyphTables();
    std::ifstream in(std::string(CINDERVALE_SOURCE_DIR) + "/data/base/language/language.csv", std::ios::binary);
    ASSERT_TRUE(in);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int missing = 0;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const char16_t c = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (c <= 0x20 || c == u'"' || c == u',')
            continue;
        unsigned short cell = 0;
        if (!zv::findMainCell(c, cell) && !zv::findSecondCell(c, cell)) {
            ADD_FAILURE() << "no cell for U+" << std::hex << static_cast<int>(c);
            if (++missing > 10)
                break;
        }
    }
}

TEST(GlyphTablesTest, CellRectangles) {
    // ":" is cell 25: column 1, row 1 from the top of a 480 x 270 sheet.
    const zv::CellRect colon = zv::mainCellRect(25, 480.0f, 270.0f);
    EXPECT_FLOAT_EQ(colon.u0, 20.0f);
    EXPECT_FLOAT_EQ(colon.u1, 40.0f);
    EXPECT_FLOAT_EQ(colon.v0, 210.0f);
    EXPECT_FLOAT_EQ(colon.v1, 240.0f);
    // Second-sheet cell 75: column 25, row 1 from the top.
    const zv::CellRect second = zv::secondCellRect(75, 50.0f, 28.0f);
    EXPECT_FLOAT_EQ(second.u0, 25.0f);
    EXPECT_FLOAT_EQ(second.v0, 26.0f);
    EXPECT_FLOAT_EQ(second.v1, 27.0f);
}

TEST(GlyphTablesTest, KerningFileRoundTripAndShortFiles) {
    zv::test::TestFolder folder("kerning");
    zv::KerningTable table;
    table.count = zv::kerningEntryCount;
    table.entries.resize(table.count);
    for (std::uint32_t i = 0; i < table.count; ++i)
        table.entries[i] = {i * 0.001f, 1.0f - i * 0.002f};
    {
        zv::FileWriteStream out(folder.path("sheet.tga_kern"));
        ASSERT_TRUE(table.write(out));
    }
    EXPECT_EQ(std::filesystem::file_size(folder.path("sheet.tga_kern")), 2406u);
    zv::KerningTable back;
    zv::FileReadStream in(folder.path("sheet.tga_kern"));
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(back.count, 300);
    EXPECT_EQ(back.scale, 1.0f);
    ASSERT_EQ(back.entries.size(), 300u);
    EXPECT_EQ(back.entries[199].offset, table.entries[199].offset);
    EXPECT_EQ(back.entries[199].width, table.entries[199].width);

    // A file claiming 10 entries still leaves an entry for every cell, and a
    // truncated file reports the fault.
    const std::string shortFile = folder.write("short_kern", std::string("\0\0\x80\x3f\x0a\0", 6) +
                                                                 std::string(80, '\0'));
    zv::FileReadStream shortIn(shortFile);
    zv::KerningTable small;
    EXPECT_TRUE(small.read(shortIn));
    EXPECT_EQ(small.count, 10);
    EXPECT_GE(small.entries.size(), 199u);
    const std::string cut = folder.write("cut_kern", std::string("\0\0\x80\x3f\x2c\x01\0\0", 8));
    zv::FileReadStream cutIn(cut);
    EXPECT_FALSE(small.read(cutIn));
    EXPECT_GE(small.entries.size(), 199u);
}

// The byte tested for a pixel is that of its right-hand neighbour, so ink at
// x = 3 to 12 is found at x = 2 to 11.
TEST(GlyphTablesTest, KerningIsMeasuredFromTheInkOneColumnToTheRight) {
    zv::buildGlyphTables();
    // 21 x 9 cells of 20 x 2 pixels would make x1 - x0 uneven; a sheet
    // 481 pixels wide gives cell 0 exactly x0 = 0, x1 = 20.
    const std::uint32_t w = 481, h = 19;
    std::vector<std::uint8_t> pixels(w * h, 0);
    // Cell 0 ("!") lies in the top row of the picture: image rows 16 to 18.
    for (std::uint32_t y = 16; y < 18; ++y)
        for (std::uint32_t x = 3; x <= 12; ++x)
            pixels[y * w + x] = 255;
    zv::KerningTable table;
    ASSERT_TRUE(table.compute(pixels.data(), w, h, 1));
    EXPECT_EQ(table.count, 300);
    EXPECT_NEAR(table.entries[0].offset, 0.1f, 1e-6f);
    EXPECT_NEAR(table.entries[0].width, 0.45f, 1e-6f);
    EXPECT_FALSE(table.compute(nullptr, w, h, 1));
}

} // namespace
