#pragma once
// The melee and reload actions.

#include <cstdint>

#include "ai/ActionFlags.h"
#include "ai/ActionInits.h"
#include "ai/ActionState.h"
#include "ai/PendingAction.h"

namespace zv {

class MeleeAction : public PendingAction {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<MeleeAction>(brain); }
    std::uint32_t getKind() const override { return actionMelee; }
    void init(const ActionInit& init) override;
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    Ref<Object> target;
    std::uint8_t once = 0;
    std::uint8_t persist = 0;
};

class ReloadAction : public PendingAction {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<ReloadAction>(brain); }
    std::uint32_t getKind() const override { return actionReload; }
    void init(const ActionInit& init) override;
    float getUpdateInterval() const override { return 0.5f; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    Ref<Object> threat;
    ReloadInit settings;
};

} // namespace zv
