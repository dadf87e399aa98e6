#include "ai/VisionSensor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "ai/AiBrain.h"
#include "ai/AiEntity.h"
#include "ai/FormationObject.h"
#include "character/Character.h"
#include "character/Player.h"
#include "core/Random.h"
#include "physics/Raycast.h"
#include "scene/Portal.h"
#include "world/CharacterPlacements.h"
#include "world/RoomObject.h"

namespace zv {

namespace {

constexpr int scanPasses = 4;
// The groups a sight line stops at, and the cast's hint and shape kinds.
constexpr std::uint32_t sightGroups = 0x100CA;
constexpr std::uint32_t sightHints = 1;
constexpr std::uint32_t sightShapes = 3;
constexpr float degreesToRadians = 3.1415927f / 180.0f;

bool isCharacterKind(ObjectKind kind) {
    return kind == npcObjectKind || kind == playerObjectKind;
}

} // namespace

// A character in a room's index: its place in the room's list keeps the
// order in which the walk over the list would have met it.
struct SightEntry {
    Object* object;
    std::int32_t order;
};

// The characters of one 8-unit square of a room, the flat box they stood
// in when the index was built, and the teams to whose eyes every one of
// them is quiet (quietTeamsOf).
struct SightCell {
    float minX, maxX, minZ, maxZ;
    bool hasPlayer;
    std::uint16_t quietTeams;
    const SightEntry* first;
    const SightEntry* last;
};

namespace {

// Rooms with fewer characters are walked as they are.
constexpr std::uint32_t fewCharacters = 8;
constexpr float sightCellSize = 8.0f;
// A queued cell's characters take their room's walk order above their own.
constexpr int roomOrderShift = 20;

// A character of the room's list as the last build placed it: its cell,
// the flat position the cell's box was last measured from, and what its
// cell takes from it (quietTeamsOf, a player), kept while the rosters stay.
struct Member {
    Object* object;
    std::int32_t cx, cz;
    float x, z;
    std::uint16_t quietTeams;
    bool player;
};

struct RoomCells {
    std::uint64_t placements = 0;
    // characterRosters when the members' teams were last read.
    std::uint64_t rosters = 0;
    bool built = false;
    bool indexed = false;
    // Looked at during the pass: a room not looked at in a whole pass is
    // dropped at its end, the others keep their storage for the next.
    bool used = false;
    std::vector<SightEntry> entries;
    std::vector<SightCell> cells;
    // The room's list when the cells were last indexed, null places too.
    std::vector<Member> members;
};

// A character on its way into the index: its cell, its place in the room's
// list and its flat position.
struct Placed {
    std::int32_t cx, cz, order;
    Object* object;
    float x, z;
};

struct SightIndex {
    int passes = 0;
    std::unordered_map<const RoomObject*, RoomCells> rooms;
    // The characters whose brains last reported aiming at each character.
    std::unordered_map<const Object*, std::vector<const Object*>> aimers;
    // The builds' scratch, kept from build to build.
    std::vector<Placed> placed, sorted;
    std::vector<std::uint32_t> starts;
};

SightIndex sightIndex;

// The cell along one axis: floor(v / sightCellSize) for |v| < 1e7.
std::int32_t cellOf(float v) {
    const float scaled = v / sightCellSize;
    const auto whole = static_cast<std::int32_t>(scaled);
    return static_cast<float>(whole) > scaled ? whole - 1 : whole;
}

constexpr std::uint16_t everyTeam = 0xFFFF;

// The teams to whose eyes the character is quiet: a scan passes over a
// friend or a harmless character unless its brain aims at the eye. One that
// is not a character is never a candidate; one without an agent always is.
std::uint16_t quietTeamsOf(Object& object) {
    const Character* character = object.castToCharacter();
    if (!character)
        return everyTeam;
    const Ref<AiEntity>& agent = object.getAiEntity();
    if (agent.isNull())
        return 0;
    return character->description.harmless ? everyTeam : agent->getTeam();
}

// The member's teams and kind read from its character.
void readMember(Member& member) {
    member.quietTeams = quietTeamsOf(*member.object);
    member.player = member.object->getKind() == playerObjectKind;
}

// Brings indexed cells up to date without sorting again when the room holds
// the same list and no character has crossed into another cell: only the
// cells' boxes are measured again, with the members' teams kept from the
// last build unless a roster changed since (a newcomer may have taken a
// leaver's address and place). The cells come out as a build from scratch
// makes them. False, with the members partly overwritten, when the cells
// need that build.
bool refreshCells(const RoomObject& room, RoomCells& cells) {
    if (room.characters.count != cells.members.size())
        return false;
    // A position is read through the object: its record is asked for a few
    // members ahead, so that a crowd's records come in together.
    constexpr std::uint32_t ahead = 6;
    for (std::uint32_t i = 0; i < room.characters.count; ++i) {
        if (i + ahead < room.characters.count && room.characters[i + ahead])
            __builtin_prefetch(room.characters[i + ahead]);
        Object* object = room.characters[i];
        Member& member = cells.members[i];
        if (object != member.object)
            return false;
        if (!object)
            continue;
        const Vector4 p = object->getPosition();
        if (!(std::fabs(p.x) < 1.0e7f && std::fabs(p.z) < 1.0e7f))
            return false;
        if (cellOf(p.x) != member.cx || cellOf(p.z) != member.cz)
            return false;
        member.x = p.x;
        member.z = p.z;
    }
    if (cells.rosters != characterRosters) {
        for (Member& member : cells.members)
            if (member.object)
                readMember(member);
        cells.rosters = characterRosters;
    }
    for (SightCell& cell : cells.cells) {
        const Member& head = cells.members[static_cast<std::size_t>(cell.first->order)];
        float minX = head.x, maxX = head.x, minZ = head.z, maxZ = head.z;
        bool hasPlayer = false;
        std::uint16_t quietTeams = everyTeam;
        for (const SightEntry* e = cell.first; e != cell.last; ++e) {
            const Member& m = cells.members[static_cast<std::size_t>(e->order)];
            minX = m.x < minX ? m.x : minX;
            maxX = m.x > maxX ? m.x : maxX;
            minZ = m.z < minZ ? m.z : minZ;
            maxZ = m.z > maxZ ? m.z : maxZ;
            hasPlayer = hasPlayer || m.player;
            quietTeams &= m.quietTeams;
        }
        cell.minX = minX, cell.maxX = maxX, cell.minZ = minZ, cell.maxZ = maxZ;
        cell.hasPlayer = hasPlayer;
        cell.quietTeams = quietTeams;
    }
    return true;
}

// The room's cells, brought up to date for the pass or again after a
// character joined, left or was set down; null for a room walked as it is.
const RoomCells* cellsFor(RoomObject& room) {
    if (room.characters.count < fewCharacters)
        return nullptr;
    RoomCells& cells = sightIndex.rooms[&room];
    cells.used = true;
    if (cells.built && cells.placements == characterPlacements)
        return cells.indexed ? &cells : nullptr;
    cells.built = true;
    cells.placements = characterPlacements;
    if (cells.indexed && refreshCells(room, cells))
        return &cells;
    // A character crossing into another cell keeps the teams read of it
    // while no roster has changed: a member stays at its place in the list.
    const bool keepTeams = cells.indexed && cells.rosters == characterRosters &&
                           cells.members.size() == room.characters.count;
    cells.indexed = false;
    cells.entries.clear();
    cells.cells.clear();
    if (!keepTeams)
        cells.members.assign(room.characters.count, Member{nullptr, 0, 0, 0.0f, 0.0f, 0, false});
    cells.rosters = characterRosters;
    std::vector<Placed>& placed = sightIndex.placed;
    placed.clear();
    placed.reserve(room.characters.count);
    std::int32_t lowX = 0, highX = 0, lowZ = 0, highZ = 0;
    for (std::uint32_t i = 0; i < room.characters.count; ++i) {
        Object* object = room.characters[i];
        if (!object) {
            cells.members[i].object = nullptr;
            continue;
        }
        const Vector4 p = object->getPosition();
        // A character far off the map (or nowhere) leaves the room to the walk.
        if (!(std::fabs(p.x) < 1.0e7f && std::fabs(p.z) < 1.0e7f))
            return nullptr;
        const Placed entry{cellOf(p.x), cellOf(p.z), static_cast<std::int32_t>(i), object, p.x, p.z};
        Member& member = cells.members[i];
        const bool known = member.object == object;
        member.object = object;
        member.cx = entry.cx, member.cz = entry.cz;
        member.x = p.x, member.z = p.z;
        if (!known)
            readMember(member);
        if (placed.empty()) {
            lowX = highX = entry.cx;
            lowZ = highZ = entry.cz;
        } else {
            lowX = entry.cx < lowX ? entry.cx : lowX;
            highX = entry.cx > highX ? entry.cx : highX;
            lowZ = entry.cz < lowZ ? entry.cz : lowZ;
            highZ = entry.cz > highZ ? entry.cz : highZ;
        }
        placed.push_back(entry);
    }
    cells.entries.reserve(placed.size());
    // One cell of characters, placed[i] to placed[j - 1], in list order.
    const auto addCell = [&cells](std::size_t i, std::size_t j) {
        SightCell cell{placed[i].x, placed[i].x, placed[i].z, placed[i].z, false, everyTeam, nullptr, nullptr};
        const std::size_t start = cells.entries.size();
        for (std::size_t k = i; k < j; ++k) {
            const Placed& e = placed[k];
            cell.minX = e.x < cell.minX ? e.x : cell.minX;
            cell.maxX = e.x > cell.maxX ? e.x : cell.maxX;
            cell.minZ = e.z < cell.minZ ? e.z : cell.minZ;
            cell.maxZ = e.z > cell.maxZ ? e.z : cell.maxZ;
            const Member& m = cells.members[static_cast<std::size_t>(e.order)];
            cell.hasPlayer = cell.hasPlayer || m.player;
            cell.quietTeams &= m.quietTeams;
            cells.entries.push_back({e.object, e.order});
        }
        cell.first = cells.entries.data() + start;
        cell.last = cells.entries.data() + cells.entries.size();
        cells.cells.push_back(cell);
    };
    // By cell, and in list order within a cell: counted into place when the
    // characters stand close enough for a table of their cells, the table's
    // counts then marking where each cell's characters begin and end.
    const std::int64_t spanX = static_cast<std::int64_t>(highX) - lowX + 1;
    const std::int64_t spanZ = static_cast<std::int64_t>(highZ) - lowZ + 1;
    if (spanX * spanZ <= 4 * static_cast<std::int64_t>(placed.size()) + 64) {
        std::vector<std::uint32_t>& starts = sightIndex.starts;
        starts.assign(static_cast<std::size_t>(spanX * spanZ) + 1, 0);
        auto key = [&](const Placed& e) {
            return static_cast<std::size_t>((e.cx - lowX) * spanZ + (e.cz - lowZ));
        };
        for (const Placed& e : placed)
            ++starts[key(e) + 1];
        for (std::size_t k = 1; k < starts.size(); ++k)
            starts[k] += starts[k - 1];
        std::vector<Placed>& sorted = sightIndex.sorted;
        if (sorted.size() < placed.size())
            sorted.resize(placed.size());
        for (const Placed& e : placed)
            sorted[starts[key(e)]++] = e;
        placed.swap(sorted);
        // Each count now stands at its cell's end.
        std::size_t begin = 0;
        for (std::size_t k = 0; k + 1 < starts.size(); ++k)
            if (starts[k] > begin) {
                addCell(begin, starts[k]);
                begin = starts[k];
            }
    } else {
        std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
            return a.cx != b.cx ? a.cx < b.cx : a.cz != b.cz ? a.cz < b.cz : a.order < b.order;
        });
        for (std::size_t i = 0; i < placed.size();) {
            std::size_t j = i;
            while (j < placed.size() && placed[j].cx == placed[i].cx && placed[j].cz == placed[i].cz)
                ++j;
            addCell(i, j);
            i = j;
        }
    }
    cells.indexed = true;
    return &cells;
}

// The cell holds a character whose brain aims at the eye.
bool holdsAimer(const SightCell& cell, const std::vector<const Object*>& aimers) {
    for (const SightEntry* e = cell.first; e != cell.last; ++e)
        if (std::find(aimers.begin(), aimers.end(), e->object) != aimers.end())
            return true;
    return false;
}

} // namespace

void reportAimedTarget(const Object* character, const Object* from, const Object* to) {
    if (from == to || !character)
        return;
    if (from) {
        const auto i = sightIndex.aimers.find(from);
        if (i != sightIndex.aimers.end()) {
            std::vector<const Object*>& list = i->second;
            const auto at = std::find(list.begin(), list.end(), character);
            if (at != list.end()) {
                *at = list.back();
                list.pop_back();
            }
            if (list.empty())
                sightIndex.aimers.erase(i);
        }
    }
    if (to)
        sightIndex.aimers[to].push_back(character);
}

SightIndexPass::SightIndexPass() {
    ++sightIndex.passes;
}

SightIndexPass::~SightIndexPass() {
    if (--sightIndex.passes != 0)
        return;
    // An index stays for the next pass while its room was looked at in
    // this one; characterPlacements tells the next look whether it is still
    // up to date.
    for (auto i = sightIndex.rooms.begin(); i != sightIndex.rooms.end();) {
        if (!i->second.used) {
            i = sightIndex.rooms.erase(i);
            continue;
        }
        i->second.used = false;
        ++i;
    }
}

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
    const float a = Vector4::dot(d, eyeDirection);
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
    const Character* character = owner->castToCharacter();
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
    if (Vector4::dot(eyeDirection, d.normalized()) >= cosHalfFov)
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
        if (const Character* character = object->castToCharacter())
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
    scanDirection = eyeDirection;
    countComplete = false;
    scanPruned = false;
    // The index serves a character's eyes measuring flat distances; the
    // formations' eyes count every character they see.
    if (sightIndex.passes > 0 && distanceMode != 1 && distance > 0.0f && owner->castToCharacter()) {
        queue.clear();
        roomsQueued = 0;
        for (int depth = 0; depth < scanPasses; ++depth)
            if (!queueRoom(first, depth))
                break;
        first.getRoom()->clearVisited();
        scanQueued();
        return seen.isValid();
    }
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

VisionSensor::Candidate* VisionSensor::bestUntried() {
    Candidate* best = nullptr;
    for (Candidate& c : candidates) {
        if (c.line == 2 || !(c.score > bestScore))
            continue;
        if (!best || c.score > best->score || (c.score == best->score && c.order < best->order))
            best = &c;
    }
    return best;
}

void VisionSensor::chooseSeen() {
    // The best untried candidate each round: usually the first ray is clear,
    // and a blocked one leaves the next best.
    for (Candidate* best = bestUntried(); best; best = bestUntried())
        if (lineClearFor(*best)) {
            seen = best->object->getHandle();
            bestScore = best->score;
            return;
        }
}

std::int32_t VisionSensor::getSeenCount() {
    if (!countComplete) {
        if (scanPruned) {
            // The scan stopped at the character seen: every character now,
            // from the scan's eye.
            const Vector4 eye = eyePosition, direction = eyeDirection;
            eyePosition = scanEye;
            eyeDirection = scanDirection;
            candidates.clear();
            if (!owner->getRooms().empty() && owner->getRooms()[0].isValid() &&
                owner->getRooms()[0]->getRoom().isValid()) {
                RoomObject& first = *owner->getRooms()[0];
                for (int depth = 0; depth < scanPasses; ++depth)
                    if (!scanRoom(first, depth))
                        break;
                first.getRoom()->clearVisited();
            }
            eyePosition = eye;
            eyeDirection = direction;
            scanPruned = false;
        }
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
                scanCharacter(*character, static_cast<std::int32_t>(candidates.size()));
        scene->visited = 1;
        result = true;
    }
    return walkOnFrom(*scene, depth, &VisionSensor::scanRoom) || result;
}

bool VisionSensor::queueRoom(RoomObject& room, int depth) {
    const Ref<Room> scene = room.getRoom();
    bool result = false;
    if (!scene->visited) {
        const std::int32_t roomOrder = roomsQueued++ << roomOrderShift;
        if (const RoomCells* cells = cellsFor(room)) {
            // A cell of characters quiet to the eye, friends standing by,
            // yields none unless one of them aims at it.
            const auto aimed = sightIndex.aimers.find(owner);
            for (const SightCell& cell : cells->cells) {
                if ((cell.quietTeams & ownerTeam) != 0 &&
                    (aimed == sightIndex.aimers.end() || !holdsAimer(cell, aimed->second)))
                    continue;
                const float bound = cellBound(cell);
                if (bound > -std::numeric_limits<float>::infinity())
                    queue.push_back({bound, roomOrder, &cell});
            }
        } else {
            for (std::uint32_t i = 0; i < room.characters.count; ++i)
                if (Object* character = room.characters[i])
                    scanCharacter(*character, roomOrder | static_cast<std::int32_t>(i));
        }
        scene->visited = 1;
        result = true;
    }
    return walkOnFrom(*scene, depth, &VisionSensor::queueRoom) || result;
}

bool VisionSensor::walkOnFrom(const Room& scene, int depth, bool (VisionSensor::*step)(RoomObject&, int)) {
    bool result = false;
    if (depth == 0)
        return result;
    for (const Ref<Portal>& portal : scene.portals) {
        if (portal.isNull())
            continue;
        const Ref<Room> other = portal->getOtherRoom(&scene);
        if (other.isNull() || !other->owner)
            continue;
        if (other->visited || roomInRange(other->owner->centre, other->owner->radius))
            result = (this->*step)(*other->owner, depth - 1) || result;
    }
    return result;
}

float VisionSensor::cellBound(const SightCell& cell) const {
    const float dx = std::max({cell.minX - eyePosition.x, eyePosition.x - cell.maxX, 0.0f});
    const float dz = std::max({cell.minZ - eyePosition.z, eyePosition.z - cell.maxZ, 0.0f});
    // A little nearer than measured, so that no character's own distance,
    // rounded its way, comes out nearer than its cell's.
    const float nearest = std::max(0.0f, std::sqrt(dx * dx + dz * dz) * 0.999f - 0.01f);
    const float v = nearest * nearest;
    if (!inRange(v))
        return -std::numeric_limits<float>::infinity();
    // scanCharacter's score with the cell's nearest distance and a full
    // facing, a little over.
    float bound = std::max(0.0f, 1.0f - nearest / distance);
    if (nearDistanceSquared >= v)
        bound += 1.0f;
    if (cell.hasPlayer)
        bound *= 1.2f;
    return bound * 1.001f + 0.001f;
}

void VisionSensor::scanQueued() {
    // The cells wait in a heap, best bound on top: a scan usually ends after
    // the few nearest, and the rest are never put in order. Which of equal
    // bounds comes first does not matter, as a candidate must beat the bound.
    const auto lower = [](const QueuedCell& a, const QueuedCell& b) { return a.bound < b.bound; };
    std::make_heap(queue.begin(), queue.end(), lower);
    // A candidate scoring above every cell not yet looked at beats all their
    // characters: its ray is cast, and a clear one ends the scan. top is the
    // best score a candidate not known to be hidden has, or more.
    constexpr float infinity = std::numeric_limits<float>::infinity();
    std::size_t waiting = queue.size();
    float top = infinity;
    for (;;) {
        const float limit = waiting > 0 ? queue.front().bound : -infinity;
        while (top > limit) {
            Candidate* best = bestUntried();
            if (!best || !(best->score > limit)) {
                top = best ? best->score : -infinity;
                break;
            }
            if (lineClearFor(*best)) {
                seen = best->object->getHandle();
                bestScore = best->score;
                scanPruned = waiting > 0;
                return;
            }
        }
        if (waiting == 0)
            return;
        std::pop_heap(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(waiting), lower);
        const QueuedCell& cell = queue[--waiting];
        const std::size_t before = candidates.size();
        for (const SightEntry* e = cell.cell->first; e != cell.cell->last; ++e)
            scanCharacter(*e->object, cell.roomOrder | e->order);
        for (std::size_t i = before; i < candidates.size(); ++i)
            if (candidates[i].line != 2 && candidates[i].score > top)
                top = candidates[i].score;
    }
}

void VisionSensor::scanCharacter(Object& object, std::int32_t order) {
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
    const float facing = Vector4::dot(eyeDirection, d.normalized());
    if (!(facing >= cosHalfFov) && !((!isPlayer || character->isAboveRunSpeed()) && nearDistanceSquared > v))
        return;
    float s = std::max(0.0f, facing) * (1.0f - std::sqrt(v) / distance);
    if (nearDistanceSquared >= v)
        s += 1.0f;
    if (isPlayer)
        s *= 1.2f;
    // The ray waits (chooseSeen, getSeenCount); what canSee would refuse
    // without one is settled here.
    Candidate c{&object, position, s, order, 0};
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
