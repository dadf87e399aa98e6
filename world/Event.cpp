#include "world/Event.h"

#include "core/LogChannel.h"
#include "core/Stream.h"

namespace zv {

bool isEventType(std::uint32_t type) {
    if (type <= eventDespawn)
        return true;
    if (type >= eventCharacterSound && type <= eventGlance)
        return type != 106 && type != 107;
    if (type >= eventInteract && type <= eventPlayerTutorial)
        return true;
    return type == eventFormationMode || type == eventFormationAdvance ||
           (type >= eventPlatformMove && type <= eventPlatformHealthRegen) ||
           type == eventTriggerRandomActivate;
}

bool Event::writeWithType(FileWriteStream& out) const {
    const std::uint32_t type = getType();
    if (!writeValue(out, type))
        return false;
    return write(out);
}

void DeleteEvent::describe(EventForm& form) {
    form.addFloat(&wait, "Wait");
    form.addHelp("Wait - Wait this long before deleting");
}

bool DeleteEvent::read(FileReadStream& in) {
    return readValue(in, wait);
}

bool DeleteEvent::write(FileWriteStream& out) const {
    return writeValue(out, wait);
}

Ref<Event> EventFactory::create(std::uint32_t type) {
    // Each event class joins this switch as it is built; the interact event
    // is never made from a number.
    switch (type) {
    case eventActivate:
        return Ref<Event>(new Event);
    case eventDelete:
        return Ref<Event>(new DeleteEvent);
    default:
        return Ref<Event>();
    }
}

Ref<Event> EventFactory::read(FileReadStream& in) {
    std::uint32_t type = 0;
    if (!readValue(in, type)) {
        errorLog.write("Event: ", in.name(), ": file ends before an event's type id\n");
        return Ref<Event>();
    }
    Ref<Event> event = create(type);
    if (event.isNull()) {
        // The body's length is known only to its class: nothing after it can
        // be read.
        errorLog.write("Unknown event type! Type was: ", type, "\n");
        return event;
    }
    if (!event->read(in)) {
        errorLog.write("Event: ", in.name(), ": file ends inside an event of type ", type, "\n");
        return Ref<Event>();
    }
    return event;
}

} // namespace zv
