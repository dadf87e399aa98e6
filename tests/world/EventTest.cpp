/*
 * Checks the events' stored form, their defaults, the entries they show in the editor and a few
 * rules of their own. The table gives each event type a body size, a function that fills its
 * fields and one that checks them after a round trip. EventFactory creates an event from its id,
 * writeWithType puts that id before the body, and EventFactory::read uses it to pick the class
 * again. The stream's version can change which fields a body holds, so writer and reader must
 * agree on it. Other tests build the bytes by hand to cover old versions, cut streams and ids
 * without a class.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "world/Event.h"
#include "world/EventHandler.h"

namespace {

using worldtest::ErrorListener;

// One row per event class that exists: its id, its body size at the current
// version once filled, and a way to give every stored field a value other
// than its default. Each new class adds a row.
struct EventCase {
    std::uint32_t type;
    // Counts the bytes after the 4-byte type id. A string takes one byte more than its characters,
    // so "dock" adds 5.
    std::size_t bodySize;
    // Both functions take the base class and cast inside, so one table can hold every class.
    std::function<void(zv::Event&)> fill;
    std::function<void(const zv::Event&)> expectFilled;
};

// The cast to a reference throws when the object is of another class, so a factory that makes the
// wrong class fails the test instead of having foreign memory read as fields.
template <class T> T& as(zv::Event& e) {
    return dynamic_cast<T&>(e);
}
template <class T> const T& as(const zv::Event& e) {
    return dynamic_cast<const T&>(e);
}

// Compares exactly, which works because the values passed in are small whole numbers that a float
// holds without rounding.
void expectVector(const zv::Vector4& v, float x, float y, float z, float w) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, w);
}

// For events that are nothing but their type id.
void noFields(zv::Event&) {}
void nothingToCompare(const zv::Event&) {}

// Shared by the plain move and the horse move, which extends it. The numbers all differ, so two
// fields swapped between writing and reading would show.
void fillMove(zv::PlatformMoveEvent& e) {
    e.destination = "dock";
    e.linearSpeed = 3.5f;
    e.secondSpeed = -2.0f;
    e.linearAccel = 0.25f;
    e.angularAccel = 7.0f;
    // Held as a byte but stored as a float, which is why the move's body counts five 4-byte values
    // after the destination.
    e.hugsGround = 1;
}

void expectMove(const zv::PlatformMoveEvent& e) {
    EXPECT_EQ(e.destination, "dock");
    EXPECT_EQ(e.linearSpeed, 3.5f);
    EXPECT_EQ(e.secondSpeed, -2.0f);
    EXPECT_EQ(e.linearAccel, 0.25f);
    EXPECT_EQ(e.angularAccel, 7.0f);
    EXPECT_EQ(e.hugsGround, 1);
}

// Sizes made of several fields are mostly written as sums, so a changed field can be matched to
// its term. A size that no longer fits means that existing streams would not read back.
const EventCase eventCases[] = {
    {zv::eventActivate, 0, noFields, nothingToCompare},
    {zv::eventDeactivate, 0, noFields, nothingToCompare},
    {zv::eventDelete, 4, [](zv::Event& e) { as<zv::DeleteEvent>(e).wait = 3.25f; },
     [](const zv::Event& back) { EXPECT_EQ(as<zv::DeleteEvent>(back).wait, 3.25f); }},
    {zv::eventReset, 0, noFields, nothingToCompare},
    {zv::eventForce, 32,
     [](zv::Event& e) {
         // The 32 bytes are the magnitude (4), three floats for each vector (24), one byte each
         // for frame and mode, and two for the sub-object id. The w values are not stored, so the
         // ones set here equal the defaults.
         auto& f = as<zv::ForceEvent>(e);
         f.magnitude = 12.5f;
         f.direction = {1.0f, -2.0f, 3.0f, 0.0f};
         f.position = {4.0f, 5.0f, -6.0f, 1.0f};
         f.frame = 7;
         f.mode = 5;
         // Too big for one byte, so both bytes of the stored id must survive.
         f.subObjectId = 300;
     },
     [](const zv::Event& back) {
         const auto& f = as<zv::ForceEvent>(back);
         EXPECT_EQ(f.magnitude, 12.5f);
         expectVector(f.direction, 1.0f, -2.0f, 3.0f, 0.0f);
         expectVector(f.position, 4.0f, 5.0f, -6.0f, 1.0f);
         EXPECT_EQ(f.frame, 7);
         EXPECT_EQ(f.mode, 5);
         EXPECT_EQ(f.subObjectId, 300);
     }},
    {zv::eventSoundFade, 5,
     [](zv::Event& e) {
         // Both values differ from the defaults of 3 seconds and 1, so a read that skipped a field
         // would be noticed.
         as<zv::SoundFadeEvent>(e).fadeTime = 0.75f;
         as<zv::SoundFadeEvent>(e).fadesOut = 0;
     },
     [](const zv::Event& back) {
         EXPECT_EQ(as<zv::SoundFadeEvent>(back).fadeTime, 0.75f);
         EXPECT_EQ(as<zv::SoundFadeEvent>(back).fadesOut, 0);
     }},
    {zv::eventDespawn, 0, noFields, nothingToCompare},
    // Only the mode is stored; the formation's own mark comes back clear.
    {zv::eventFormationMode, 4,
     [](zv::Event& e) {
         as<zv::FormationModeEvent>(e).mode = "aim";
         as<zv::FormationModeEvent>(e).fromFormation = 1;
     },
     [](const zv::Event& back) {
         EXPECT_EQ(as<zv::FormationModeEvent>(back).mode, "aim");
         EXPECT_EQ(as<zv::FormationModeEvent>(back).fromFormation, 0);
     }},
    {zv::eventFormationAdvance, 4 + 6 + 4 + 4,
     [](zv::Event& e) {
         // Takes 18 bytes: 4 for the speed mode, 6 for "road1" with its extra byte, and 4 for each
         // threshold.
         auto& a = as<zv::FormationAdvanceEvent>(e);
         a.speedMode = zv::formationSpeedRun;
         a.path = "road1";
         a.engageThreshold = 0.25f;
         a.retreatThreshold = 0.9f;
     },
     [](const zv::Event& back) {
         const auto& a = as<zv::FormationAdvanceEvent>(back);
         // Compared with the plain number, because this is what streams hold: renumbering the
         // constant would change the meaning of stored events.
         EXPECT_EQ(a.speedMode, 3);
         EXPECT_EQ(a.path, "road1");
         EXPECT_EQ(a.engageThreshold, 0.25f);
         EXPECT_EQ(a.retreatThreshold, 0.9f);
     }},
    {zv::eventPlatformMove, 5 + 5 * 4, [](zv::Event& e) { fillMove(as<zv::PlatformMoveEvent>(e)); },
     [](const zv::Event& back) { expectMove(as<zv::PlatformMoveEvent>(back)); }},
    {zv::eventPlatformHorseMove, 5 + 5 * 4 + 5 * 4 + 4,
     [](zv::Event& e) {
         // The 49 bytes are the 25 of the plain move, five floats and "nag" with its extra byte.
         auto& h = as<zv::PlatformHorseMoveEvent>(e);
         fillMove(h);
         h.horseValues[0] = 9.0f;
         h.horseValues[1] = 8.0f;
         h.horseValues[2] = 7.0f;
         h.horseValues[3] = 6.0f;
         h.horseValue5 = 5.0f;
         h.horseText = "nag";
     },
     [](const zv::Event& back) {
         const auto& h = as<zv::PlatformHorseMoveEvent>(back);
         expectMove(h);
         EXPECT_EQ(h.horseValues[0], 9.0f);
         EXPECT_EQ(h.horseValues[1], 8.0f);
         EXPECT_EQ(h.horseValues[2], 7.0f);
         EXPECT_EQ(h.horseValues[3], 6.0f);
         EXPECT_EQ(h.horseValue5, 5.0f);
         EXPECT_EQ(h.horseText, "nag");
     }},
    {zv::eventPlatformHealthSetup, 4 + 1 + 1 + 5,
     [](zv::Event& e) {
         // Takes 11 bytes: a float, two one-byte flags and "boom" with its extra byte. The flags
         // are set to 0 because both default to 1.
         auto& h = as<zv::PlatformHealthSetupEvent>(e);
         h.maxHealth = 250.0f;
         h.startFull = 0;
         h.ignorePlayerDamage = 0;
         h.onDeathTarget = "boom";
     },
     [](const zv::Event& back) {
         const auto& h = as<zv::PlatformHealthSetupEvent>(back);
         EXPECT_EQ(h.maxHealth, 250.0f);
         EXPECT_EQ(h.startFull, 0);
         EXPECT_EQ(h.ignorePlayerDamage, 0);
         EXPECT_EQ(h.onDeathTarget, "boom");
     }},
    {zv::eventPlatformHealthRegen, 4, [](zv::Event& e) { as<zv::PlatformHealthRegenEvent>(e).rate = 1.5f; },
     [](const zv::Event& back) { EXPECT_EQ(as<zv::PlatformHealthRegenEvent>(back).rate, 1.5f); }},
    {zv::eventTriggerRandomActivate, 4 + 5,
     [](zv::Event& e) {
         // Takes 9 bytes: the chance as a float, then "door" with its extra byte.
         as<zv::TriggerRandomActivateEvent>(e).chance = 0.125f;
         as<zv::TriggerRandomActivateEvent>(e).missTarget = "door";
     },
     [](const zv::Event& back) {
         EXPECT_EQ(as<zv::TriggerRandomActivateEvent>(back).chance, 0.125f);
         EXPECT_EQ(as<zv::TriggerRandomActivateEvent>(back).missTarget, "door");
     }},
};

// Takes each row from create through fill, write and read to the comparison. The same bytes are
// then cut at each length inside the body, so a reader that accepted a partly read event would
// fail.
TEST(EventTest, EveryClassRoundTripsAtCurrentVersion) {
    for (const EventCase& c : eventCases) {
        SCOPED_TRACE(c.type);
        zv::Ref<zv::Event> event = zv::EventFactory::create(c.type);
        ASSERT_TRUE(event.isValid());
        EXPECT_EQ(event->getType(), c.type);
        c.fill(*event);

        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        // The table's sizes hold for this version, so the writer and both readers are set to it.
        out.setVersion(105);
        ASSERT_TRUE(event->writeWithType(out));
        EXPECT_EQ(bytes.size(), 4 + c.bodySize);
        // A marker after the event shows the reader stops exactly at its end.
        zv::writeValue(out, std::uint32_t(0xC0FFEE));

        zv::MemReadStream in(&bytes);
        in.setVersion(105);
        zv::Ref<zv::Event> back = zv::EventFactory::read(in);
        ASSERT_TRUE(back.isValid());
        EXPECT_EQ(back->getType(), c.type);
        c.expectFilled(*back);
        std::uint32_t marker = 0;
        ASSERT_TRUE(zv::readValue(in, marker));
        EXPECT_EQ(marker, 0xC0FFEEu);

        // Every cut inside the body gives no event.
        for (std::size_t length = 4; length < 4 + c.bodySize; ++length) {
            // The cuts start after the whole type id, so it is the body that runs out. For a
            // delete event they are 4 to 7 bytes long; an event without a body gets no cut.
            const zv::ByteArray cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            zv::MemReadStream cutIn(&cut);
            cutIn.setVersion(105);
            ErrorListener errors;
            EXPECT_TRUE(zv::EventFactory::read(cutIn).isNull()) << length;
        }
    }
}

// The id of an activate event is 0, so the whole event is four zero bytes.
TEST(EventTest, ActivateEventIsTheBareTypeId) {
    zv::Ref<zv::Event> event = zv::EventFactory::create(0);
    ASSERT_TRUE(event.isValid());
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(event->writeWithType(out));
    EXPECT_EQ(bytes, (zv::ByteArray{0, 0, 0, 0}));

    // Naming a target means nothing to an event without one.
    event->setTargetName("Bob");
    // The stream appends, so the first event is cleared away before the second size is measured.
    bytes.clear();
    ASSERT_TRUE(event->writeWithType(out));
    EXPECT_EQ(bytes.size(), 4u);
}

// Without a class the body's length cannot be known, so the reader must stop right after the id.
// The value written behind it stands for such a body, and tell() staying at 4 shows that it was
// not touched.
TEST(EventTest, UnknownTypeStopsWithItsMessageAndLeavesTheBody) {
    for (std::uint32_t type : {106u, 107u, 100u, 999u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(type);
        ErrorListener errors;
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        zv::writeValue(out, type);
        zv::writeValue(out, std::uint32_t(0x12345678));
        zv::MemReadStream in(&bytes);
        EXPECT_TRUE(zv::EventFactory::read(in).isNull());
        EXPECT_EQ(errors.text(), "Unknown event type! Type was: " + std::to_string(type) + "\n");
        EXPECT_EQ(in.tell(), 4);
        // Creating by number is silent.
        EXPECT_TRUE(zv::EventFactory::create(type).isNull());
    }
    // Being an event type is a separate question from having a class to create: 200 is one, yet
    // the factory makes nothing from it.
    EXPECT_FALSE(zv::isEventType(106));
    EXPECT_TRUE(zv::isEventType(131));
    EXPECT_TRUE(zv::isEventType(200));
    EXPECT_FALSE(zv::isEventType(233));
    EXPECT_TRUE(zv::isEventType(403));
    EXPECT_FALSE(zv::isEventType(404));
    EXPECT_TRUE(zv::isEventType(500));
}

TEST(EventTest, DeleteEventIsItsWaitAfterTheTypeId) {
    zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventDelete);
    ASSERT_TRUE(event.isValid());
    EXPECT_EQ(dynamic_cast<zv::DeleteEvent&>(*event).wait, 0.0f);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(event->writeWithType(out));
    // Id 2 with its low byte first, then the wait of 0 as a float.
    EXPECT_EQ(bytes, (zv::ByteArray{2, 0, 0, 0, 0, 0, 0, 0}));
    // A body cut inside the wait gives no event.
    ErrorListener errors;
    // Seven of the eight bytes: the id is whole and the wait lacks its last byte, so the message
    // can name type 2.
    const zv::ByteArray cut(bytes.begin(), bytes.end() - 1);
    zv::MemReadStream in(&cut);
    EXPECT_TRUE(zv::EventFactory::read(in).isNull());
    EXPECT_NE(errors.text().find("file ends inside an event of type 2"), std::string::npos);
}

// The interact event is a real event type, made only by the player's use
// action: a number never makes one, and a stream that names it is read as
// any id without a class is, stopping before the body.
TEST(EventTest, InteractIsNeverMadeFromANumber) {
    EXPECT_TRUE(zv::isEventType(zv::eventInteract));
    EXPECT_TRUE(zv::EventFactory::create(zv::eventInteract).isNull());

    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    zv::writeValue(out, std::uint32_t(zv::eventInteract));
    zv::writeValue(out, std::uint32_t(0x12345678));
    zv::MemReadStream in(&bytes);
    ErrorListener errors;
    EXPECT_TRUE(zv::EventFactory::read(in).isNull());
    EXPECT_EQ(errors.text(), "Unknown event type! Type was: 200\n");
    EXPECT_EQ(in.tell(), 4);

    // A saved queue holding one cannot be read on.
    zv::ByteArray queue;
    zv::MemWriteStream queueOut(&queue);
    // The count promises two events. The delete event, with its wait of 0.5, is complete, but the
    // interact id behind it has no class and fails the whole read.
    zv::writeValue(queueOut, std::uint16_t(2));
    zv::writeValue(queueOut, std::uint32_t(zv::eventDelete));
    zv::writeValue(queueOut, 0.5f);
    zv::writeValue(queueOut, std::uint32_t(zv::eventInteract));
    zv::MemReadStream queueIn(&queue);
    zv::EventHandler handler;
    EXPECT_FALSE(handler.readEventQueue(queueIn));
}

TEST(EventTest, TruncatedTypeIdGivesNoEvent) {
    ErrorListener errors;
    // Two of the four id bytes. The error must speak of the file's end, not of an unknown type
    // made up from half an id.
    zv::ByteArray bytes{0, 0};
    zv::MemReadStream in(&bytes);
    EXPECT_TRUE(zv::EventFactory::read(in).isNull());
    EXPECT_NE(errors.text().find("file ends"), std::string::npos);
}

// Defaults the level editor and scripts rely on when they create an event.
TEST(EventTest, CreatedEventsCarryTheirDefaults) {
    // Each created event stays in a local reference, because the reference to its class taken on
    // the next line points into it.
    const auto force = zv::EventFactory::create(zv::eventForce);
    const auto& f = as<zv::ForceEvent>(*force);
    EXPECT_EQ(f.magnitude, 0.0f);
    // The direction has w 0 and the position w 1. Streams carry only x, y and z, so a loaded force
    // gets its w values from here.
    expectVector(f.direction, 0.0f, 0.0f, 1.0f, 0.0f);
    expectVector(f.position, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(f.frame, 0);
    EXPECT_EQ(f.mode, 0);
    EXPECT_EQ(f.subObjectId, -1);

    const auto fade = zv::EventFactory::create(zv::eventSoundFade);
    EXPECT_EQ(as<zv::SoundFadeEvent>(*fade).fadeTime, 3.0f);
    EXPECT_EQ(as<zv::SoundFadeEvent>(*fade).fadesOut, 1);

    const auto move = zv::EventFactory::create(zv::eventPlatformMove);
    const auto& m = as<zv::PlatformMoveEvent>(*move);
    EXPECT_EQ(m.linearSpeed, 10.0f);
    EXPECT_EQ(m.secondSpeed, 10.0f);
    EXPECT_EQ(m.linearAccel, 1.0f);
    EXPECT_EQ(m.angularAccel, 1.0f);
    EXPECT_EQ(m.hugsGround, 0);

    // The horse move sets its own values over those of the plain move: speed 28 instead of 10 and
    // linear acceleration 20 instead of 1, while the second speed stays at 10.
    const auto horse = zv::EventFactory::create(zv::eventPlatformHorseMove);
    const auto& h = as<zv::PlatformHorseMoveEvent>(*horse);
    EXPECT_EQ(h.linearSpeed, 28.0f);
    EXPECT_EQ(h.secondSpeed, 10.0f);
    EXPECT_EQ(h.linearAccel, 20.0f);
    EXPECT_EQ(h.horseValues[0], 1.3f);
    EXPECT_EQ(h.horseValues[3], 8.0f);
    EXPECT_EQ(h.horseValue5, 2.5f);

    // Both flags start set, so an event that is created and not edited starts at full health and
    // ignores the player's damage.
    const auto setup = zv::EventFactory::create(zv::eventPlatformHealthSetup);
    EXPECT_EQ(as<zv::PlatformHealthSetupEvent>(*setup).maxHealth, 1.0f);
    EXPECT_EQ(as<zv::PlatformHealthSetupEvent>(*setup).startFull, 1);
    EXPECT_EQ(as<zv::PlatformHealthSetupEvent>(*setup).ignorePlayerDamage, 1);

    const auto advance = zv::EventFactory::create(zv::eventFormationAdvance);
    EXPECT_EQ(as<zv::FormationAdvanceEvent>(*advance).engageThreshold, 0.0f);
    EXPECT_EQ(as<zv::FormationAdvanceEvent>(*advance).retreatThreshold, 0.5f);

    const auto random = zv::EventFactory::create(zv::eventTriggerRandomActivate);
    EXPECT_EQ(as<zv::TriggerRandomActivateEvent>(*random).chance, 0.5f);
}

// Pins the byte positions. The magnitude and two vectors of three floats fill bytes 0 to 27, so
// the frame lands at 28, the mode at 29 and the sub-object id at 30 and 31.
TEST(EventTest, ForceEventStoresItsCodesInBytesAndTheSubObjectAsI16) {
    zv::ForceEvent force;
    force.frame = 6;
    force.mode = 3;
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    // Calls write directly, so there is no type id in front and the offsets count from the start
    // of the body.
    ASSERT_TRUE(force.write(out));
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(bytes[28], 6);
    EXPECT_EQ(bytes[29], 3);
    // The default id of -1 is FF FF as a signed 16-bit number. Reading it back must extend the
    // sign, or it would turn into 65535.
    EXPECT_EQ(bytes[30], 0xFF);
    EXPECT_EQ(bytes[31], 0xFF);
    zv::ForceEvent back;
    // Moved off its default, so that the -1 checked below can only come from the stream.
    back.subObjectId = 4;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(back.subObjectId, -1);
}

// Hugs Ground arrived with version 94: older moves carry one float fewer,
// and the stored float means true only above one half.
TEST(EventTest, PlatformMoveHugsGroundByVersionAndValue) {
    // withFloat says whether the hand-made bytes carry the Hugs Ground value, stored is that
    // value, and expected is the flag it should become.
    struct Case {
        int version;
        bool withFloat;
        float stored;
        std::uint8_t expected;
    };
    for (const Case& c : {Case{93, false, 0.0f, 0}, Case{94, true, 0.5f, 0}, Case{94, true, 0.51f, 1},
                          Case{105, true, 1.0f, 1}, Case{105, true, 0.0f, 0}}) {
        SCOPED_TRACE(c.version);
        SCOPED_TRACE(c.stored);
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        // Lays out a horse move by hand: id, destination, four floats, the Hugs Ground float if
        // there is one, five horse floats and the text. If the reader looked for the extra float
        // at version 93, it would take 5 as Hugs Ground and horseValues would start at 6.
        zv::writeValue(out, std::uint32_t(zv::eventPlatformHorseMove));
        zv::writeString(out, "far");
        for (float v : {1.0f, 2.0f, 3.0f, 4.0f})
            zv::writeValue(out, v);
        if (c.withFloat)
            zv::writeValue(out, c.stored);
        for (float v : {5.0f, 6.0f, 7.0f, 8.0f, 9.0f})
            zv::writeValue(out, v);
        zv::writeString(out, "tail");
        zv::MemReadStream in(&bytes);
        in.setVersion(c.version);
        zv::Ref<zv::Event> event = zv::EventFactory::read(in);
        ASSERT_TRUE(event.isValid());
        const auto& h = as<zv::PlatformHorseMoveEvent>(*event);
        EXPECT_EQ(h.destination, "far");
        // The last float before the optional one; the horse values checked below are the first
        // after it.
        EXPECT_EQ(h.angularAccel, 4.0f);
        EXPECT_EQ(h.hugsGround, c.expected);
        EXPECT_EQ(h.horseValues[0], 5.0f);
        EXPECT_EQ(h.horseValue5, 9.0f);
        EXPECT_EQ(h.horseText, "tail");
        // Nothing may be left over, since in a queue the next event's id starts right here.
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));

        // Written at the stream's version, the move reads back the same.
        zv::ByteArray again;
        zv::MemWriteStream againOut(&again);
        againOut.setVersion(c.version);
        ASSERT_TRUE(event->writeWithType(againOut));
        // The flag keeps only 0 or 1, so a stored 0.5 is written back as 0 and 0.51 as 1. Only a
        // stored 0 or 1 returns byte for byte; for the others just the length can match.
        if (c.stored == 0.0f || c.stored == 1.0f)
            EXPECT_EQ(again, bytes);
        else
            EXPECT_EQ(again.size(), bytes.size());
    }
}

// What the editor shows, in order: the form edits these fields in place.
struct RecordingForm : zv::EventForm {
    // One line for each call, made of the entry's kind and its label, so order, kind and wording
    // are compared together as plain text. The field pointers go unused, so describing an event to
    // this form does not change it.
    std::vector<std::string> entries;
    void addVector(zv::Vector4*, const char* label) override { entries.push_back(std::string("vector ") + label); }
    void addString(std::string*, const char* label, int) override { entries.push_back(std::string("string ") + label); }
    void addBool(std::uint8_t*, const char* label) override { entries.push_back(std::string("bool ") + label); }
    void addInt(std::int32_t*, const char* label) override { entries.push_back(std::string("int ") + label); }
    void addFloat(float*, const char* label) override { entries.push_back(std::string("float ") + label); }
    void addHelp(const char*) override { entries.push_back("help"); }
    void markObjectName(std::string*) override { entries.push_back("object"); }
    // Records the codes after the label but not their texts, so a choice reads like "choice Speed
    // Mode 1 2 3".
    void addChoice(std::int32_t* field, const char* label, const char* const* labels,
                   const std::int32_t* codes) override {
        std::string entry = std::string("choice ") + label;
        // No count is passed: an empty label ends the list, and codes runs in step with labels.
        // Both arrays must therefore keep the same order, and labels needs its empty end or the
        // loop would run past it.
        for (int i = 0; labels[i][0] != '\0'; ++i)
            entry.append(" ").append(std::to_string(codes[i]));
        entries.push_back(entry);
        (void)field;
    }
};

TEST(EventTest, EditorEntriesComeInTheirOrder) {
    using Entries = std::vector<std::string>;
    // An entry's place in the list is part of the check, so moving a field in describe fails even
    // when all the entries are still there.
    struct Case {
        std::uint32_t type;
        Entries entries;
    };
    // The lists follow what the editor shows, not what a stream holds. The horse move also stores
    // a second speed, five horse values and a text, none of which has an entry.
    const Case cases[] = {
        {zv::eventForce,
         {"choice Frame of Reference 4 5 6 0 1 2 7 3", "help", "choice Mode 0 1 3 5 2 4", "int Sub-Object ID",
          "float Magnitude", "vector Direction", "vector Position"}},
        {zv::eventSoundFade, {"float Fade Time", "bool Fades Out"}},
        {zv::eventFormationMode, {"string Formation Mode", "help"}},
        {zv::eventFormationAdvance,
         {"string Path", "object", "choice Speed Mode 1 2 3", "float Engage Threshold", "float Retreat Threshold"}},
        {zv::eventPlatformHorseMove,
         {"help", "string Destination", "object", "float Linear Speed", "float Linear Accel", "float Angular Accel",
          "bool Hugs Ground", "help"}},
        {zv::eventPlatformHealthSetup,
         {"float Max Health", "bool Start w/ Full Health", "bool Ignore Player Damage", "string \"On Death\" Target",
          "object"}},
        {zv::eventPlatformHealthRegen, {"float Health Reneration Rate (pts/sec)"}},
        {zv::eventTriggerRandomActivate, {"float Chance to Fire (0 to 1)", "string Activate On Missed Fire"}},
        {zv::eventReset, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A new form for each row, so entries do not pile up from one event to the next.
        RecordingForm form;
        // The event lives only until the end of this statement. That is enough, because the form
        // has copied the labels into strings of its own.
        zv::EventFactory::create(c.type)->describe(form);
        EXPECT_EQ(form.entries, c.entries);
    }
}

// The event fires when the draw is not above the chance, and a tie fires. A chance of 1 therefore
// fires on a draw of exactly 1, and a chance of 0 still fires on a draw of exactly 0.
TEST(EventTest, RandomActivateFiresWhenTheChanceReachesTheDraw) {
    zv::TriggerRandomActivateEvent e;
    e.chance = 1.0f;
    for (float draw : {0.0f, 0.5f, 1.0f})
        EXPECT_TRUE(e.firesOn(draw));
    e.chance = 0.0f;
    EXPECT_TRUE(e.firesOn(0.0f));
    EXPECT_FALSE(e.firesOn(1e-7f));
    e.chance = 0.5f;
    EXPECT_TRUE(e.firesOn(0.5f));
    // The draw sits just over the chance, so a comparison with some tolerance would fail here.
    EXPECT_FALSE(e.firesOn(0.50001f));
}

TEST(EventTest, AFormationModeIsStoredWithOnlyTheCapitalsAToZLowerCased) {
    // The characters @ and [ stand directly before A and after Z in ASCII, so they catch a range
    // that is one too wide. The bytes C3 84 form one capital letter in UTF-8 and must stay as they
    // are while the "IM" after them is lowered.
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {
        {"VOLLEY", "volley"},
        {"FireAtWill", "fireatwill"},
        {"aim", "aim"},
        {"Fire-At_Will 2[Z]@", "fire-at_will 2[z]@"},
        {"\xC3\x84IM", "\xC3\x84im"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        zv::FormationModeEvent e;
        // The lowering happens in setMode, so the text goes through it here instead of being
        // assigned to mode.
        e.setMode(c.given);
        EXPECT_EQ(e.mode, c.stored);
    }
}

} // namespace
