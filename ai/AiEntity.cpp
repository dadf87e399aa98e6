#include "ai/AiEntity.h"

#include <algorithm>
#include <cmath>

#include "ai/PathFinder.h"
#include "core/Clock.h"
#include "core/ConsoleVariable.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "world/Level.h"
#include "world/Object.h"

namespace zv {

AiEntitySettings aiEntitySettings;

namespace {

// The active list: the first addition reserves 128 places, a full list grows
// by 32.
std::vector<AiEntity*> activeAgents;
constexpr std::size_t firstReserve = 128;
constexpr std::size_t growthStep = 32;

// Within this flat distance of the last waypoint the agent walks straight at
// it; within the second it has arrived.
constexpr float approachDistanceSquared = 4.0f;
constexpr float arrivalDistanceSquared = 0.01f;
// A look direction this close to the facing counts as reached.
constexpr float lookReached = 0.99996f;

// The active agents by the square cells they stood in when a pass of
// updateAiEntities began, so that an agent steering around its friends looks
// only at the cells within its reach rather than at every agent. An agent
// that moves during the pass widens every later look by the distance it
// went; a change to the list, or agents too far out or too large for the
// cells, leaves the pass to the whole list.
struct AvoidIndex {
    static constexpr float cellSize = 8.0f;
    // Beyond this (in x or z) cells are not used.
    static constexpr float farthest = 100000.0f;
    // The most cells a look may cover before the whole list is cheaper.
    static constexpr std::int64_t mostCells = 64;
    bool usable = false;
    // The largest radius and the farthest an indexed agent has moved.
    float reach = 0.0f;
    float drift = 0.0f;
    // (cell, place in the active list), in order.
    std::vector<std::pair<std::int64_t, std::uint32_t>> cells;
    // Where each agent stood, by its place in the list.
    std::vector<std::pair<float, float>> places;
    // The places a look found, in list order.
    std::vector<std::uint32_t> found;
};
AvoidIndex avoidIndex;

std::int64_t cellKey(std::int64_t column, std::int64_t row) {
    return (column << 32) | (row & 0xFFFFFFFF);
}

std::int64_t cellOf(float coordinate) {
    return static_cast<std::int64_t>(std::floor(coordinate / AvoidIndex::cellSize));
}

bool indexable(float coordinate) {
    return std::fabs(coordinate) < AvoidIndex::farthest;
}

void buildAvoidIndex() {
    AvoidIndex& index = avoidIndex;
    index.usable = false;
    index.reach = 0.0f;
    index.drift = 0.0f;
    index.cells.clear();
    index.places.clear();
    for (std::size_t i = 0; i < activeAgents.size(); ++i) {
        const AiEntity& agent = *activeAgents[i];
        const Vector4 p = agent.getPosition();
        if (!indexable(p.x) || !indexable(p.z) || !(agent.radius < AvoidIndex::farthest))
            return;
        index.reach = std::max(index.reach, agent.radius);
        index.places.emplace_back(p.x, p.z);
        index.cells.emplace_back(cellKey(cellOf(p.x), cellOf(p.z)), static_cast<std::uint32_t>(i));
    }
    std::sort(index.cells.begin(), index.cells.end());
    index.usable = true;
}

// The agent at that place in the list has had its update: every later look
// is widened by the distance it went. Only an agent's own update moves it
// during the pass.
void noteMoved(std::size_t place) {
    AvoidIndex& index = avoidIndex;
    if (!index.usable || place >= index.places.size() || place >= activeAgents.size())
        return;
    const Vector4 p = activeAgents[place]->getPosition();
    const float dx = p.x - index.places[place].first, dz = p.z - index.places[place].second;
    const float moved = std::sqrt(dx * dx + dz * dz);
    if (moved < AvoidIndex::farthest)
        index.drift = std::max(index.drift, moved);
    else
        index.usable = false;
}

// The places in the active list of the agents that may stand within range
// (plus their radius, flat) of p, in list order; null when the whole list
// must be searched.
const std::vector<std::uint32_t>* agentsNear(const Vector4& p, float range) {
    AvoidIndex& index = avoidIndex;
    if (!index.usable || !indexable(p.x) || !indexable(p.z) || !(range < AvoidIndex::farthest))
        return nullptr;
    // Widened a little past what float rounding of the distance could hide.
    const float r = (range + index.reach + index.drift) * 1.001f + 0.1f;
    const std::int64_t x0 = cellOf(p.x - r), x1 = cellOf(p.x + r);
    const std::int64_t z0 = cellOf(p.z - r), z1 = cellOf(p.z + r);
    if ((x1 - x0 + 1) * (z1 - z0 + 1) > AvoidIndex::mostCells)
        return nullptr;
    index.found.clear();
    for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t z = z0; z <= z1; ++z) {
            const std::int64_t key = cellKey(x, z);
            auto it = std::lower_bound(index.cells.begin(), index.cells.end(),
                                       std::pair<std::int64_t, std::uint32_t>(key, 0));
            for (; it != index.cells.end() && it->first == key; ++it)
                index.found.push_back(it->second);
        }
    std::sort(index.found.begin(), index.found.end());
    return &index.found;
}

// The current level's grid; null without one.
PathFinder* levelGrid() {
    Level* level = currentLevelPointer();
    return level ? level->pathFinder.get() : nullptr;
}

std::string vectorText(const Vector4& v) {
    std::string text = "[";
    for (const float value : {v.x, v.y, v.z})
        text.append(toString(value)).append(", ");
    return text.append(toString(v.w)).append("]");
}

} // namespace

void bindAiEntityVariables() {
    static const bool bound = [] {
        bindConsoleVariable("ai.avoid", &aiEntitySettings.avoid);
        bindConsoleVariable("ai.slowangle", &aiEntitySettings.slowAngle);
        bindConsoleVariable("ai.repathtimelimit", &aiEntitySettings.repathTimeLimit);
        return true;
    }();
    (void)bound;
}

AiEntity::AiEntity() {
    avoidJitter = globalRandom.nextFloat();
}

AiEntity::~AiEntity() {
    setActive(false);
    releaseCell();
}

Ref<AiEntity> createAiEntity() {
    bindAiEntityVariables();
    Ref<AiEntity> agent(new AiEntity);
    agent->setActive(true);
    return agent;
}

void AiEntity::setActive(bool on) {
    if (active == on)
        return;
    active = on;
    if (on) {
        if (activeAgents.capacity() == 0)
            activeAgents.reserve(firstReserve);
        else if (activeAgents.size() == activeAgents.capacity())
            activeAgents.reserve(activeAgents.capacity() + growthStep);
        activeAgents.push_back(this);
        avoidIndex.usable = false;
        return;
    }
    avoidIndex.usable = false;
    auto it = std::find(activeAgents.begin(), activeAgents.end(), this);
    if (it != activeAgents.end())
        activeAgents.erase(it);
}

void updateAiEntities(float dt) {
    // Agents that join during the pass wait for the next frame; one that
    // leaves moves the later ones down, so the bound is checked each time.
    buildAvoidIndex();
    const std::size_t count = activeAgents.size();
    for (std::size_t i = 0; i < count && i < activeAgents.size(); ++i) {
        activeAgents[i]->update(dt);
        noteMoved(i);
    }
    avoidIndex.usable = false;
}

void freeAiEntityList() {
    for (AiEntity* agent : activeAgents)
        agent->active = false;
    std::vector<AiEntity*>().swap(activeAgents);
}

const std::vector<AiEntity*>& getAiEntityList() {
    return activeAgents;
}

void AiEntity::setPosition(float x, float y, float z) {
    transform.M[12] = x;
    transform.M[13] = y;
    transform.M[14] = z;
}

Vector4 AiEntity::getPosition() const {
    return transform.column(3);
}

void AiEntity::faceDirection(Vector4& d) {
    d.w = 0.0f;
    d.normalize();
    const Vector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    Vector4 x = Vector4::cross(up, d);
    x.normalize();
    const Vector4 y = Vector4::cross(d, x);
    const Vector4 axes[3] = {x, y, d};
    for (int c = 0; c < 3; ++c) {
        transform.M[4 * c] = axes[c].x;
        transform.M[4 * c + 1] = axes[c].y;
        transform.M[4 * c + 2] = axes[c].z;
        transform.M[4 * c + 3] = 0.0f;
    }
}

void AiEntity::setFacesMotion(bool on) {
    facesMotion = on;
    strafingPositive = false;
    strafingNegative = false;
}

void AiEntity::setLookTurnRate(float degreesPerSecond) {
    lookTurnRate = degreesPerSecond * 3.1415927f / 180.0f;
}

float AiEntity::getFlatDistance(const Vector4& p) const {
    const Vector4 me = getPosition();
    const float dx = me.x - p.x, dz = me.z - p.z;
    return std::sqrt(dx * dx + dz * dz);
}

void AiEntity::setThreat(const Ref<Object>& object) {
    threat = object;
}

bool AiEntity::writeTeam(FileWriteStream& out) const {
    writeValue(out, team);
    return true;
}

bool AiEntity::readTeam(FileReadStream& in) {
    return readValue(in, team);
}

// ---- seeking and looking ----

void AiEntity::seekPoint(const Vector4& point, int allowDirect, float tolerance) {
    if (seeking && std::fabs(pendingPoint.x - point.x) < tolerance &&
        std::fabs(pendingPoint.z - point.z) < tolerance)
        return;
    seekPending = true;
    seekResume = false;
    pendingTarget.release();
    pendingPoint = point;
    pendingAllowDirect = allowDirect;
    reserveCell(pendingPoint);
}

void AiEntity::seekObject(const Ref<Object>& target, int allowDirect) {
    if (target.isNull() || (seeking && pendingTarget.get() == target.get()))
        return;
    seekPending = true;
    seekResume = false;
    pendingTarget = target;
    pendingPoint = target->getPosition();
    pendingAllowDirect = allowDirect;
    reserveCell(pendingPoint);
}

void AiEntity::stopSeek() {
    if (seeking)
        reserveCell(getPosition());
    path.clear();
    seeking = false;
    speed = 0.0f;
    seekTarget.release();
    cornerBoostTime = 0.0f;
}

void AiEntity::stop() {
    stopSeek();
    clearLook();
    seekPending = false;
}

void AiEntity::lookAtPoint(const Vector4& point, bool keepMoving) {
    if (!keepMoving && facesMotion)
        stopSeek();
    clearLook();
    looking = true;
    Vector4 d = point - getPosition();
    d.w = 0.0f;
    lookDirection = d.normalized();
}

void AiEntity::lookAtObject(const Ref<Object>& target, bool keepMoving) {
    if (target.isNull())
        return;
    lookAtPoint(target->getPosition(), keepMoving);
    lookTarget = target;
}

void AiEntity::clearLook() {
    lookTarget.release();
    looking = false;
}

bool AiEntity::isNear(const Vector4& point, float r) const {
    if (getFlatDistance(point) < r)
        return true;
    // The point may stand in a blocked or reserved cell: the free cell the
    // agent would walk to instead counts as well.
    const PathFinder* grid = levelGrid();
    if (!grid)
        return false;
    Vector4 snapped = point;
    grid->snapToFreeCell(snapped, avoidsOccupiedCells, this);
    return getFlatDistance(snapped) < r;
}

float AiEntity::getRemainingPathLength() const {
    const PathFinder* grid = levelGrid();
    if ((!seeking && !seekPending) || !grid)
        return 0.0f;
    const auto distance = [](const Vector4& a, const Vector4& b) {
        Vector4 d = a - b;
        d.w = 0.0f;
        return d.length();
    };
    float length = distance(getPosition(), waypoint);
    if (path.empty())
        return length;
    length += distance(waypoint, grid->cellCorner(path[0]));
    for (std::uint32_t i = 1; i < path.size(); ++i)
        length += distance(grid->cellCorner(path[i - 1]), grid->cellCorner(path[i]));
    return length;
}

void AiEntity::markTrauma() {
    if (PathFinder* grid = levelGrid())
        grid->markTrauma(grid->toCell(getPosition()), static_cast<float>(getGameTime()), team);
}

bool AiEntity::reserveCell(const Vector4& point) {
    PathFinder* grid = levelGrid();
    if (!grid) {
        releaseCell();
        return false;
    }
    const PathCoord cell = grid->toCell(point);
    if (cellReserved && reservedCell == cell)
        return true;
    releaseCell();
    const auto claim = [this, grid](const PathCoord& c) {
        OccupationCellInfo* entry = grid->reserveEntry(c);
        if (!entry || (entry->owner && entry->owner != this))
            return false;
        entry->owner = this;
        cellReserved = true;
        reservedCell = c;
        return true;
    };
    if (claim(cell))
        return true;
    // Another agent holds it: a standing agent keeps its own place.
    if (!seeking)
        claim(grid->toCell(getPosition()));
    return false;
}

void AiEntity::releaseCell() {
    if (!cellReserved)
        return;
    cellReserved = false;
    if (PathFinder* grid = levelGrid()) {
        const OccupationCellInfo* entry = grid->findOccupation(reservedCell);
        if (entry && entry->owner == this)
            grid->removeOccupation(reservedCell);
    }
}

// ---- the frame ----

void AiEntity::update(float dt) {
    if (!active)
        return;
    if (seekPending) {
        if (!seekResume)
            startSeek();
        if (seekResume && !seeking)
            startSeek();
    }
    if (seeking)
        steer(dt);
    if (looking && (!seeking || !facesMotion))
        turnTowardLook(dt);
}

void AiEntity::startSeek() {
    seekPending = false;
    seekResume = false;
    if (seeking && pendingTarget.isValid() && pendingTarget.get() == seekTarget.get())
        return;
    const Vector4 p = getPosition();
    if (std::fabs(p.x - pendingPoint.x) < 0.25f && std::fabs(p.z - pendingPoint.z) < 0.25f)
        return;
    PathFinder* grid = levelGrid();
    Vector4 target = pendingPoint;
    if (grid)
        grid->snapToFreeCell(target, avoidsOccupiedCells, this);
    if (seeking && std::fabs(target.x - goal.x) < 5.0f && std::fabs(target.y - goal.y) < 5.0f &&
        std::fabs(target.z - goal.z) < 5.0f)
        return;
    Vector4 start = p;
    if (grid)
        grid->snapToFreeCell(start, avoidsOccupiedCells, this);
    // A new path does not brake the agent.
    const float keptSpeed = speed;
    stopSeek();
    if (facesMotion)
        clearLook();
    speed = keptSpeed;
    seekTarget = pendingTarget;
    // A far goal is walked in legs; the real request waits in the pending
    // fields and starts again when this leg ends.
    if (grid && grid->limitGoalDistance(start, target, target)) {
        seekTarget.release();
        seekPending = true;
        seekResume = true;
    }
    const std::uint16_t* dangerTeam = threat.isValid() ? &team : nullptr;
    pathFlash = 5;
    if (grid) {
        if (grid->findPathWorld(start, target, &path, dangerTeam, nullptr, nullptr) && !path.empty()) {
            takeFirstCorner();
            goal = target;
            seeking = true;
            if (path.empty())
                waypoint = goal;
        } else if (pendingAllowDirect == 0) {
            stopSeek();
            seekPending = false;
            if (facesMotion)
                clearLook();
            seekFailed = true;
            return;
        } else {
            waypoint = goal = target;
            seeking = true;
        }
    } else {
        waypoint = goal = target;
        seeking = true;
    }
    direction = transform.column(2);
    direction.w = 0.0f;
    reserveCell(goal);
}

void AiEntity::takeFirstCorner() {
    const PathFinder* grid = levelGrid();
    if (!grid || path.empty())
        return;
    const PathCoord next = path[path.size() - 1];
    waypoint = grid->cellCentre(next);
    nearCorner = grid->countBlocked(next, 1, pathMoveMask) > 1;
    --path.count;
}

void AiEntity::nextWaypoint() {
    const PathFinder* grid = levelGrid();
    if (path.empty() || !grid) {
        stopSeek();
        return;
    }
    const PathCoord next = path[path.size() - 1];
    if (path.size() == 1) {
        if (seekTarget.isValid()) {
            // The chased object moves: as far toward it as a straight line
            // goes.
            PathCoord last;
            grid->lineTest(grid->toCell(getPosition()), grid->toCell(goal), pathMoveMask, 0, &last, true, nullptr);
            waypoint = grid->cellCorner(last);
        } else {
            waypoint = goal;
        }
    } else {
        waypoint = grid->cellCentre(next);
    }
    nearCorner = grid->countBlocked(next, 1, pathMoveMask) > 1;
    --path.count;
}

void AiEntity::repath() {
    if (repathTimer > 0.0f)
        return;
    PathFinder* grid = levelGrid();
    if (!grid)
        return;
    const AiEntity* exempt = seekTarget.isValid() ? seekTarget->getAiEntity().get() : nullptr;
    const Vector4 p = getPosition();
    std::vector<PathCoord> blocked;
    for (const AiEntity* other : activeAgents) {
        if (other == this || other == exempt)
            continue;
        const Vector4 q = other->getPosition();
        if (std::fabs(q.x - p.x) < 50.0f && std::fabs(q.z - p.z) < 50.0f)
            blocked.push_back(grid->toCell(q));
    }
    Vector4 start = p;
    grid->snapToFreeCell(start, avoidsOccupiedCells, this);
    const std::uint16_t* dangerTeam = threat.isValid() ? &team : nullptr;
    pathFlash = 5;
    Array<PathCoord> fresh;
    if (grid->findPathWorld(start, goal, &fresh, dangerTeam, &blocked, nullptr) && !fresh.empty()) {
        path.clear();
        for (const PathCoord& c : fresh)
            path.append(c);
        takeFirstCorner();
        seeking = true;
        if (path.empty())
            waypoint = goal;
        direction = transform.column(2);
        direction.w = 0.0f;
    }
    repathTimer = aiEntitySettings.repathTimeLimit * (0.9f + 0.2f * globalRandom.nextFloat());
}

void AiEntity::steer(float dt) {
    Vector4 p = getPosition();
    PathFinder* grid = levelGrid();
    if (seekTarget.isValid()) {
        goal = seekTarget->getPosition();
        // With no grid path to follow, the chase heads for where the object
        // is now rather than where it stood when the chase began.
        if (!grid)
            waypoint = goal;
    }
    Vector4 d, n;
    float d2 = 0.0f;
    const auto aim = [&] {
        d = waypoint - p;
        d.y = 0.0f;
        d.w = 0.0f;
        n = d.normalized();
        d2 = d.x * d.x + d.z * d.z;
    };
    aim();

    bool finalApproach = false;
    if (d2 < approachDistanceSquared) {
        if (grid && !path.empty()) {
            nextWaypoint();
            aim();
        } else {
            finalApproach = true;
            if (d2 < arrivalDistanceSquared)
                stopSeek();
        }
    }

    bool managed = false;
    if (!distant && avoids && aiEntitySettings.avoid) {
        const float range = 5.0f - 3.0f * avoidJitter;
        // Repaths may not change the list; the count is read once. The
        // agents are met in list order either way: a repath turns the
        // direction the later ones are judged by.
        const auto avoid = [&](const AiEntity& other) {
            if (&other == this || !other.solid || !isSameTeam(other.team))
                return;
            Vector4 v = other.getPosition() - p;
            v.y = 0.0f;
            v.w = 0.0f;
            if (v.length() - other.radius >= range)
                return;
            const float s = other.seeking ? other.speed : 0.0f;
            if (s <= 0.2f * speed) {
                repath();
                return;
            }
            const Vector4 w = other.direction * s;
            const bool approaching = Vector4::dot(v, w) < 0.0f;
            const bool closing = Vector4::dot(v, direction) > 0.0f;
            if (approaching && closing) {
                repath();
            } else if (!approaching && closing) {
                managed = true;
                speed *= std::exp(-0.5f * dt);
            }
        };
        const std::size_t count = activeAgents.size();
        if (const std::vector<std::uint32_t>* near = agentsNear(p, range)) {
            for (const std::uint32_t i : *near)
                if (i < count && i < activeAgents.size())
                    avoid(*activeAgents[i]);
        } else {
            for (std::size_t i = 0; i < count && i < activeAgents.size(); ++i)
                avoid(*activeAgents[i]);
        }
    }

    if (Vector4::dot(direction, n) < aiEntitySettings.slowAngle) {
        managed = true;
        speed = std::max(0.05f * maxSpeed, speed * std::exp(-5.0f * dt));
    }

    Vector4 side(-direction.z, 0.0f, direction.x, 0.0f);
    if (Vector4::dot(side, n) < 0.0f)
        side = side * -1.0f;
    const float gx = n.x - direction.x, gz = n.z - direction.z;
    side = side * std::sqrt(gx * gx + gz * gz);
    if (nearCorner && d2 < 64.0f)
        cornerBoostTime = 0.75f;
    float k = steerRate * dt;
    if (cornerBoostTime > 0.0f) {
        k *= 2.5f;
        cornerBoostTime -= dt;
    }
    direction.x += k * side.x;
    direction.z += k * side.z;

    if (finalApproach) {
        direction.normalize();
    } else {
        direction.y = 0.0f;
        if (facesMotion)
            faceDirection(direction);
        else
            direction.normalize();
    }

    const float distance = std::sqrt(d2);
    if (path.empty() && distance < slowDistance) {
        speed = (distance / slowDistance * 0.8f + 0.2f) * maxSpeed;
    } else if (!managed) {
        if (speed < maxSpeed)
            speed = std::min(maxSpeed, speed + acceleration * dt);
        else
            speed = std::max(maxSpeed, speed - acceleration * dt);
    }

    if (!facesMotion) {
        const Vector4 x = transform.column(0);
        const float lengths = std::sqrt(x.x * x.x + x.z * x.z) *
                              std::sqrt(direction.x * direction.x + direction.z * direction.z);
        const float c = lengths > 0.0f ? (x.x * direction.x + x.z * direction.z) / lengths : 0.0f;
        strafingNegative = c < -0.707f;
        strafingPositive = c > 0.707f;
        if (strafingNegative || strafingPositive)
            speed = std::min(speed, 0.7f * maxSpeed);
    }

    arriving = false;
    if (finalApproach) {
        arriving = true;
        const float step = std::min(speed * dt, distance);
        p = p + n * step;
    } else {
        p = p + direction * (speed * dt);
    }
    setPosition(p.x, p.y, p.z);
    transform.M[15] = 1.0f;
    repathTimer -= dt;
}

void AiEntity::turnTowardLook(float dt) {
    Vector4 f = transform.column(2);
    f.w = 0.0f;
    if (lookTarget.isValid()) {
        Vector4 d = lookTarget->getPosition() - getPosition();
        d.w = 0.0f;
        lookDirection = d.normalized();
    }
    if (Vector4::dot(f, lookDirection) > lookReached)
        return;
    Vector4 across = Vector4::cross(f, Vector4::cross(lookDirection, f));
    across.normalize();
    across = across * std::fabs(std::tan(lookTurnRate * dt));
    const float step[3] = {across.x, across.y, across.z};
    const float delta[3] = {lookDirection.x - f.x, lookDirection.y - f.y, lookDirection.z - f.z};
    float move[3];
    // No component passes the look direction.
    for (int i = 0; i < 3; ++i)
        move[i] = delta[i] >= 0.0f ? std::min(step[i], delta[i]) : std::max(step[i], delta[i]);
    Vector4 turned(f.x + move[0], f.y + move[1], f.z + move[2], 0.0f);
    faceDirection(turned);
    if (lookTarget.isNull() && Vector4::dot(lookDirection, transform.column(2)) > lookReached)
        clearLook();
}

std::string AiEntity::formatVector4(const Vector4& v) {
    return vectorText(v);
}

void AiEntity::describe(std::string& text) const {
    if (!active)
        return;
    if (seeking) {
        text += "seeking ";
        text += seekTarget.isValid() ? seekTarget->getName() : vectorText(goal);
        text += "\n";
    }
    if (looking) {
        text += "looking ";
        text += lookTarget.isValid() ? lookTarget->getName() : vectorText(lookDirection);
        text += "\n";
    }
}

} // namespace zv
