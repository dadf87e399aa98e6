#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "WorldFixture.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "world/Event.h"

namespace {

using worldtest::ErrorListener;

// One row per event class that exists: its id and a way to give every
// stored field a value other than its default. Each new class adds a row.
struct EventCase {
    std::uint32_t type;
    std::function<void(zv::Event&)> fill;
    std::function<void(const zv::Event&, const zv::Event&)> expectSame;
};

const EventCase eventCases[] = {
    {zv::eventActivate, [](zv::Event&) {}, [](const zv::Event&, const zv::Event&) {}},
};

TEST(EventTest, EveryClassRoundTripsAtCurrentVersion) {
    for (const EventCase& c : eventCases) {
        SCOPED_TRACE(c.type);
        zv::Ref<zv::Event> event = zv::EventFactory::create(c.type);
        ASSERT_TRUE(event.isValid());
        EXPECT_EQ(event->getType(), c.type);
        c.fill(*event);

        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(105);
        ASSERT_TRUE(event->writeWithType(out));
        // A marker after the event shows the reader stops exactly at its end.
        zv::writeValue(out, std::uint32_t(0xC0FFEE));

        zv::MemReadStream in(&bytes);
        in.setVersion(105);
        zv::Ref<zv::Event> back = zv::EventFactory::read(in);
        ASSERT_TRUE(back.isValid());
        EXPECT_EQ(back->getType(), c.type);
        c.expectSame(*event, *back);
        std::uint32_t marker = 0;
        ASSERT_TRUE(zv::readValue(in, marker));
        EXPECT_EQ(marker, 0xC0FFEEu);
    }
}

TEST(EventTest, ActivateEventIsTheBareTypeId) {
    zv::Ref<zv::Event> event = zv::EventFactory::create(0);
    ASSERT_TRUE(event.isValid());
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(event->writeWithType(out));
    EXPECT_EQ(bytes, (zv::ByteArray{0, 0, 0, 0}));

    // Naming a target means nothing to an event without one.
    event->setTargetName("Bob");
    bytes.clear();
    ASSERT_TRUE(event->writeWithType(out));
    EXPECT_EQ(bytes.size(), 4u);
}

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
    EXPECT_FALSE(zv::isEventType(106));
    EXPECT_TRUE(zv::isEventType(131));
    EXPECT_TRUE(zv::isEventType(200));
    EXPECT_FALSE(zv::isEventType(233));
    EXPECT_TRUE(zv::isEventType(403));
    EXPECT_FALSE(zv::isEventType(404));
    EXPECT_TRUE(zv::isEventType(500));
}

TEST(EventTest, InteractIsNeverMadeFromANumber) {
    EXPECT_TRUE(zv::EventFactory::create(zv::eventInteract).isNull());
}

TEST(EventTest, TruncatedTypeIdGivesNoEvent) {
    ErrorListener errors;
    zv::ByteArray bytes{0, 0};
    zv::MemReadStream in(&bytes);
    EXPECT_TRUE(zv::EventFactory::read(in).isNull());
    EXPECT_NE(errors.text().find("file ends"), std::string::npos);
}

} // namespace
