/*
 * Checks how handlers queue events, how a dispatch pass walks the global list of handlers with
 * events waiting, and how a queue is written and read back. A handler joins the list when an event
 * is posted to it or a queue is read into it, and leaves when its queue runs empty or it is
 * destroyed. Recorder notes what it is offered and can keep an event or run an action in the
 * middle of a pass, which lets the tests post to handlers or destroy them during dispatch.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "WorldFixture.h"
#include "core/Stream.h"
#include "world/EventHandler.h"

namespace {

// Records what it is offered; the policy decides whether it consumes.
class Recorder : public zv::EventHandler {
public:
    // The event is recorded first, so seen already counts this offer when keep is asked. Returning
    // false leaves the event in the queue for the next pass; otherwise the base class gives the
    // answer.
    bool handleEvent(zv::Ref<zv::Event> event, std::uint32_t type) override {
        seen.push_back(event.get());
        (void)type;
        if (onHandle)
            onHandle(event.get());
        if (keep && keep(event.get()))
            return false;
        return zv::EventHandler::handleEvent(std::move(event), type);
    }
    // Raw pointers, used only for comparison and counting, so they may outlive the events they
    // point to.
    std::vector<zv::Event*> seen;
    std::function<bool(zv::Event*)> keep;
    std::function<void(zv::Event*)> onHandle;
};

// Counts matches instead of stopping at the first, so a handler listed twice fails as surely as
// one not listed.
bool isListed(const zv::EventHandler* handler) {
    int n = 0;
    for (zv::EventHandler* h : zv::pendingEventHandlers)
        n += (h == handler);
    return n == 1;
}

class EventHandlerTest : public ::testing::Test {
protected:
    // The list is global; clearing it keeps one test's leftovers out of the next.
    void TearDown() override { zv::clearPendingEventHandlers(); }
    static zv::Ref<zv::Event> activate() { return zv::EventFactory::create(zv::eventActivate); }
};

// Three posts list the handler once, and nothing is offered until the dispatch. The final use
// count of 1 shows that the queue has let go of its reference.
TEST_F(EventHandlerTest, QueuedEventsAreOfferedOnceInPostingOrder) {
    Recorder r;
    zv::Ref<zv::Event> a = activate(), b = activate(), c = activate();
    r.postEvent(a);
    r.postEvent(b);
    r.postEvent(c);
    EXPECT_EQ(zv::pendingEventHandlers.size(), 1u);
    EXPECT_TRUE(r.seen.empty());
    zv::dispatchPendingEvents();
    EXPECT_EQ(r.seen, (std::vector<zv::Event*>{a.get(), b.get(), c.get()}));
    EXPECT_TRUE(r.eventQueue().empty());
    EXPECT_EQ(zv::pendingEventHandlers.size(), 0u);
    EXPECT_EQ(a.useCount(), 1);
}

TEST_F(EventHandlerTest, KeptEventComesAgainAheadOfLaterOnes) {
    Recorder r;
    zv::Ref<zv::Event> a = activate(), b = activate();
    // True only on the first offer of a, when seen holds one entry. The second offer goes through.
    r.keep = [&](zv::Event* e) { return e == a.get() && r.seen.size() == 1; };
    r.postEvent(a);
    zv::dispatchPendingEvents();
    EXPECT_TRUE(isListed(&r));
    r.postEvent(b);
    EXPECT_TRUE(isListed(&r));
    zv::dispatchPendingEvents();
    EXPECT_EQ(r.seen, (std::vector<zv::Event*>{a.get(), a.get(), b.get()}));
    EXPECT_FALSE(isListed(&r));
}

TEST_F(EventHandlerTest, EventPostedToOtherHandlersDuringDispatch) {
    // B joins the list during the pass: handled in the same frame.
    Recorder a, b;
    zv::Ref<zv::Event> first = activate(), relayed = activate();
    // A is the only handler listed when the pass starts, so B joins behind it and is still to
    // come.
    a.onHandle = [&](zv::Event*) { b.postEvent(relayed); };
    a.postEvent(first);
    zv::dispatchPendingEvents();
    EXPECT_EQ(b.seen, (std::vector<zv::Event*>{relayed.get()}));
}

TEST_F(EventHandlerTest, EventPostedToAHandlerTheFrameHasPassedWaitsOneFrame) {
    // B stays listed ahead of A (it keeps an event), so the pass has gone by
    // it when A posts; one listed behind A is handled in the same frame.
    Recorder b, a, c;
    zv::Ref<zv::Event> held = activate(), first = activate(), toB = activate(), toC = activate();
    // Holding this event keeps B on the list, ahead of A, after its turn is over.
    b.keep = [&](zv::Event* e) { return e == held.get(); };
    a.onHandle = [&](zv::Event*) {
        b.postEvent(toB);
        c.postEvent(toC);
    };
    b.postEvent(held);
    a.postEvent(first);
    zv::dispatchPendingEvents();
    EXPECT_EQ(b.seen, (std::vector<zv::Event*>{held.get()}));
    EXPECT_EQ(c.seen, (std::vector<zv::Event*>{toC.get()}));
    // Without the policy B takes everything on the next pass: held for the second time, then toB,
    // which was queued behind it.
    b.keep = nullptr;
    zv::dispatchPendingEvents();
    EXPECT_EQ(b.seen, (std::vector<zv::Event*>{held.get(), held.get(), toB.get()}));
    EXPECT_TRUE(zv::pendingEventHandlers.empty());
}

// An event a handler posts to itself waits for the next pass. The handler must stay listed
// although its first event was consumed, or the new one would sit in the queue with nobody to
// dispatch it.
TEST_F(EventHandlerTest, EventPostedToItselfDuringDispatchIsNotLost) {
    Recorder r;
    zv::Ref<zv::Event> first = activate(), again = activate();
    r.onHandle = [&](zv::Event* e) {
        if (e == first.get())
            r.postEvent(again);
    };
    r.postEvent(first);
    zv::dispatchPendingEvents();
    EXPECT_EQ(r.seen.size(), 1u);
    ASSERT_EQ(r.eventQueue().size(), 1u);
    EXPECT_TRUE(isListed(&r));
    zv::dispatchPendingEvents();
    EXPECT_EQ(r.seen, (std::vector<zv::Event*>{first.get(), again.get()}));
    EXPECT_FALSE(isListed(&r));
}

// The list holds plain pointers, so a destroyed handler has to take itself off, or the next pass
// would call a dead object.
TEST_F(EventHandlerTest, DestroyedHandlerLeavesTheList) {
    Recorder keepAlive;
    keepAlive.postEvent(activate());
    {
        Recorder doomed;
        doomed.postEvent(activate());
        EXPECT_EQ(zv::pendingEventHandlers.size(), 2u);
    }
    EXPECT_EQ(zv::pendingEventHandlers.size(), 1u);
    EXPECT_TRUE(isListed(&keepAlive));
}

TEST_F(EventHandlerTest, HandlerDestroyedDuringThePassBehindItsPosition) {
    // A destroys B, listed before it: C moves into B's place, which the pass
    // has passed, and is dispatched on the next frame.
    auto b = std::make_unique<Recorder>();
    Recorder a, c;
    // B keeps its event so that it is still listed when A's turn comes and destroys it.
    b->keep = [](zv::Event*) { return true; };
    b->postEvent(activate());
    a.onHandle = [&](zv::Event*) { b.reset(); };
    a.postEvent(activate());
    c.postEvent(activate());
    zv::dispatchPendingEvents();
    EXPECT_TRUE(c.seen.empty());
    EXPECT_TRUE(isListed(&c));
    zv::dispatchPendingEvents();
    EXPECT_EQ(c.seen.size(), 1u);
    EXPECT_TRUE(zv::pendingEventHandlers.empty());
}

// The stored form is a 16-bit count, low byte first, then the events. An empty queue is two zero
// bytes; three activate events take 2 + 3 * 4 = 14.
TEST_F(EventHandlerTest, QueueStreamFormRoundTrips) {
    Recorder r;
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(r.writeEventQueue(out));
    EXPECT_EQ(bytes, (zv::ByteArray{0, 0}));

    for (int i = 0; i < 3; ++i)
        r.postEvent(activate());
    // The stream appends to this array, so it is emptied before the second write.
    bytes.clear();
    ASSERT_TRUE(r.writeEventQueue(out));
    EXPECT_EQ(bytes.size(), 2u + 3u * 4u);
    EXPECT_EQ(bytes[0], 3);

    Recorder back;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(back.readEventQueue(in));
    EXPECT_EQ(back.eventQueue().size(), 3u);
    // Reading must list the handler as posting does, or loaded events would not be dispatched.
    EXPECT_TRUE(isListed(&back));
}

TEST_F(EventHandlerTest, QueueRecordSizesFollowTheEventData) {
    // A delete event carries its 4-byte wait after the type id.
    Recorder r;
    r.postEvent(activate());
    r.postEvent(zv::EventFactory::create(zv::eventDelete));
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(r.writeEventQueue(out));
    EXPECT_EQ(bytes.size(), 2u + 4u + (4u + 4u));
}

TEST_F(EventHandlerTest, OverlongQueueWritesItsFirst65535EventsWithAWarning) {
    // The longest queue a stream holds, read in one go (queued one by one,
    // the array's growth would move it thousands of times), then two more
    // events: 65537 in all.
    zv::Ref<zv::Event> shared = activate();
    zv::ByteArray longest;
    zv::MemWriteStream full(&longest);
    // 65535 is the largest count 16 bits can hold. Cut down to 16 bits, the full 65537 would be
    // stored as 1.
    zv::writeValue(full, std::uint16_t(0xFFFF));
    for (int i = 0; i < 0xFFFF; ++i)
        ASSERT_TRUE(shared->writeWithType(full));
    Recorder r;
    zv::MemReadStream filled(&longest);
    ASSERT_TRUE(r.readEventQueue(filled));
    r.queueEvent(shared);
    // A delete event takes 8 bytes rather than 4, so the size check below would also show if this
    // last one had been written.
    zv::Ref<zv::Event> last = zv::EventFactory::create(zv::eventDelete);
    r.queueEvent(last);
    zv::test::LogCapture warnings(zv::warningLog);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(r.writeEventQueue(out));
    EXPECT_EQ(bytes.size(), 2u + 65535u * 4u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_NE(warnings.text().find("65537"), std::string::npos);

    Recorder back;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(back.readEventQueue(in));
    EXPECT_EQ(back.eventQueue().size(), 65535u);
}

// The second id is 0, an activate event. A reader that carried on after 106 would queue it, so the
// empty queue proves that it stopped.
TEST_F(EventHandlerTest, UnknownEventInAQueueFailsTheRead) {
    // Two events: an unknown id (its body's length is unknown), then one
    // that must not be read from the wrong place.
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    zv::writeValue(out, std::uint16_t(2));
    zv::writeValue(out, std::uint32_t(106));
    zv::writeValue(out, std::uint32_t(0));
    worldtest::ErrorListener errors;
    Recorder r;
    zv::MemReadStream in(&bytes);
    EXPECT_FALSE(r.readEventQueue(in));
    EXPECT_EQ(errors.text(), "Unknown event type! Type was: 106\n");
    EXPECT_TRUE(r.eventQueue().empty());
}

TEST_F(EventHandlerTest, TruncatedQueueFailsTheRead) {
    // No count at all, half a count, and a count of two with one whole event and a single byte of
    // the next id.
    for (zv::ByteArray bytes : {zv::ByteArray{}, zv::ByteArray{1}, zv::ByteArray{2, 0, 0, 0, 0, 0, 0}}) {
        SCOPED_TRACE(bytes.size());
        worldtest::ErrorListener errors;
        Recorder r;
        zv::MemReadStream in(&bytes);
        EXPECT_FALSE(r.readEventQueue(in));
        EXPECT_NE(errors.text().find("file ends"), std::string::npos);
    }
}

} // namespace
