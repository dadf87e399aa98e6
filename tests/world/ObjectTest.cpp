/*
 * Checks how world objects get their names and ids, which bytes their level records and saved
 * states take, and how they enter and leave the lists of a level. The naming and stream tests work
 * on objects and memory streams of their own: one object writes, a second one reads the bytes back
 * and the two are compared. The LevelFixture tests go through a current level, where adding,
 * removing, events and lifetimes change lists that the test then looks into. The name counter and
 * the world frame counter are globals, so tests that need a known value set it first or compare
 * with a value taken just before.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "WorldFixture.h"
#include "core/Stream.h"
#include "render/ImageResource.h"
#include "world/RoomObject.h"

namespace {

using worldtest::ErrorListener;
using worldtest::LevelFixture;
using worldtest::TestObject;

// The counter before any object of the program was made.
const std::uint64_t counterAtStart = zv::objectNameCounter;

// A class with its own type name builds its name a second time.
class NamedObject : public TestObject {
public:
    // While the base class is under construction a virtual call does not reach this class, so the
    // name made there cannot say "Mesh". The second call can, at the cost of a second number from
    // the counter.
    NamedObject() { makeUniqueName(); }
    const char* getTypeName() const override { return "Mesh"; }
};

// Each character is added to 31 times the sum so far: "ab" gives 97, then 97 * 31 + 98 = 3105. An
// empty name leaves the starting 0.
TEST(ObjectNameTest, ComputerNameHash) {
    EXPECT_EQ(zv::hashComputerName("ab"), 97 * 31 + 98);
    EXPECT_EQ(zv::hashComputerName(""), 0);
    // Bytes are signed and the sum wraps.
    EXPECT_EQ(zv::hashComputerName("\xff"), -1);
    // Fourteen letters overflow 32 bits many times over. The expected value is summed unsigned,
    // where wrapping is defined, and turned into a signed number at the end.
    EXPECT_EQ(zv::hashComputerName("zzzzzzzzzzzzzz"), [] {
        std::uint32_t h = 0;
        for (int i = 0; i < 14; ++i)
            h = 122u + 31u * h;
        return static_cast<std::int32_t>(h);
    }());
    EXPECT_EQ(zv::computerNameHash(), zv::hashComputerName(zv::getComputerName()));
    EXPECT_FALSE(zv::getComputerName().empty());
}

TEST(ObjectNameTest, FirstDefaultNameAfterStartUp) {
    // The copy was taken while the program started, so tests that ran earlier cannot have changed
    // it. The live counter may have moved on and is set back below, which keeps this test
    // independent of the test order.
    EXPECT_EQ(counterAtStart, 66666u);
    zv::objectNameCounter = 66666;
    TestObject object;
    // The counter is raised before it is used, so a counter of 66666 gives the name ending in
    // 66667.
    EXPECT_EQ(object.getName(), "!Object" + zv::getComputerName() + "66667");
    // The id holds the counter in its low half and the hash of the computer name in its high half.
    // With a hash of 3105 (0xC21) the id would be 0x00000C210001046B.
    const std::uint64_t hash = static_cast<std::uint32_t>(zv::computerNameHash());
    EXPECT_EQ(object.getId(), 66667u | (hash << 32));
}

TEST(ObjectNameTest, CountersAreConsecutiveAndNamedClassesTakeTwo) {
    TestObject a, b;
    // Both ids carry the same hash in the high half, so their difference is that of the counters
    // alone.
    EXPECT_EQ(b.getId() - a.getId(), 1u);
    const std::uint64_t before = zv::objectNameCounter;
    NamedObject mesh;
    EXPECT_EQ(zv::objectNameCounter, before + 2);
    // The name shows the second of the two numbers taken; the first, before + 1, was used up by
    // the name that was replaced.
    EXPECT_EQ(mesh.getName(), "!Mesh" + zv::getComputerName() + std::to_string(before + 2));
    // A room is a physics object: three names.
    zv::RoomObject room;
    // Two numbers went to the mesh and three to the room, which makes five since the counter was
    // noted.
    EXPECT_EQ(zv::objectNameCounter, before + 5);
    // Searching backwards from position 0 can match at the very start or not at all, so this tests
    // for a prefix.
    EXPECT_EQ(room.getName().rfind("!Room", 0), 0u);
}

TEST(ObjectNameTest, IdCarriesHashAboveTheCounter) {
    // The next number is 0x200000000: its low 32 bits are 0 and its high part is 2.
    zv::objectNameCounter = 0x00000001FFFFFFFFull;
    TestObject object;
    // The name shows the low 32 bits as a signed number.
    EXPECT_EQ(object.getName(), "!Object" + zv::getComputerName() + "0");
    const std::uint32_t hash = static_cast<std::uint32_t>(zv::computerNameHash());
    EXPECT_EQ(static_cast<std::uint32_t>(object.getId()), 0u);
    // The part of the counter above 32 bits is merged into the hash by a bitwise or, not added. A
    // hash that already has bit 1 set therefore shows no change in the high half.
    EXPECT_EQ(static_cast<std::uint32_t>(object.getId() >> 32), hash | 2u);

    // One more than this is 0x80000000, which as a signed 32-bit number is -2147483648, so a name
    // can hold a minus sign.
    zv::objectNameCounter = 0x7FFFFFFFull;
    TestObject negative;
    EXPECT_EQ(negative.getName(), "!Object" + zv::getComputerName() + "-2147483648");
}

// The counter is stored as eight bytes, lowest first. The flag of readNameCounter decides whether
// a successful read replaces the live counter: with true the 5 stays, with false the stored number
// takes over.
TEST(ObjectNameTest, NameCounterStreamForm) {
    zv::objectNameCounter = 0x0102030405060708ull;
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(zv::Object::writeNameCounter(out));
    EXPECT_EQ(bytes, (zv::ByteArray{8, 7, 6, 5, 4, 3, 2, 1}));
    zv::objectNameCounter = 5;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(zv::Object::readNameCounter(in, true));
    EXPECT_EQ(zv::objectNameCounter, 5u);
    in.rewind();
    ASSERT_TRUE(zv::Object::readNameCounter(in, false));
    EXPECT_EQ(zv::objectNameCounter, 0x0102030405060708ull);
    // Three bytes cannot fill the eight of the counter. The read must fail without leaving a
    // half-read number behind, so the counter keeps the value loaded before.
    zv::ByteArray shortBytes{1, 2, 3};
    zv::MemReadStream shortIn(&shortBytes);
    ErrorListener errors;
    EXPECT_FALSE(zv::Object::readNameCounter(shortIn, false));
    EXPECT_EQ(zv::objectNameCounter, 0x0102030405060708ull);
}

// The record head at each version: what follows the name.
struct HeadCase {
    // Set on the writing and the reading stream alike, since the bytes themselves do not tell
    // their version.
    int version;
    // Bytes after the name and its closing zero.
    std::size_t tailBytes;
};

TEST(ObjectStreamTest, RecordHeadRoundTripsAtEachVersion) {
    // The versions stand in pairs on both sides of a change in layout: 74 and 73, 48 and 47, 17
    // and 16. From 17 on the tail has room for the 8 bytes of the id, one more byte comes at 48
    // and another at 74. Below 17 a single byte follows the name.
    for (HeadCase c : {HeadCase{105, 10}, HeadCase{74, 10}, HeadCase{73, 9}, HeadCase{48, 9}, HeadCase{47, 8},
                       HeadCase{17, 8}, HeadCase{16, 1}, HeadCase{13, 1}}) {
        SCOPED_TRACE(c.version);
        TestObject object;
        object.setName("door");
        object.setId(0x1122334455667788ull);
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(c.version);
        ASSERT_TRUE(object.writeLevel(out));
        // The 5 is "door" with its closing zero, so a record of version 105 takes 15 bytes and one
        // of version 16 takes 6.
        ASSERT_EQ(bytes.size(), 5 + c.tailBytes);
        // The length is passed because a string made from the literal alone would stop before the
        // zero.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), std::string("door\0", 5));
        // The id starts right behind the name with its lowest byte. Older records are too short to
        // hold it, so for them the name alone is compared.
        if (c.version >= 17) {
            EXPECT_EQ(bytes[5], 0x88);
        }

        TestObject back;
        zv::MemReadStream in(&bytes);
        in.setVersion(c.version);
        ASSERT_TRUE(back.init(in));
        // The reader must stop exactly at the end of the head. One byte too few or too many would
        // shift whatever is read after it.
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
        EXPECT_EQ(back.getName(), "door");
        if (c.version >= 17) {
            EXPECT_EQ(back.getId(), 0x1122334455667788ull);
        }

        // Skipping has to follow the same version rules as reading, so it is tried on the same
        // bytes from the start.
        in.rewind();
        ASSERT_TRUE(zv::Object::skipLevelHeader(in));
    }
}

TEST(ObjectStreamTest, RecordHeadAtCurrentVersionIsIdThenTwoZeros) {
    TestObject object;
    object.setName("a");
    object.setId(1);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(105);
    object.writeLevel(out);
    // The name and its zero take 2 bytes, the id 8 with the lowest first, and two zero bytes end
    // the head, 12 in all.
    EXPECT_EQ(bytes, (zv::ByteArray{'a', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ObjectStreamTest, TruncatedRecordHeadFails) {
    TestObject object;
    object.setName("door");
    zv::ByteArray full;
    zv::MemWriteStream out(&full);
    out.setVersion(105);
    object.writeLevel(out);
    // Tries the 15 lengths from 0 to 14, so the cut falls once at each place: in the name, in the
    // id and in the two closing bytes.
    for (std::size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        zv::ByteArray bytes(full.begin(), full.begin() + static_cast<long>(n));
        zv::MemReadStream in(&bytes);
        in.setName("cut.hab");
        in.setVersion(105);
        // Made anew for each length, so that the message found below belongs to this cut. It must
        // name the stream, which is how a damaged level file can be told from others.
        ErrorListener errors;
        TestObject back;
        EXPECT_FALSE(back.init(in));
        EXPECT_NE(errors.text().find("cut.hab"), std::string::npos);
    }
}

TEST(ObjectStreamTest, SaveStateKeepsLifetimeAndDeleteFlag) {
    // A half holds these three values exactly, so the loaded lifetime can be compared without a
    // tolerance.
    for (float lifetime : {-1.0f, 2.5f, 0.5f}) {
        SCOPED_TRACE(lifetime);
        zv::Ref<TestObject> object = TestObject::make();
        object->setLifetime(lifetime);
        object->postEvent(zv::EventFactory::create(0));
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        ASSERT_TRUE(object->writeState(out));
        // Two bytes count the waiting events, four hold the type of the one event, two the
        // lifetime as a half and one the delete flag.
        ASSERT_EQ(bytes.size(), 2u + 4u + 2u + 1u);

        zv::Ref<TestObject> back = TestObject::make();
        zv::MemReadStream in(&bytes);
        ASSERT_TRUE(back->readState(in));
        EXPECT_EQ(back->getLifetime(), lifetime);
        EXPECT_EQ(back->isDeleteFlagged(), object->isDeleteFlagged());
        EXPECT_EQ(back->eventQueue().size(), 1u);
        // The posted event is never dispatched here. The pending handlers are cleared before the
        // objects are destroyed, so that no later dispatch comes upon them.
        zv::clearPendingEventHandlers();
        worldtest::destroyMadeObjects();
    }
}

// The saved lifetime is the engine's half: a stored exponent of 0 reads as
// if normal (0 is 2^-15) and 31 stays finite, so 70,000 s survives a save.
TEST(ObjectStreamTest, StoredLifetimeIsTheEnginesHalf) {
    // A half stands for (1 + m / 1024) * 2^(e - 15) whatever its exponent e is. For 0x7C46 e is 31
    // and m is 70, which gives 65536 * (1 + 70 / 1024) = 70016.
    struct Case {
        std::uint16_t half;
        float value;
    } cases[] = {{0x0000, std::ldexp(1.0f, -15)},
                 {0x8000, -std::ldexp(1.0f, -15)},
                 {0xBC00, -1.0f},
                 {0x3C00, 1.0f},
                 {0x0004, std::ldexp(1.0f + 4.0f / 1024.0f, -15)},
                 {0x7C46, std::ldexp(1.0f + 70.0f / 1024.0f, 16)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.half);
        // A state without events: two zero bytes for the count, the half with its low byte first,
        // then the delete flag, which is set.
        zv::ByteArray bytes{0, 0, static_cast<std::uint8_t>(c.half & 0xFF),
                            static_cast<std::uint8_t>(c.half >> 8), 1};
        TestObject object;
        zv::MemReadStream in(&bytes);
        ASSERT_TRUE(object.readState(in));
        // The bits are compared, so that a conversion off by the last place of the float is
        // noticed too.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(object.getLifetime()), std::bit_cast<std::uint32_t>(c.value));
        EXPECT_TRUE(object.isDeleteFlagged());
    }
}

// Saved and loaded, a lifetime comes back as the float its half stands for.
TEST(ObjectStreamTest, SavedLifetimesLoadAsTheirHalves) {
    // From 65536 on halves lie 64 apart, so 70000 is stored as 70016, an error of about 0.0002 and
    // within the tolerance. 1e-6 is below the smallest half and comes back as about 3.2e-5. Its
    // tolerance of 0 means that no closeness is asked for, just the value of the stored half.
    struct Case {
        float lifetime;
        std::uint16_t half;
        float tolerance; // relative
    } cases[] = {{70000.0f, 0x7C46, 1e-3f}, {1e-6f, 0x0032, 0.0f}, {-1.0f, 0xBC00, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lifetime);
        TestObject object;
        object.setLifetime(c.lifetime);
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        ASSERT_TRUE(object.writeState(out));
        ASSERT_EQ(bytes.size(), 5u);
        // The half sits behind the two bytes of the event count, low byte first.
        EXPECT_EQ(bytes[2] | (bytes[3] << 8), c.half);
        TestObject back;
        zv::MemReadStream in(&bytes);
        ASSERT_TRUE(back.readState(in));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back.getLifetime()), std::bit_cast<std::uint32_t>(zv::halfToFloat(c.half)));
        // A positive lifetime without a tolerance is left out on purpose, as it may come back
        // changed. The negative one, -1, must come back exactly.
        if (c.tolerance > 0.0f)
            EXPECT_NEAR(back.getLifetime(), c.lifetime, c.lifetime * c.tolerance);
        else if (c.lifetime < 0.0f)
            EXPECT_EQ(back.getLifetime(), c.lifetime);
    }
}

// Every pattern the writer can make reads back to a float it writes again:
// the reader's conversion is the writer's inverse over all 65,536 halves.
TEST(ObjectStreamTest, EveryStoredHalfSurvivesASave) {
    // The loop variable is wider than a half: a 16-bit one would wrap from 0xFFFF to 0 and the
    // loop would not end.
    for (std::uint32_t half = 0; half <= 0xFFFF; ++half) {
        const float value = zv::halfToFloat(static_cast<std::uint16_t>(half));
        ASSERT_EQ(zv::floatToHalf(std::bit_cast<std::uint32_t>(value)), half) << std::hex << half;
    }
    // And through a saved state, for patterns the old reader got wrong.
    for (std::uint16_t half : {0x0004, 0x01E0, 0x7C46, 0xFFFF}) {
        // 0xFFFF would be no number under the usual reading of halves; here it is -131008, an
        // ordinary value that has to be written back as the same two bytes.
        zv::ByteArray bytes{0, 0, static_cast<std::uint8_t>(half & 0xFF), static_cast<std::uint8_t>(half >> 8), 0};
        TestObject object;
        zv::MemReadStream in(&bytes);
        ASSERT_TRUE(object.readState(in));
        zv::ByteArray again;
        zv::MemWriteStream out(&again);
        ASSERT_TRUE(object.writeState(out));
        EXPECT_EQ(again, bytes) << std::hex << half;
    }
}

TEST(ObjectStreamTest, WrittenLifetimeBytesAreTheEnginesHalf) {
    TestObject object; // lifetime -1, not flagged
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    object.writeState(out);
    // -1 as a half is 0xBC00: the sign bit, exponent 15 and no fraction. The low byte comes first,
    // so 0x00 stands before 0xBC.
    EXPECT_EQ(bytes, (zv::ByteArray{0, 0, 0x00, 0xBC, 0}));
}

TEST(ObjectStreamTest, SaveStateWithUnknownEventOrShortStreamFails) {
    // The length is right for one event, a lifetime and a flag, so it is the event type 106 that
    // makes the read fail. The other state ends in the middle of its lifetime.
    zv::ByteArray unknown{1, 0, 106, 0, 0, 0, 0, 0, 0};
    zv::ByteArray cut{0, 0, 0};
    for (zv::ByteArray* bytes : {&unknown, &cut}) {
        ErrorListener errors;
        TestObject object;
        zv::MemReadStream in(bytes);
        EXPECT_FALSE(object.readState(in));
        EXPECT_FALSE(errors.text().empty());
        EXPECT_FALSE(object.isDeleteFlagged());
    }
}

TEST(ObjectTest, MoveAlongAxis) {
    TestObject object;
    zv::Matrix4 m;
    // Rotated: x axis along world z, y axis along world -x, scaled by 2.
    m.setAxes({0, 0, 2, 0}, {-2, 0, 0, 0}, {0, 2, 0, 0}, {1, 2, 3});
    object.setTransform(m);
    // With true the axis is the world's: y goes from 2 to 7 although the object's own y axis
    // points elsewhere.
    object.moveAlongAxis(1, 5.0f, true);
    zv::Vector4 p = object.getPosition();
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 7.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);
    // With false the axis is the object's own. It is (-2, 0, 0) and is brought to length 1 first,
    // so x goes from 1 to -4; with the scale left in it would end at -9.
    object.moveAlongAxis(1, 5.0f, false);
    p = object.getPosition();
    EXPECT_FLOAT_EQ(p.x, -4.0f);
    EXPECT_FLOAT_EQ(p.y, 7.0f);
    EXPECT_FLOAT_EQ(p.w, 1.0f);
}

// Which per-frame lists each list-flag word joins.
struct ListCase {
    // Most of these bits keep an object out of a list it would otherwise join: 0x02 update, 0x04
    // late update, 0x08 visible update, 0x80 physics. 0x40 works the other way and puts it on the
    // everywhere list. The bits of 0x31 change none of the five.
    std::uint16_t flags;
    bool update, late, visible, physics, everywhere;
};

TEST_F(LevelFixture, ListFlagsChooseThePerFrameLists) {
    const ListCase cases[] = {
        {0x00, true, true, true, true, false},    {0x04, true, false, true, true, false},
        {0x02, false, true, true, true, false},   {0x08, true, true, false, true, false},
        {0x80, true, true, true, false, false},   {0x40, true, true, true, true, true},
        {0xFF, false, false, false, false, true}, {0x31, true, true, true, true, false},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.flags);
        zv::Ref<TestObject> object = TestObject::make(c.flags);
        object->addToLevel();
        auto holds = [&](const zv::Array<zv::Object*>& list) {
            for (zv::Object* o : list)
                if (o == object.get())
                    return true;
            return false;
        };
        EXPECT_EQ(holds(level->updateList), c.update);
        EXPECT_EQ(holds(level->lateUpdateList), c.late);
        EXPECT_EQ(holds(level->visibleUpdateList), c.visible);
        EXPECT_EQ(holds(level->physicsList), c.physics);
        EXPECT_EQ(holds(level->everywhereList), c.everywhere);
        // The awake list does not depend on the flags: the object with 0xFF is on it as well.
        EXPECT_TRUE(holds(level->awakeList));
        EXPECT_TRUE(object->isInLevel());
        object->removeFromLevel();
        EXPECT_FALSE(holds(level->updateList) || holds(level->lateUpdateList) ||
                     holds(level->visibleUpdateList) || holds(level->physicsList) ||
                     holds(level->everywhereList) || holds(level->awakeList));
        EXPECT_FALSE(object->isInLevel());
    }
    EXPECT_TRUE(level->allObjects.empty());
}

TEST_F(LevelFixture, AddingTwiceListsOnce) {
    // The flag 0x40 brings the everywhere list into the test, which an object without it would not
    // join.
    zv::Ref<TestObject> object = TestObject::make(0x40);
    object->addToLevel();
    object->addToLevel();
    EXPECT_EQ(level->allObjects.size(), 1u);
    EXPECT_EQ(level->updateList.size(), 1u);
    EXPECT_EQ(level->lateUpdateList.size(), 1u);
    EXPECT_EQ(level->everywhereList.size(), 1u);
    EXPECT_EQ(level->awakeList.size(), 1u);
    object->removeFromLevel();
    EXPECT_EQ(level->updateList.size(), 0u);
    EXPECT_EQ(level->allObjects.size(), 0u);
}

TEST_F(LevelFixture, OneNameForTwoObjects) {
    // The two passes differ in which object leaves first: the one the name no longer leads to, or
    // the one it does.
    for (int removeSecond = 0; removeSecond < 2; ++removeSecond) {
        zv::Ref<TestObject> first = TestObject::make(), second = TestObject::make();
        first->setName("gate");
        second->setName("gate");
        first->addToLevel();
        EXPECT_EQ(level->findObject("gate"), first);
        second->addToLevel();
        EXPECT_EQ(level->findObject("gate"), second);
        (removeSecond ? second : first)->removeFromLevel();
        // A name leads to one object, the one added last. Removing either of the two clears the
        // name, so in the first pass the second object is still in the level but can no longer be
        // found by name.
        EXPECT_TRUE(level->findObject("gate").isNull());
        (removeSecond ? first : second)->removeFromLevel();
    }
}

TEST_F(LevelFixture, LifetimeOutsideAndInsideTheLevel) {
    zv::Ref<TestObject> object = TestObject::make();
    // A lifetime of 0 is over at once: the object is flagged for deletion and the stored lifetime
    // goes back to -1. Outside a level there is no list to enter, so that is made up for when the
    // object is added.
    object->setLifetime(0.0f);
    EXPECT_TRUE(object->isDeleteFlagged());
    EXPECT_FLOAT_EQ(object->getLifetime(), -1.0f);
    EXPECT_TRUE(level->lifetimeList.empty());
    object->addToLevel();
    ASSERT_EQ(level->lifetimeList.size(), 1u);
    EXPECT_EQ(level->lifetimeList[0], object);

    zv::Ref<TestObject> timed = TestObject::make();
    timed->addToLevel();
    timed->setLifetime(2.0f);
    // The second call replaces the time left without listing the object again, so the list holds
    // two entries. Two steps of 0.5 then use up the 1.0 exactly; had the 2.0 remained, the flag
    // would not be set.
    timed->setLifetime(1.0f);
    EXPECT_EQ(level->lifetimeList.size(), 2u);
    timed->countDownLifetime(0.5f);
    EXPECT_FALSE(timed->isDeleteFlagged());
    timed->countDownLifetime(0.5f);
    EXPECT_TRUE(timed->isDeleteFlagged());
}

TEST_F(LevelFixture, DeleteEventSetsTheLifetimeToItsWait) {
    struct Case {
        float wait;
        bool flaggedAtOnce;
        float lifetime;
    };
    for (const Case& c : {Case{0.0f, true, -1.0f}, Case{2.5f, false, 2.5f}}) {
        SCOPED_TRACE(c.wait);
        zv::Ref<TestObject> object = TestObject::make();
        object->addToLevel();
        zv::Ref<zv::DeleteEvent> order(new zv::DeleteEvent);
        order->wait = c.wait;
        object->postEvent(order);
        zv::dispatchPendingEvents();
        // Consumed, and the object is on its way out.
        EXPECT_TRUE(object->eventQueue().empty());
        EXPECT_EQ(object->isDeleteFlagged(), c.flaggedAtOnce);
        EXPECT_FLOAT_EQ(object->getLifetime(), c.lifetime);
        ASSERT_EQ(level->lifetimeList.size(), 1u);
        EXPECT_EQ(level->lifetimeList[0], object);
        object->removeFromLevel();
        // Emptied by hand, so that the next case finds its own object as the single entry.
        level->lifetimeList.clear();
    }
    // Other generic events leave the object's life alone.
    zv::Ref<TestObject> object = TestObject::make();
    object->addToLevel();
    object->postEvent(zv::EventFactory::create(zv::eventActivate));
    zv::dispatchPendingEvents();
    EXPECT_FALSE(object->isDeleteFlagged());
    EXPECT_TRUE(level->lifetimeList.empty());
    object->removeFromLevel();
}

TEST_F(LevelFixture, AwakeMarkFollowsTheFrame) {
    zv::Ref<TestObject> object = TestObject::make();
    object->setAwake(true); // not in a level: nothing
    EXPECT_FALSE(object->isAwake());
    object->addToLevel();
    EXPECT_TRUE(object->isAwake());
    object->setAwake(true);
    EXPECT_EQ(level->awakeList.size(), 1u);
    object->setAwake(false);
    EXPECT_TRUE(level->awakeList.empty());
    object->setAwake(true);
    // The awake mark holds for one frame. Raising the frame count ends it without a call on the
    // object, so something that should stay awake has to be marked again each frame.
    ++zv::worldFrameCount;
    EXPECT_FALSE(object->isAwake());
    object->removeFromLevel();
}

TEST_F(LevelFixture, LevelDestroysItsObjects) {
    zv::Ref<TestObject> object = TestObject::make();
    object->addToLevel();
    zv::Ref<zv::Object> other = level->lookupObject<zv::Object>(object->getName());
    EXPECT_EQ(other, object);
    // The fixture lets go of its own handle to the level before the unload.
    level.release();
    zv::unloadLevel(false);
    EXPECT_TRUE(zv::currentLevel().isNull());
    // Neither handle was reset by the test. Handles turn null when their object is destroyed, so
    // holding one does not keep the object alive past its level.
    EXPECT_TRUE(object.isNull());
    EXPECT_TRUE(other.isNull());
}

class RoomFixture : public LevelFixture {
protected:
    // Makes a room with a square floor from its lowest corner: addRoom(10, 0) covers x 10 to 20
    // and z 0 to 10 with the centre at (15, 2.5, 5).
    zv::Ref<zv::RoomObject> addRoom(float x, float z, float size = 10.0f, std::uint32_t flags = 0) {
        zv::Ref<zv::RoomObject> room = worldtest::adopt(new zv::RoomObject);
        room->boundsMin = zv::Vector4(x, 0, z, 0);
        room->boundsMax = zv::Vector4(x + size, 5, z + size, 0);
        room->centre = zv::Vector4(x + size / 2, 2.5f, z + size / 2, 1);
        zv::Ref<zv::Room> record(new zv::Room);
        record->flags = flags;
        room->setRoom(record);
        room->addToLevel();
        return room;
    }
};

TEST_F(RoomFixture, ObjectsFindTheirRoom) {
    zv::Ref<zv::RoomObject> a = addRoom(0, 0), b = addRoom(10, 0), c = addRoom(0, 10), d = addRoom(10, 10);
    // The four rooms form a square from 0 to 20. The grid is built once they have all joined the
    // level and before an object looks for its room.
    level->buildRoomGrid();
    zv::Ref<TestObject> object = TestObject::make();
    object->centre = zv::Vector4(15, 0, 5, 1);
    object->addToLevel();
    object->updateRooms();
    ASSERT_EQ(object->getRooms().size(), 1u);
    EXPECT_EQ(object->getRooms()[0], b);
    EXPECT_EQ(b->objects.size(), 1u);
    EXPECT_EQ(b->drawnObjects.size(), 1u);

    // Outside every room: an object with rooms keeps them.
    object->centre = zv::Vector4(500, 0, 500, 1);
    object->updateRooms();
    EXPECT_EQ(object->getRooms()[0], b);

    // One without rooms takes the room whose centre is nearest.
    zv::Ref<TestObject> lost = TestObject::make();
    // The distance in x to the centres of a and c is 35 for both. In z it is 1 to c and 11 to a,
    // so c is nearest.
    lost->centre = zv::Vector4(-30, 0, 16, 1);
    lost->addToLevel();
    lost->updateRooms();
    ASSERT_EQ(lost->getRooms().size(), 1u);
    EXPECT_EQ(lost->getRooms()[0], c);

    // Leaving the level undoes the link on both sides: the room drops the object and the object
    // drops its rooms.
    object->removeFromLevel();
    EXPECT_TRUE(b->objects.empty());
    EXPECT_TRUE(object->getRooms().empty());
    lost->removeFromLevel();
    (void)a;
    (void)d;
}

} // namespace
