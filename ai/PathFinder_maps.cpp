// The occupation, danger and trauma tables of the path grid.
#include <cstring>
#include <vector>

#include "ai/AiEntity.h"
#include "ai/PathFinder.h"
#include "character/Player.h"
#include "core/Clock.h"
#include "core/ConsoleVariable.h"
#include "world/Level.h"

namespace zv {

PathSettings pathSettings;

void bindPathVariables() {
    static const bool bound = [] {
        bindConsoleVariable("ai.perioddangerupdate", &pathSettings.periodDangerUpdate);
        bindConsoleVariable("ai.traumalifespan", &pathSettings.traumaLifespan);
        return true;
    }();
    (void)bound;
}

OccupationCellInfo* PathFinder::reserveEntry(const PathCoord& cell) {
    return occupation.findOrCreate(pathCellKey(cell));
}

OccupationCellInfo* PathFinder::findOccupation(const PathCoord& cell) {
    return occupation.find(pathCellKey(cell));
}

void PathFinder::removeOccupation(const PathCoord& cell) {
    occupation.remove(pathCellKey(cell));
}

bool PathFinder::isOccupied(const PathCoord& cell, std::int32_t radius, const AiEntity* owner) const {
    if (occupation.size() == 0)
        return false;
    for (std::int32_t x = cell.x - radius; x <= cell.x + radius; ++x)
        for (std::int32_t z = cell.z - radius; z <= cell.z + radius; ++z) {
            const OccupationCellInfo* e = occupation.find(pathCellKey(PathCoord{x, z}));
            if (e && e->owner && e->owner != owner)
                return true;
        }
    return false;
}

bool PathFinder::isOccupied(const Vector4& point, std::int32_t radius, const AiEntity* owner) const {
    return isOccupied(toCell(point), radius, owner);
}

std::uint16_t PathFinder::getDanger(const PathCoord& cell) const {
    const DangerCellInfo* e = danger.find(pathCellKey(cell));
    return e ? e->mask : 0;
}

bool PathFinder::hasTrauma(const PathCoord& cell, std::uint16_t mask, std::int32_t radius) const {
    if (trauma.size() == 0)
        return false;
    for (std::int32_t x = cell.x - radius; x <= cell.x + radius; ++x)
        for (std::int32_t z = cell.z - radius; z <= cell.z + radius; ++z)
            if (const TraumaCellInfo* e = trauma.find(pathCellKey(PathCoord{x, z})))
                return (e->team & mask) != 0;
    return false;
}

void PathFinder::markTrauma(const PathCoord& cell, float time, std::uint16_t team) {
    if (TraumaCellInfo* e = trauma.findOrCreate(pathCellKey(cell))) {
        e->time = time;
        e->team = team;
    }
}

void PathFinder::expireTrauma(float now, float lifespan) {
    trauma.removeIf([now, lifespan](std::uint32_t, const TraumaCellInfo& e) { return now - e.time > lifespan; });
}

// The flood walks square rings outward from the centre cell. Each ring has
// four sides of 2k cells, and each side a shadow array indexed along it: 0
// lit, 255 a hard shadow behind an obstacle, 1 ... 254 a shadow fading over
// open cells. A ring's arrays grow by one place at each end for the next
// ring, so shadows travel straight outward; every third ring their edges
// are worn back toward the light.
void PathFinder::floodDanger(const Vector4& position, float radius, std::uint16_t mask) {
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
                    } else if (DangerCellInfo* d = danger.findOrCreate(pathCellKey(cell))) {
                        d->mask = static_cast<std::uint16_t>(d->mask | mask);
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

void updateDangerMap(float dt) {
    bindPathVariables();
    pathSettings.dangerAccumulator += dt;
    if (pathSettings.dangerAccumulator < pathSettings.periodDangerUpdate)
        return;
    pathSettings.dangerAccumulator = 0.0f;
    Level* level = currentLevelPointer();
    if (!level || level->pathFinder.isNull())
        return;
    PathFinder& grid = *level->pathFinder;
    if (Player* player = Player::current()) {
        const std::uint16_t team = player->getAiEntity().isValid() ? player->getAiEntity()->getTeam() : 0;
        grid.floodDanger(player->getPosition(), 100.0f, team);
    }
    grid.expireTrauma(static_cast<float>(getGameTime()), pathSettings.traumaLifespan);
}

} // namespace zv
