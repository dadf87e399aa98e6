/*
 * Finds objects near a centre object by scanning its first room and then, one per pass, further
 * rooms reached across portals. update() decides whether a search is due; search() runs the
 * passes, visitRoom() picks a room and scanRoom() filters its objects into the shared results.
 * onSearched() follows each search, and there the two sensors rebuild their own lists from
 * results.list, which is why both turn collectAll on. The filter's centre must be set before a
 * search can find anything.
 */
#include "ai/ObjectFinder.h"

#include <cmath>
#include <limits>

#include "ai/AiEntity.h"
#include "character/Character.h"
#include "core/Random.h"
#include "scene/Portal.h"
#include "world/ItemObject.h"
#include "world/RoomObject.h"

namespace zv {

namespace {

// Pass 0 covers the centre's own room, passes 1 to 4 add at most one room each.
constexpr int finderPasses = 5;
constexpr ObjectKind itemKind = 14;
// A mounted gun is usable when its facing is within about 73 degrees of
// the target.
constexpr float turretFacing = 0.3f;

bool isCharacterKind(ObjectKind kind) {
    return kind == npcObjectKind || kind == playerObjectKind;
}

} // namespace

// Teams are bit masks: 3 and 2 share a bit and match, 1 and 2 do not. A mask of 0 matches no other
// agent.
bool isSameTeamObject(const Object& a, const Object& b) {
    const Ref<AiEntity>& x = a.getAiEntity();
    const Ref<AiEntity>& y = b.getAiEntity();
    if (x.isNull() || y.isNull())
        return true;
    return (x->getTeam() & y->getTeam()) != 0;
}

ObjectFinder::ObjectFinder() {
    results.nearestDistanceSquared = std::numeric_limits<float>::infinity();
}

// The nearest distance goes back to infinity so that the first object accepted by the next scan
// becomes the nearest.
void ObjectFinder::reset() {
    results.nearest.release();
    results.count = 0;
    results.list.clear();
    results.nearestDistanceSquared = std::numeric_limits<float>::infinity();
}

// The return value speaks of the stored results, so it can be true when no search ran in this
// call. searched may be null.
bool ObjectFinder::update(bool force, bool* searched) {
    if (force || !timer.isRunning() || timer.elapsed() > interval) {
        timer.start();
        search();
        if (searched)
            *searched = true;
        onSearched();
    } else if (searched) {
        *searched = false;
    }
    return results.nearest.isValid();
}

// Backdates the timer: with an interval of 5, an age of 3 leaves about 2 seconds until an unforced
// update() searches again.
void ObjectFinder::setSearchAge(float seconds) {
    timer.startTime = static_cast<float>(getGameTime()) - seconds;
    timer.stopTime = -1.0f;
    if (seconds > interval) {
        search();
        onSearched();
    }
}

void ObjectFinder::search() {
    // Without a centre or a room the search stops before reset(), so the previous results stay in
    // place.
    if (!filter.center || filter.center->getRooms().empty())
        return;
    RoomObject* first = filter.center->getRooms()[0].get();
    if (!first || first->getRoom().isNull())
        return;
    reset();
    const Vector4 from = filter.center->getPosition();
    // A pass that scans no new room ends the loop, as a further pass would find none either.
    for (int depth = 0; depth < finderPasses; ++depth)
        if (!visitRoom(*first, depth, from))
            break;
    // Marks must not outlive the search: a first room still marked as visited would end the next
    // one at pass 0 with empty results.
    first->getRoom()->clearVisited();
}

bool ObjectFinder::visitRoom(RoomObject& room, int depth, const Vector4& from) {
    const Ref<Room> scene = room.getRoom();
    bool scanned = false;
    if (!scene->visited) {
        scanRoom(room);
        scene->visited = 1;
        scanned = true;
    }
    // A newly scanned room ends the pass with true, and depth 0 never goes on to the portals.
    if (depth == 0 || scanned)
        return scanned;
    for (const Ref<Portal>& portal : scene->portals) {
        if (portal.isNull())
            continue;
        const Ref<Room> other = portal->getOtherRoom(scene.get());
        if (other.isNull() || other->visited || !other->owner)
            continue;
        RoomObject& next = *other->owner;
        // Distance to the nearest edge of the room's bounding sphere. A centre 120 away with
        // radius 30 gives 90, which is inside a range of 100; from within the sphere the value is
        // negative.
        const float reach = std::sqrt(Vector4::distanceSquared(from, next.centre)) - next.radius;
        if (!(filter.range > reach))
            continue;
        if (visitRoom(next, depth - 1, from))
            return true;
    }
    return false;
}

void ObjectFinder::scanRoom(RoomObject& room) {
    // A room skipped here is still marked by visitRoom() and uses up its pass.
    if (!room.holdsKinds(filter.kindMask))
        return;
    const Array<Object*>& list = filter.charactersOnly ? room.characters : room.objects;
    const Vector4 from = filter.center->getPosition();
    const float range2 = filter.range * filter.range;
    // Room for every object of the room at once: the list would otherwise
    // grow sixteen slots at a time, copying every handle at each step.
    if (filter.collectAll)
        results.list.reserve(results.list.size() + list.size());
    for (Object* object : list) {
        if (!object || (object == filter.center && !filter.includeSelf))
            continue;
        const ObjectKind kind = object->getKind();
        // Kinds outside 0 to 63 are refused before the shift, which would be undefined for a
        // 64-bit mask.
        if (kind < 0 || kind > 63 || !(filter.kindMask & (1ull << kind)))
            continue;
        // The dead and the team flags are looked at only with charactersOnly. Objects without an
        // agent count as the same team, so enemiesOnly drops them.
        if (filter.charactersOnly) {
            if (Character* character = object->castToCharacter(); character && character->isDead())
                continue;
            const bool same = isSameTeamObject(*filter.center, *object);
            if ((filter.friendsOnly && !same) || (filter.enemiesOnly && same))
                continue;
        }
        const float d2 = Vector4::distanceSquared(from, object->getPosition());
        if (!(range2 > d2))
            continue;
        ++results.count;
        // On equal distances the object found first stays the nearest.
        if (d2 < results.nearestDistanceSquared) {
            results.nearest = object->getHandle();
            results.nearestDistanceSquared = d2;
        }
        if (filter.collectAll)
            results.list.append(object->getHandle());
    }
}

// ---- team sensor ----

TeamSensor::TeamSensor() {
    filter.kindMask = (1ull << playerObjectKind) | (1ull << npcObjectKind);
    filter.charactersOnly = 1;
    filter.collectAll = 1;
    filter.range = 100.0f;
    // The random part keeps sensors created together from all searching in the same frame.
    interval = 4.0f + globalRandom.nextFloat();
}

void TeamSensor::onSearched() {
    friends.clear();
    enemies.clear();
    const std::uint16_t own =
        filter.center && filter.center->getAiEntity().isValid() ? filter.center->getAiEntity()->getTeam() : 0;
    for (const Ref<Object>& object : results.list) {
        if (object.isNull() || !isCharacterKind(object->getKind()) || object->getAiEntity().isNull())
            continue;
        const std::uint16_t team = object->getAiEntity()->getTeam();
        // Stricter than isSameTeamObject(): characters without an agent were skipped above, and a
        // mask of 0 on either side makes an enemy. A centre without an agent therefore has no
        // friends.
        if (own != 0 && team != 0 && (own & team) != 0)
            friends.append(object);
        else
            enemies.append(object);
    }
}

// ---- turret sensor ----

TurretSensor::TurretSensor() {
    filter.kindMask = 1ull << itemKind;
    filter.collectAll = 1;
    filter.range = 60.0f;
    interval = 5.0f + globalRandom.nextFloat();
}

// The list is rebuilt only after a search, so a target given to setTarget() shows up here with the
// next one.
void TurretSensor::onSearched() {
    usable.clear();
    if (target.isNull())
        return;
    for (const Ref<Object>& object : results.list) {
        auto* item = dynamic_cast<ItemObject*>(object.get());
        if (!item || item->getKind() != itemKind || !item->isNpcUsable() || item->getUser().isValid())
            continue;
        const Vector4 facing = item->getTransform().column(2);
        Vector4 toTarget = target->getPosition() - item->getPosition();
        // Clears w so that normalize() and the product work on the direction alone. The product is
        // then the cosine of the angle for a unit facing: 1 straight ahead, 0 at the side, which
        // is refused.
        toTarget.w = 0.0f;
        toTarget.normalize();
        if (facing.x * toTarget.x + facing.y * toTarget.y + facing.z * toTarget.z > turretFacing)
            usable.append(object);
    }
}

} // namespace zv
