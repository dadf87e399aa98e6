/*
 * Bounds-checks access to the upgrade values and streams them after the points, in the same order
 * both ways.
 */
#include "world/UpgradeTable.h"

#include "core/Stream.h"

namespace zv {

namespace {

bool inside(int row, int column) {
    return row >= 0 && row < UpgradeTable::rows && column >= 0 && column < UpgradeTable::columns;
}

} // namespace

std::int32_t UpgradeTable::get(int row, int column) const {
    return inside(row, column) ? mValues[row][column] : 0;
}

void UpgradeTable::set(int row, int column, std::int32_t value) {
    if (inside(row, column))
        mValues[row][column] = value;
}

void UpgradeTable::clear() {
    *this = UpgradeTable();
}

// Fills a local table and copies it over this one only after the last value has arrived.
bool UpgradeTable::read(FileReadStream& in) {
    UpgradeTable table;
    if (!readValue(in, table.points))
        return false;
    for (auto& row : table.mValues)
        for (std::int32_t& value : row)
            if (!readValue(in, value))
                return false;
    *this = table;
    return true;
}

bool UpgradeTable::write(FileWriteStream& out) const {
    bool ok = writeValue(out, points);
    // The write stands before the && so that later values are still written after a failure, which
    // ok remembers.
    for (const auto& row : mValues)
        for (std::int32_t value : row)
            ok = writeValue(out, value) && ok;
    return ok;
}

} // namespace zv
