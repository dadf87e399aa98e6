/*
 * Loads, saves and edits a level's walkability grid and answers the cell questions that movement
 * rests on. World points become cells through toCell, and the movement tests read flags through
 * getCellFlags, whose null for a cell outside the grid they count as blocked. isMoveBlocked adds
 * the corner and enclosure rules for one step, lineTest chains such steps, and
 * findNearestFreeCell, snapToFreeCell and limitGoalDistance build on those. The shared state is
 * blocks and cellData, tied together by byte offsets, so the two have to change together.
 */
#include "ai/PathFinder.h"

#include <cmath>
#include <cstdlib>

#include "core/LogChannel.h"
#include "core/Stream.h"

namespace zv {

namespace {

constexpr std::uint32_t occupationCapacity = 1024;
constexpr std::uint32_t dangerCapacity = 12800;
constexpr std::uint32_t traumaCapacity = 256;
constexpr std::int32_t blockCells = 256;
constexpr std::int32_t nearestRings = 10;

// Old grids stored one value per cell; these are the flags each stands for.
std::uint8_t convertOldFlags(std::uint8_t v) {
    // Values outside these cases, 0 included, become open ground. A result may combine bits: 16
    // gives 0x84, pathNoWalk with pathExit, so the cell still stops movement.
    switch (v) {
    case 1:
        return 0x01;
    case 2:
        return 0x02;
    case 16:
        return 0x84;
    case 32:
        return 0x80;
    case 64:
        return 0xC0;
    case 128:
        return 0x82;
    default:
        return 0;
    }
}

// A world offset in cells, truncated toward zero; far-off values stay far
// outside any grid instead of overflowing.
std::int32_t toCellAxis(float offset) {
    const float c = offset * 0.5f;
    // Written as a negated range test so that a NaN, which fails both comparisons, also lands here
    // and gets the negative limit. The cast below is defined only for values that fit the integer.
    if (!(c > -1.0e9f && c < 1.0e9f))
        return c > 0.0f ? 1000000000 : -1000000000;
    // An offset of 7.0 gives 3.5 and so cell 3; -1.5 gives -0.75 and so cell 0; -2.0 gives cell
    // -1.
    return static_cast<std::int32_t>(c);
}

// The result is false in every case, which lets readGrid log and fail in one statement.
bool gridFault(FileReadStream& in, const char* fault) {
    errorLog.write("PathFinder: ", in.name(), ": ", fault, "; the level has no path finding\n");
    return false;
}

} // namespace

PathFinder::PathFinder() {
    occupation.reserve(occupationCapacity);
    danger.reserve(dangerCapacity);
    trauma.reserve(traumaCapacity);
}

PathFinder::~PathFinder() = default;

Ref<PathFinder> createPathFinder(FileReadStream& in) {
    Ref<PathFinder> finder(new PathFinder);
    if (!finder->readGrid(in))
        return {};
    return finder;
}

// ---- the record ----

bool PathFinder::readGrid(FileReadStream& in) {
    // Emptied first, so a failed return below leaves a grid without blocks. What is read stays in
    // locals and reaches the fields only after the last check.
    resize(0.0f, 0.0f, 0, 0);
    std::uint32_t format = 0, width = 0, height = 0, size = 0;
    float ox = 0.0f, oz = 0.0f;
    if (!readValue(in, format) || !readValue(in, ox) || !readValue(in, oz) || !readValue(in, width) ||
        !readValue(in, height) || !readValue(in, size))
        return gridFault(in, "the grid head is cut short");
    if (!std::isfinite(ox) || !std::isfinite(oz))
        return gridFault(in, "the grid origin is not a number");
    if (width > pathMaxBlocks || height > pathMaxBlocks)
        return gridFault(in, "the grid has more than 4096 blocks on an axis");
    const std::uint64_t count = static_cast<std::uint64_t>(width) * height;
    // Every block takes at least its flag byte: a count beyond the bytes
    // left is a damaged record, found before anything is allocated.
    if (count > static_cast<std::uint64_t>(in.bytesLeft()))
        return gridFault(in, "the grid is cut short");
    // The size has to be a whole number of 256-byte blocks and no more than the grid has: with 2 x
    // 3 blocks it is at most 1536.
    if (size % blockCells != 0 || size / blockCells > count)
        return gridFault(in, "the grid's cell data size does not fit its blocks");
    std::vector<Block> read(static_cast<std::size_t>(count));
    std::vector<std::uint8_t> data;
    data.reserve(size);
    for (Block& block : read) {
        std::uint8_t hasCells = 0;
        if (!readValue(in, hasCells))
            return gridFault(in, "the grid is cut short");
        if (!hasCells)
            continue;
        // Keeps the data from growing past the size reserved above, whatever the hasCells flags
        // say.
        if (data.size() + blockCells > size)
            return gridFault(in, "the grid holds more cell blocks than its cell data size");
        // The offset is the size before growing, so blocks with cells get 0, 256, 512 and so on in
        // file order.
        block.cells = static_cast<std::int32_t>(data.size());
        data.resize(data.size() + blockCells);
        if (in.read(data.data() + block.cells, blockCells) != blockCells)
            return gridFault(in, "the grid is cut short");
    }
    if (data.size() != size)
        return gridFault(in, "the grid holds fewer cell blocks than its cell data size");
    // Only stored cell bytes need converting: blocks without cells keep uniformFlags 0, which is
    // open ground in both formats. A nonzero format is taken as current flags.
    if (format == 0)
        for (std::uint8_t& cell : data)
            cell = convertOldFlags(cell);
    originX = ox;
    originZ = oz;
    widthBlocks = static_cast<std::int32_t>(width);
    heightBlocks = static_cast<std::int32_t>(height);
    blockCount = static_cast<std::int32_t>(count);
    blocks = std::move(read);
    cellData = std::move(data);
    cellDataSize = static_cast<std::int32_t>(cellData.size());
    return true;
}

bool PathFinder::writeGrid(FileWriteStream& out) const {
    // A block goes out with cell bytes only when one of them is nonzero; one edited back to open
    // ground is written as flag 0 and reads back as open. The count and the loop must use this
    // same test, because readGrid rejects a size that disagrees with the flags.
    const auto written = [this](const Block& block) {
        if (block.cells < 0)
            return false;
        for (std::int32_t i = 0; i < blockCells; ++i)
            if (cellData[static_cast<std::size_t>(block.cells + i)] != 0)
                return true;
        return false;
    };
    std::uint32_t withCells = 0;
    for (const Block& block : blocks)
        withCells += written(block) ? 1 : 0;
    // The format is 1 even for a grid read from an old record, since its cells were converted on
    // reading.
    bool ok = writeValue(out, std::uint32_t(1)) && writeValue(out, originX) && writeValue(out, originZ) &&
              writeValue(out, static_cast<std::uint32_t>(widthBlocks)) &&
              writeValue(out, static_cast<std::uint32_t>(heightBlocks)) &&
              writeValue(out, withCells * static_cast<std::uint32_t>(blockCells));
    for (const Block& block : blocks) {
        const bool has = written(block);
        // The write stands before ok, so it is attempted even after a failure while ok stays
        // false.
        ok = writeValue(out, std::uint8_t(has ? 1 : 0)) && ok;
        if (has)
            ok = out.write(cellData.data() + block.cells, blockCells) == blockCells && ok;
    }
    return ok;
}

void PathFinder::resize(float ox, float oz, std::int32_t width, std::int32_t height) {
    originX = ox;
    originZ = oz;
    // Negative sizes count as 0, which gives an empty grid where getCellFlags returns null for
    // every cell.
    widthBlocks = width > 0 ? width : 0;
    heightBlocks = height > 0 ? height : 0;
    blockCount = widthBlocks * heightBlocks;
    blocks.assign(static_cast<std::size_t>(blockCount), Block());
    cellData.clear();
    cellDataSize = 0;
}

void PathFinder::setCellFlags(const PathCoord& cell, std::uint8_t flags) {
    if (!isInside(cell))
        return;
    Block& block = blocks[static_cast<std::size_t>((cell.x >> 4) + (cell.z >> 4) * widthBlocks)];
    if (block.cells < 0) {
        if (flags == block.uniformFlags)
            return;
        // The first differing cell gives its block 256 bytes at the end of cellData, prefilled
        // with the shared flags so that the other 255 cells keep theirs. The vector may move as it
        // grows, so pointers from getCellFlags must not be kept across this call.
        block.cells = static_cast<std::int32_t>(cellData.size());
        cellData.resize(cellData.size() + blockCells, block.uniformFlags);
        cellDataSize = static_cast<std::int32_t>(cellData.size());
    }
    // Rows run along x: cell (35, 18) in a grid 4 blocks wide lies in block 2 + 1 * 4 = 6, at byte
    // 2 * 16 + 3 = 35 of that block.
    cellData[static_cast<std::size_t>(block.cells + (cell.z & 15) * 16 + (cell.x & 15))] = flags;
}

// ---- cells and points ----

PathCoord PathFinder::toCell(float x, float z) const {
    return {toCellAxis(x - originX), toCellAxis(z - originZ)};
}

PathCoord PathFinder::toCell(const Vector4& point) const {
    return toCell(point.x, point.z);
}

Vector4 PathFinder::cellCorner(const PathCoord& cell) const {
    return Vector4(static_cast<float>(cell.x) * 2.0f + originX, 0.0f, static_cast<float>(cell.z) * 2.0f + originZ,
                   0.0f);
}

Vector4 PathFinder::cellCentre(const PathCoord& cell) const {
    Vector4 c = cellCorner(cell);
    c.x += 1.0f;
    c.z += 1.0f;
    return c;
}

std::uint8_t* PathFinder::getCellFlags(const PathCoord& cell) {
    // Tested before the shift, since a negative block index would pass the upper bound test below.
    if (cell.x < 0 || cell.z < 0)
        return nullptr;
    const std::int32_t bx = cell.x >> 4, bz = cell.z >> 4;
    if (bx >= widthBlocks || bz >= heightBlocks)
        return nullptr;
    Block& block = blocks[static_cast<std::size_t>(bx + bz * widthBlocks)];
    // All 256 cells of such a block share this byte, so writing through the pointer changes the
    // whole block; setCellFlags changes a single cell.
    if (block.cells < 0)
        return &block.uniformFlags;
    return &cellData[static_cast<std::size_t>(block.cells + (cell.z & 15) * 16 + (cell.x & 15))];
}

const std::uint8_t* PathFinder::getCellFlags(const PathCoord& cell) const {
    return const_cast<PathFinder*>(this)->getCellFlags(cell);
}

bool PathFinder::isFree(const PathCoord& cell) const {
    const std::uint8_t* f = getCellFlags(cell);
    return f && (*f & pathMoveMask) == 0;
}

// A radius of 1 covers 9 cells; around cell (0, 0) the 5 outside the grid count as blocked.
std::int32_t PathFinder::countBlocked(const PathCoord& cell, std::int32_t radius, std::uint8_t mask) const {
    std::int32_t n = 0;
    for (std::int32_t x = cell.x - radius; x <= cell.x + radius; ++x)
        for (std::int32_t z = cell.z - radius; z <= cell.z + radius; ++z) {
            const std::uint8_t* f = getCellFlags(PathCoord{x, z});
            n += (!f || (*f & mask)) ? 1 : 0;
        }
    return n;
}

bool PathFinder::isMoveBlocked(const PathCoord& a, std::int32_t dx, std::int32_t dz, std::uint8_t mask) const {
    const PathCoord b{a.x + dx, a.z + dz};
    const auto blocked = [this, mask](const PathCoord& c) {
        const std::uint8_t* f = getCellFlags(c);
        return !f || (*f & mask);
    };
    // For a diagonal move the two side cells are the ones it passes between. For a straight move
    // they are the target and a itself, so a straight step out of a cell with a flag of mask is
    // refused too.
    if (blocked(b) || blocked(PathCoord{b.x, a.z}) || blocked(PathCoord{a.x, b.z}))
        return true;
    const std::uint8_t* from = getCellFlags(a);
    if (from && (*from & pathEnclosed)) {
        // Not null here, because a target outside the grid has already returned.
        const std::uint8_t to = *getCellFlags(b);
        // The exit must match exactly: 0x80 lets the move out, 0x84 does not. Entering an enclosed
        // cell is not restricted.
        return !(to & pathEnclosed) && to != pathExit;
    }
    return false;
}

bool PathFinder::lineTest(const PathCoord& from, const PathCoord& to, std::uint8_t mask, std::uint8_t requireMask,
                          PathCoord* out, bool cornerRule, const std::vector<PathCoord>* avoid,
                          std::int32_t maxSteps) const {
    // Succeeds without looking at the cell's flags.
    if (from == to) {
        if (out)
            *out = from;
        return true;
    }
    const std::int32_t dx = to.x - from.x, dz = to.z - from.z;
    // The walk advances one cell per step on the longer axis and at most one on the other; equal
    // lengths take z. As the cells differ, dMajor is nonzero and the slope w lies between -1 and
    // 1.
    const bool majorX = std::abs(dz) < std::abs(dx);
    const std::int32_t fromMajor = majorX ? from.x : from.z, fromMinor = majorX ? from.z : from.x;
    const std::int32_t dMajor = majorX ? dx : dz, dMinor = majorX ? dz : dx;
    const std::int32_t sMajor = dMajor > 0 ? 1 : -1, sMinor = dMinor > 0 ? 1 : (dMinor < 0 ? -1 : 0);
    const std::int32_t toMajor = majorX ? to.x : to.z;
    const float w = static_cast<float>(dMinor) / static_cast<float>(dMajor);
    std::int32_t major = fromMajor, minor = fromMinor;
    bool reached = false;
    while (true) {
        const std::int32_t nextMajor = major + sMajor;
        const float line = static_cast<float>(fromMinor) + w * static_cast<float>(nextMajor - fromMajor);
        std::int32_t nextMinor = minor;
        // The minor axis steps only when that brings it strictly closer to the line. From (0, 0)
        // to (5, 2) the line passes 0.4, 0.8, 1.2, 1.6 and 2.0, so z becomes 0, 1, 1, 2, 2.
        if (sMinor != 0 && std::fabs(static_cast<float>(minor + sMinor) - line) < std::fabs(static_cast<float>(minor) - line))
            nextMinor += sMinor;
        const PathCoord c = majorX ? PathCoord{major, minor} : PathCoord{minor, major};
        const PathCoord n = majorX ? PathCoord{nextMajor, nextMinor} : PathCoord{nextMinor, nextMajor};
        if (requireMask) {
            const std::uint8_t* f = getCellFlags(n);
            if (!f || (*f & requireMask) != requireMask)
                break;
        }
        if (cornerRule) {
            if (isMoveBlocked(c, n.x - c.x, n.z - c.z, mask))
                break;
        } else {
            const std::uint8_t* f = getCellFlags(n);
            if (!f || (*f & mask))
                break;
        }
        if (avoid) {
            bool near = false;
            // The cell being left is tested, so the start counts and the target does not. Near
            // means within one cell on both axes.
            for (const PathCoord& a : *avoid)
                if (std::abs(c.x - a.x) < 2 && std::abs(c.z - a.z) < 2) {
                    near = true;
                    break;
                }
            if (near)
                break;
        }
        major = nextMajor;
        minor = nextMinor;
        if (major == toMajor) {
            reached = true;
            break;
        }
        // Comes after the arrival test, so a line of exactly maxSteps cells still succeeds. A
        // negative value sets no limit.
        if (maxSteps >= 0 && std::abs(major - fromMajor) >= maxSteps)
            break;
    }
    if (out)
        *out = majorX ? PathCoord{major, minor} : PathCoord{minor, major};
    return reached;
}

bool PathFinder::isLineClear(const Vector4& from, const Vector4& to, Vector4* lastCorner) const {
    PathCoord last;
    const bool clear = lineTest(toCell(from), toCell(to), pathMoveMask, 0, &last, true, nullptr);
    if (lastCorner)
        *lastCorner = cellCorner(last);
    return clear;
}

void PathFinder::findNearestFreeCell(PathCoord& p, bool avoidOccupied, const AiEntity* owner) const {
    if (isFree(p) && (!avoidOccupied || !isOccupied(p, 1, owner)))
        return;
    // The first pass skips reserved cells when asked and wants a straight line to the ring's best
    // cell; the second drops both demands. If neither finds a cell, p stays as it was, so the
    // result is not certain to be free.
    for (int pass = 0; pass < 2; ++pass)
        for (std::int32_t r = 1; r <= nearestRings; ++r) {
            std::int32_t best = -1, bestLength = 0;
            for (std::int32_t k = 0; k < 8; ++k) {
                const PathCoord c{p.x + r * pathNeighbours[k].x, p.z + r * pathNeighbours[k].z};
                if (!isFree(c))
                    continue;
                if (pass == 0 && avoidOccupied && isOccupied(c, 1, owner))
                    continue;
                const std::int32_t length = (pathNeighbours[k].x != 0 && pathNeighbours[k].z != 0) ? 2 : 1;
                // The strict comparison lets the first straight neighbour in table order win; a
                // diagonal is taken only when no straight one qualifies in this ring.
                if (best < 0 || length < bestLength) {
                    best = k;
                    bestLength = length;
                }
            }
            if (best < 0)
                continue;
            const PathCoord winner{p.x + r * pathNeighbours[best].x, p.z + r * pathNeighbours[best].z};
            if (pass == 1 || lineTest(p, winner, pathMoveMask, 0, nullptr, true, nullptr)) {
                p = winner;
                return;
            }
        }
}

void PathFinder::snapToFreeCell(Vector4& point, bool avoidOccupied, const AiEntity* owner) const {
    PathCoord c = toCell(point);
    // The height is left alone. When no free cell is found the point still moves to the centre of
    // its own cell.
    findNearestFreeCell(c, avoidOccupied, owner);
    const Vector4 centre = cellCentre(c);
    point.x = centre.x;
    point.z = centre.z;
}

bool PathFinder::limitGoalDistance(const Vector4& start, const Vector4& goal, Vector4& out) const {
    const float dx = goal.x - start.x, dz = goal.z - start.z;
    // out is left untouched for a near goal. A leg of 360 units is 180 cells, which fits the
    // search window of 200.
    if (dx * dx + dz * dz < pathLegLength * pathLegLength)
        return false;
    Vector4 d = goal - start;
    d.normalize();
    out = start + d * pathLegLength;
    snapToFreeCell(out, true, nullptr);
    return true;
}

} // namespace zv
