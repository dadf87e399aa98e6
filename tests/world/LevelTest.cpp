/*
 * Checks the level's name map, its grid of rooms on the x-z plane, its bounds queries, the console
 * variables of the performance display and the records of the fallen. Rooms enter the level
 * through addRoom, and buildRoomGrid has to run after that before roomAt, physicsNodeAt or
 * findRoomAt have cells to look in. The bounds queries need no grid and read the rooms as they
 * stand. Most tests share the fixture's level, while the console variable test changes static
 * settings and puts them back itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "WorldFixture.h"
#include "core/ConsoleVariable.h"
#include "core/PerfHUD.h"
#include "world/RoomObject.h"
#include "world/World.h"

namespace {

using worldtest::LevelFixture;
using worldtest::TestObject;

class RoomGridTest : public LevelFixture {
protected:
    // Each room covers 10 by 10 units from its corner (x, z) and spans y from -1 to 4. Bounds,
    // record and node are all set before the room joins the level.
    zv::Ref<zv::RoomObject> addRoom(float x, float z, std::uint32_t flags = 0) {
        zv::Ref<zv::RoomObject> room = worldtest::adopt(new zv::RoomObject);
        room->boundsMin = zv::Vector4(x, -1, z, 0);
        room->boundsMax = zv::Vector4(x + 10, 4, z + 10, 0);
        zv::Ref<zv::Room> record(new zv::Room);
        record->flags = flags;
        room->setRoom(record);
        // A node without an actor: the grid only hands it out.
        room->setPhysicsNode(zv::Ref<zv::PhysicsNode>(new zv::PhysicsNode));
        room->addToLevel();
        return room;
    }
};

TEST_F(LevelFixture, NewLevel) {
    EXPECT_EQ(level->title, "Untitled Level");
    EXPECT_TRUE(level->arrivalWarp);
    EXPECT_EQ(zv::currentLevel(), level);
}

TEST_F(LevelFixture, FindObjectByName) {
    zv::Ref<TestObject> unnamed = TestObject::make();
    unnamed->setName("");
    unnamed->addToLevel();
    // The map does hold the object under the empty name; the lookup refuses an empty name by
    // itself.
    EXPECT_EQ(level->nameMap.count(""), 1u);
    EXPECT_TRUE(level->findObject("").isNull());
    EXPECT_TRUE(level->findObject("nobody").isNull());

    zv::Ref<TestObject> named = TestObject::make();
    named->addToLevel();
    zv::Ref<TestObject> typed = level->lookupObject<TestObject>(named->getName());
    EXPECT_EQ(typed.get(), named.get());
    EXPECT_EQ(typed.useCount(), named.useCount());
    // Renaming leaves the map as it was.
    const std::string old = named->getName();
    named->setName("renamed");
    EXPECT_TRUE(level->findObject("renamed").isNull());
    EXPECT_EQ(level->findObject(old), named);
}

TEST_F(RoomGridTest, FourRoomsMakeATwoByTwoGrid) {
    // Added out of order: the grid sorts them column by column.
    zv::Ref<zv::RoomObject> r11 = addRoom(10, 10), r00 = addRoom(0, 0), r10 = addRoom(10, 0),
                            r01 = addRoom(0, 10);
    level->buildRoomGrid();
    // The scale is one over the cell width: 1 / 10 = 0.1. For (15, 5) that gives 1.5 and 0.5, cut
    // to column 1 and row 0, and 1 * 2 rows + 0 is index 2, r10.
    EXPECT_EQ(level->gridRows, 2);
    EXPECT_EQ(level->gridColumns, 2);
    EXPECT_FLOAT_EQ(level->gridOriginX, 0.0f);
    EXPECT_FLOAT_EQ(level->gridOriginZ, 0.0f);
    EXPECT_FLOAT_EQ(level->gridScaleX, 0.1f);
    EXPECT_FLOAT_EQ(level->gridScaleZ, 0.1f);
    ASSERT_EQ(level->rooms.size(), 4u);
    EXPECT_EQ(level->rooms[0], r00);
    EXPECT_EQ(level->rooms[1], r01);
    EXPECT_EQ(level->rooms[2], r10);
    EXPECT_EQ(level->rooms[3], r11);

    EXPECT_EQ(level->roomAt(15, 5), r10);
    EXPECT_EQ(level->physicsNodeAt(15, 5), r10->getPhysicsNode().get());
    EXPECT_EQ(level->roomAt(5, 15), r01);
    // Truncation toward zero: just below the origin is still the first cell.
    EXPECT_EQ(level->roomAt(-0.5f, -0.5f), r00);
    // -10.5 * 0.1 = -1.05 cuts to -1, and 20.5 * 0.1 = 2.05 cuts to 2, one past the last column.
    EXPECT_TRUE(level->roomAt(-10.5f, 5).isNull());
    EXPECT_TRUE(level->roomAt(20.5f, 5).isNull());
    // Converting 1e30 or NaN to an int is undefined in C++, so such values have to be turned away
    // while still floats.
    EXPECT_TRUE(level->roomAt(5, 1e30f).isNull());
    EXPECT_TRUE(level->roomAt(NAN, 5).isNull());
    EXPECT_EQ(level->physicsNodeAt(20.5f, 5), nullptr);
    EXPECT_EQ(zv::findRoomAt(zv::Vector4(5, 0, 5, 1), true), r00);
}

// All three rooms share x = 0, so there is one column and no grid is made. Lookups then find
// nothing, even at (5, 5), which lies inside the first room.
TEST_F(RoomGridTest, SingleColumnGivesNoGrid) {
    addRoom(0, 0);
    addRoom(0, 10);
    addRoom(0, 20);
    level->buildRoomGrid();
    EXPECT_EQ(level->gridRows, 0);
    EXPECT_EQ(level->gridColumns, 0);
    EXPECT_TRUE(level->roomAt(5, 5).isNull());
    EXPECT_EQ(level->physicsNodeAt(5, 5), nullptr);
    EXPECT_TRUE(zv::findRoomAt(zv::Vector4(5, 0, 5, 1), true).isNull());
}

TEST_F(RoomGridTest, NoRoomsGiveNoGridAndZeroBounds) {
    level->buildRoomGrid();
    EXPECT_TRUE(level->roomAt(0, 0).isNull());
    // Starting at 1 shows that the call really writes the zeros.
    float minX = 1, maxX = 1, minZ = 1, maxZ = 1;
    level->getBoundsXZ(minX, maxX, minZ, maxZ);
    EXPECT_EQ(minX, 0.0f);
    EXPECT_EQ(maxZ, 0.0f);
    zv::Vector4 lo, hi;
    level->getBounds(lo, hi, true);
    EXPECT_EQ(lo.w, 1.0f);
    EXPECT_EQ(hi.x, 0.0f);
}

TEST_F(RoomGridTest, BoundsLeaveOutFlaggedRooms) {
    addRoom(0, 0);
    addRoom(50, 50, zv::Room::flagOutsideBounds);
    float minX, maxX, minZ, maxZ;
    level->getBoundsXZ(minX, maxX, minZ, maxZ);
    // The flagged room reaches from 50 to 60. The plain query skips it and stops at 10; passing
    // false to the other two takes it in.
    EXPECT_EQ(maxX, 10.0f);
    level->getBoundsXZFiltered(minX, maxX, minZ, maxZ, false);
    EXPECT_EQ(maxX, 60.0f);
    zv::Vector4 lo, hi;
    level->getBounds(lo, hi, false);
    EXPECT_EQ(lo.y, -1.0f);
    EXPECT_EQ(hi.z, 60.0f);
    EXPECT_EQ(hi.w, 1.0f);
}

// The minimum starts at plus infinity and the maximum at minus infinity, and with every room
// skipped they stay so. This differs from a level without rooms, which gives zeros.
TEST_F(RoomGridTest, EveryRoomFlaggedLeavesInfinities) {
    addRoom(0, 0, zv::Room::flagOutsideBounds);
    float minX, maxX, minZ, maxZ;
    level->getBoundsXZ(minX, maxX, minZ, maxZ);
    EXPECT_TRUE(std::isinf(minX) && minX > 0);
    EXPECT_TRUE(std::isinf(maxZ) && maxZ < 0);
}

TEST_F(RoomGridTest, RemovingARoomFromTheLevel) {
    zv::Ref<zv::RoomObject> room = addRoom(0, 0);
    zv::Ref<TestObject> object = TestObject::make();
    object->addToLevel();
    room->insertObject(object);
    room->removeFromLevel();
    EXPECT_TRUE(level->rooms.empty());
    EXPECT_TRUE(room->objects.empty());
    // Taking the room out empties its object list but leaves the object in the level, so it is
    // removed on its own.
    object->removeFromLevel();
}

TEST(WorldInitTest, BindsThePerformanceDisplaysVariables) {
    ASSERT_TRUE(zv::initWorld());
    // A second call has to succeed as well.
    ASSERT_TRUE(zv::initWorld());
    zv::ConsoleVariableBase* perf = zv::findConsoleVariable("perf");
    zv::ConsoleVariableBase* peaks = zv::findConsoleVariable("perf.peaks");
    ASSERT_NE(perf, nullptr);
    ASSERT_NE(peaks, nullptr);
    EXPECT_EQ(perf->defaultString(), "0");
    perf->setFromString("2");
    EXPECT_EQ(zv::PerfHUD::level, 2);
    peaks->setFromString("1");
    EXPECT_TRUE(zv::PerfHUD::showPeaks);
    // The variables write to static members that outlive this test, so both go back to their
    // defaults.
    perf->reset();
    peaks->reset();
    EXPECT_EQ(zv::PerfHUD::level, 0);
    EXPECT_FALSE(zv::PerfHUD::showPeaks);
}

TEST_F(LevelFixture, FallenRecords) {
    level->fallen.push_back({"Sergeant", 42});
    EXPECT_TRUE(level->hasFallenNamed("Sergeant"));
    // Names match by exact case.
    EXPECT_FALSE(level->hasFallenNamed("sergeant"));
    EXPECT_TRUE(level->hasFallenWithId(42));
    EXPECT_FALSE(level->hasFallenWithId(43));
}

} // namespace
