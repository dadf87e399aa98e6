#pragma once
// Rooms: the cells a level is cut into for visibility and for finding the
// objects near a place. Each room belongs to one room object of the world
// (zv::RoomObject), which keeps its bounds and the objects registered in it.
//
// Rooms and the portals between them (render/Portal.h) form an undirected
// graph. A walk marks each room it enters with `visited` and follows each
// portal to Portal::getOtherRoom while that room is unmarked; clearVisited
// ends the walk by taking the marks off again.
//
// The room record inside a room object's level record:
//     i32 id (negative ids are refused), u8 flag byte,
//     u32 flags (data version 14 on), zero-terminated mesh file name.
//
// Held through zv::Ref. Main thread only.

#include <cstdint>
#include <vector>

#include "core/Ref.h"

namespace zv {

class CullingRoom;
class FileReadStream;
class FileWriteStream;
class MeshInstance;
class Portal;
class RoomObject;

class Room {
public:
    // Flag bit: the room's body stays disabled after loading and the level
    // leaves the room out of its horizontal bounds.
    static constexpr std::uint32_t flagOutsideBounds = 0x1;
    // Flag bit: the room's collision is a height field sampled from its
    // mesh, whatever the "heightfield" setting (open ground).
    static constexpr std::uint32_t flagHeightField = 0x2;

    // Takes the next id of the run (the first room made gets 1); reading a
    // record replaces it.
    Room();
    // Unlinks the room's portals from the rooms on their other side.
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    // Reads the record; false for a negative id (logged) and for a record
    // whose mesh gives no shape.
    bool read(FileReadStream& stream);
    void write(FileWriteStream& stream) const;

    std::size_t getPortalCount() const { return portals.size(); }
    Ref<Portal> getPortal(std::size_t index) const;
    void addPortal(const Ref<Portal>& portal);
    // Removes the first entry for the same portal object; nothing otherwise.
    void removePortal(const Ref<Portal>& portal);
    // Ends a graph walk begun at this room.
    void clearVisited();

    // The room object that adopted the room; not a counted handle.
    RoomObject* owner = nullptr;
    // The same room object as the culling passes see it (Culling.h).
    CullingRoom* cullingOwner = nullptr;
    // Identifies the room inside its level file; portals name rooms by it.
    std::int32_t id = 0;
    // The placed mesh that shapes the room; its file name goes into the
    // record.
    Ref<MeshInstance> meshInstance;
    std::vector<Ref<Portal>> portals;
    std::uint32_t flags = 0;
    // The mark of graph walks; 0 outside a walk.
    std::uint8_t visited = 0;
    // Carried through the record.
    std::uint8_t flagByte = 1;
};

// A room read from the stream; null when its record is refused.
Ref<Room> readRoom(FileReadStream& stream);

} // namespace zv
