#pragma once
// The objects the physics SDK reports through: the output stream for its
// errors, and the contact and trigger reports the scene calls inside the
// fetch. The reports route events to the game objects that own the actors,
// found through each actor's ActorUserData (physics/PhysicsNode.h) and
// reached through the hooks in physics/PhysicsServices.h: a contact goes to
// the hit receiver of each actor of the pair (never to trees or APEX
// objects), a trigger event to the trigger object of the trigger shape's
// actor, enter before leave before stay.

#include "platform/PhysicsSdk.h"

namespace zv {

// Turns the SDK's error reports and assertion failures into entries on the
// error channel and its prints into lines on the warning channel. Codes above
// 200 are the library's own chatter and are dropped.
class NvxLog : public NxUserOutputStream {
public:
    void reportError(NxErrorCode code, const char* message, const char* file, int line) override;
    int reportAssertViolation(const char* message, const char* file, int line) override;
    void print(const char* message) override;
};
// The text an error code's entry starts with; null for codes above 200.
const char* physicsErrorText(std::uint32_t code);
extern NvxLog nvxLog;

// The object kinds that take no contact notifications.
constexpr int objectKindTree = 3;
constexpr int objectKindApex = 45;

class ContactReport : public NxUserContactReport {
public:
    void onContactNotify(NxContactPair& pair, std::uint32_t events) override;
};

class TriggerReport : public NxUserTriggerReport {
public:
    void onTrigger(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status) override;
};

} // namespace zv
