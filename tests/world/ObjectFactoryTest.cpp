// The level object factory: unknown and retired kinds, and the shape every
// class's level factory follows.

#include "world/ObjectFactory.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "WorldFixture.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "world/Event.h"

namespace {

using zv::ByteArray;
using zv::Ref;

using zv::test::LogCapture;

// A version-105 record head as the retired kinds hold it: name, 8-byte id.
ByteArray retiredRecord(int bodyBytes, const std::string& trailing, bool withTrailing) {
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    zv::writeString(out, "old");
    zv::writeValue(out, std::uint64_t(0x1122334455667788));
    for (int i = 0; i < bodyBytes; ++i)
        zv::writeValue(out, std::uint8_t(0xAB));
    if (withTrailing)
        zv::writeString(out, trailing);
    return bytes;
}

// The second line names the kind made last, when other tests of this
// program made one; each unknown kind is left unread.
TEST(ObjectFactory, UnknownKindsAreReportedOnBothChannelsAndLeftUnread) {
    const zv::ObjectKind last = zv::lastCreatedObjectKind();
    const ByteArray bytes(16, 0x55);
    for (zv::ObjectKind kind : {0, 2, 8, 13, 23, 34, 39, 42, 46}) {
        SCOPED_TRACE(kind);
        zv::MemReadStream in(&bytes);
        in.setVersion(105);
        LogCapture errors(zv::errorLog);
        LogCapture loads(zv::loadLog);
        EXPECT_TRUE(zv::createLevelObject(kind, in).isNull());
        std::string expected = "Level: dont recognize object of type " + std::to_string(kind) + "\n";
        if (last >= 0)
            expected += "Level: last successfully loaded type: " + std::to_string(last) + "\n";
        EXPECT_EQ(errors.text(), expected);
        EXPECT_EQ(loads.text(), expected);
        EXPECT_EQ(in.tell(), 0);
    }
    EXPECT_EQ(zv::lastCreatedObjectKind(), last);
}

TEST(ObjectFactory, RetiredKindsAreReadPastExactly) {
    struct Case {
        zv::ObjectKind kind;
        ByteArray record;
    };
    for (const Case& c : {Case{11, retiredRecord(18, "", false)}, Case{38, retiredRecord(92, "x", true)}}) {
        SCOPED_TRACE(c.kind);
        ByteArray bytes = c.record;
        zv::MemWriteStream out(&bytes);
        zv::writeValue(out, std::uint32_t(0x0B00B1E5));
        zv::MemReadStream in(&bytes);
        in.setVersion(105);
        LogCapture errors(zv::errorLog);
        EXPECT_TRUE(zv::createLevelObject(c.kind, in).isNull());
        EXPECT_EQ(errors.text(), "");
        EXPECT_EQ(in.tell(), static_cast<int>(c.record.size()));
        std::uint32_t next = 0;
        ASSERT_TRUE(zv::readValue(in, next));
        EXPECT_EQ(next, 0x0B00B1E5u);
    }
}

TEST(ObjectFactory, TruncatedRetiredRecordIsLoggedWithTheFileName) {
    for (zv::ObjectKind kind : {11, 38}) {
        const ByteArray whole = kind == 11 ? retiredRecord(18, "", false) : retiredRecord(92, "x", true);
        for (std::size_t length = 0; length < whole.size(); ++length) {
            SCOPED_TRACE(length);
            const ByteArray cut(whole.begin(), whole.begin() + length);
            zv::MemReadStream in(&cut);
            in.setVersion(105);
            in.setName("cut.hab");
            LogCapture errors(zv::errorLog);
            EXPECT_TRUE(zv::createLevelObject(kind, in).isNull());
            EXPECT_NE(errors.text().find("cut.hab"), std::string::npos);
        }
    }
}

// The factory pattern: a read object holds one handle to itself and the
// caller the other; a failed read leaves nothing alive.
TEST(ObjectFactory, LevelFactoryPatternKeepsTheObjectsOwnHandle) {
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(105);
    {
        Ref<worldtest::TestObject> source(new worldtest::TestObject);
        source->setName("crate");
        source->writeLevel(out);
    }
    zv::MemReadStream in(&bytes);
    in.setVersion(105);
    Ref<worldtest::TestObject> made = zv::makeFromLevel<worldtest::TestObject>(in);
    ASSERT_TRUE(made.isValid());
    EXPECT_EQ(made->getName(), "crate");
    EXPECT_EQ(made.useCount(), 2);
    EXPECT_EQ(made->getHandle().get(), made.get());
    made.deleteObject();

    const ByteArray cut(bytes.begin(), bytes.begin() + 3);
    zv::MemReadStream shortIn(&cut);
    shortIn.setVersion(105);
    worldtest::ErrorListener errors;
    EXPECT_TRUE(zv::makeFromLevel<worldtest::TestObject>(shortIn).isNull());
}

// An object whose record carries an event after its head, as trigger
// connections store theirs.
class EventCarrier : public worldtest::TestObject {
public:
    bool init(zv::FileReadStream& in) override {
        if (!Object::init(in))
            return false;
        event = zv::EventFactory::read(in);
        return event.isValid();
    }
    zv::Ref<zv::Event> event;
};

// An event id without a class inside a record fails that record: the body
// after the id is unknown, so the loader is told to stop rather than read the
// next kind from inside it.
TEST(ObjectFactory, UnknownEventInsideARecordMarksItUnreadable) {
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(105);
    {
        Ref<worldtest::TestObject> source(new worldtest::TestObject);
        source->writeLevel(out);
    }
    zv::writeValue(out, std::uint32_t(106));
    zv::writeValue(out, std::uint32_t(0x2A));

    zv::MemReadStream in(&bytes);
    in.setVersion(105);
    worldtest::ErrorListener errors;
    EXPECT_TRUE(zv::makeFromLevel<EventCarrier>(in).isNull());
    EXPECT_TRUE(zv::lastLevelRecordUnreadable());
    EXPECT_EQ(errors.text(), "Unknown event type! Type was: 106\n");

    // A known event reads through and leaves no mark once the next record
    // starts.
    ByteArray retired = retiredRecord(18, "", false);
    zv::MemReadStream retiredIn(&retired);
    retiredIn.setVersion(105);
    EXPECT_TRUE(zv::createLevelObject(11, retiredIn).isNull());
    EXPECT_FALSE(zv::lastLevelRecordUnreadable());

    bytes.resize(bytes.size() - 8);
    zv::MemWriteStream good(&bytes);
    zv::EventFactory::create(zv::eventForce)->writeWithType(good);
    zv::MemReadStream goodIn(&bytes);
    goodIn.setVersion(105);
    Ref<EventCarrier> made = zv::makeFromLevel<EventCarrier>(goodIn);
    ASSERT_TRUE(made.isValid());
    EXPECT_EQ(made->event->getType(), zv::eventForce);
    EXPECT_FALSE(zv::lastLevelRecordUnreadable());
    EXPECT_EQ(goodIn.tell(), static_cast<int>(bytes.size()));
    made.deleteObject();
}

} // namespace
