#pragma once
// The seek, follow and wander actions.

#include <cstdint>

#include "ai/ActionFlags.h"
#include "ai/ActionInits.h"
#include "ai/ActionState.h"
#include "ai/PendingAction.h"

namespace zv {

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

} // namespace zv
