#pragma once
// Room objects: the world objects that stand for the rooms a level is cut
// into. A room object keeps the room's bounds and the lists of the objects
// registered in it; the level orders its rooms into the grid that finds a
// room by position (Level::buildRoomGrid).
//
// This is the part of a room that the level container and the object base
// use: bounds, room record, collision node, registration lists. Rooms are
// not placed by position or transform.

#include <cstdint>

#include "core/Array.h"
#include "core/Ref.h"
#include "render/scene/Room.h"
#include "world/Object.h"

namespace zv {

class PhysicsNode;

// Its culling face (Culling.h) gives the culling passes the room and its
// full and reduced lists.
class RoomObject : public Object, public CullingRoom {
public:
    static constexpr ObjectKind kind = 2;

    RoomObject();
    ~RoomObject() override;

    ObjectKind getKind() const override { return kind; }
    const char* getTypeName() const override { return "Room"; }
    Vector4 getPosition() const override { return centre; }
    void setPosition(const Vector4& position) override { centre = position; }
    void setTransform(const Matrix4& transform) override;
    Matrix4 getTransform() const override;
    void addToLevel() override;
    void removeFromLevel() override;
    // A room is not registered in rooms.
    void updateRooms() override {}
    // Adds the room's mesh instance to the set's room meshes.
    void addToVisibleSet(VisibleSet& set) override;
    Cullable& getCullingObject() override { return *this; }

    // Registers the object in this room (its room list gains this room).
    void insertObject(const Ref<Object>& object);
    void addObject(const Ref<Object>& object);
    // Takes the object out of this room's lists; an unregistered object
    // changes nothing.
    void removeObject(Object* object);

    Ref<Room> getRoom() const override { return mRoom; }
    void setRoom(const Ref<Room>& room);
    // The room's collision node (the grid's cells); null when it has none.
    PhysicsNode* getPhysicsNode() const { return mPhysicsNode; }
    void setPhysicsNode(PhysicsNode* node) { mPhysicsNode = node; }

    Vector4 boundsMin;
    Vector4 boundsMax;
    // The drawn and far-drawn lists are the culling face's.
    Array<Object*> objects;
    Array<Object*> characters;

private:
    Ref<Room> mRoom;
    PhysicsNode* mPhysicsNode = nullptr;
};

// The room that holds the point: through the current level's room grid when
// useGrid is set. Empty when none is found.
Ref<RoomObject> findRoomAt(const Vector4& point, bool useGrid);

} // namespace zv
