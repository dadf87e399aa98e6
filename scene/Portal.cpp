/*
 * Saves and loads the portals that join two rooms, and draws them for debugging. Rooms are stored
 * by id, and readPortal turns the ids back into handles through the map of rooms read so far, so
 * those rooms must be loaded first. The record carries no tags or length, so write and readPortal
 * must keep the same field order and sizes. Linking into the two rooms comes last, after the whole
 * record has been read.
 */
#include "scene/Portal.h"

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/GL.h"

namespace zv {

namespace {

bool readPoint(FileReadStream& stream, Vector4& point, float w) {
    float xyz[3];
    if (stream.read(xyz, sizeof xyz) != static_cast<int>(sizeof xyz))
        return false;
    point = Vector4(xyz[0], xyz[1], xyz[2], w);
    return true;
}

// Drops w; the reader passes it back in as 0 for the normal (a direction) and 1 for the corners
// (points).
void writePoint(FileWriteStream& stream, const Vector4& point) {
    writeValue(stream, point.x);
    writeValue(stream, point.y);
    writeValue(stream, point.z);
}

// Logs and hands back a null handle, so readPortal can return the result directly.
Ref<Portal> truncated(FileReadStream& stream) {
    errorLog.write("Portal: ", stream.name(), ": file ends inside a portal record\n");
    return {};
}

} // namespace

// The room is not checked against room B: one that is on neither side gets room A.
Ref<Room> Portal::getOtherRoom(const Room* room) const {
    if (roomA.get() == room)
        return roomB;
    return roomA;
}

void Portal::write(FileWriteStream& stream) const {
    writeValue(stream, roomA.isValid() ? roomA->id : std::int32_t(-1));
    writeValue(stream, roomB.isValid() ? roomB->id : std::int32_t(-1));
    writeValue(stream, std::uint8_t(flagByte ? 1 : 0));
    writePoint(stream, normal);
    for (const Vector4& corner : corners)
        writePoint(stream, corner);
}

Ref<Portal> readPortal(FileReadStream& stream, const std::map<std::int32_t, Ref<Room>>& rooms) {
    std::int32_t idA = 0;
    std::int32_t idB = 0;
    if (!readValue(stream, idA) || !readValue(stream, idB))
        return truncated(stream);
    const auto find = [&rooms](std::int32_t id) -> Ref<Room> {
        // A missing side is saved as -1 and ends up as a null room, like an unknown id, so a
        // one-sided portal is not rebuilt on load.
        if (id < 0)
            return {};
        const auto it = rooms.find(id);
        return it == rooms.end() ? Ref<Room>() : it->second;
    };
    Ref<Room> a = find(idA);
    Ref<Room> b = find(idB);
    if (a.isNull() || b.isNull()) {
        errorLog.write("one of the rooms does not exist (", idA, " or ", idB, ")\n");
        // The rest of the record: flag byte, normal and four corners.
        char rest[Portal::recordSize - 8];
        // The ids took 8 of the 69 bytes; the other 1 + 12 + 48 = 61 are skipped so that the
        // stream stands at the next record.
        if (stream.read(rest, sizeof rest) != static_cast<int>(sizeof rest))
            return truncated(stream);
        return {};
    }
    // Read before linking, so a cut-off record leaves both rooms untouched.
    std::uint8_t flagByte = 0;
    Vector4 normal;
    Vector4 corners[4];
    if (!readValue(stream, flagByte) || !readPoint(stream, normal, 0.0f))
        return truncated(stream);
    for (Vector4& corner : corners)
        if (!readPoint(stream, corner, 1.0f))
            return truncated(stream);
    Ref<Portal> portal(new Portal);
    portal->roomA = a;
    portal->roomB = b;
    a->addPortal(portal);
    b->addPortal(portal);
    portal->flagByte = flagByte ? 1 : 0;
    portal->normal = normal;
    for (int i = 0; i < 4; ++i)
        portal->corners[i] = corners[i];
    return portal;
}

void Portal::drawDebug() const {
    glDepthMask(GL_FALSE);
    // No colour is set before the outline, so it takes the caller's current one.
    glBegin(GL_LINE_LOOP);
    for (const Vector4& c : corners)
        glVertex3f(c.x, c.y, c.z);
    glEnd();

    glEnable(GL_BLEND);
    // Additive: the fill adds a fifth of its colour to what is behind it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if (roomA.isValid() && roomB.isValid())
        glColor4f(1.0f, 0.6f, 0.1f, 0.2f);
    else
        glColor4f(1.0f, 0.0f, 0.0f, 0.2f);
    glBegin(GL_POLYGON);
    for (const Vector4& c : corners)
        glVertex3f(c.x, c.y, c.z);
    glEnd();
    // The GL colour persists, so white is set for the normal's line and for whatever is drawn
    // next.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);

    Vector4 centre;
    for (const Vector4& c : corners)
        centre += c;
    centre = centre * 0.25f;
    glBegin(GL_LINES);
    glVertex3f(centre.x, centre.y, centre.z);
    glVertex3f(centre.x + normal.x, centre.y + normal.y, centre.z + normal.z);
    glEnd();
    glDepthMask(GL_TRUE);
}

} // namespace zv
