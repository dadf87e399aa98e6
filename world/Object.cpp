/*
 * Holds the shared behaviour of level objects: default names and ids, the awake mark, membership
 * of the level's lists, the lifetime countdown and the choice of room. Construction gives an
 * object its name, addToLevel enters it in the lists its flags allow, and removeFromLevel undoes
 * that using the same flags and name. setAwake does nothing outside a level, and setLifetime then
 * stores its value without listing the object, so addToLevel sets mInLevel before calling either.
 * Awake marks and visibility are tied to worldFrameCount and go stale by themselves when the frame
 * changes.
 */
#include "world/Object.h"

#include <unistd.h>

#include <charconv>
#include <limits>

#include "ai/AiEntity.h"
#include "core/LogChannel.h"
#include "world/CharacterPlacements.h"
#include "world/Level.h"
#include "world/RoomObject.h"
#include "world/World.h"

namespace zv {

// Raised before use: in a fresh process the first default name takes 66667.
std::uint64_t objectNameCounter = 66666;

const std::string& getComputerName() {
    static const std::string name = [] {
        char buffer[256] = {};
        // A failed lookup gives an empty name, which hashes to 0 and adds nothing to default
        // names.
        if (gethostname(buffer, 255) != 0)
            return std::string();
        // gethostname need not terminate a name it had to cut short, so the last byte is forced to
        // zero.
        buffer[255] = 0;
        return std::string(buffer);
    }();
    return name;
}

// Unsigned arithmetic makes the wrap well defined, and the signed char cast gives bytes above 127
// the same value on every platform. For "ab": 97, then 98 + 31 * 97 = 3105.
std::int32_t hashComputerName(const std::string& name) {
    std::uint32_t h = 0;
    for (char c : name)
        h = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c))) + 31u * h;
    return static_cast<std::int32_t>(h);
}

std::int32_t computerNameHash() {
    static const std::int32_t hash = hashComputerName(getComputerName());
    return hash;
}

// A virtual call made here still reaches Object::getTypeName, so the first name reads
// "!Object..."; a derived constructor has to call makeUniqueName again, which uses up another
// counter value.
Object::Object() : mAwakeFrame(worldFrameCount) {
    visibleFrame = worldFrameCount;
    makeUniqueName();
}

Object::~Object() {
    if (Level* level = currentLevelPointer()) {
        Array<Object*>& awake = level->awakeList;
        // The index stays put after a removal because another entry now stands there. The scan
        // runs to the end, so repeated entries go as well.
        for (std::uint32_t i = 0; i < awake.size();) {
            if (awake[i] == this)
                awake.removeSwap(i);
            else
                ++i;
        }
        // An object destroyed while still listed must not be visited by the
        // next level-of-detail turn.
        if (mInLodList) {
            Array<Object*>& lod = level->lodList;
            for (std::uint32_t i = lod.size(); i-- > 0;)
                if (lod[i] == this) {
                    lod.removeSwap(i);
                    break;
                }
        }
    }
}

std::uint64_t Object::makeUniqueName() {
    ++objectNameCounter;
    const char* type = getTypeName();
    const std::string& computer = getComputerName();
    const std::size_t typeLength = std::char_traits<char>::length(type);
    // The two branches print the counter differently: from 0x80000000 the short form turns
    // negative, while the long form prints all 64 bits. A signed 32-bit number needs at most 11
    // characters, so digits is large enough.
    if (typeLength + computer.size() + 65 < 512) {
        // Every object made, thousands of rooms at a level load among them,
        // is named here: the text is put together directly instead of
        // through the formatted print ("!" type computer, then the low 32
        // bits of the counter as a signed number).
        char digits[16];
        const std::to_chars_result written = std::to_chars(
            digits, digits + sizeof(digits), static_cast<std::int32_t>(objectNameCounter & 0xFFFFFFFFu));
        mName.clear();
        mName.reserve(1 + typeLength + computer.size() + static_cast<std::size_t>(written.ptr - digits));
        mName.push_back('!');
        mName.append(type, typeLength);
        mName.append(computer);
        mName.append(digits, written.ptr);
    } else {
        mName =
            std::string("!") + type + computer + std::to_string(static_cast<std::int64_t>(objectNameCounter));
    }
    const std::uint64_t hash = static_cast<std::uint64_t>(static_cast<std::int64_t>(computerNameHash()));
    // The shift drops the sign-extended upper bits of the hash. Hash 3105 with counter 66667 gives
    // 3105 * 2^32 + 66667; the halves stay separate while the counter fits in 32 bits.
    mId = objectNameCounter | (hash << 32);
    return mId;
}

bool Object::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (type == eventDelete) {
        // Only a delete event carries the wait; a bare one removes at once.
        const auto* order = dynamic_cast<const DeleteEvent*>(event.get());
        setLifetime(order ? order->wait : 0.0f);
    }
    // A delete event is passed on to the base handler too; setLifetime has only scheduled the
    // removal, so the object still exists here.
    return EventHandler::handleEvent(std::move(event), type);
}

void Object::setPositionVector(const Vector3& position) {
    setPosition(Vector4(position.x, position.y, position.z, 1.0f));
}

void Object::setPositionXYZ(float x, float y, float z) {
    setPosition(Vector4(x, y, z, 1.0f));
}

// The base class ignores rotation, and likewise scaling and velocity below; a class that supports
// them overrides these methods.
void Object::rotateAboutAxis(int axis, float angle, bool worldAxes) {
    (void)axis;
    (void)angle;
    (void)worldAxes;
}

void Object::scaleAlongAxis(int axis, float amount) {
    (void)axis;
    (void)amount;
}

void Object::moveAlongAxis(int axis, float distance, bool worldAxes) {
    if (axis < 0 || axis > 2)
        return;
    Vector4 delta;
    if (worldAxes) {
        (&delta.x)[axis] = distance;
    } else {
        // Normalising the axis keeps the object's scale out of the distance: along a column (0, 0,
        // 2), a distance of 3 moves it by 3, not 6.
        const Vector4 v = getTransform().column(axis).normalized();
        delta = Vector4(v.x * distance, v.y * distance, v.z * distance, v.w);
    }
    setPosition(getPosition() + delta);
}

void Object::setVelocity(const Vector4& velocity) {
    (void)velocity;
}

void Object::setAiEntity(const Ref<AiEntity>& agent) {
    mAiEntity = agent;
    // Both counters rise on every call, even when the same agent or an empty handle is set.
    ++characterPlacements;
    ++characterRosters;
}

void Object::pushTransformToAgent() {
    if (mAiEntity.isValid() && isAwake())
        mAiEntity->setTransform(getTransform());
}

bool Object::isAwake() const {
    // The mark lasts one frame: an object woken in frame 100 reads as asleep in 101, although
    // mAwake is still true.
    return mAwake && mAwakeFrame == worldFrameCount;
}

void Object::setAwake(bool awake) {
    if (!mInLevel)
        return;
    if (awake) {
        // A mark from an earlier frame does not count, so the object is listed anew and its frame
        // stamp renewed.
        if (isAwake())
            return;
        if (Level* level = currentLevelPointer())
            level->awakeList.append(this);
        mAwake = true;
        mAwakeFrame = worldFrameCount;
        return;
    }
    if (!isAwake())
        return;
    if (Level* level = currentLevelPointer()) {
        Array<Object*>& list = level->awakeList;
        for (std::uint32_t i = list.size(); i-- > 0;) {
            if (list[i] == this) {
                list.removeSwap(i);
                break;
            }
        }
    }
    mAwake = false;
    mAwakeFrame = worldFrameCount;
}

namespace {

// Removes one entry at most, searching from the end; a list without the object is left unchanged.
void removePointer(Array<Object*>& list, const Object* object) {
    for (std::uint32_t i = list.size(); i-- > 0;) {
        if (list[i] == object) {
            list.removeSwap(i);
            return;
        }
    }
}

} // namespace

void Object::addToLevel() {
    Level* level = currentLevelPointer();
    // An object joins each list once: a second add would have the frame
    // update it twice and leave a dangling pointer after one removal.
    if (!level || mInLevel)
        return;
    // The handle from setHandle must be in place by now, as it is what this list and the name map
    // store. The per-pass lists below hold plain pointers, so removeFromLevel has to clear them
    // before the object goes.
    level->allObjects.append(mSelf);
    mInLevel = true;
    setAwake(true);
    // Four of the flags opt out of a list, while listFlagEverywhere opts in. The default,
    // listFlagNoLateUpdate, gives the update, visible update and physics lists.
    const std::uint16_t flags = getListFlags();
    if (!(flags & listFlagNoUpdate))
        level->updateList.append(this);
    if (!(flags & listFlagNoLateUpdate))
        level->lateUpdateList.append(this);
    if (!(flags & listFlagNoVisibleUpdate))
        level->visibleUpdateList.append(this);
    if (!(flags & listFlagNoPhysicsUpdate))
        level->physicsList.append(this);
    if (flags & listFlagEverywhere)
        level->everywhereList.append(this);
    enterLodList(*level);
    // A lifetime or delete flag set before joining was stored but not listed; calling again with
    // mInLevel true enters the object in lifetimeList.
    if (mLifetime > 0.0f || mDeleteFlag)
        setLifetime(mLifetime);
    // With equal names, the object added last takes the map entry.
    level->nameMap[mName] = mSelf;
}

void Object::removeFromLevel() {
    if (Level* level = currentLevelPointer()) {
        Array<Ref<Object>>& all = level->allObjects;
        for (std::uint32_t i = all.size(); i-- > 0;) {
            if (all[i].get() == this) {
                all.removeSwap(i);
                break;
            }
        }
        // getListFlags must answer as it did in addToLevel; a bit changed in between would leave a
        // plain pointer behind in a list.
        const std::uint16_t flags = getListFlags();
        if (!(flags & listFlagNoUpdate))
            removePointer(level->updateList, this);
        if (!(flags & listFlagNoLateUpdate))
            removePointer(level->lateUpdateList, this);
        if (!(flags & listFlagNoVisibleUpdate))
            removePointer(level->visibleUpdateList, this);
        if (!(flags & listFlagNoPhysicsUpdate))
            removePointer(level->physicsList, this);
        if (flags & listFlagEverywhere)
            removePointer(level->everywhereList, this);
        removePointer(level->awakeList, this);
        if (mInLodList)
            removePointer(level->lodList, this);
        // Whichever object holds the name now, the name leaves the map.
        level->nameMap.erase(mName);
    }
    // Rooms are left and the marks cleared even without a current level, so the object can join a
    // level again later.
    leaveRooms();
    mInLevel = false;
    mInLodList = false;
}

void Object::enterLodList(Level& level) {
    if (mInLodList || !hasLevelOfDetail())
        return;
    level.lodList.append(this);
    mInLodList = true;
}

void Object::setLifetime(float seconds) {
    // A positive value restarts the countdown but does not take back a delete flag already set.
    if (seconds > 0.0f)
        mLifetime = seconds;
    else
        mDeleteFlag = true;
    if (!mInLevel)
        return;
    Level* level = currentLevelPointer();
    if (!level)
        return;
    // One entry is enough: a repeated call changes the time, not the list.
    for (const Ref<Object>& entry : level->lifetimeList)
        if (entry.get() == this)
            return;
    level->lifetimeList.append(mSelf);
}

void Object::countDownLifetime(float dt) {
    // The default of -1 means no countdown. With 0.05 left and steps of 0.02, the third step
    // passes zero and sets the flag; later calls then do nothing.
    if (mLifetime > 0.0f) {
        mLifetime -= dt;
        if (mLifetime <= 0.0f)
            mDeleteFlag = true;
    }
}

void Object::addRoom(const Ref<RoomObject>& room) {
    mRooms.append(room);
}

void Object::leaveRooms() {
    for (const Ref<RoomObject>& room : mRooms)
        if (room.isValid())
            room->removeObject(this);
    mRooms.clear();
}

void Object::updateRooms() {
    // A sleeping object keeps the rooms it has, but one without a room is still placed.
    if (!isAwake() && !mRooms.empty())
        return;
    Level* level = currentLevelPointer();
    if (!level)
        return;
    const Vector4 top(centre.x, centre.y + radius, centre.z, centre.w);
    Ref<RoomObject> room = findRoomAt(top, true);
    // An object that has no room yet takes the nearest one by horizontal distance, height ignored.
    // Squared distances suffice for comparing: offsets 3 and 4 give 25. On a tie the earlier room
    // stays.
    if (room.isNull() && mRooms.empty()) {
        float best = std::numeric_limits<float>::infinity();
        for (const Ref<RoomObject>& candidate : level->rooms) {
            if (candidate.isNull())
                continue;
            const float dx = candidate->centre.x - top.x;
            const float dz = candidate->centre.z - top.z;
            const float d = dx * dx + dz * dz;
            if (d < best) {
                best = d;
                room = candidate;
            }
        }
    }
    // An object that has moved outside the rooms keeps its old registration.
    if (room.isNull())
        return;
    if (mRooms.size() == 1 && mRooms[0] == room)
        return;
    // The old rooms are left first, since leaveRooms empties mRooms and would also undo the new
    // registration.
    leaveRooms();
    room->insertObject(mSelf);
}

Array<Ref<Object>> Object::getTargets() const {
    Array<Ref<Object>> targets;
    targets.append(mSelf);
    return targets;
}

} // namespace zv
