#pragma once
// The look, hide and cower actions.

#include <cstdint>

#include "ai/ActionFlags.h"
#include "ai/ActionInits.h"
#include "ai/ActionState.h"
#include "ai/PendingAction.h"

namespace zv {

class LookAction : public PendingAction {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<LookAction>(brain); }
    std::uint32_t getKind() const override { return actionLook; }
    void init(const ActionInit& init) override;
    float getUpdateInterval() const override { return 0.7f; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    std::uint8_t lookAtObject = 1;
    float attackTimeLimit = 0.0f;
    Vector4 point;
    Ref<Object> target;
    float duration = unlimitedTime;
};

class HideAction : public PendingAction {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<HideAction>(brain); }
    std::uint32_t getKind() const override { return actionHide; }
    void init(const ActionInit& init) override;
    float getUpdateInterval() const override { return 2.0f; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    Ref<Object> threat;
    std::uint8_t keptFlag = 0;
    std::uint8_t coverOption = 1;
};

class CowerAction : public PendingAction {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<CowerAction>(brain); }
    std::uint32_t getKind() const override { return actionCower; }
    void init(const ActionInit& init) override;
    float getUpdateInterval() const override { return 0.5f; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    std::string getDebugText() const override { return "aaah!\n"; }

    Ref<Object> threat;
    Vector4 threatPosition;
    std::uint8_t startled = 0;
    std::uint8_t crouch = 0;
    GameTimer waitTimer;
    GameTimer runTimer;
};

// The factory of each kind, in kind order.
using ActionFactory = Ref<ActionState> (*)(AiBrain* brain);
extern const ActionFactory actionFactories[actionKindCount];

} // namespace zv
