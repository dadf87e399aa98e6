#pragma once
// Event handlers: everything in the world that receives scripted events.
//
// Events are never handled when they are posted. Posting appends the event to
// the receiver's queue and lists the receiver among the handlers with
// pending events; once per world frame zv::dispatchPendingEvents offers each
// listed handler its queue. handleEvent returns true when the event is
// consumed; false keeps it queued, in order, for the next frame, so a script
// may order an object that cannot act yet without the order being lost.
//
// A class handles the type ids it knows and then passes every event on to
// its base class's handleEvent, down to this base, which drops it:
//
//     bool Door::handleEvent(zv::Ref<zv::Event> event, std::uint32_t type) {
//         if (type == zv::eventActivate) open();
//         return zv::Object::handleEvent(std::move(event), type);
//     }
//
// The queue is part of every saved object's state (writeEventQueue). Main
// thread only.

#include <cstdint>

#include "core/Array.h"
#include "core/Ref.h"
#include "world/Event.h"

namespace zv {

class FileReadStream;
class FileWriteStream;

class EventHandler {
public:
    EventHandler() = default;
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;
    virtual ~EventHandler();

    // Queues the event for the next dispatch. Overrides call this version and
    // may forward the event elsewhere too.
    virtual void postEvent(Ref<Event> event);
    // True when the event is consumed; the base drops it.
    virtual bool handleEvent(Ref<Event> event, std::uint32_t type);

    void queueEvent(const Ref<Event>& event);
    void registerPending();
    void unregisterPending();
    // Offers every event queued at the start once; returns how many remain.
    std::uint32_t dispatchEvents();

    // u16 count, then each event with its type id.
    bool writeEventQueue(FileWriteStream& out) const;
    // False when the stream ran short or held an event type without a class:
    // the rest of that stream cannot be trusted.
    bool readEventQueue(FileReadStream& in);

    const Array<Ref<Event>>& eventQueue() const { return mQueue; }

private:
    Array<Ref<Event>> mQueue;
};

// The handlers with queued events, each listed once (plain pointers; a
// handler leaves the list in its destructor).
extern Array<EventHandler*> pendingEventHandlers;

// The per-frame pass: dispatches every listed handler, handlers listed during
// the pass included, and unlists those whose queue became empty.
void dispatchPendingEvents();
// Forgets every pending handler (level unload); their queues are untouched.
void clearPendingEventHandlers();

} // namespace zv
