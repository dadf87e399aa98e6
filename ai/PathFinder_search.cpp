// The path search and the cover search on the grid.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ai/PathFinder.h"
#include "core/FixedPool.h"

namespace zv {

namespace {

constexpr std::int32_t windowCells = pathWindowSize * pathWindowSize;
// Window coordinates run from 0 to 199, so 0xFF fits the same byte and cannot be mistaken for a
// cell.
constexpr std::uint8_t noLink = 0xFF;
constexpr std::uint32_t cacheSize = 128;

} // namespace

// One cell of the search window. Costs keep 32 bits: a long path through
// cells made dear by the danger map passes 65535.
struct PathSearchCell {
    // g is the cost from the start and f is g plus the estimate to the goal. The parent is the
    // cell this one was reached from, and prev and next link the open list. They are all in window
    // coordinates, which is why a byte is enough.
    std::uint32_t g;
    std::uint32_t f;
    std::uint8_t closed;
    std::uint8_t parentX, parentZ;
    std::uint8_t prevX, prevZ;
    std::uint8_t nextX, nextZ;
};

// The scratch of every search: a window of 200 x 200 cells around the
// midpoint of the search's ends, initialised only where the visited bits
// say so.
struct PathSearchWindow {
    // The grid coordinates of window cell (0, 0). Subtracting them turns a grid cell into a window
    // cell.
    std::int32_t originX = 0;
    std::int32_t originZ = 0;
    // A cell whose bit is clear still holds values from an earlier search, so the bit has to be
    // tested before the cell is read.
    BitArray visited{static_cast<std::uint32_t>(windowCells)};
    // Cells within one of a blocked cell, for searches given blocked cells.
    BitArray nearBlocked{static_cast<std::uint32_t>(windowCells)};
    PathSearchCell cells[windowCells];
    // The open list, in the order cells were opened (window coordinates,
    // 0xFF for none).
    std::uint8_t headX = 0xFF, headZ = 0xFF;
    std::uint8_t tailX = 0xFF, tailZ = 0xFF;
};

struct OpenSetEntry {
    std::uint8_t x, z;
    std::uint32_t f;
};

// The best open cells, sorted by f from the highest (index 0) to the lowest
// (the last); the search takes the last. Cells that do not fit wait in the
// open list for the next refill.
class OpenSetCache {
public:
    bool empty() const { return count == 0; }
    void clear() { count = 0; }
    // Once something is cached, a cell no cheaper than entry 0 is turned away even when there is
    // room. It is not lost, since findPath has already put it in the open list.
    void insert(std::uint8_t x, std::uint8_t z, std::uint32_t f) {
        if (count > 0 && f >= entries[0].f)
            return;
        // Entry 0 has the highest f, so it gives up its place. Dropping it first also keeps the
        // shift below inside the array.
        if (count == cacheSize) {
            std::memmove(entries, entries + 1, (cacheSize - 1) * sizeof(OpenSetEntry));
            --count;
        }
        // Before the entries of equal f, so that the earlier one of equals
        // is taken first.
        std::uint32_t i = count;
        // Inserting 40 into 50, 40, 30 passes 30 and the equal 40 and stops behind 50, giving 50,
        // 40 (new), 40, 30. The older 40 is nearer the end and leaves first.
        while (i > 0 && entries[i - 1].f <= f)
            --i;
        std::memmove(entries + i + 1, entries + i, (count - i) * sizeof(OpenSetEntry));
        entries[i] = OpenSetEntry{x, z, f};
        ++count;
    }
    // Does nothing when the cell is not cached. findPath relies on that, because a cell whose cost
    // improves may be waiting in the open list alone.
    void remove(std::uint8_t x, std::uint8_t z) {
        for (std::uint32_t i = 0; i < count; ++i)
            if (entries[i].x == x && entries[i].z == z) {
                std::memmove(entries + i, entries + i + 1, (count - i - 1) * sizeof(OpenSetEntry));
                --count;
                return;
            }
    }
    // Call it only when empty() is false: the count is unsigned and would wrap below 0.
    OpenSetEntry takeLowest() { return entries[--count]; }

private:
    OpenSetEntry entries[cacheSize];
    std::uint32_t count = 0;
};

namespace {

// About 640,000 bytes, so it lives on the heap, made at the first search and kept. As the searches
// share it, one has to finish before another begins.
PathSearchWindow& searchWindow() {
    static const std::unique_ptr<PathSearchWindow> window(new PathSearchWindow);
    return *window;
}

OpenSetCache& openSetCache() {
    static OpenSetCache cache;
    return cache;
}

void removeAt(Array<PathCoord>& path, std::uint32_t i) {
    for (std::uint32_t j = i + 1; j < path.count; ++j)
        path[j - 1] = path[j];
    --path.count;
}

} // namespace

// A* over a window around both ends. On success the turning points are appended goal first,
// without the start; path should come in empty, since smoothing works on the whole array. A failed
// search leaves path and cost untouched. Cells seen by teams outside dangerTeam cost double, and
// blocked cells are kept at a distance of one cell.
bool PathFinder::findPath(const PathCoord& s, const PathCoord& g, Array<PathCoord>* path,
                          const std::uint16_t* dangerTeam, const std::vector<PathCoord>* blocked,
                          std::int32_t* cost) {
    mLastExpansions = 0;
    // A clear straight line needs no search and gives the goal alone. cost is not written here, so
    // the caller's initial value stands.
    if (s == g || lineTest(s, g, pathMoveMask, 0, nullptr, true, blocked)) {
        if (path)
            path->append(g);
        return true;
    }
    PathSearchWindow& w = searchWindow();
    // The 64-bit sum cannot overflow. Ends at x 300 and 400 have their midpoint at 350, so the
    // window starts at 250 and reaches 449.
    const std::int64_t ox = (static_cast<std::int64_t>(s.x) + g.x) / 2 - pathWindowSize / 2;
    const std::int64_t oz = (static_cast<std::int64_t>(s.z) + g.z) / 2 - pathWindowSize / 2;
    const auto inWindow = [ox, oz](const PathCoord& c) {
        const std::int64_t x = c.x - ox, z = c.z - oz;
        return x >= 0 && x < pathWindowSize && z >= 0 && z < pathWindowSize;
    };
    // Ends too far apart fail without a search: x 10 and 250 put the origin at 30, which leaves
    // the first end outside.
    if (!inWindow(s) || !inWindow(g))
        return false;
    w.originX = static_cast<std::int32_t>(ox);
    w.originZ = static_cast<std::int32_t>(oz);
    // Clearing the bits is enough to forget the last search; the 40,000 cells need no reset.
    w.visited.clearAll();
    const auto index = [&w](std::int32_t x, std::int32_t z) { return (z - w.originZ) * pathWindowSize + (x - w.originX); };
    const auto at = [&w](std::uint8_t x, std::uint8_t z) -> PathSearchCell& { return w.cells[z * pathWindowSize + x]; };

    const auto appendOpen = [&](std::uint8_t x, std::uint8_t z) {
        PathSearchCell& cell = at(x, z);
        cell.nextX = cell.nextZ = noLink;
        cell.prevX = w.tailX;
        cell.prevZ = w.tailZ;
        if (w.tailX == noLink) {
            w.headX = x;
            w.headZ = z;
        } else {
            at(w.tailX, w.tailZ).nextX = x;
            at(w.tailX, w.tailZ).nextZ = z;
        }
        w.tailX = x;
        w.tailZ = z;
    };
    // The links allow removal from the middle without a walk. The cell's own links go stale, which
    // does no harm because it is closed next and is not opened again.
    const auto unlinkOpen = [&](std::uint8_t x, std::uint8_t z) {
        const PathSearchCell& cell = at(x, z);
        if (cell.prevX != noLink) {
            at(cell.prevX, cell.prevZ).nextX = cell.nextX;
            at(cell.prevX, cell.prevZ).nextZ = cell.nextZ;
        } else {
            w.headX = cell.nextX;
            w.headZ = cell.nextZ;
        }
        if (cell.nextX != noLink) {
            at(cell.nextX, cell.nextZ).prevX = cell.prevX;
            at(cell.nextX, cell.nextZ).prevZ = cell.prevZ;
        } else {
            w.tailX = cell.prevX;
            w.tailZ = cell.prevZ;
        }
    };

    // Spreads each blocked cell over its 3 x 3 square, clipped to the window, so the search tests
    // one bit instead of scanning the list. Without blocked cells the old bits stay, but then they
    // are not read.
    if (blocked) {
        w.nearBlocked.clearAll();
        for (const PathCoord& b : *blocked)
            for (std::int32_t z = b.z - w.originZ - 1; z <= b.z - w.originZ + 1; ++z)
                for (std::int32_t x = b.x - w.originX - 1; x <= b.x - w.originX + 1; ++x)
                    if (x >= 0 && x < pathWindowSize && z >= 0 && z < pathWindowSize)
                        w.nearBlocked.set(static_cast<std::uint32_t>(z * pathWindowSize + x), true);
    }
    OpenSetCache& cache = openSetCache();
    cache.clear();
    w.headX = w.headZ = w.tailX = w.tailZ = noLink;
    const std::int32_t start = index(s.x, s.z), goal = index(g.x, g.z);
    const auto sx = static_cast<std::uint8_t>(s.x - w.originX), sz = static_cast<std::uint8_t>(s.z - w.originZ);
    w.visited.set(static_cast<std::uint32_t>(start), true);
    // The start is its own parent. Its f can be 0 without an estimate because it is the sole open
    // cell and is taken first regardless.
    w.cells[start] = PathSearchCell{0, 0, 0, sx, sz, noLink, noLink, noLink, noLink};
    appendOpen(sx, sz);
    cache.insert(sx, sz, 0);

    std::int32_t expanded = 0;
    while (true) {
        // Refills the drained cache from the whole open list, oldest cell first. With waiting f
        // values 50, 70, 40, 60 the cache accepts 50 and 40 and turns away 70 and 60, which wait
        // for another refill.
        if (cache.empty())
            for (std::uint8_t x = w.headX, z = w.headZ; x != noLink;) {
                const PathSearchCell& cell = at(x, z);
                cache.insert(x, z, cell.f);
                x = cell.nextX;
                z = cell.nextZ;
            }
        // Still empty after a refill means that no open cell is left, so the goal cannot be
        // reached.
        if (cache.empty())
            return false;
        const OpenSetEntry e = cache.takeLowest();
        const std::int32_t ci = e.z * pathWindowSize + e.x;
        unlinkOpen(e.x, e.z);
        PathSearchCell& current = w.cells[ci];
        current.closed = 1;
        // The goal is tested when taken, not when opened, so a cheaper way into it can still
        // replace the first one found.
        if (ci == goal)
            break;
        const PathCoord c{w.originX + e.x, w.originZ + e.z};
        // Steps out of the start are exempt, otherwise an agent standing next to a blocked cell
        // could not leave.
        const bool fenced = blocked && ci != start && ci != goal;
        for (std::int32_t k = 0; k < 8; ++k) {
            const PathCoord n{c.x + pathNeighbours[k].x, c.z + pathNeighbours[k].z};
            const std::int32_t nx = n.x - w.originX, nz = n.z - w.originZ;
            if (nx < 0 || nx >= pathWindowSize || nz < 0 || nz >= pathWindowSize)
                continue;
            const std::int32_t ni = nz * pathWindowSize + nx;
            const bool seen = w.visited.get(static_cast<std::uint32_t>(ni));
            // A closed cell is final and is not reopened, even by a cheaper route.
            if (seen && w.cells[ni].closed)
                continue;
            if (isMoveBlocked(c, pathNeighbours[k].x, pathNeighbours[k].z, pathMoveMask))
                continue;
            if (fenced && w.nearBlocked.get(static_cast<std::uint32_t>(ni)))
                continue;
            std::uint32_t step = static_cast<std::uint32_t>(pathStepCosts[k]);
            if (dangerTeam) {
                const DangerCellInfo* d = danger.find(pathCellKey(n));
                // One foreign team is enough: a mask of 6 seen by team 2 leaves bit 4, so a step
                // of 10 becomes 20. Further teams do not raise it again.
                if (d && (d->mask & ~*dangerTeam))
                    step *= 2;
            }
            const std::uint32_t g2 = current.g + step;
            // Ten for each cell along both axes, so a goal 3 and 4 cells away is estimated at 70.
            // A diagonal counts as two straight steps; where it costs less than 20 the estimate
            // can be too high, and the path found need not be the cheapest.
            const std::uint32_t h = static_cast<std::uint32_t>(std::abs(n.x - g.x) + std::abs(n.z - g.z)) * 10u;
            PathSearchCell& next = w.cells[ni];
            if (!seen) {
                w.visited.set(static_cast<std::uint32_t>(ni), true);
                next = PathSearchCell{g2, g2 + h, 0, e.x, e.z, noLink, noLink, noLink, noLink};
                appendOpen(static_cast<std::uint8_t>(nx), static_cast<std::uint8_t>(nz));
                // An open cell goes into the list first and is then offered to the cache, which
                // may refuse it.
                cache.insert(static_cast<std::uint8_t>(nx), static_cast<std::uint8_t>(nz), next.f);
            } else if (g2 < next.g) {
                next.g = g2;
                next.f = g2 + h;
                next.parentX = e.x;
                next.parentZ = e.z;
                // The cache holds a copy of the old f, so the entry is taken out and sorted in
                // again. The place in the open list can stay, as that list is not ordered by cost.
                cache.remove(static_cast<std::uint8_t>(nx), static_cast<std::uint8_t>(nz));
                cache.insert(static_cast<std::uint8_t>(nx), static_cast<std::uint8_t>(nz), next.f);
            }
        }
        ++expanded;
        mLastExpansions = expanded;
        // Checked after the neighbours were opened, so an empty list here means a dead end.
        // Reaching the limit fails even if the goal is already open.
        if (w.headX == noLink || expanded >= pathExpansionLimit)
            return false;
    }

    if (path) {
        // No one-cell step is (2, 2): the goal is always appended.
        PathCoord previous{2, 2};
        // Follows the parents back from the goal and keeps a cell where the direction changes. For
        // the steps (0, 0), (1, 1), (2, 2), (3, 2), (4, 2) it appends (4, 2) and the corner (2,
        // 2).
        for (PathCoord c{g.x - w.originX, g.z - w.originZ}; c != PathCoord{sx, sz};) {
            const PathSearchCell& cell = at(static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.z));
            const PathCoord step{cell.parentX - c.x, cell.parentZ - c.z};
            if (step != previous) {
                path->append(PathCoord{w.originX + c.x, w.originZ + c.z});
                previous = step;
            }
            c = {cell.parentX, cell.parentZ};
        }
        smoothPath(*path, s, blocked);
    }
    // Clamped, because g is unsigned and could exceed what the signed result holds.
    if (cost)
        *cost = static_cast<std::int32_t>(w.cells[goal].g > 0x7FFFFFFFu ? 0x7FFFFFFFu : w.cells[goal].g);
    return true;
}

bool PathFinder::findPathWorld(const Vector4& start, const Vector4& goal, Array<PathCoord>* path,
                               const std::uint16_t* dangerTeam, const std::vector<PathCoord>* blocked,
                               std::int32_t* cost) {
    return findPath(toCell(start), toCell(goal), path, dangerTeam, blocked, cost);
}

// Drops turning points that a straight line can skip. The path runs from goal to start, so the
// last entry is the first to be walked to. Entry 0, the goal, is not removed by either step.
void PathFinder::smoothPath(Array<PathCoord>& path, const PathCoord& start,
                            const std::vector<PathCoord>* blocked) const {
    // A removal can open a line that was not tested before, hence a second pass; it is skipped
    // when the first changed nothing.
    for (int pass = 0; pass < 2; ++pass) {
        bool changed = false;
        // After a removal the next point slides into place j, so the same j is tested again: in A,
        // B, C, D a clear line from A to C drops B, and then A is tested against D.
        for (std::uint32_t j = 2; j < path.size(); ++j)
            while (j < path.size() && lineTest(path[j - 2], path[j], pathMoveMask, 0, nullptr, true, blocked)) {
                removeAt(path, j - 1);
                changed = true;
            }
        // The start is not in the path, so its end is tested separately: if the start sees the
        // point before the last, the last is a needless stop.
        if (path.size() > 1 && lineTest(start, path[path.size() - 2], pathMoveMask, 0, nullptr, true, blocked)) {
            removeAt(path, path.size() - 1);
            changed = true;
        }
        if (!changed)
            break;
    }
}

// ---- cover ----

namespace {

// The neighbour that faces v best; diagonals weigh 7 against 10 for the
// straight ones, the first maximum wins.
std::int32_t facingNeighbour(std::int64_t vx, std::int64_t vz) {
    std::int32_t best = 0;
    std::int64_t bestScore = 0;
    for (std::int32_t k = 0; k < 8; ++k) {
        // A diagonal's dot product is about 1.41 times too long, and 7/10 makes up for it. For (3,
        // 1) straight gives 30 and diagonal 28; for (3, 2) it is 30 against 35, so the diagonal
        // wins.
        const std::int64_t weight = (pathNeighbours[k].x != 0 && pathNeighbours[k].z != 0) ? 7 : 10;
        const std::int64_t score = (pathNeighbours[k].x * vx + pathNeighbours[k].z * vz) * weight;
        // Taking k = 0 unconditionally gives a valid start; a zero vector scores 0 throughout and
        // keeps neighbour 0.
        if (k == 0 || score > bestScore) {
            best = k;
            bestScore = score;
        }
    }
    return best;
}

} // namespace

// Gathers up to 32 candidates outwards from the centre, takes the first that passes the danger and
// trauma tests, and on request checks the way there. out is written on success alone.
bool PathFinder::findCoverPoint(Vector4& out, const Vector4& fromPoint, const Vector4& threatPoint,
                                const Vector4& centrePoint, float searchRadius, bool needLineOfFire,
                                float minDistance, float maxDistance, std::uint16_t team, bool forwardOnly,
                                bool checkPath) {
    const PathCoord from = toCell(fromPoint), threat = toCell(threatPoint), centre = toCell(centrePoint);
    const std::int64_t ax = static_cast<std::int64_t>(threat.x) - from.x;
    const std::int64_t az = static_cast<std::int64_t>(threat.z) - from.z;
    // Distances are halved into cells and the fraction is dropped: 40 gives 20 cells, 15 gives 7.
    const std::int64_t r = static_cast<std::int64_t>(searchRadius * 0.5f);
    const std::int64_t minCells = static_cast<std::int64_t>(minDistance * 0.5f);
    // The outer limit compares squared cells with the distance squared
    // itself; it is worked out wide so that large limits do not wrap.
    const bool unlimited = !(maxDistance < 65535.0f);
    const std::int64_t maxLimit =
        unlimited ? 0 : static_cast<std::int64_t>(static_cast<double>(maxDistance) * maxDistance);
    // Solid cells would stop the shot, so with a line of fire low cover alone counts.
    const std::uint8_t coverMask = needLineOfFire ? pathLowCover : (pathSolid | pathLowCover);

    // Tests the one neighbour that faces the threat. A neighbour without flags gives no cover.
    const auto covered = [this, coverMask, &threat](const PathCoord& x) {
        const std::int32_t k = facingNeighbour(static_cast<std::int64_t>(threat.x) - x.x,
                                               static_cast<std::int64_t>(threat.z) - x.z);
        const std::uint8_t* f = getCellFlags(PathCoord{x.x + pathNeighbours[k].x, x.z + pathNeighbours[k].z});
        return f && (*f & coverMask);
    };
    const auto candidate = [&](const PathCoord& x) {
        const std::int64_t vx = static_cast<std::int64_t>(threat.x) - x.x;
        const std::int64_t vz = static_cast<std::int64_t>(threat.z) - x.z;
        const std::int64_t v2 = vx * vx + vz * vz;
        // The dot product drops cells level with or beyond the threat: from x 0 with the threat at
        // 10, a cell at 12 gives -2 * 10. When both ends share a cell it is 0 everywhere, so
        // nothing qualifies.
        if (vx * ax + vz * az <= 0 || v2 <= minCells * minCells)
            return false;
        // Drops cells that lie behind the starting cell as seen towards the threat.
        if (forwardOnly && (static_cast<std::int64_t>(x.x - from.x) * ax + static_cast<std::int64_t>(x.z - from.z) * az) < 0)
            return false;
        if (!unlimited && v2 > maxLimit)
            return false;
        if (!isFree(x) || !covered(x))
            return false;
        if (needLineOfFire) {
            PathCoord last;
            if (!lineTest(x, threat, pathSolid, 0, &last, true, nullptr)) {
                // An obstacle within 15 cells (225 squared) spoils the cell; a line stopped
                // farther away is accepted.
                const std::int64_t lx = last.x - x.x, lz = last.z - x.z;
                if (lx * lx + lz * lz <= 225)
                    return false;
            }
        }
        // With a null owner the searching agent's own reservation counts as taken too.
        return !isOccupied(x, 1, nullptr);
    };

    std::vector<PathCoord> found;
    found.reserve(32);
    static constexpr PathCoord legs[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    PathCoord x = centre;
    std::int64_t visited = 0;
    // The area of a square of side 2r: 1600 cells for r = 20. With r = 0 the centre is still
    // tested, as the check follows the first leg.
    const std::int64_t wanted = 4 * r * r;
    for (std::int32_t leg = 0; found.size() < 32; ++leg) {
        // Leg lengths run 1, 1, 2, 2, 3, 3, which winds a square spiral around the centre without
        // visiting a cell twice. The candidates thus come ring by ring, the innermost first.
        const std::int32_t length = leg / 2 + 1;
        const PathCoord d = legs[leg % 4];
        for (std::int32_t i = 0; i < length && found.size() < 32; ++i) {
            if (candidate(x))
                found.push_back(x);
            ++visited;
            x.x += d.x;
            x.z += d.z;
        }
        if (visited >= wanted)
            break;
    }
    if (found.empty())
        return false;

    PathCoord result = found.front();
    // If the first candidate is the cell already stood on, it is kept without danger or path
    // checks, unless forwardOnly is set.
    if (forwardOnly || result != from) {
        bool chosen = false;
        for (const PathCoord& c : found) {
            if (getDanger(c) & ~team)
                continue;
            if (c != from && hasTrauma(c, team, 4))
                continue;
            result = c;
            chosen = true;
            break;
        }
        // When none passes, the first candidate serves despite the danger.
        if (!chosen)
            result = found.front();
        if (checkPath) {
            Array<PathCoord> path;
            // Has to start at 0: findPath leaves it alone for a straight line, which then passes
            // as no detour.
            std::int32_t pathCost = 0;
            if (!findPath(from, result, &path, nullptr, nullptr, &pathCost))
                return false;
            // The limit is one and a half radii of straight steps: r = 20 gives 30 cells, or 300.
            if (pathCost >= (r + r / 2) * 10) {
                bool kept = false;
                // Counting down walks from the start towards the goal, so a long way is cut short
                // at the first turning point that has cover and is not taken.
                for (std::uint32_t i = path.size(); i-- > 0;)
                    if (covered(path[i]) && !isOccupied(path[i], 1, nullptr)) {
                        result = path[i];
                        kept = true;
                        break;
                    }
                if (!kept)
                    return false;
            }
        }
    }
    out = cellCentre(result);
    return true;
}

} // namespace zv
