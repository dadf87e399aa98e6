#include "physics/PhysicsReports.h"

#include "core/LogChannel.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsServices.h"

namespace zv {

NvxLog nvxLog;

void NvxLog::reportError(NxErrorCode code, const char* message, const char*, int) {
    if (code == NXE_DB_WARNING)
        warningLog.write("Physics SDK warning: ", message ? message : "", "\n");
    else
        errorLog.write("Physics SDK error #", static_cast<unsigned>(code), ": ", message ? message : "",
                       "\n");
}

void NvxLog::print(const char* message) {
    debugLog.write(message ? message : "");
}

void ContactReport::onContactNotify(NxContactPair& pair, std::uint32_t events) {
    for (int i = 0; i < 2; ++i) {
        NxActor* actor = pair.actors[i];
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
    if ((status & NX_TRIGGER_STATUS_ENTER) && physicsServices.triggerEnter)
        physicsServices.triggerEnter(*trigger.get(), otherShape);
    if ((status & NX_TRIGGER_STATUS_LEAVE) && physicsServices.triggerLeave && trigger.get())
        physicsServices.triggerLeave(*trigger.get(), otherShape);
    if ((status & NX_TRIGGER_STATUS_STAY) && physicsServices.triggerStay && trigger.get())
        physicsServices.triggerStay(*trigger.get(), otherShape);
}

} // namespace zv
