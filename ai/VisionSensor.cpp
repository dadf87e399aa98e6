#include "ai/VisionSensor.h"

#include <algorithm>
#include <cmath>

#include "ai/AiBrain.h"
#include "ai/AiEntity.h"
#include "ai/FormationObject.h"
#include "character/Character.h"
#include "character/Player.h"
#include "core/Random.h"
#include "physics/Raycast.h"
#include "scene/Portal.h"
#include "world/RoomObject.h"

namespace zv {

namespace {

constexpr int scanPasses = 4;
// The groups a sight line stops at, and the cast's hint and shape kinds.
constexpr std::uint32_t sightGroups = 0x100CA;
constexpr std::uint32_t sightHints = 1;
constexpr std::uint32_t sightShapes = 3;
constexpr float degreesToRadians = 3.1415927f / 180.0f;

float dot3(const Vector4& a, const Vector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool isCharacterKind(ObjectKind kind) {
    return kind == npcObjectKind || kind == playerObjectKind;
}

} // namespace

VisionSensor::VisionSensor() {
    scanInterval = 0.65f + 0.1f * globalRandom.nextFloat();
}

void VisionSensor::setDistance(float d) {
    distance = d;
    distanceSquared = d * d;
}

void VisionSensor::setNearDistance(float d) {
    nearDistance = d;
    nearDistanceSquared = d * d;
}

void VisionSensor::setFov(float degrees) {
    halfFov = degrees * 0.5f;
    cosHalfFov = std::cos(halfFov * degreesToRadians);
}

void VisionSensor::setDistanceMode(std::int32_t mode) {
    distanceMode = mode == 1 ? 1 : 0;
}

void VisionSensor::setRangeBoost(float factor, float seconds) {
    rangeBoost = factor;
    rangeBoostSquared = factor * factor;
    boostTimer.start();
    boostDuration = seconds;
}

float VisionSensor::getVisibleDistance() {
    if (boostTimer.isRunning() && boostTimer.elapsed() > boostDuration) {
        rangeBoost = rangeBoostSquared = 1.0f;
        boostTimer = GameTimer();
    }
    return distance * rangeBoost * aiVisionDistanceMultiplier;
}

float VisionSensor::distanceValue(const Vector4& d) const {
    const float flat = d.x * d.x + d.z * d.z;
    if (distanceMode != 1)
        return flat;
    // Along the facing, out to twice the range sideways.
    const float a = dot3(d, eyeDirection);
    return 4.0f * distanceSquared > flat ? a * a : flat;
}

void VisionSensor::updateEye() {
    ownerTeam = 0;
    if (!owner)
        return;
    if (owner->getKind() == FormationObject::kind) {
        // A formation looks out along its facing from a man's height above
        // its centre, and its members' teams are its own.
        auto* formation = dynamic_cast<FormationObject*>(owner);
        if (!formation)
            return;
        const Matrix4 transform = formation->getTransform();
        eyePosition = transform.column(3) + Vector4(0.0f, 5.0f, 0.0f, 0.0f);
        eyePosition.w = 1.0f;
        eyeDirection = transform.column(2);
        eyeDirection.w = 0.0f;
        ownerTeam = formation->getTeam();
        return;
    }
    if (!isCharacterKind(owner->getKind()))
        return;
    auto* character = dynamic_cast<Character*>(owner);
    if (!character)
        return;
    eyePosition = character->getEyePosition();
    // The negated view direction, the eye's view turned by the body's yaw
    // into world axes (the body's axes are the transform's first three
    // columns).
    const Vector4 view = character->viewSway.getViewDirection();
    const Matrix4 body = character->getTransform();
    eyeDirection = (body.column(0) * view.x + body.column(1) * view.y + body.column(2) * view.z) * -1.0f;
    eyeDirection.w = 0.0f;
    if (owner->getAiEntity().isValid())
        ownerTeam = owner->getAiEntity()->getTeam();
}

bool VisionSensor::inCone(const Vector4& point, bool useNear, float* value) const {
    Vector4 d = point - eyePosition;
    d.w = 0.0f;
    const float v = distanceValue(d);
    if (value)
        *value = v;
    if (!inRange(v))
        return false;
    if (dot3(eyeDirection, d.normalized()) >= cosHalfFov)
        return true;
    return useNear && nearDistanceSquared > v;
}

bool VisionSensor::inRange(float v) const {
    const float scale = aiVisionDistanceMultiplier;
    return rangeBoostSquared * distanceSquared * scale * scale > v;
}

bool VisionSensor::isLineClear(const Vector4& point, const Vector4& origin) const {
    Vector4 d = point - origin;
    d.w = 0.0f;
    const float length = d.length();
    if (length < 0.05f)
        return true;
    NxRaycastHit hit;
    const Ray ray(origin, d * (1.0f / length));
    return !raycastClosestShapeWithin(hit, ray, length, sightGroups, sightHints,
                                      static_cast<NxShapesType>(sightShapes));
}

bool VisionSensor::canSee(const Ref<Object>& object, const Vector4& from) const {
    if (object.isNull())
        return false;
    const ObjectKind kind = object->getKind();
    if (kind == playerObjectKind)
        if (auto* player = dynamic_cast<Player*>(object.get()); player && player->notTargetable)
            return false;
    Vector4 aim = object->getPosition();
    if (isCharacterKind(kind))
        if (auto* character = dynamic_cast<Character*>(object.get()))
            aim = character->getEyePosition();
    return isLineClear(aim, from);
}

bool VisionSensor::canSeeObject(const Ref<Object>& object) {
    updateEye();
    return canSee(object, eyePosition);
}

bool VisionSensor::canSeePoint(const Vector4& point) {
    updateEye();
    return isLineClear(point, eyePosition);
}

bool VisionSensor::inConeNow(const Vector4& point, bool useNear) {
    updateEye();
    return inCone(point, useNear);
}

bool VisionSensor::roomInRange(const Vector4& centre, float radius) const {
    Vector4 d = centre - eyePosition;
    d.w = 0.0f;
    return distance > std::sqrt(distanceValue(d)) - radius;
}

bool VisionSensor::update(bool force, bool slow) {
    if (!owner)
        return false;
    if (!force) {
        const float interval = slow ? 2.0f * scanInterval : scanInterval;
        if (scanTimer.isRunning() && scanTimer.elapsed() < interval)
            return false;
    }
    scanTimer.start();
    updateEye();
    // Ends an expired boost.
    getVisibleDistance();
    if (owner->getRooms().empty() || owner->getRooms()[0].isNull() || owner->getRooms()[0]->getRoom().isNull())
        return false;
    RoomObject& first = *owner->getRooms()[0];
    seen.release();
    seenCount = 0;
    bestScore = -1.0f;
    candidates.clear();
    scanEye = eyePosition;
    countComplete = false;
    for (int depth = 0; depth < scanPasses; ++depth)
        if (!scanRoom(first, depth))
            break;
    first.getRoom()->clearVisited();
    chooseSeen();
    return seen.isValid();
}

bool VisionSensor::lineClearFor(Candidate& candidate) {
    if (candidate.line == 0)
        candidate.line = isLineClear(candidate.aim, scanEye) ? 1 : 2;
    return candidate.line == 1;
}

void VisionSensor::chooseSeen() {
    // The best untried candidate each round: usually the first ray is clear,
    // and a blocked one leaves the next best.
    for (;;) {
        Candidate* best = nullptr;
        for (Candidate& c : candidates) {
            if (c.line == 2 || !(c.score > bestScore))
                continue;
            if (!best || c.score > best->score || (c.score == best->score && c.order < best->order))
                best = &c;
        }
        if (!best)
            return;
        if (lineClearFor(*best)) {
            seen = best->object->getHandle();
            bestScore = best->score;
            return;
        }
    }
}

std::int32_t VisionSensor::getSeenCount() {
    if (!countComplete) {
        seenCount = 0;
        for (Candidate& c : candidates)
            if (lineClearFor(c))
                ++seenCount;
        countComplete = true;
    }
    return seenCount;
}

bool VisionSensor::scanRoom(RoomObject& room, int depth) {
    const Ref<Room> scene = room.getRoom();
    bool result = false;
    if (!scene->visited) {
        for (Object* character : room.characters)
            if (character)
                scanCharacter(*character);
        scene->visited = 1;
        result = true;
    }
    if (depth == 0)
        return result;
    for (const Ref<Portal>& portal : scene->portals) {
        if (portal.isNull())
            continue;
        const Ref<Room> other = portal->getOtherRoom(scene.get());
        if (other.isNull() || !other->owner)
            continue;
        if (other->visited || roomInRange(other->owner->centre, other->owner->radius))
            result = scanRoom(*other->owner, depth - 1) || result;
    }
    return result;
}

void VisionSensor::scanCharacter(Object& object) {
    if (&object == owner)
        return;
    Character* character = object.castToCharacter();
    if (!character || character->isDead())
        return;
    const Ref<AiEntity>& agent = object.getAiEntity();
    if (agent.isValid()) {
        // A friend or a harmless one is seen only while it attacks the eye;
        // its brain is asked only then, as most of a crowd are foes or
        // friends standing by.
        if ((agent->getTeam() & ownerTeam) != 0 || character->description.harmless) {
            const Ref<AiBrain>& brain = character->getBrain();
            if (brain.isNull() || brain->getActionTarget().get() != owner)
                return;
        }
        if (!agent->isVisible())
            return;
    }
    // inCone's tests, the range first: one that is out of it costs no more;
    // the direction to one in range serves both the cone and the score.
    const Vector4 position = object.getPosition();
    Vector4 d = position - eyePosition;
    d.w = 0.0f;
    const float v = distanceValue(d);
    if (!inRange(v))
        return;
    const ObjectKind kind = object.getKind();
    const bool isPlayer = kind == playerObjectKind;
    const float facing = dot3(eyeDirection, d.normalized());
    if (!(facing >= cosHalfFov) && !((!isPlayer || character->isAboveRunSpeed()) && nearDistanceSquared > v))
        return;
    float s = std::max(0.0f, facing) * (1.0f - std::sqrt(v) / distance);
    if (nearDistanceSquared >= v)
        s += 1.0f;
    if (isPlayer)
        s *= 1.2f;
    // The ray waits (chooseSeen, getSeenCount); what canSee would refuse
    // without one is settled here.
    Candidate c{&object, position, s, static_cast<std::int32_t>(candidates.size()), 0};
    if (isCharacterKind(kind))
        c.aim = character->eyePositionAt(position);
    if (skipLineTest)
        c.line = 1;
    else if (object.getHandle().isNull())
        c.line = 2;
    else if (isPlayer)
        if (auto* player = dynamic_cast<Player*>(&object); player && player->notTargetable)
            c.line = 2;
    candidates.push_back(c);
}

} // namespace zv
