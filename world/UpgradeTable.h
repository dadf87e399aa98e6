#pragma once
// The upgrade table: the player's upgrade points and five rows of six
// upgrade values, exchanged by the player, the upgrade menu and the loading
// state and streamed with the player's state.
//
// Stream form, little-endian, 124 bytes: the points (i32), then each row as
// six i32, row 0 first. The player reads row 0 column 5 as the number of its
// upgraded character file and rows 0 and 1, columns 0 to 3, as upgrade
// levels (3 the highest).

#include <cstddef>
#include <cstdint>

namespace zv {

class FileReadStream;
class FileWriteStream;

class UpgradeTable {
public:
    static constexpr int rows = 5;
    static constexpr int columns = 6;
    static constexpr std::size_t streamSize = 4 + rows * columns * 4;

    // 0 outside the table.
    std::int32_t get(int row, int column) const;
    // Ignored outside the table.
    void set(int row, int column, std::int32_t value);
    void clear();
    // False, with the table unchanged, when the stream holds less than a
    // whole table.
    bool read(FileReadStream& in);
    bool write(FileWriteStream& out) const;

    std::int32_t points = 0;

private:
    std::int32_t mValues[rows][columns] = {};
};

} // namespace zv
