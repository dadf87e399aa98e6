#pragma once
// The fifteen action kinds a brain owns (ai/ActionState.h).
//
// This header holds the formation and turret actions, whose behaviour comes
// with squads and mounted guns: until then each finishes at its first
// update, which hands the brain back to the action it suspended or to the
// guard. Every other kind lives in its own header, included below, so that
// including this one gives them all.
//
// Each class has a factory that makes the action for a brain:
//
//     zv::Ref<zv::ActionState> look = zv::LookAction::create(&brain);

#include <cstdint>

#include "ai/ActionFlags.h"
#include "ai/ActionInits.h"
#include "ai/ActionState.h"
#include "ai/PendingAction.h"

namespace zv {

class FormationAction : public PendingAction {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<FormationAction>(brain); }
    std::uint32_t getKind() const override { return actionFormation; }
    float getUpdateInterval() const override { return 1.5f; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    std::int32_t mode = 0;
    std::int32_t nextMode = 0;
    std::int32_t order = 0;
    Vector4 aimPoint;
    Vector4 slotPosition;
    Ref<Object> enemy;
    std::uint8_t inPlace = 0;
    // Kept in saved games; nothing reads them.
    float reserved[2] = {0.0f, 0.0f};
};

class TurretAction : public PendingAction {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<TurretAction>(brain); }
    std::uint32_t getKind() const override { return actionTurret; }
    void init(const ActionInit& init) override { turret = init.target; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    Ref<Object> target;
    Ref<Object> turret;
};

} // namespace zv

#include "ai/AttackAction.h"
#include "ai/FireActions.h"
#include "ai/MeleeActions.h"
#include "ai/LookActions.h"
#include "ai/SeekActions.h"
#include "ai/RetreatAction.h"
