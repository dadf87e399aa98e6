#pragma once
// The objects the physics SDK reports through: the output stream for its
// errors, and the contact and trigger reports the scene calls inside the
// fetch. The reports route events to the game objects that own the actors;
// until the physics nodes and trigger objects exist they receive the events
// and pass them on to nothing.

#include "platform/PhysicsSdk.h"

namespace zv {

// Turns the SDK's error reports into lines on the error channel (warnings
// on the warning channel).
class NvxLog : public NxUserOutputStream {
public:
    void reportError(NxErrorCode code, const char* message, const char* file, int line) override;
    void print(const char* message) override;
};
extern NvxLog nvxLog;

class ContactReport : public NxUserContactReport {
public:
    void onContactNotify(NxContactPair& pair, std::uint32_t events) override;
};

class TriggerReport : public NxUserTriggerReport {
public:
    void onTrigger(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status) override;
};

} // namespace zv
