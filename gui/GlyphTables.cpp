/*
 * Maps characters to cells of the two glyph sheets, turns cells into texel rectangles, and
 * measures, reads and writes the kerning table. buildGlyphTables numbers the main sheet's cells by
 * running one counter through four groups of characters, so the order of the lists here is the
 * layout of the picture. The lookups and KerningTable::compute work from the tables it fills and
 * find nothing before it has run. mainSheetCharacters walks the same groups in the same order and
 * has to be changed together with it.
 */
#include "gui/GlyphTables.h"

#include <algorithm>

#include <cstring>
#include <iterator>
#include <limits>

#include "core/Stream.h"

namespace zv {

namespace {

// Both tables are filled by buildGlyphTables and only read afterwards.
GlyphTable mainTable;
GlyphTable secondTable;
bool tablesBuilt = false;

// Characters drawn with the cell of the base character they follow.
struct Alias {
    char16_t base;
    // Unused places are zero, which buildGlyphTables skips.
    char16_t aliases[6];
};
// Only bases from 0x21 to 0x7E take effect, because the list is searched while those cells are
// numbered.
constexpr Alias aliasList[] = {
    {u'"', {0x201C, 0x201D, 0x201F}},
    {u'\'', {0x2018, 0x2019, 0x201B}},
    {u',', {0x201A}},
    {u'-', {0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2015}},
    {u'A', {0x00C0, 0x00C1, 0x00C2, 0x00C3}},
    {u'D', {0x00B0}},
    {u'E', {0x00CA, 0x00CB}},
    {u'I', {0x00CC, 0x00CD, 0x00CE, 0x00CF}},
    {u'O', {0x00D2, 0x00D3, 0x00D4, 0x00D5}},
    {u'U', {0x00DA}},
};

// Cells 94 onwards, in cell order.
constexpr char16_t extraCharacters[] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    // Cyrillic capitals and small letters follow (cells 130 to 193), then
    // these five.
};
// These follow the 64 Cyrillic letters and take cells 194 to 198.
constexpr char16_t lastCharacters[] = {0x0401, 0x0451, 0x00A1, 0x00DF, 0x2026};

} // namespace

void buildGlyphTables() {
    if (tablesBuilt)
        return;
    tablesBuilt = true;

    // Room for the 199 characters with their own cell and the 30 that share one.
    mainTable.reserve(300);
    unsigned short cell = 0;
    // Cells 0 to 93; for example 'A' (0x41) gets cell 0x41 - 0x21 = 32, and so do its four
    // aliases.
    for (char16_t c = 0x21; c <= 0x7E; ++c, ++cell) {
        mainTable.insert(c, cell);
        for (const Alias& alias : aliasList)
            if (alias.base == c)
                for (char16_t a : alias.aliases)
                    if (a)
                        mainTable.insert(a, cell);
    }
    for (char16_t c : extraCharacters) {
        // Entered before the counter moves on, so both characters get cell 110.
        if (c == 0x00C9)
            mainTable.insert(0x00C8, cell); // È shares É's cell
        mainTable.insert(c, cell++);
    }
    for (char16_t c = 0x0410; c <= 0x044F; ++c)
        mainTable.insert(c, cell++);
    for (char16_t c : lastCharacters)
        mainTable.insert(c, cell++);

    secondTable.reserve(1573);
    for (unsigned short n = 0; secondSheetCharacters[n]; ++n)
        secondTable.insert(secondSheetCharacters[n], n);
}

// A character's index in the result is its cell: 94 + 36 + 64 + 5 = 199 entries. Characters that
// share a cell are left out, as they would shift the indices after them.
std::vector<char16_t> mainSheetCharacters() {
    std::vector<char16_t> characters;
    for (char16_t c = 0x21; c <= 0x7E; ++c)
        characters.push_back(c);
    characters.insert(characters.end(), std::begin(extraCharacters), std::end(extraCharacters));
    for (char16_t c = 0x0410; c <= 0x044F; ++c)
        characters.push_back(c);
    characters.insert(characters.end(), std::begin(lastCharacters), std::end(lastCharacters));
    return characters;
}

const GlyphTable& mainGlyphTable() {
    return mainTable;
}

const GlyphTable& secondGlyphTable() {
    return secondTable;
}

// On a miss the caller's cell keeps its old value, so the result has to be tested first.
bool findMainCell(char16_t c, unsigned short& cell) {
    const unsigned short* found = mainTable.find(c);
    if (found)
        cell = *found;
    return found != nullptr;
}

bool findSecondCell(char16_t c, unsigned short& cell) {
    const unsigned short* found = secondTable.find(c);
    if (found)
        cell = *found;
    return found != nullptr;
}

// Rows are counted from the top but v runs upwards, hence the flip. Cell 25 is column 1, row 1: u
// runs from 1/24 to 2/24 of the width and v from 7/9 to 8/9 of the height.
CellRect mainCellRect(unsigned cell, float sheetWidth, float sheetHeight) {
    const float column = static_cast<float>(cell % mainSheetColumns);
    const float row = static_cast<float>(cell / mainSheetColumns);
    return {column / mainSheetColumns * sheetWidth, (mainSheetRows - 1 - row) / mainSheetRows * sheetHeight,
            (column + 1) / mainSheetColumns * sheetWidth,
            (mainSheetRows - row) / mainSheetRows * sheetHeight};
}

CellRect secondCellRect(unsigned cell, float sheetWidth, float sheetHeight) {
    const float column = static_cast<float>(cell % secondSheetColumns);
    const float row = static_cast<float>(cell / secondSheetColumns);
    return {column / secondSheetColumns * sheetWidth,
            (secondSheetRows - 1 - row) / secondSheetRows * sheetHeight,
            (column + 1) / secondSheetColumns * sheetWidth,
            (secondSheetRows - row) / secondSheetRows * sheetHeight};
}

// The old entries go first, so a file too short for the scale and count leaves an empty table.
bool KerningTable::read(FileReadStream& in) {
    entries.clear();
    count = 0;
    if (!readValue(in, scale) || !readValue(in, count))
        return false;
    // Every main-sheet cell has an entry, whatever count the file gives, so a
    // short table never leads to reading past its end; beyond that, no more
    // entries than the bytes left can hold are made.
    const std::uint32_t stored = static_cast<std::uint32_t>(in.bytesLeft()) / 8u;
    // A count of 1000 with 80 bytes left gives stored = 10 and made = 300: ten entries are read,
    // the eleventh read fails, and the rest keep their defaults.
    const std::uint32_t made =
        std::max<std::uint32_t>(kerningEntryCount, std::min<std::uint32_t>(count, stored));
    entries.assign(made, Entry{});
    for (std::uint32_t i = 0; i < count; ++i)
        if (i >= made || !readValue(in, entries[i].offset) || !readValue(in, entries[i].width))
            return false;
    return true;
}

// Writes exactly count pairs, padding with default entries if the vector is shorter, so the file
// agrees with its own header.
bool KerningTable::write(FileWriteStream& out) const {
    bool ok = writeValue(out, scale) && writeValue(out, count);
    for (std::uint32_t i = 0; ok && i < count; ++i) {
        const Entry entry = i < entries.size() ? entries[i] : Entry{};
        ok = writeValue(out, entry.offset) && writeValue(out, entry.width);
    }
    return ok;
}

// Needs buildGlyphTables to have run, since the cells to measure come from the main table. Cells
// without a character keep the default entry, which spans the whole cell.
bool KerningTable::compute(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                           std::uint32_t components) {
    scale = 1.0f;
    count = kerningEntryCount;
    entries.assign(kerningEntryCount, Entry{});
    if (!pixels || width < 2 || height < 2 || components == 0)
        return false;
    const std::uint64_t end = static_cast<std::uint64_t>(width) * height * components;
    mainTable.forEach([&](char16_t, unsigned short cell) {
        const std::uint32_t column = cell % mainSheetColumns;
        // Pixel row 0 is the bottom of the picture while cells count from the top.
        const std::uint32_t row = mainSheetRows - 1 - cell / mainSheetColumns;
        const auto edge = [](std::uint32_t i, int n, std::uint32_t size) {
            return static_cast<std::uint32_t>(static_cast<float>(i) / n * static_cast<float>(size - 1));
        };
        // Neighbouring cells share an edge value and the loops stop before x1 and y1, so no
        // position is measured for two cells.
        const std::uint32_t x0 = edge(column, mainSheetColumns, width),
                            x1 = edge(column + 1, mainSheetColumns, width);
        const std::uint32_t y0 = edge(row, mainSheetRows, height), y1 = edge(row + 1, mainSheetRows, height);
        std::uint32_t smallest = std::numeric_limits<std::uint32_t>::max(), largest = 0;
        for (std::uint32_t x = x0; x < x1; ++x)
            for (std::uint32_t y = y0; y < y1; ++y) {
                // The byte tested is the first of the pixel right of (x, y):
                // the sheets' ink is placed for that one-pixel shift.
                const std::uint64_t at = (static_cast<std::uint64_t>(y) * width + x + 1) * components;
                if (at < end && pixels[at] > 128) {
                    if (x < smallest)
                        smallest = x;
                    if (x > largest)
                        largest = x;
                }
            }
        const float span = static_cast<float>(x1 - x0);
        if (span <= 0.0f || cell >= kerningEntryCount)
            return;
        Entry& entry = entries[cell];
        // With x0 = 20, x1 = 40 and ink found from 24 to 34, the offset is 4/20 = 0.2 and the
        // width 14/20 - 0.2 = 0.5.
        entry.offset = static_cast<float>(smallest - x0) / span;
        entry.width = static_cast<float>(largest - x0) / span - entry.offset;
    });
    return true;
}

} // namespace zv
