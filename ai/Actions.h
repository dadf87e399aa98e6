#pragma once
// The fifteen action kinds a brain owns (ai/ActionState.h).
//
// The guard action is every brain's default: it stands and idles. The other
// kinds hold their parameters and write and read their saved state in full,
// but their behaviour comes with the soldiers, their movement and their
// squads: until then each finishes at its first update, which hands the
// brain back to the action it suspended or to the guard.
//
// Each class has a factory that makes the action for a brain:
//
//     zv::Ref<zv::ActionState> look = zv::LookAction::create(&brain);

#include <cstdint>
#include <string>

#include "ai/ActionInits.h"
#include "ai/ActionState.h"

namespace zv {

// Makes an action of the class for a brain, as every factory does.
template <class Action> Ref<ActionState> makeAction(AiBrain* brain) {
    Ref<ActionState> action(new Action);
    action->brain = brain;
    return action;
}

// An action whose behaviour is still to come: done at its first update.
class PendingAction : public ActionState {
public:
    void update() override;
};

class GuardAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<GuardAction>(brain); }
    std::uint32_t getKind() const override { return actionGuard; }
    float getUpdateInterval() const override { return 0.9f; }
};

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

class SeekAction : public PendingAction {
public:
    // A seek starts in its choosing phase.
    SeekAction() { phase = 0; }
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<SeekAction>(brain); }
    std::uint32_t getKind() const override { return actionSeek; }
    void init(const ActionInit& init) override;
    // The body keeps moving.
    void reset() override {}
    float getUpdateInterval() const override { return 0.2f; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    void setPace(int value) { pace = static_cast<std::uint16_t>(value); }
    void setReactsToGlances(bool on) { reactsToGlances = on; }

    Ref<Object> target;
    Vector4 destination;
    Vector4 offset;
    float radius = 0.0f;
    std::uint16_t pace = 1;
    std::uint8_t hasTarget = 0;
    std::uint8_t hesitate = 1;
    std::uint8_t fireOnTheMove = 0;
    std::uint8_t reactsToGlances = 1;
};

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

class FollowAction : public PendingAction {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<FollowAction>(brain); }
    std::uint32_t getKind() const override { return actionFollow; }
    void init(const ActionInit& init) override;
    // A character follows while its follow action holds a leader.
    Ref<Object> getTarget() const override { return leader; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    // Danger reported: the alarm runs (AiBrain::alertFollow).
    void restartAlarm() { alarmTimer.start(); }

    Ref<Object> leader;
    Vector4 followPoint;
    GameTimer callOutTimer;
    GameTimer alarmTimer;
};

class WanderAction : public PendingAction {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<WanderAction>(brain); }
    std::uint32_t getKind() const override { return actionWander; }
    void init(const ActionInit& init) override;
    float getUpdateInterval() const override { return 1.5f; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    Ref<Object> anchor;
    Vector4 centre;
    Vector4 goal;
    float radius = 5.0f;
    std::uint16_t gait = 1;
    float minWait = 3.0f;
    float maxWait = 10.0f;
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
