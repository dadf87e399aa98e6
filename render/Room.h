#pragma once
// Rooms: the cells a level is cut into for visibility and for finding the
// objects near a place. Each room belongs to one room object of the world
// (zv::RoomObject), which keeps its bounds and the objects registered in it.
//
// Held through zv::Ref. Main thread only.

#include <cstdint>

namespace zv {

class RoomObject;

class Room {
public:
    // Flag bit: the room's body stays disabled after loading and the level
    // leaves the room out of its horizontal bounds.
    static constexpr std::uint32_t flagOutsideBounds = 0x1;

    // The room object that adopted the room; not a counted handle.
    RoomObject* owner = nullptr;
    // Identifies the room inside its level file; portals name rooms by it.
    std::int32_t id = 0;
    std::uint32_t flags = 0;
};

} // namespace zv
