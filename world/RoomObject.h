#pragma once
// Room objects: the world objects that stand for the rooms a level is cut
// into. A room object keeps the room's bounds and the lists of the objects
// registered in it; the level orders its rooms into the grid that finds a
// room by position (Level::buildRoomGrid).
//
// A room object owns the room's static collision: one actor whose shape is
// the room mesh as a triangle mesh, or, with "heightfield" on (or the room's
// height-field flag set), a height field sampled from that mesh. Its bounds are the actor's bounds, taken
// when the room is loaded. Rooms are not placed by position or transform.
//
// Level record (inside the level body's room block, not among the kind-
// tagged records, never in saved games): the object head, then the room
// record (scene/Room.h).

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Array.h"
#include "core/Ref.h"
#include "anim/MeshInstance.h"
#include "scene/Room.h"
#include "world/PhysicsObject.h"

namespace zv {

class FileReadStream;
class FileWriteStream;

// Console variables of rooms: "room.phys" switches every room's actor at
// the LOD pass; "heightfield", "heightfield.rows", "heightfield.cols".
struct RoomSettings {
    bool physics = true;
    bool heightField = false;
    std::uint32_t heightFieldRows = 64;
    std::uint32_t heightFieldColumns = 64;
};
RoomSettings& roomSettings();

// One height-field sample: height scaled to 0..32767 over the bounds,
// the two 7-bit material indices and the tessellation flag.
struct HeightFieldSample {
    std::int16_t height = 0;
    std::uint8_t material0 = 0;
    std::uint8_t material1 = 0;
    bool tessellationFlag = false;
};
// Its culling face (Culling.h) gives the culling passes the room and its
// full and reduced lists.
class RoomObject : public PhysicsObject, public CullingRoom {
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
    void setVelocity(const Vector4&) override {}
    void rotateAboutAxis(int, float, bool) override {}
    void scaleAlongAxis(int, float) override {}
    // The actor follows "room.phys" alone.
    void updateLod() override;
    void update(float) override {}
    void updateFromPhysics() override {}
    void onRemovedFromLevel() override {}
    void enterWater(Ref<Object>) override {}
    void leaveWater(Ref<Object>) override {}
    // The actor starts enabled unless the room's flag word says otherwise.
    void addToLevel() override;
    void removeFromLevel() override;
    // The object head, then the room record.
    bool writeLevel(FileWriteStream& out) override;
    bool init(FileReadStream& in) override;
    using PhysicsObject::init;
    bool isSavable() const override { return false; }
    // A room is not registered in rooms.
    void updateRooms() override {}
    // Adds the room's mesh instance to the set's room meshes.
    void addToVisibleSet(VisibleSet& set) override;
    Cullable& getCullingObject() override { return *this; }

    // Null when the record is refused or the actor cannot be built.
    static Ref<RoomObject> createFromLevel(FileReadStream& in);
    // Adopts the room and builds its collision; false for an empty handle.
    bool initRoom(const Ref<Room>& room);
    bool buildPhysics();
    // The samples buildHeightField lays out (row i along x, column j along
    // z, sample (i, j) at i * columns + j), from downward rays against the
    // room collision group.
    static std::vector<HeightFieldSample> sampleHeightField(const Vector4& lo, const Vector4& hi,
                                                            std::uint32_t rows, std::uint32_t columns);
    // True when the room's collision became a height field; the triangle
    // mesh stays otherwise (logged). The field's sample (i, j) lies at
    // x = lo.x + i x (hi.x - lo.x) / (rows - 1), z = lo.z + j x (hi.z - lo.z)
    // / (columns - 1) of the room's bounds.
    bool buildHeightField();
    // True when the object's sphere reaches into the room mesh's bounds
    // horizontally (heights are not compared).
    bool overlapsObject(const Ref<Object>& object) const;

    // Registers the object in this room (its room list gains this room).
    void insertObject(const Ref<Object>& object);
    void addObject(const Ref<Object>& object);
    // Takes the object out of this room's lists; an unregistered object
    // changes nothing.
    void removeObject(Object* object);
    // True when an object of a kind the mask names (bit k: kind k) is in
    // the room: a search for kinds the room holds none of need not walk its
    // objects.
    bool holdsKinds(std::uint64_t mask) const;

    Ref<Room> getRoom() const override { return mRoom; }
    void setRoom(const Ref<Room>& room);
    Ref<MeshInstance> getMeshInstance() const { return mMeshInstance; }
    // The collision node; the level's grid hands it out by cell.
    void setPhysicsNode(Ref<PhysicsNode> node) { mNode = std::move(node); }

    Vector4 boundsMin;
    Vector4 boundsMax;
    // The drawn and far-drawn lists are the culling face's.
    Array<Object*> objects;
    Array<Object*> characters;

private:
    Ref<Room> mRoom;
    Ref<MeshInstance> mMeshInstance;
    // How many of the objects are of each kind below 64, and a bit for
    // each kind with any.
    std::array<std::uint32_t, 64> mKindCounts{};
    std::uint64_t mKindsHeld = 0;
    // The physics world's height field the collision uses, given back when
    // the room goes.
    NxHeightField* mHeightField = nullptr;
};

// The room that holds the point: through the current level's room grid when
// useGrid is set. Empty when none is found.
Ref<RoomObject> findRoomAt(const Vector4& point, bool useGrid);

} // namespace zv
