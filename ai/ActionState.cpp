/*
 * Supplies what the concrete actions share: measuring from the body, judging targets and cover,
 * picking random points, and the byte layout of saved timers, vectors and object references. The
 * distance helpers rest on getBodyPosition, which asks the brain's agent first and its NPC second.
 * The cover tests read the current level's path grid, while point picking drops rays onto the
 * physics scene. Each write helper has a read partner that must take the same values in the same
 * order, because the stream holds no field marks. The read helpers report a short file by
 * returning false and leave the caller's value as it was.
 */
#include "ai/ActionState.h"

#include <algorithm>
#include <cmath>

#include "ai/AiBrain.h"
#include "ai/AiEntity.h"
#include "ai/PathFinder.h"
#include "character/AnimatedCharacter.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "physics/Raycast.h"
#include "world/Level.h"

namespace zv {

namespace {

// Indexed by the ActionKind value, so the order must follow that enum: entry 3 is "retreat"
// because actionRetreat is 3.
constexpr const char* kindNames[actionKindCount] = {"guard",     "attack", "reload",  "retreat", "seek",
                                                    "formation", "fire",   "grenade", "melee",   "look",
                                                    "follow",    "wander", "turret",  "hide",    "cower"};

// The ground under a point: the higher of a ray from far above against the
// level (group 8) and one from the point down against group 2, each hit
// lifted by 4; -100000 for a miss.
float groundHeight(const Vector4& point) {
    const Vector4 down(0.0f, -1.0f, 0.0f, 0.0f);
    float best = -100000.0f;
    // The first ray starts 1000 above and finds the topmost group 8 surface, even one over the
    // point; the second starts at the point and finds only what lies below it. With hits at
    // heights 6 and 2 the result is 10.
    const struct {
        Vector4 from;
        std::uint32_t groups;
    } casts[2] = {{Vector4(point.x, point.y + 1000.0f, point.z, 1.0f), 8u}, {point, 2u}};
    for (const auto& cast : casts) {
        NxRaycastHit hit;
        if (raycastClosestShape(hit, Ray(cast.from, down), cast.groups, 3u, NX_ALL_SHAPES))
            best = std::max(best, hit.worldImpact.y + 4.0f);
    }
    return best;
}

} // namespace

const char* actionKindName(std::uint32_t kind) {
    return kind < actionKindCount ? kindNames[kind] : nullptr;
}

void ActionState::startTimerAt(GameTimer& timer, float elapsed) {
    // With the clock at 100 and 30 s elapsed, start is 70 and stop is -1. With the clock at 10,
    // start is -20 and stop becomes -21, still below the start.
    timer.startTime = static_cast<float>(getGameTime()) - elapsed;
    timer.stopTime = std::min(-1.0f, timer.startTime - 1.0f);
}

void ActionState::reset() {
    if (brain)
        brain->stopMoving();
}

// Without an agent or NPC the answer is the origin, with no sign of failure, so the distances
// built on it are then measured from (0, 0, 0).
Vector4 ActionState::getBodyPosition() const {
    if (brain && brain->getAgent().isValid())
        return brain->getAgent()->getPosition();
    if (brain && brain->getNpc())
        return brain->getNpc()->getPosition();
    return {0.0f, 0.0f, 0.0f, 1.0f};
}

float ActionState::distanceSquared(const Vector4& point) const {
    const Vector4 d = point - getBodyPosition();
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

float ActionState::distance(const Vector4& point) const {
    return std::sqrt(distanceSquared(point));
}

float ActionState::flatDistanceSquared(const Vector4& point) const {
    const Vector4 d = point - getBodyPosition();
    return d.x * d.x + d.z * d.z;
}

float ActionState::flatDistance(const Vector4& point) const {
    return std::sqrt(flatDistanceSquared(point));
}

bool ActionState::isNear(const Vector4& point, float radius) const {
    if (brain && brain->getAgent().isValid())
        return brain->getAgent()->isNear(point, radius);
    // The fallback ignores height and is strict: a point exactly at the radius is not near.
    return flatDistanceSquared(point) < radius * radius;
}

bool ActionState::isLivingCharacter(const Object* object) {
    if (!object || (object->getKind() != npcKind && object->getKind() != playerKind))
        return false;
    // The cast relies on the kind check above, which lets only NPCs and players through.
    return !static_cast<const Character*>(object)->isDead();
}

// Differs from isLivingCharacter in accepting objects of other kinds, which have no death to test;
// only null and dead characters fail.
bool ActionState::isValidTarget(const Ref<Object>& target) {
    const Object* object = target.get();
    if (!object)
        return false;
    if (object->getKind() == npcKind || object->getKind() == playerKind)
        return !static_cast<const Character*>(object)->isDead();
    return true;
}

void ActionState::testCover(const Vector4& point, bool& lineBlocked, bool& obstacleNear) const {
    // Both tests run on the level's path grid; without one nothing blocks.
    lineBlocked = false;
    obstacleNear = false;
    Level* level = currentLevelPointer();
    const PathFinder* grid = level ? level->pathFinder.get() : nullptr;
    if (!grid)
        return;
    // Walls (cell flag 1) hide the point.
    lineBlocked = !grid->lineTest(grid->toCell(getBodyPosition()), grid->toCell(point), 1, 0, nullptr, true, nullptr);
    obstacleNear = isObstacleNear(point);
}

bool ActionState::isObstacleNear(const Vector4& point) const {
    Level* level = currentLevelPointer();
    const PathFinder* grid = level ? level->pathFinder.get() : nullptr;
    if (!grid)
        return false;
    // Anything that stops a walker (flags 1, 2 and 4) within 8 units is
    // cover close at hand.
    const Vector4 p = getBodyPosition();
    const PathCoord from = grid->toCell(p);
    // Each cell walked is a cell (2 units) farther along the line's major
    // axis: past (8 + the body's offset from its cell's centre) / 2 cells,
    // a stop could no longer be near, and the walk ends there.
    const Vector4 centre = grid->cellCentre(from);
    const float offset = std::sqrt((p.x - centre.x) * (p.x - centre.x) + (p.z - centre.z) * (p.z - centre.z));
    // From a cell's centre the limit is ceil(4) + 1 = 5 steps; from its corner, about 1.41 off, it
    // is ceil(4.71) + 1 = 6. A huge or NaN offset fails the comparison, so it is never cast to an
    // integer, and -1 is passed instead.
    const std::int32_t steps = offset < 1.0e6f ? static_cast<std::int32_t>(std::ceil((8.0f + offset) * 0.5f)) + 1 : -1;
    PathCoord stop;
    if (grid->lineTest(from, grid->toCell(point), 7, 0, &stop, true, nullptr, steps))
        return false;
    // The distance runs flat from the body itself to the centre of the stopping cell, and exactly
    // 8 units no longer counts as near.
    const Vector4 h = grid->cellCentre(stop);
    const float dx = h.x - p.x;
    const float dz = h.z - p.z;
    return dx * dx + dz * dz < 64.0f;
}

Vector4 ActionState::pickPointNear(const Matrix4& frame, float minRadius, float maxRadius, bool frontOnly,
                                   bool keepHeight) const {
    const Vector4 base(frame.M[12], frame.M[13], frame.M[14], frame.M[15]);
    Vector4 offset;
    Random::pointInAnnulus(minRadius, maxRadius, offset.x, offset.z);
    // A negative dot product with the frame's z axis means the offset lies behind. Negating both
    // parts mirrors it through the centre and keeps its radius: facing (0, 1) in x and z, (3, -4)
    // becomes (-3, 4), still 5 away.
    if (frontOnly && offset.x * frame.M[8] + offset.z * frame.M[10] < 0.0f) {
        offset.x = -offset.x;
        offset.z = -offset.z;
    }
    Vector4 point = base + offset;
    // When neither ray finds ground the height becomes -100000, so callers that let the height be
    // searched can get such a point back.
    if (!keepHeight)
        point.y = groundHeight(point);
    return point;
}

// ---- saved-game encodings ----

void ActionState::writeTimer(FileWriteStream& out, const GameTimer& timer) {
    // Elapsed time is stored rather than the start, since the start only has meaning against the
    // running session's clock. An idle timer takes just the one byte.
    const std::uint8_t running = timer.isRunning() ? 1 : 0;
    writeValue(out, running);
    if (running)
        writeValue(out, timer.elapsed());
}

bool ActionState::readTimer(FileReadStream& in, GameTimer& timer) {
    std::uint8_t running = 0;
    if (!readValue(in, running))
        return false;
    if (!running) {
        timer.startTime = timer.stopTime = -1.0f;
        return true;
    }
    float elapsed = 0.0f;
    if (!readValue(in, elapsed))
        return false;
    timer.startTime = static_cast<float>(getGameTime()) - elapsed;
    // A timer that ran longer than this session's clock starts below -1: its
    // stop mark goes below the start so that it still reads as running.
    timer.stopTime = std::min(-1.0f, timer.startTime - 1.0f);
    return true;
}

void ActionState::writeVector(FileWriteStream& out, const Vector4& v) {
    for (float c : {v.x, v.y, v.z, v.w})
        writeValue(out, c);
}

bool ActionState::readVector(FileReadStream& in, Vector4& v) {
    // Reading into a local keeps v whole when the file ends between components.
    Vector4 r;
    if (!readValue(in, r.x) || !readValue(in, r.y) || !readValue(in, r.z) || !readValue(in, r.w))
        return false;
    v = r;
    return true;
}

void ActionState::writeVector3(FileWriteStream& out, const Vector4& v) {
    for (float c : {v.x, v.y, v.z})
        writeValue(out, c);
}

bool ActionState::readVector3(FileReadStream& in, Vector4& v) {
    // Starts as a copy of v so that its w, which is not in the file, survives the assignment.
    Vector4 r = v;
    if (!readValue(in, r.x) || !readValue(in, r.y) || !readValue(in, r.z))
        return false;
    v = r;
    return true;
}

void ActionState::writeObjectRef(FileWriteStream& out, const Ref<Object>& object) {
    writeString(out, object.isValid() ? object->getName() : std::string());
}

bool ActionState::readObjectRef(FileReadStream& in, Ref<Object>& object) {
    std::string name;
    if (!readStringInto(in, name))
        return false;
    Level* level = currentLevelPointer();
    // A missing object or level is no read failure: the reference becomes empty and the caller
    // goes on with the next field.
    object = name.empty() || !level ? Ref<Object>() : level->findObject(name);
    return true;
}

} // namespace zv
