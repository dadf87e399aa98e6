#pragma once
// The path grid of a level and the searches on it.
//
// A level carries a walkability grid over its ground plane (x and z; y plays
// no part): one flag byte for every 2 x 2 unit cell, baked by the content
// tools and stored in the level file, never computed by the game. Cells are
// grouped in blocks of 16 x 16; a block that is open ground everywhere keeps
// no cell bytes. The level loader makes the zv::PathFinder with
// createPathFinder and keeps it in Level::pathFinder; a level without grid
// data has none, and the agents then walk in straight lines.
//
// Cell flag bits:
//     0x01  obstacle: blocks movement and sight (the danger flood); cover
//           that also stops the cover search's line of fire
//     0x02  obstacle: blocks movement and sight; low cover one may shoot
//           over
//     0x04  blocks movement only
//     0x20  debug colour only
//     0x40  enclosed: a move out of it must end in a 0x40 cell or in a cell
//           whose flags are exactly 0x80
//     0x80  debug colour, and the exit of an enclosed cell
// A cell is free when (flags & 7) is 0. Cells outside the grid count as
// blocked everywhere.
//
//     zv::PathFinder* grid = level->pathFinder.get();
//     zv::Array<zv::PathCoord> path;   // goal end first
//     if (grid && grid->findPath(grid->toCell(from), grid->toCell(to), &path, nullptr, nullptr, nullptr))
//         ... walk path[path.size() - 1] first ...
//
// The searches share one scratch window of 200 x 200 cells allocated at
// the first search, so they are not re-entrant; main thread only.
//
// Grid record in the level file (after the objects, behind a flag byte),
// little-endian: u32 format (1; 0 marks the old flag values), f32 originX,
// f32 originZ, u32 widthBlocks, u32 heightBlocks, u32 cellDataSize (256 x
// the blocks with cells), then per block in row-major order a u8 hasCells
// and, when it is set, the block's 256 cell bytes (z major).

#include <cstdint>
#include <cstring>
#include <vector>

#include "ai/PathMetaData.h"
#include "core/Array.h"
#include "core/Ref.h"
#include "core/Vector.h"

namespace zv {

class FileReadStream;
class FileWriteStream;
class AiEntity;

// Neighbour offsets in the order every search tries them, and their step
// costs (straight 10, diagonal 14).
inline constexpr PathCoord pathNeighbours[8] = {{-1, 1}, {-1, 0}, {-1, -1}, {0, -1},
                                                {1, -1}, {1, 0},  {1, 1},   {0, 1}};
inline constexpr std::int32_t pathStepCosts[8] = {14, 10, 14, 10, 14, 10, 14, 10};

// Cells a path search may reach from the midpoint of its two ends, per axis.
inline constexpr std::int32_t pathWindowSize = 200;
inline constexpr std::int32_t pathExpansionLimit = 20000;
// Far goals are reached in legs of this length.
inline constexpr float pathLegLength = 360.0f;
// Blocks per axis a grid may have: cell coordinates then fit 16 bits.
inline constexpr std::uint32_t pathMaxBlocks = 4096;

enum PathCellFlag : std::uint8_t {
    pathSolid = 0x01,
    pathLowCover = 0x02,
    pathNoWalk = 0x04,
    pathMarked = 0x20,
    pathEnclosed = 0x40,
    pathExit = 0x80,
};
inline constexpr std::uint8_t pathMoveMask = 7;

class PathFinder {
public:
    // An empty grid with the three side tables (1024 reservations, 12800
    // danger cells, 256 trauma cells).
    PathFinder();
    PathFinder(const PathFinder&) = delete;
    PathFinder& operator=(const PathFinder&) = delete;
    ~PathFinder();

    // Reads the record. False (logged with the stream's name) for a record
    // cut short or inconsistent: more than 4096 blocks on an axis, a cell
    // size that is not 256 x the blocks with cells, an origin that is not
    // finite. The grid is then left empty.
    bool readGrid(FileReadStream& in);
    bool writeGrid(FileWriteStream& out) const;

    // A grid of open blocks, replacing the current one (the content tools
    // build grids with it).
    void resize(float originX, float originZ, std::int32_t widthBlocks, std::int32_t heightBlocks);
    // Sets a cell's flags, giving its block cell bytes when it needs them;
    // nothing outside the grid.
    void setCellFlags(const PathCoord& cell, std::uint8_t flags);

    // ---- cells and points ----
    PathCoord toCell(const Vector4& point) const;
    PathCoord toCell(float x, float z) const;
    Vector4 cellCorner(const PathCoord& cell) const;
    Vector4 cellCentre(const PathCoord& cell) const;
    // The cell's flag byte, or null outside the grid.
    std::uint8_t* getCellFlags(const PathCoord& cell);
    const std::uint8_t* getCellFlags(const PathCoord& cell) const;
    const std::uint8_t* getCellFlags(float x, float z) const { return getCellFlags(toCell(x, z)); }
    const std::uint8_t* getCellFlags(const Vector4& p) const { return getCellFlags(toCell(p)); }
    bool isInside(const PathCoord& cell) const { return getCellFlags(cell) != nullptr; }
    // Inside the grid with no movement flag.
    bool isFree(const PathCoord& cell) const;
    // Cells of the square of side 2 radius + 1 outside the grid or with a
    // flag of mask.
    std::int32_t countBlocked(const PathCoord& cell, std::int32_t radius, std::uint8_t mask) const;
    // The one-cell move from a by (dx, dz) is not allowed: the target or
    // either side cell is outside or has a flag of mask (no corner cutting),
    // or it leaves an enclosed cell other than by an enclosed cell or an
    // exit.
    bool isMoveBlocked(const PathCoord& from, std::int32_t dx, std::int32_t dz, std::uint8_t mask) const;
    // Walks the straight line from one cell to the other: true when it
    // reaches it. The last cell reached goes to out. With maxSteps the walk
    // gives up, false, after that many cells.
    bool lineTest(const PathCoord& from, const PathCoord& to, std::uint8_t mask, std::uint8_t requireMask,
                  PathCoord* out, bool cornerRule, const std::vector<PathCoord>* avoid,
                  std::int32_t maxSteps = -1) const;
    // The same between world points; the last cell's corner point goes to
    // lastCorner.
    bool isLineClear(const Vector4& from, const Vector4& to, Vector4* lastCorner) const;
    // The cell itself when it is free (and not reserved by another agent
    // when asked); otherwise the nearest free cell in rings of up to 10,
    // preferring straight neighbours and one reachable in a straight line.
    void findNearestFreeCell(PathCoord& cell, bool avoidOccupied, const AiEntity* owner) const;
    // The point's x and z become the centre of its nearest free cell.
    void snapToFreeCell(Vector4& point, bool avoidOccupied, const AiEntity* owner) const;
    // False when the goal is less than a leg away; otherwise out is the
    // point one leg toward it, snapped to a free unreserved cell.
    bool limitGoalDistance(const Vector4& start, const Vector4& goal, Vector4& out) const;

    // ---- searches ----
    // A* from start to goal. The path receives the goal and every turning
    // cell, goal end first, smoothed by straight lines; cost receives the
    // goal's cost. With dangerTeam a step into a cell seen by any other team
    // costs double; cells within one of a blocked cell are avoided. False
    // (path untouched) when either end lies outside the search window, the
    // open set runs out, or after 20000 expansions.
    bool findPath(const PathCoord& start, const PathCoord& goal, Array<PathCoord>* path,
                  const std::uint16_t* dangerTeam, const std::vector<PathCoord>* blocked, std::int32_t* cost);
    bool findPathWorld(const Vector4& start, const Vector4& goal, Array<PathCoord>* path,
                       const std::uint16_t* dangerTeam, const std::vector<PathCoord>* blocked,
                       std::int32_t* cost);
    void smoothPath(Array<PathCoord>& path, const PathCoord& start, const std::vector<PathCoord>* blocked) const;
    // A covered free cell near centre with the threat ahead of from; its
    // centre goes to out.
    bool findCoverPoint(Vector4& out, const Vector4& from, const Vector4& threat, const Vector4& centre,
                        float searchRadius, bool needLineOfFire, float minDistance, float maxDistance,
                        std::uint16_t team, bool forwardOnly, bool checkPath);
    // The number of cells the last search expanded.
    std::int32_t lastExpansions() const { return mLastExpansions; }

    // ---- occupation, danger and trauma ----
    OccupationCellInfo* reserveEntry(const PathCoord& cell);
    OccupationCellInfo* findOccupation(const PathCoord& cell);
    void removeOccupation(const PathCoord& cell);
    // Any cell of the square reserved by an agent other than owner (with a
    // null owner, by anyone).
    bool isOccupied(const PathCoord& cell, std::int32_t radius, const AiEntity* owner) const;
    bool isOccupied(const Vector4& point, std::int32_t radius, const AiEntity* owner) const;
    std::uint16_t getDanger(const PathCoord& cell) const;
    // The first cell of the square (column by column from the lowest x, each
    // from the lowest z) with a trauma entry decides: true when its team
    // shares a bit with mask.
    bool hasTrauma(const PathCoord& cell, std::uint16_t mask, std::int32_t radius) const;
    // Marks the cells visible from the position within radius with mask
    // (shadows cast by 0x01 and 0x02 cells over square rings).
    void floodDanger(const Vector4& position, float radius, std::uint16_t mask);
    // mark(cell) for every cell the flood finds visible.
    template <class Mark> void forEachVisibleCell(const Vector4& position, float radius, Mark&& mark) const;
    // The trauma of a death: time and team of the cell's entry.
    void markTrauma(const PathCoord& cell, float time, std::uint16_t team);
    // Drops trauma entries older than lifespan seconds.
    void expireTrauma(float now, float lifespan);

    // The grid around the camera projected onto the level ("ai.debug.path").
    void drawDebugMap();

    struct Block {
        std::uint8_t uniformFlags = 0;
        // Offset of the block's 256 cell bytes in cellData, -1 without.
        std::int32_t cells = -1;
    };

    // Fields, in the order the path finder keeps them.
    PathMetaData<OccupationCellInfo, 32, 1> occupation;
    PathMetaData<DangerCellInfo, 512, 1> danger;
    PathMetaData<TraumaCellInfo, 16, 1> trauma;
    float originX = 0.0f;
    float originZ = 0.0f;
    std::int32_t widthBlocks = 0;
    std::int32_t heightBlocks = 0;
    std::int32_t blockCount = 0;
    std::vector<Block> blocks;
    std::vector<std::uint8_t> cellData;
    std::int32_t cellDataSize = 0;

private:
    std::int32_t mLastExpansions = 0;
};

// The flood walks square rings outward from the centre cell. Each ring has
// four sides of 2k cells, and each side a shadow array indexed along it: 0
// lit, 255 a hard shadow behind an obstacle, 1 ... 254 a shadow fading over
// open cells. A ring's arrays grow by one place at each end for the next
// ring, so shadows travel straight outward; every third ring their edges
// are worn back toward the light.
template <class Mark> void PathFinder::forEachVisibleCell(const Vector4& position, float radius, Mark&& mark) const {
    constexpr std::uint8_t lit = 0, hard = 255;
    const PathCoord c = toCell(position);
    const std::int32_t rings = static_cast<std::int32_t>(radius * 0.5f);
    if (rings < 1)
        return;
    // Logical place i of a side lives at [i + 1]; [0] and [2k + 1] are the
    // places beyond its ends.
    std::vector<std::uint8_t> sides[4];
    for (std::vector<std::uint8_t>& side : sides)
        side.assign(static_cast<std::size_t>(2 * rings + 2), lit);
    const auto isFading = [](std::uint8_t e) { return e != lit && e != hard; };

    for (std::int32_t k = 1; k <= rings; ++k) {
        const std::int32_t n = 2 * k;
        for (std::int32_t side = 0; side < 4; ++side) {
            std::uint8_t* e = sides[side].data() + 1;
            for (std::int32_t p = 0; p < n; ++p) {
                PathCoord cell;
                switch (side) {
                case 0:
                    cell = {c.x - k, c.z + k - 1 - p};
                    break;
                case 1:
                    cell = {c.x - k + 1 + p, c.z - k};
                    break;
                case 2:
                    cell = {c.x + k, c.z - k + 1 + p};
                    break;
                default:
                    cell = {c.x + k - 1 - p, c.z + k};
                    break;
                }
                const std::uint8_t* f = getCellFlags(cell);
                const bool blocking = !f || (*f & (pathSolid | pathLowCover));
                if (e[p] == lit) {
                    if (blocking) {
                        e[p] = hard;
                    } else {
                        mark(cell);
                    }
                } else if (!blocking) {
                    e[p] = static_cast<std::uint8_t>(e[p] - 1);
                    if (e[p] < 2)
                        e[p] = lit;
                }
            }
            // The places beyond the ends continue the end shadows.
            e[-1] = e[0] == hard ? hard : lit;
            e[n] = e[n - 1] == hard ? hard : lit;
            if (k % 3 == 1)
                for (std::int32_t m = 1; m <= n - 1; ++m) {
                    if (isFading(e[m]) && e[m + 1] == lit)
                        e[m] = lit;
                    else if (isFading(e[n - 1 - m]) && e[n - 2 - m] == lit)
                        e[n - 1 - m] = lit;
                }
            if (k == rings)
                continue;
            // The next ring's side: one more place at each end.
            const std::uint8_t first = e[0] == hard ? hard : lit, last = e[n - 1] == hard ? hard : lit;
            std::memmove(e + 1, e, static_cast<std::size_t>(n));
            e[0] = first;
            e[n + 1] = last;
        }
    }
}


// A path finder with the grid read from the stream; empty (logged) when the
// record is malformed.
Ref<PathFinder> createPathFinder(FileReadStream& in);

// Every ai.perioddangerupdate seconds: floods the danger map from the
// player's position with the player's team and drops old trauma. The world
// frame calls it before the brains.
void updateDangerMap(float dt);

struct PathSettings {
    float periodDangerUpdate = 2.0f; // "ai.perioddangerupdate"
    float traumaLifespan = 30.0f;    // "ai.traumalifespan"
    float dangerAccumulator = 0.0f;
};
extern PathSettings pathSettings;
void bindPathVariables();

} // namespace zv
