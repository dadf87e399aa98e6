#pragma once
// The attack action: a soldier closes on, fires at and fights its target.

#include <cstdint>

#include "ai/ActionFlags.h"
#include "ai/ActionInits.h"
#include "ai/ActionState.h"
#include "ai/PendingAction.h"

namespace zv {

class AttackAction : public PendingAction {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<AttackAction>(brain); }
    std::uint32_t getKind() const override { return actionAttack; }
    void init(const ActionInit& init) override;
    // The body keeps moving.
    void reset() override {}
    float getUpdateInterval() const override { return 0.08f; }
    Ref<Object> getTarget() const override { return target; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    Ref<Object> target;
    AttackInit settings;
    GameTimer attackTimer;
};

} // namespace zv
