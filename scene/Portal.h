#pragma once
// Portals: the four-cornered openings that join two rooms. A portal is linked
// into the portal lists of both its rooms; the level keeps all of them in its
// own list.
//
// The portal record after the level's portal count, always 69 bytes:
//     i32 room A id, i32 room B id (-1 for a missing side), u8 flag byte,
//     3 x f32 normal, 4 x (3 x f32) corners in drawing order.
//
// Held through zv::Ref. Main thread only.

#include <cstdint>
#include <map>

#include "core/Ref.h"
#include "core/Vector.h"
#include "scene/Room.h"

namespace zv {

class Portal {
public:
    static constexpr int recordSize = 69;

    void write(FileWriteStream& stream) const;
    // Room B when the given room is room A, else room A.
    Ref<Room> getOtherRoom(const Room* room) const;
    Ref<Room> getOtherRoom(const Ref<Room>& room) const { return getOtherRoom(room.get()); }
    // The outline, a translucent fill (orange when both rooms are there, red
    // otherwise) and the normal from the centre. Needs the GL context.
    void drawDebug() const;

    std::uint8_t flagByte = 0;
    Ref<Room> roomA;
    Ref<Room> roomB;
    Vector4 normal;
    Vector4 corners[4];
};

// Reads one portal record and links the portal into both rooms, found by id
// in the rooms read so far. Null (logged) when either room is missing; the
// record is consumed all the same. Null (logged) when the stream ends inside
// the record.
Ref<Portal> readPortal(FileReadStream& stream, const std::map<std::int32_t, Ref<Room>>& rooms);

} // namespace zv
