#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "WorldFixture.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "world/Event.h"
#include "world/EventHandler.h"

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
    {zv::eventDelete, [](zv::Event& e) { dynamic_cast<zv::DeleteEvent&>(e).wait = 3.25f; },
     [](const zv::Event&, const zv::Event& back) {
         EXPECT_EQ(dynamic_cast<const zv::DeleteEvent&>(back).wait, 3.25f);
     }},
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

TEST(EventTest, DeleteEventIsItsWaitAfterTheTypeId) {
    zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventDelete);
    ASSERT_TRUE(event.isValid());
    EXPECT_EQ(dynamic_cast<zv::DeleteEvent&>(*event).wait, 0.0f);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(event->writeWithType(out));
    EXPECT_EQ(bytes, (zv::ByteArray{2, 0, 0, 0, 0, 0, 0, 0}));
    // A body cut inside the wait gives no event.
    ErrorListener errors;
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
    zv::ByteArray bytes{0, 0};
    zv::MemReadStream in(&bytes);
    EXPECT_TRUE(zv::EventFactory::read(in).isNull());
    EXPECT_NE(errors.text().find("file ends"), std::string::npos);
}

} // namespace
