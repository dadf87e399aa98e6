#pragma once
// The guard, fire and grenade actions.

#include <cstdint>

#include "ai/ActionFlags.h"
#include "ai/ActionInits.h"
#include "ai/ActionState.h"
#include "ai/PendingAction.h"

namespace zv {

class GuardAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<GuardAction>(brain); }
    std::uint32_t getKind() const override { return actionGuard; }
    float getUpdateInterval() const override { return 0.9f; }
};

class FireAction : public PendingAction {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<FireAction>(brain); }
    std::uint32_t getKind() const override { return actionFire; }
    void init(const ActionInit& init) override;
    bool ignoresFire() const override { return false; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    Ref<Object> target;
    FireInit settings;
    std::uint8_t wasAiming = 0;
};

class GrenadeAction : public PendingAction {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<GrenadeAction>(brain); }
    std::uint32_t getKind() const override { return actionGrenade; }
    void init(const ActionInit& init) override { target = init.target; }
    bool ignoresFire() const override { return false; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    Ref<Object> target;
};

} // namespace zv
