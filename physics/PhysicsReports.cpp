/*
 * Receives the callbacks of the physics SDK and passes them on to the log and to game objects.
 * Error codes become text through physicsErrorText, and a null text drops the entry. Contacts and
 * trigger events travel from the SDK's actor through its user data to a weakly held object, then
 * through the hooks in physicsServices. Handlers may destroy objects, so the weak reference is
 * copied before a call and tested before use.
 */
#include "physics/PhysicsReports.h"

#include "core/LogChannel.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsServices.h"

namespace zv {

// initPhysics hands this one stream to both the SDK and the cooking library, so it has to outlive
// them.
NvxLog nvxLog;

const char* physicsErrorText(std::uint32_t code) {
    switch (code) {
    case NXE_INVALID_PARAMETER:
        return "invalid parameter: ";
    case NXE_INVALID_OPERATION:
        return "invalid operation: ";
    case NXE_OUT_OF_MEMORY:
        return "out of memory: ";
    case NXE_INTERNAL_ERROR:
        return "internal error: ";
    case NXE_ASSERTION:
        return "assertion failed: ";
    default:
        // The limit is exclusive: an unlisted code of 200 still gets the unknown text, while 201
        // gives null.
        return code > 200 ? nullptr : "unknown error: ";
    }
}

void NvxLog::reportError(NxErrorCode code, const char* message, const char* file, int line) {
    const char* text = physicsErrorText(code);
    if (!text)
        return;
    // Null strings are replaced by empty ones. An entry reads, for example, "Novodex: a.cpp(12) :
    // invalid parameter: text".
    errorLog.write("Novodex: ", file ? file : "", "(", line, ") : ", text, message ? message : "", "\n\n");
}

int NvxLog::reportAssertViolation(const char* message, const char* file, int line) {
    errorLog.write("Novodex: ", file ? file : "", "(", line, ") : assertion failed: ", message ? message : "",
                   "\n\n");
    return 0;
}

void NvxLog::print(const char* message) {
    warningLog.write("Novodex: ", message ? message : "", "\n");
}

void ContactReport::onContactNotify(NxContactPair& pair, std::uint32_t events) {
    // The two actors are handled independently: a skip ends only that actor's turn, so the other
    // one is still told.
    for (int i = 0; i < 2; ++i) {
        NxActor* actor = pair.actors[i];
        // This test must come before the user data is read, because a deleted actor may no longer
        // be touched.
        if (!actor || pair.isDeletedActor[i])
            continue;
        ActorUserData* data = getActorUserData(actor);
        if (!data)
            continue;
        // A weak copy for the call: the handler may release its owner.
        WeakRef<Object> receiver = data->hitReceiver;
        Object* object = receiver.get();
        if (!object)
            continue;
        // Trees and APEX objects take no contact notifications.
        if (physicsServices.objectKind) {
            int kind = physicsServices.objectKind(*object);
            if (kind == objectKindTree || kind == objectKindApex)
                continue;
        }
        if (physicsServices.objectContact)
            physicsServices.objectContact(*object, pair, events);
    }
}

void TriggerReport::onTrigger(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status) {
    // A trigger shape on an actor without a trigger object has nobody to tell.
    ActorUserData* data = getActorUserData(&triggerShape.getActor());
    if (!data)
        return;
    WeakRef<Object> trigger = data->trigger;
    if (!trigger.get())
        return;
    // The status is a set of bits, so one call can lead to several notifications. Each later one
    // tests the weak reference again, because the handler before it may have destroyed the
    // trigger.
    if ((status & NX_TRIGGER_STATUS_ENTER) && physicsServices.triggerEnter)
        physicsServices.triggerEnter(*trigger.get(), otherShape);
    if ((status & NX_TRIGGER_STATUS_LEAVE) && physicsServices.triggerLeave && trigger.get())
        physicsServices.triggerLeave(*trigger.get(), otherShape);
    if ((status & NX_TRIGGER_STATUS_STAY) && physicsServices.triggerStay && trigger.get())
        physicsServices.triggerStay(*trigger.get(), otherShape);
}

} // namespace zv
