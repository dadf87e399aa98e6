// The occupation, danger and trauma tables of the path grid.
#include "ai/AiEntity.h"
#include "ai/PathFinder.h"
#include "character/Player.h"
#include "core/Clock.h"
#include "core/ConsoleVariable.h"
#include "world/Level.h"

namespace zv {

PathSettings pathSettings;

// The lambda initialises a static, so the names are bound on the first call and later calls do
// nothing. That lets updateDangerMap call it on each update.
void bindPathVariables() {
    static const bool bound = [] {
        bindConsoleVariable("ai.perioddangerupdate", &pathSettings.periodDangerUpdate);
        bindConsoleVariable("ai.traumalifespan", &pathSettings.traumaLifespan);
        return true;
    }();
    (void)bound;
}

// Null when the table's pool is used up, so the result needs a check. A fresh entry has a null
// owner and does not count as occupied until one is set.
OccupationCellInfo* PathFinder::reserveEntry(const PathCoord& cell) {
    return occupation.findOrCreate(pathCellKey(cell));
}

OccupationCellInfo* PathFinder::findOccupation(const PathCoord& cell) {
    return occupation.find(pathCellKey(cell));
}

void PathFinder::removeOccupation(const PathCoord& cell) {
    occupation.remove(pathCellKey(cell));
}

// Looks at a square of 2 * radius + 1 cells a side, so radius 1 means 9 lookups. The asking
// owner's own reservations are passed over; with a null owner they count as well.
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

// A later death in the same cell replaces time and team, which starts its lifespan anew.
void PathFinder::markTrauma(const PathCoord& cell, float time, std::uint16_t team) {
    if (TraumaCellInfo* e = trauma.findOrCreate(pathCellKey(cell))) {
        e->time = time;
        e->team = team;
    }
}

void PathFinder::expireTrauma(float now, float lifespan) {
    trauma.removeIf([now, lifespan](std::uint32_t, const TraumaCellInfo& e) { return now - e.time > lifespan; });
}

// The mask is ORed in, so a cell keeps the teams of earlier floods.
void PathFinder::floodDanger(const Vector4& position, float radius, std::uint16_t mask) {
    forEachVisibleCell(position, radius, [this, mask](const PathCoord& cell) {
        if (DangerCellInfo* d = danger.findOrCreate(pathCellKey(cell)))
            d->mask = static_cast<std::uint16_t>(d->mask | mask);
    });
}

void updateDangerMap(float dt) {
    bindPathVariables();
    pathSettings.dangerAccumulator += dt;
    if (pathSettings.dangerAccumulator < pathSettings.periodDangerUpdate)
        return;
    // The excess is dropped, not carried over: with a period of 1 and steps of 0.3 the fourth step
    // runs at 1.2 and counting restarts at 0. Resetting before the level check makes a call
    // without a level wait a full period too.
    pathSettings.dangerAccumulator = 0.0f;
    Level* level = currentLevelPointer();
    if (!level || level->pathFinder.isNull())
        return;
    PathFinder& grid = *level->pathFinder;
    if (Player* player = Player::current()) {
        const std::uint16_t team = player->getAiEntity().isValid() ? player->getAiEntity()->getTeam() : 0;
        grid.floodDanger(player->getPosition(), 100.0f, team);
    }
    // Expiry shares the update period, so a mark can outlive its lifespan by about one period.
    grid.expireTrauma(static_cast<float>(getGameTime()), pathSettings.traumaLifespan);
}

} // namespace zv
