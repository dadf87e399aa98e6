// Room objects read from level bodies laid out byte by byte: the object head
// before each room record, bounds from the room mesh, the room grid, portal
// registration and the height-field sampling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../anim/MeshFixtures.h"
#include "../support/Bytes.h"
#include "../support/LogCapture.h"
#include "PhysicsLevelFixture.h"
#include "core/Stream.h"
#include "physics/CollisionGroups.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycast.h"
#include "scene/Portal.h"
#include "scene/Room.h"
#include "world/LevelFile.h"
#include "world/RoomObject.h"
#include "nature/TreeWind.h"

namespace {

using zv::ByteArray;
using zv::Ref;
using zv::test::Bytes;

// A room mesh: a floor at y = 0 and a ceiling at y = 4 over the square from
// (x0, z0) to (x0 + 10, z0 + 10).
void writeRoomMesh(const zv::test::TestFolder& folder, const std::string& path, float x0, float z0) {
    Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::MeshChunk& c = mesh->chunk(0);
    c.name = "room";
    c.vertexCount = 8;
    c.positions = zv::test::newArray<float>({x0, 0, z0, x0 + 10, 0, z0, x0 + 10, 0, z0 + 10, x0, 0, z0 + 10,
                                             x0, 4, z0, x0 + 10, 4, z0, x0 + 10, 4, z0 + 10, x0, 4, z0 + 10});
    c.indexCount = 12;
    c.indices = zv::test::newArray<std::uint32_t>({0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7});
    mesh->computeBounds();
    const ByteArray bytes = zv::test::meshBytes(*mesh);
    folder.write(path, std::string(bytes.begin(), bytes.end()));
}

struct RoomRecord {
    std::int32_t id;
    std::string mesh;
    std::uint32_t flags = 0;
};

// A level body as the file format lays it out: each room is its object head
// (name, 64-bit id, empty string, one byte) followed by its room record (id,
// flag byte, flag word, mesh name); then the portals (two ids, a byte and 15
// floats).
ByteArray levelBody(const std::vector<RoomRecord>& rooms,
                    const std::vector<std::pair<std::int32_t, std::int32_t>>& portals) {
    Bytes b;
    b.put(std::uint32_t(105)).put(std::uint32_t(0)).put(std::uint16_t(0)).put(std::uint32_t(0));
    b.put(1.0f).put(1.2f).put(0.5f).put(0.55f).text("");
    b.put(static_cast<std::uint16_t>(rooms.size()));
    for (const RoomRecord& room : rooms) {
        b.text("Room" + std::to_string(room.id)).put(std::uint64_t(700 + room.id)).text("").put(std::uint8_t(0));
        b.put(room.id).put(std::uint8_t(1)).put(room.flags).text(room.mesh);
    }
    b.put(static_cast<std::uint16_t>(portals.size()));
    for (const auto& [a, c] : portals) {
        b.put(a).put(c).put(std::uint8_t(0));
        for (int i = 0; i < 15; ++i)
            b.put(float(i));
    }
    b.put(std::uint16_t(0)).put(zv::levelEndMarker).put(std::uint8_t(0)).put(std::uint64_t(9));
    b.put(std::uint8_t(1)).text("Rooms");
    return b.data;
}

// Open ground: a floor of 10 x 10 cells over (x0, z0) ... (x0 + 10, z0 + 10)
// rising along x, y = 0.3 x (x - x0).
void writeSlopeMesh(const zv::test::TestFolder& folder, const std::string& path, float x0, float z0) {
    Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::MeshChunk& c = mesh->chunk(0);
    c.name = "ground";
    std::vector<float> points;
    std::vector<std::uint32_t> indices;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j)
            points.insert(points.end(), {x0 + float(i), 0.3f * float(i), z0 + float(j)});
    for (std::uint32_t i = 0; i < 10; ++i)
        for (std::uint32_t j = 0; j < 10; ++j) {
            const std::uint32_t a = i * 11 + j, b = a + 11;
            indices.insert(indices.end(), {a, a + 1, b, b, a + 1, b + 1});
        }
    c.vertexCount = static_cast<std::uint32_t>(points.size() / 3);
    c.positions = zv::test::newArray(points);
    c.indexCount = static_cast<std::uint32_t>(indices.size());
    c.indices = zv::test::newArray(indices);
    mesh->computeBounds();
    const ByteArray bytes = zv::test::meshBytes(*mesh);
    folder.write(path, std::string(bytes.begin(), bytes.end()));
}

class RoomObjectTest : public worldtest::PhysicsLevelFixture {
protected:
    zv::test::MeshScratch scratch{"roomobject"};

    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        // Four rooms of a 2 x 2 grid, 10 units each.
        writeRoomMesh(scratch.folder, "rooms/a.mesh", 0, 0);
        writeRoomMesh(scratch.folder, "rooms/b.mesh", 10, 0);
        writeRoomMesh(scratch.folder, "rooms/c.mesh", 0, 10);
        writeRoomMesh(scratch.folder, "rooms/d.mesh", 10, 10);
        writeSlopeMesh(scratch.folder, "rooms/slope.mesh", 20, 0);
    }
    void TearDown() override {
        zv::roomSettings() = zv::RoomSettings();
        PhysicsLevelFixture::TearDown();
    }
    bool load(const ByteArray& body) {
        zv::MemReadStream in(&body);
        return level->load(in, false, nullptr);
    }
    Ref<zv::RoomObject> roomWithId(std::int32_t id) const {
        for (const Ref<zv::RoomObject>& room : level->rooms)
            if (room->getRoom()->id == id)
                return room;
        return {};
    }
    // In the grid's order (by x, then z), so that the level writes them back
    // in the same order.
    const ByteArray fourRooms = levelBody({{1, "rooms/a.mesh"}, {3, "rooms/c.mesh"}, {2, "rooms/b.mesh"},
                                           {4, "rooms/d.mesh"}},
                                          {{1, 2}});
};

TEST_F(RoomObjectTest, RoomsReadWithTheirHeadsTakeBoundsFromTheMeshAndWriteBackIdentical) {
    ASSERT_TRUE(load(fourRooms));
    ASSERT_EQ(level->rooms.size(), 4u);
    const Ref<zv::RoomObject> b = roomWithId(2);
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(b->getName(), "Room2");
    EXPECT_EQ(b->getId(), 702u);
    EXPECT_FLOAT_EQ(b->boundsMin.x, 10.0f);
    EXPECT_FLOAT_EQ(b->boundsMax.x, 20.0f);
    EXPECT_FLOAT_EQ(b->boundsMax.y, 4.0f);
    EXPECT_FLOAT_EQ(b->boundsMax.z, 10.0f);
    ASSERT_TRUE(b->getPhysicsNode().isValid());
    EXPECT_NE(b->getPhysicsNode()->getActor(), nullptr);
    ASSERT_TRUE(b->getMeshInstance().isValid());
    EXPECT_TRUE(b->getMeshInstance()->flags & zv::MeshInstance::roomGeometry);

    // The room index of points: the grid no longer puts everything in the
    // first room.
    const struct {
        float x, z;
        std::int32_t id;
    } points[] = {{2, 2, 1}, {15, 3, 2}, {4, 18, 3}, {19, 19, 4}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.id);
        const Ref<zv::RoomObject> room = level->roomAt(p.x, p.z);
        ASSERT_TRUE(room.isValid());
        EXPECT_EQ(room->getRoom()->id, p.id);
        // The floor ray finds the same room without the grid.
        const Ref<zv::RoomObject> below = zv::findRoomAt(zv::Vector4(p.x, 2, p.z, 1), false);
        ASSERT_TRUE(below.isValid());
        EXPECT_EQ(below->getRoom()->id, p.id);
    }

    ByteArray written;
    zv::MemWriteStream out(&written);
    ASSERT_TRUE(level->write(out, false));
    EXPECT_EQ(written, fourRooms);
}

TEST_F(RoomObjectTest, ObjectsStraddlingAPortalAreInBothRooms) {
    ASSERT_TRUE(load(fourRooms));
    const Ref<zv::RoomObject> a = roomWithId(1), b = roomWithId(2), c = roomWithId(3);
    Ref<worldtest::TestObject> straddling = worldtest::adopt(new worldtest::TestObject);
    straddling->centre = zv::Vector4(9.5f, 1, 5, 1);
    straddling->radius = 1.0f;
    Ref<worldtest::TestObject> inside = worldtest::adopt(new worldtest::TestObject);
    inside->centre = zv::Vector4(5, 1, 5, 1);
    inside->radius = 1.0f;
    a->insertObject(straddling);
    a->insertObject(inside);
    EXPECT_EQ(a->objects.size(), 2u);
    ASSERT_EQ(b->objects.size(), 1u);
    EXPECT_EQ(b->objects[0], straddling.get());
    EXPECT_EQ(b->drawnObjects.size(), 1u);
    // No portal leads to c; the walk's marks are cleared again.
    EXPECT_EQ(c->objects.size(), 0u);
    EXPECT_EQ(a->getRoom()->visited, 0);
    EXPECT_EQ(b->getRoom()->visited, 0);
    EXPECT_EQ(straddling->getRooms().size(), 2u);

    // Removing an object that is not registered changes nothing.
    Ref<worldtest::TestObject> stranger = worldtest::adopt(new worldtest::TestObject);
    c->removeObject(stranger.get());
    b->removeObject(inside.get());
    EXPECT_EQ(b->objects.size(), 1u);
    EXPECT_EQ(b->drawnObjects.size(), 1u);
    a->removeObject(straddling.get());
    b->removeObject(straddling.get());
    EXPECT_EQ(a->objects.size(), 1u);
    EXPECT_EQ(b->objects.size(), 0u);
    a->removeObject(inside.get());
}

TEST_F(RoomObjectTest, NegativeIdAndMissingMeshYieldNoRoom) {
    worldtest::ErrorListener errors;
    ASSERT_TRUE(load(levelBody({{-1, "rooms/a.mesh"}, {2, "rooms/none.mesh"}, {3, "rooms/c.mesh"}}, {})));
    ASSERT_EQ(level->rooms.size(), 1u);
    EXPECT_EQ(level->rooms[0]->getRoom()->id, 3);
    EXPECT_NE(errors.text().find("invalid Room id read from file (<0)\n"), std::string::npos) << errors.text();
}

TEST_F(RoomObjectTest, HeightFieldSamplesAndGuards) {
    ASSERT_TRUE(load(fourRooms));
    // Over the rooms the rays hit the ceiling (the top of the bounds); far
    // away they miss: height 0 and material 1. The flag alternates.
    const std::vector<zv::HeightFieldSample> over =
        zv::RoomObject::sampleHeightField(zv::Vector4(1, 0, 1, 0), zv::Vector4(9, 4, 9, 0), 2, 3);
    ASSERT_EQ(over.size(), 6u);
    EXPECT_EQ(over[0].height, 32767);
    EXPECT_FALSE(over[0].tessellationFlag);
    EXPECT_TRUE(over[1].tessellationFlag);
    const std::vector<zv::HeightFieldSample> missed =
        zv::RoomObject::sampleHeightField(zv::Vector4(500, 0, 500, 0), zv::Vector4(510, 4, 510, 0), 2, 2);
    for (const zv::HeightFieldSample& sample : missed) {
        EXPECT_EQ(sample.height, 0);
        EXPECT_EQ(sample.material0, 1);
        EXPECT_EQ(sample.material1, 1);
    }

    // Sizes below 2 are raised with a warning instead of dividing by zero;
    // the room keeps its triangle-mesh collision.
    zv::roomSettings().heightField = true;
    zv::roomSettings().heightFieldRows = 1;
    zv::roomSettings().heightFieldColumns = 0;
    zv::test::LogCapture warnings(zv::warningLog);
    const Ref<zv::RoomObject> a = roomWithId(1);
    ASSERT_TRUE(a->buildPhysics());
    EXPECT_EQ(zv::roomSettings().heightFieldRows, 2u);
    EXPECT_EQ(zv::roomSettings().heightFieldColumns, 2u);
    EXPECT_NE(warnings.text().find("too few"), std::string::npos) << warnings.text();
    ASSERT_TRUE(a->getPhysicsNode().isValid());
    EXPECT_NE(a->getPhysicsNode()->getActor(), nullptr);

    // A flat room (no height) keeps its triangle mesh.
    a->boundsMax.y = a->boundsMin.y;
    EXPECT_FALSE(a->buildHeightField());
    EXPECT_NE(warnings.text().find("flat room"), std::string::npos) << warnings.text();
}

// A room flagged for a height field, or any room with "heightfield" on,
// collides as a height field over its bounds: rays find the slope where the
// mesh has it, and a box dropped on it comes to rest on the ground.
TEST_F(RoomObjectTest, HeightFieldRoomsCarryWhatFallsOnThem) {
    struct Case {
        bool setting;
        std::uint32_t flags;
        bool field;
    } cases[] = {{false, 0, false}, {false, zv::Room::flagHeightField, true}, {true, 0, true}};
    // The run's first level load sets up the wind, here without a wind
    // file (which it reports): done before the logs are watched.
    zv::loadTreeWind(zv::treeWindFile);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags + (c.setting ? 10 : 0));
        zv::unloadLevel(false);
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        zv::roomSettings().heightField = c.setting;
        zv::test::LogCapture warnings(zv::warningLog);
        zv::test::LogCapture errors(zv::errorLog);
        ASSERT_TRUE(load(levelBody({{5, "rooms/slope.mesh", c.flags}}, {})));
        const Ref<zv::RoomObject> slope = roomWithId(5);
        ASSERT_TRUE(slope.isValid());
        ASSERT_TRUE(slope->getPhysicsNode().isValid());
        NxActor* actor = slope->getPhysicsNode()->getActor();
        ASSERT_NE(actor, nullptr);
        ASSERT_EQ(actor->getNbShapes(), 1u);
        EXPECT_EQ(actor->getShapes()[0]->getType() == NX_SHAPE_HEIGHTFIELD, c.field);
        EXPECT_EQ(warnings.text().find("keeping the triangle-mesh"), std::string::npos) << warnings.text();
        EXPECT_FLOAT_EQ(slope->boundsMax.y, 3.0f);
        // "room.phys" off and on again: the actor comes back with its shape.
        ASSERT_TRUE(slope->getPhysicsNode()->setEnabled(false));
        ASSERT_TRUE(slope->getPhysicsNode()->setEnabled(true));
        actor = slope->getPhysicsNode()->getActor();
        ASSERT_NE(actor, nullptr);
        ASSERT_EQ(actor->getNbShapes(), 1u);
        EXPECT_EQ(actor->getShapes()[0]->getType() == NX_SHAPE_HEIGHTFIELD, c.field);
        EXPECT_EQ(errors.text(), "");

        // The ground under a point, and the room found by a ray there.
        for (float x : {21.0f, 25.0f, 29.5f}) {
            NxRaycastHit hit;
            const zv::Ray down(zv::Vector4(x, 100.0f, 4.0f, 1.0f), zv::Vector4(0.0f, -1.0f, 0.0f, 0.0f));
            ASSERT_TRUE(zv::raycastClosestShape(hit, down, 1u << zv::NVX_ROOM_GROUP, 0x82, NX_STATIC_SHAPES)) << x;
            EXPECT_NEAR(hit.worldImpact.y, 0.3f * (x - 20.0f), 0.02f) << x;
        }
        EXPECT_EQ(zv::findRoomAt(zv::Vector4(25.0f, 5.0f, 5.0f, 1.0f), false), slope);
        // A sphere on the ground touches the room's shape; one above it not.
        NxShape& ground = *actor->getShapes()[0];
        EXPECT_TRUE(ground.checkOverlapSphere(NxSphere{NxVec3(25.0f, 1.5f, 4.0f), 0.5f}));
        EXPECT_TRUE(ground.checkOverlapSphere(NxSphere{NxVec3(25.0f, 1.9f, 4.0f), 0.5f}));
        EXPECT_FALSE(ground.checkOverlapSphere(NxSphere{NxVec3(25.0f, 2.5f, 4.0f), 0.5f}));

        // A box of 0.5 half size dropped from 3 m above the slope at x = 25.
        zv::PhysicsNodeDesc boxDesc(1);
        boxDesc.setDensity(10.0f);
        boxDesc.addBox(0.5f, 0.5f, 0.5f, zv::Matrix4(), 3, false);
        boxDesc.createActor = true;
        boxDesc.setPosition(zv::Vector4(25.0f, 4.5f, 5.0f, 1.0f));
        Ref<zv::PhysicsNode> box = zv::PhysicsNode::create(boxDesc);
        ASSERT_TRUE(box.isValid());
        ASSERT_NE(box->getActor(), nullptr);
        for (int step = 0; step < 180; ++step) {
            zv::stepPhysics(1.0f / 60.0f);
            zv::fetchPhysicsResults();
        }
        const zv::Vector4 rest = box->getPosition();
        // On a 0.3 slope the box's lowest corner touches the ground: its
        // centre stays above the ground line and never sinks into it.
        EXPECT_GT(rest.y, 0.3f * (rest.x - 20.0f) + 0.4f) << rest.x;
        EXPECT_LT(rest.y, 0.3f * (rest.x - 20.0f) + 1.0f) << rest.x;
        box.deleteObject();
    }
}

} // namespace
