#pragma once
// The retreat action.

#include <cstdint>

#include "ai/ActionFlags.h"
#include "ai/ActionInits.h"
#include "ai/ActionState.h"
#include "ai/PendingAction.h"

namespace zv {

class RetreatAction : public PendingAction {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<RetreatAction>(brain); }
    std::uint32_t getKind() const override { return actionRetreat; }
    void init(const ActionInit& init) override;

    Ref<Object> threat;
    float timeLimit = unlimitedTime;
    std::uint8_t retry = 1;
    float expiry = unlimitedTime;
};

} // namespace zv
