#include "scene/Room.h"

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "scene/Portal.h"

namespace zv {

namespace {

// Ids of rooms made in this run; never reset.
std::int32_t roomCounter = 0;

} // namespace

Room::Room() : id(++roomCounter) {}

Room::~Room() {
    owner = nullptr;
    // The handle that destroys a room has already cleared its own block, so
    // the dying side of a portal reads as empty: the other side is the one
    // that still holds a live room other than this one.
    for (const Ref<Portal>& portal : portals) {
        if (portal.isNull())
            continue;
        Room* a = portal->roomA.get();
        Room* b = portal->roomB.get();
        Room* other = (a && a != this) ? a : b;
        if (other && other != this)
            other->removePortal(portal);
    }
    portals.clear();
    meshInstance.release();
}

bool Room::read(FileReadStream& stream) {
    std::int32_t readId = 0;
    std::uint8_t readFlagByte = 0;
    std::uint32_t readFlags = 0;
    bool complete = readValue(stream, readId) && readValue(stream, readFlagByte);
    if (complete && stream.getVersion() > 13)
        complete = readValue(stream, readFlags);
    std::string name;
    if (complete)
        complete = readStringInto(stream, name);
    if (!complete) {
        errorLog.write("Room: ", stream.name(), ": file ends inside a room record\n");
        return false;
    }
    if (readId < 0) {
        errorLog.write("invalid Room id read from file (<0)\n");
        return false;
    }
    if (!name.empty()) {
        Ref<Mesh> loaded = Mesh::load(name, false, true, false, 1.0f);
        if (loaded.isValid()) {
            loaded->freeNamedChannels();
            loaded->createBuffers(false);
            meshInstance = MeshInstance::create(loaded, Ref<Mesh>());
        }
    }
    id = readId;
    flagByte = readFlagByte ? 1 : 0;
    flags = readFlags;
    return meshInstance.isValid();
}

void Room::write(FileWriteStream& stream) const {
    writeValue(stream, id);
    writeValue(stream, std::uint8_t(flagByte ? 1 : 0));
    if (stream.getVersion() > 13)
        writeValue(stream, flags);
    writeString(stream, meshInstance.isValid() ? meshInstance->getMesh()->getName() : std::string());
}

Ref<Portal> Room::getPortal(std::size_t index) const {
    return portals[index];
}

void Room::addPortal(const Ref<Portal>& portal) {
    portals.push_back(portal);
}

void Room::removePortal(const Ref<Portal>& portal) {
    for (auto it = portals.begin(); it != portals.end(); ++it) {
        if (it->get() == portal.get()) {
            // Moved out first: releasing the entry may free the portal.
            Ref<Portal> removed = std::move(*it);
            portals.erase(it);
            return;
        }
    }
}

void Room::clearVisited() {
    visited = 0;
    for (const Ref<Portal>& portal : portals) {
        Ref<Room> other = portal->getOtherRoom(this);
        if (other.isValid() && other->visited == 1)
            other->clearVisited();
    }
}

Ref<Room> readRoom(FileReadStream& stream) {
    Ref<Room> room(new Room);
    if (!room->read(stream))
        return {};
    return room;
}

} // namespace zv
