#include "world/RoomObject.h"

#include "anim/MeshInstance.h"
#include "render/scene/VisibleSet.h"
#include "world/Level.h"

namespace zv {

namespace {

template <class T> void removeLast(Array<T*>& list, const T* object) {
    for (std::uint32_t i = list.size(); i-- > 0;) {
        if (list[i] == object) {
            list.removeSwap(i);
            return;
        }
    }
}

bool isCharacterKind(ObjectKind kind) {
    // The player and the non-player characters.
    return kind == 6 || kind == 7;
}

} // namespace

RoomObject::RoomObject() {
    makeUniqueName();
}

RoomObject::~RoomObject() {
    if (mRoom.isValid()) {
        mRoom->owner = nullptr;
        mRoom->cullingOwner = nullptr;
        mRoom.deleteObject();
    }
}

void RoomObject::setTransform(const Matrix4& transform) {
    centre = transform.column(3);
}

Matrix4 RoomObject::getTransform() const {
    Matrix4 m;
    m.setTranslation(Vector3(centre.x, centre.y, centre.z));
    return m;
}

void RoomObject::setRoom(const Ref<Room>& room) {
    if (mRoom.isValid() && mRoom->owner == this) {
        mRoom->owner = nullptr;
        mRoom->cullingOwner = nullptr;
    }
    mRoom = room;
    if (mRoom.isValid()) {
        mRoom->owner = this;
        mRoom->cullingOwner = this;
    }
}

void RoomObject::addToVisibleSet(VisibleSet& set) {
    // A room without a mesh has nothing to draw; the renderer's lists hold
    // no null entries.
    if (mRoom.isValid() && mRoom->meshInstance.isValid())
        set.roomMeshes.append(mRoom->meshInstance.get());
}

void RoomObject::addToLevel() {
    Level* level = currentLevelPointer();
    if (!level)
        return;
    // A room joins no per-frame list and is not entered in the name map.
    level->rooms.append(WeakRef<RoomObject>(mSelf.block()).lock());
    level->allObjects.append(mSelf);
}

void RoomObject::removeFromLevel() {
    while (!objects.empty())
        removeObject(objects[0]);
    if (Level* level = currentLevelPointer()) {
        for (std::uint32_t i = 0; i < level->rooms.size(); ++i) {
            if (level->rooms[i].get() == this) {
                level->rooms.removeSwap(i);
                break;
            }
        }
    }
    Object::removeFromLevel();
}

void RoomObject::insertObject(const Ref<Object>& object) {
    addObject(object);
}

void RoomObject::addObject(const Ref<Object>& object) {
    if (object.isNull())
        return;
    Object* o = object.get();
    objects.append(o);
    const std::uint16_t flags = o->getListFlags();
    if (!(flags & listFlagNotDrawnInRooms)) {
        drawnObjects.append(o);
        if (!(flags & listFlagNotFarDrawnInRooms))
            farDrawnObjects.append(o);
    }
    if (isCharacterKind(o->getKind()))
        characters.append(o);
    o->addRoom(WeakRef<RoomObject>(mSelf.block()).lock());
}

void RoomObject::removeObject(Object* object) {
    removeLast<Object>(objects, object);
    const std::uint16_t flags = object->getListFlags();
    if (!(flags & listFlagNotDrawnInRooms)) {
        removeLast<Cullable>(drawnObjects, object);
        removeLast<Cullable>(farDrawnObjects, object);
    }
    if (isCharacterKind(object->getKind()))
        removeLast<Object>(characters, object);
}

Ref<RoomObject> findRoomAt(const Vector4& point, bool useGrid) {
    if (useGrid) {
        if (Level* level = currentLevelPointer()) {
            Ref<RoomObject> room = level->roomAt(point.x, point.z);
            if (room.isValid())
                return room;
        }
    }
    return Ref<RoomObject>();
}

} // namespace zv
