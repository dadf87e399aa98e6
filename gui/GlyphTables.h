#pragma once
// Which character lies in which cell of the font glyph sheets, where a cell
// lies in its sheet, and the kerning table of a main sheet.
//
// The main sheet is 24 x 9 equal cells (Latin, accented Latin, Cyrillic);
// cell n lies in column n mod 24 and row n div 24 counted from the top of
// the picture. The second sheet is 50 x 28 cells of Japanese characters laid
// out the same way. Both sheets are rectangle textures, so cell rectangles
// are in texels; texture row 0 is the bottom of the picture.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/HashTable.h"

namespace zv {

class FileReadStream;
class FileWriteStream;

using GlyphTable = HashTable<unsigned short, 128, 1>;

constexpr int mainSheetColumns = 24, mainSheetRows = 9;
constexpr int secondSheetColumns = 50, secondSheetRows = 28;
constexpr std::uint32_t secondSheetCharacterCount = 1322;
// The characters of the second sheet in ascending order, entry n in cell n,
// followed by a zero.
extern const char16_t secondSheetCharacters[secondSheetCharacterCount + 1];

constexpr std::uint32_t mainSheetCharacterCount = 199;
// The character each main-sheet cell is drawn from, in cell order (the
// characters that share another's cell are not listed).
std::vector<char16_t> mainSheetCharacters();

// Builds both tables on the first call; later calls do nothing.
void buildGlyphTables();
const GlyphTable& mainGlyphTable();
const GlyphTable& secondGlyphTable();
// The cell of a code unit in the main or the second sheet; false when the
// sheet has none.
bool findMainCell(char16_t c, unsigned short& cell);
bool findSecondCell(char16_t c, unsigned short& cell);

// A texel rectangle: u0..u1 across, v0..v1 up from texture row 0.
struct CellRect {
    float u0, v0, u1, v1;
};
CellRect mainCellRect(unsigned cell, float sheetWidth, float sheetHeight);
CellRect secondCellRect(unsigned cell, float sheetWidth, float sheetHeight);

// Where the ink of each main-sheet cell lies, as fractions of the cell width.
struct KerningTable {
    struct Entry {
        float offset = 0.0f; // ink start from the cell's left edge
        float width = 1.0f;  // ink width
    };
    float scale = 1.0f; // kept in the file, not used
    std::vector<Entry> entries;
    std::uint16_t count = 0;

    // The "_kern" file beside the sheet: float scale, 16-bit count, then count
    // pairs of floats, little-endian. False when the file ends early (the
    // entries read so far stay).
    bool read(FileReadStream& in);
    bool write(FileWriteStream& out) const;

    // Fills the table (scale 1, 300 entries) from a main sheet's pixels:
    // width x height pixels of `components` bytes, row 0 the bottom of the
    // picture. False without pixels.
    bool compute(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t components);
};

constexpr std::uint16_t kerningEntryCount = 300;

} // namespace zv
