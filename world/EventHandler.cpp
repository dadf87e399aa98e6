#include "world/EventHandler.h"

#include <utility>

#include "core/LogChannel.h"
#include "core/Stream.h"

namespace zv {

Array<EventHandler*> pendingEventHandlers;

EventHandler::~EventHandler() {
    if (!mQueue.empty())
        unregisterPending();
    // Array::free releases the entries from the last to the first.
}

void EventHandler::postEvent(Ref<Event> event) {
    queueEvent(event);
}

bool EventHandler::handleEvent(Ref<Event> event, std::uint32_t type) {
    (void)type;
    event.release();
    return true;
}

void EventHandler::queueEvent(const Ref<Event>& event) {
    mQueue.append(event);
    registerPending();
}

void EventHandler::registerPending() {
    for (EventHandler* handler : pendingEventHandlers)
        if (handler == this)
            return;
    pendingEventHandlers.append(this);
}

void EventHandler::unregisterPending() {
    for (std::uint32_t i = 0; i < pendingEventHandlers.size(); ++i) {
        if (pendingEventHandlers[i] == this) {
            pendingEventHandlers.removeSwap(i);
            return;
        }
    }
}

std::uint32_t EventHandler::dispatchEvents() {
    const std::uint32_t offered = mQueue.size();
    if (offered == 0)
        return 0;
    Array<Ref<Event>> kept;
    for (std::uint32_t i = 0; i < offered; ++i) {
        Ref<Event> event = mQueue[i];
        if (!handleEvent(event, event->getType()))
            kept.append(event);
    }
    // Events queued to this handler while it ran its own handlers were not
    // offered yet: they stay, after the kept ones, for the next frame.
    for (std::uint32_t i = offered; i < mQueue.size(); ++i)
        kept.append(mQueue[i]);
    mQueue.clear();
    for (const Ref<Event>& event : kept)
        mQueue.append(event);
    return mQueue.size();
}

bool EventHandler::writeEventQueue(FileWriteStream& out) const {
    // The count field is 16 bits: a longer queue keeps only its oldest
    // events, so that the count always matches the records that follow.
    std::uint16_t count = 0xFFFF;
    if (mQueue.size() > count)
        warningLog.write("EventHandler: ", out.name(), ": event queue of ", mQueue.size(),
                         " events saved as its first ", count, "\n");
    else
        count = static_cast<std::uint16_t>(mQueue.size());
    bool ok = writeValue(out, count);
    for (std::uint32_t i = 0; i < count; ++i)
        ok = mQueue[i]->writeWithType(out) && ok;
    return ok;
}

bool EventHandler::readEventQueue(FileReadStream& in) {
    std::uint16_t count = 0;
    if (!readValue(in, count)) {
        errorLog.write("EventHandler: ", in.name(), ": file ends before an event queue\n");
        return false;
    }
    const bool wasEmpty = mQueue.empty();
    // The count comes before the records: room for them all at once, where
    // appending alone would move the whole queue every sixteen events.
    mQueue.reserve(mQueue.size() + count);
    bool ok = true;
    for (std::uint16_t i = 0; i < count; ++i) {
        Ref<Event> event = EventFactory::read(in);
        if (event.isNull()) {
            // The factory has logged why; the bytes after it are unknown.
            ok = false;
            break;
        }
        mQueue.append(event);
    }
    if (wasEmpty && !mQueue.empty())
        registerPending();
    return ok;
}

void dispatchPendingEvents() {
    std::uint32_t i = 0;
    while (i < pendingEventHandlers.size()) {
        if (pendingEventHandlers[i]->dispatchEvents() == 0)
            pendingEventHandlers.removeSwap(i);
        else
            ++i;
    }
}

void clearPendingEventHandlers() {
    pendingEventHandlers.free();
}

} // namespace zv
