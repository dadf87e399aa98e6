// Rooms and portals: their records, the links between them, graph marks and
// what a dying room leaves behind. No GL context: the driver reports no
// buffer support, so rooms keep their meshes on the CPU.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../anim/MeshFixtures.h"
#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "core/Stream.h"
#include "render/Material.h"
#include "scene/Portal.h"
#include "scene/Room.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::ByteArray;
using zv::Mesh;
using zv::Portal;
using zv::Ref;
using zv::Room;
using zv::test::LogCapture;

using RoomMap = std::map<std::int32_t, Ref<Room>>;

// Each test gets a scratch folder holding rooms/hall.mesh, the mesh the room records name. A room
// that a test reads from a stream instead of making with room() has to be added to made by hand,
// or the teardown does not reach it.
class RoomPortalTest : public ::testing::Test {
protected:
    zv::test::MeshScratch scratch{"rooms"};
    // Rooms and portals hold each other; the rooms made here are destroyed
    // explicitly at the end, as their room objects would.
    std::vector<Ref<Room>> made;

    void SetUp() override { scratch.writeTwoChunkMesh("rooms/hall.mesh"); }
    void TearDown() override {
        for (Ref<Room>& room : made)
            room.deleteObject();
        made.clear();
    }
    Ref<Room> room(std::int32_t id) {
        Ref<Room> r(new Room);
        r->id = id;
        made.push_back(r);
        return r;
    }
    // 69 bytes: two 4-byte room ids, a flag byte and 15 floats. The floats count up from 1, so a
    // swapped field shows: 1 to 3 are the normal, 4 to 15 the four corners. The flag byte is 7 to
    // show that reading turns it into 1.
    static ByteArray portalRecord(std::int32_t a, std::int32_t b) {
        ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        zv::writeValue(out, a);
        zv::writeValue(out, b);
        zv::writeValue(out, std::uint8_t(7));
        for (int i = 0; i < 15; ++i)
            zv::writeValue(out, float(i + 1));
        return bytes;
    }
};

ByteArray roomRecord(std::int32_t id, std::uint8_t flagByte, std::uint32_t flags, int version,
                     const std::string& name) {
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    zv::writeValue(out, id);
    zv::writeValue(out, flagByte);
    if (version > 13)
        zv::writeValue(out, flags);
    zv::writeString(out, name);
    return bytes;
}

TEST_F(RoomPortalTest, RoomRecordRoundTripsAtEachVersion) {
    struct Case {
        int version;
        std::size_t size;
        std::uint32_t flagsRead;
    };
    const std::string name = "rooms/hall.mesh";
    // The name has 15 letters and takes one byte more. Version 13 is 4 + 1 + 16 = 21 bytes and
    // reads its flags as 0; version 14 has the 4 flag bytes too, 25 in all.
    for (const Case& c :
         {Case{13, 4 + 1 + name.size() + 1, 0u}, Case{14, 4 + 1 + 4 + name.size() + 1, 0x105u},
          Case{105, 4 + 1 + 4 + name.size() + 1, 0x105u}}) {
        SCOPED_TRACE(c.version);
        const ByteArray bytes = roomRecord(42, 5, 0x105, c.version, name);
        ASSERT_EQ(bytes.size(), c.size);
        zv::MemReadStream in(&bytes);
        // The record holds no version, so the stream has to be told before reading; a wrong one
        // would take flag bytes for the start of the name, or the other way round.
        in.setVersion(c.version);
        Ref<Room> read = zv::readRoom(in);
        ASSERT_TRUE(read.isValid());
        made.push_back(read);
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
        EXPECT_EQ(read->id, 42);
        EXPECT_EQ(read->flagByte, 1); // any non-zero byte
        EXPECT_EQ(read->flags, c.flagsRead);
        ASSERT_TRUE(read->meshInstance.isValid());
        EXPECT_EQ(read->meshInstance->getMesh()->getName(), name);
        // The room mesh drops its named channels.
        for (std::uint32_t i = 0; i < read->meshInstance->getMesh()->getChunkCount(); ++i)
            EXPECT_EQ(read->meshInstance->getMesh()->chunk(i).channelCount, 0u);

        ByteArray written;
        zv::MemWriteStream out(&written);
        out.setVersion(c.version);
        read->write(out);
        // Not quite the bytes that were read: the flag byte went in as 5 and comes out as 1.
        EXPECT_EQ(written, roomRecord(42, 1, c.flagsRead, c.version, name));
    }
}

TEST_F(RoomPortalTest, RoomWithoutMeshWritesEmptyNameAndIsRefusedOnRead) {
    Ref<Room> bare = room(9);
    bare->flagByte = 0;
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(105);
    bare->write(out);
    ASSERT_EQ(bytes, roomRecord(9, 0, 0, 105, ""));
    EXPECT_EQ(bytes.back(), 0);

    zv::MemReadStream in(&bytes);
    in.setVersion(105);
    // What write makes of a room without a mesh cannot be read back: the empty name leads to no
    // mesh, and a room needs one.
    EXPECT_TRUE(zv::readRoom(in).isNull());
    // A mesh file that is not there gives no room either.
    const ByteArray missing = roomRecord(9, 1, 0, 105, "rooms/none.mesh");
    zv::MemReadStream in2(&missing);
    in2.setVersion(105);
    LogCapture errors(zv::errorLog);
    EXPECT_TRUE(zv::readRoom(in2).isNull());
}

TEST_F(RoomPortalTest, NegativeIdIsRefusedAfterTheWholeRecord) {
    const ByteArray bytes = roomRecord(-3, 1, 0, 105, "rooms/hall.mesh");
    zv::MemReadStream in(&bytes);
    in.setVersion(105);
    LogCapture errors(zv::errorLog);
    EXPECT_TRUE(zv::readRoom(in).isNull());
    EXPECT_EQ(errors.text(), "invalid Room id read from file (<0)\n");
    // The record is read to its end before the refusal, so the stream stands where a following
    // record would begin. The mesh is not loaded for a refused room.
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    EXPECT_FALSE(Mesh::isCached("rooms/hall.mesh"));
}

TEST_F(RoomPortalTest, TruncatedRoomRecordIsRefusedWithALogLine) {
    const ByteArray whole = roomRecord(4, 1, 2, 105, "rooms/hall.mesh");
    // Cuts the 25-byte record at every length from 0 to 24, so each field is broken in turn, down
    // to the name's last byte.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const ByteArray cut(whole.begin(), whole.begin() + length);
        zv::MemReadStream in(&cut);
        in.setVersion(105);
        in.setName("cut.hab");
        LogCapture errors(zv::errorLog);
        EXPECT_TRUE(zv::readRoom(in).isNull());
        EXPECT_NE(errors.text().find("cut.hab"), std::string::npos);
    }
}

TEST_F(RoomPortalTest, NewRoomsTakeConsecutiveIds) {
    Ref<Room> first(new Room);
    Ref<Room> second(new Room);
    // Other tests in the same run make rooms too, so just the step between two ids and the lower
    // bound can be checked, not fixed values.
    EXPECT_EQ(second->id, first->id + 1);
    EXPECT_GE(first->id, 1);
    EXPECT_EQ(first->flagByte, 1);
    EXPECT_EQ(first->visited, 0);
}

TEST_F(RoomPortalTest, PortalRecordRoundTripsAndLinksBothRooms) {
    RoomMap rooms{{3, room(3)}, {7, room(7)}};
    const ByteArray bytes = portalRecord(3, 7);
    ASSERT_EQ(bytes.size(), 69u);
    zv::MemReadStream in(&bytes);
    Ref<Portal> portal = zv::readPortal(in, rooms);
    ASSERT_TRUE(portal.isValid());
    EXPECT_EQ(in.tell(), 69);
    EXPECT_EQ(portal->roomA.get(), rooms[3].get());
    EXPECT_EQ(portal->roomB.get(), rooms[7].get());
    EXPECT_EQ(portal->flagByte, 1);
    EXPECT_EQ(portal->normal.x, 1.0f);
    EXPECT_EQ(portal->normal.z, 3.0f);
    // The w values are not in the record: 0 for the normal, a direction, and 1 for the corners,
    // which are points. Corners take three floats each from 4 on, so corner 3 ends with 4 + 3 * 3
    // + 2 = 15.
    EXPECT_EQ(portal->normal.w, 0.0f);
    EXPECT_EQ(portal->corners[0].x, 4.0f);
    EXPECT_EQ(portal->corners[3].z, 15.0f);
    for (const zv::Vector4& c : portal->corners)
        EXPECT_EQ(c.w, 1.0f);
    ASSERT_EQ(rooms[3]->getPortalCount(), 1u);
    ASSERT_EQ(rooms[7]->getPortalCount(), 1u);
    EXPECT_EQ(rooms[3]->getPortal(0).get(), portal.get());
    EXPECT_EQ(rooms[7]->getPortal(0).get(), portal.get());

    ByteArray written;
    zv::MemWriteStream out(&written);
    portal->write(out);
    ByteArray expected = bytes;
    // Offset 8 is the flag byte, after the two ids.
    expected[8] = 1;
    EXPECT_EQ(written, expected);
}

TEST_F(RoomPortalTest, PortalNamingAMissingRoomIsSkipped) {
    RoomMap rooms{{3, room(3)}, {7, room(7)}};
    struct Case {
        std::int32_t a, b;
        const char* message;
    };
    // An unknown second room, a negative first id, and both sides unknown; the message names the
    // ids in record order whichever one failed.
    for (const Case& c : {Case{3, 9, "one of the rooms does not exist (3 or 9)\n"},
                          Case{-1, 7, "one of the rooms does not exist (-1 or 7)\n"},
                          Case{12, -5, "one of the rooms does not exist (12 or -5)\n"}}) {
        ByteArray bytes = portalRecord(c.a, c.b);
        const ByteArray next = portalRecord(7, 3);
        bytes.insert(bytes.end(), next.begin(), next.end());
        zv::MemReadStream in(&bytes);
        LogCapture errors(zv::errorLog);
        EXPECT_TRUE(zv::readPortal(in, rooms).isNull());
        EXPECT_EQ(errors.text(), c.message);
        EXPECT_EQ(in.tell(), 69);
        // The stream stands at the next record.
        Ref<Portal> following = zv::readPortal(in, rooms);
        ASSERT_TRUE(following.isValid());
        EXPECT_EQ(following->roomA.get(), rooms[7].get());
    }
    // One from the good record of each of the three cases; the skipped records left no half-made
    // link on room 3.
    EXPECT_EQ(rooms[3]->getPortalCount(), 3u);
}

TEST_F(RoomPortalTest, TruncatedPortalRecordLinksNothing) {
    RoomMap rooms{{3, room(3)}, {7, room(7)}};
    // Room 7 exists and room 8 does not; a cut record must be logged with the stream's name in
    // both cases. Even when both ids arrive whole, the rooms stay unlinked unless the last float
    // is read.
    for (std::int32_t missing : {7, 8}) {
        const ByteArray whole = portalRecord(3, missing);
        for (std::size_t length = 0; length < whole.size(); ++length) {
            SCOPED_TRACE(length);
            const ByteArray cut(whole.begin(), whole.begin() + length);
            zv::MemReadStream in(&cut);
            in.setName("cut.hab");
            LogCapture errors(zv::errorLog);
            EXPECT_TRUE(zv::readPortal(in, rooms).isNull());
            EXPECT_NE(errors.text().find("cut.hab"), std::string::npos);
        }
    }
    EXPECT_EQ(rooms[3]->getPortalCount(), 0u);
    EXPECT_EQ(rooms[7]->getPortalCount(), 0u);
}

TEST_F(RoomPortalTest, PortalWithoutRoomsWritesMinusOne) {
    // roomA stays empty and is written as -1, an id no room read from a file can have, since
    // readRoom refuses negative ones. The record keeps its full 69 bytes.
    Portal portal;
    portal.roomB = room(5);
    ByteArray written;
    zv::MemWriteStream out(&written);
    portal.write(out);
    ASSERT_EQ(written.size(), 69u);
    std::int32_t a = 0, b = 0;
    std::memcpy(&a, written.data(), 4);
    std::memcpy(&b, written.data() + 4, 4);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 5);
}

TEST_F(RoomPortalTest, OtherRoomAndRemovalByPortalObject) {
    Ref<Room> a = room(1), b = room(2), stranger = room(3);
    Ref<Portal> portal(new Portal);
    portal->roomA = a;
    portal->roomB = b;
    EXPECT_EQ(portal->getOtherRoom(a).get(), b.get());
    EXPECT_EQ(portal->getOtherRoom(b).get(), a.get());
    // A room that is on neither side gets roomA, so a caller has to pass one of the portal's own
    // rooms for the answer to mean anything.
    EXPECT_EQ(portal->getOtherRoom(stranger).get(), a.get());

    a->addPortal(portal);
    Ref<Portal> unrelated(new Portal);
    a->removePortal(unrelated);
    EXPECT_EQ(a->getPortalCount(), 1u);
    Ref<Portal> secondHandle = a->getPortal(0);
    a->removePortal(secondHandle);
    EXPECT_EQ(a->getPortalCount(), 0u);
}

// Rooms 1 - 2 - 3 in a row and 4 off 2: a walk from 1 marks all; clearing
// from 1 takes off every mark reachable through marked rooms.
TEST_F(RoomPortalTest, ClearVisitedFollowsMarkedRooms) {
    // Slot 0 stays empty so that the index equals the room's id.
    Ref<Room> r[5] = {Ref<Room>(), room(1), room(2), room(3), room(4)};
    const auto link = [](const Ref<Room>& x, const Ref<Room>& y) {
        Ref<Portal> p(new Portal);
        p->roomA = x;
        p->roomB = y;
        x->addPortal(p);
        y->addPortal(p);
    };
    link(r[1], r[2]);
    link(r[2], r[3]);
    link(r[2], r[4]);
    for (int i = 1; i <= 4; ++i)
        r[i]->visited = 1;
    r[1]->clearVisited();
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(r[i]->visited, 0) << i;

    // A room behind an unmarked one keeps its mark.
    r[1]->visited = 1;
    r[3]->visited = 1;
    // Room 2 lost its mark above, so the clearing from 1 stops there and does not get to 3. Marked
    // rooms must therefore stay connected, through marked rooms, to the one the clearing starts
    // from.
    r[1]->clearVisited();
    EXPECT_EQ(r[3]->visited, 1);
}

// Whichever side dies, the other room forgets the portal.
TEST_F(RoomPortalTest, DestroyedRoomUnlinksItsPortalsFromTheOtherSide) {
    for (bool dieAsA : {true, false}) {
        SCOPED_TRACE(dieAsA);
        RoomMap rooms{{1, room(1)}, {2, room(2)}};
        const ByteArray bytes = portalRecord(1, 2);
        zv::MemReadStream in(&bytes);
        Ref<Portal> portal = zv::readPortal(in, rooms);
        ASSERT_TRUE(portal.isValid());
        Ref<Room> dying = dieAsA ? rooms[1] : rooms[2];
        Ref<Room> survivor = dieAsA ? rooms[2] : rooms[1];
        // Destroys the room at once, although rooms, made and dying still hold handles to it.
        dying.deleteObject();
        EXPECT_EQ(survivor->getPortalCount(), 0u);
        // There were three handles before, the local one and one in each room's list; both rooms
        // must have let go.
        EXPECT_EQ(portal.useCount(), 1);
    }
}

} // namespace
