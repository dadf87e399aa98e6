#pragma once
// The look, hide and cower actions: a body that has noticed something but
// is not fighting.
//
// LookAction turns the body toward an object or a point for a while and
// turns into a melee or an attack when an enemy shows up. HideAction runs
// to cover from a threat and crouches there, watching it. CowerAction is the
// panic of a frightened body: it stays low, watches the threat and bolts for
// far cover whenever the threat is close, in sight or shooting near it.
//
//     brain.startAction(zv::actionLook, zv::LookInit({}, point, 1, 5.0f, zv::unlimitedTime));

#include <cstdint>

#include "ai/ActionFlags.h"
#include "ai/ActionInits.h"
#include "ai/ActionState.h"
#include "core/GameTimer.h"

namespace zv {

class LookAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<LookAction>(brain); }
    std::uint32_t getKind() const override { return actionLook; }
    void init(const ActionInit& init) override;
    void begin() override;
    void update() override;
    float getUpdateInterval() const override { return 0.7f; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    std::uint8_t lookAtObject = 1;
    float attackTimeLimit = 0.0f;
    Vector4 point;
    Ref<Object> target;
    GameTimer settleTimer;
    float settleTime = 0.0f;
    GameTimer lookTimer;
    float duration = unlimitedTime;

private:
    void turnToward();
};

class HideAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<HideAction>(brain); }
    std::uint32_t getKind() const override { return actionHide; }
    void init(const ActionInit& init) override;
    void begin() override;
    void update() override;
    // Hiding leaves nothing to undo.
    void stop() override {}
    float getUpdateInterval() const override { return 2.0f; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    // Cover from the threat near the body; the body's own place without a
    // grid, a threat or a find.
    Vector4 findHidePoint() const;

    Ref<Object> threat;
    std::uint8_t keptFlag = 0;
    std::uint8_t coverOption = 1;
};

class CowerAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<CowerAction>(brain); }
    std::uint32_t getKind() const override { return actionCower; }
    void init(const ActionInit& init) override;
    void begin() override;
    void update() override;
    float getUpdateInterval() const override { return 0.5f; }
    void onDamage(const DamageInfo& report) override;
    void onTeamAlert(const DamageInfo& report) override;
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    std::string getDebugText() const override { return "aaah!\n"; }

    Ref<Object> threat;
    Vector4 threatPosition;
    std::uint8_t startled = 0;
    std::uint8_t crouch = 0;
    GameTimer waitTimer;
    GameTimer runTimer;

private:
    // Runs for far cover from the threat (p the body, d toward the threat,
    // minimum the least distance to keep).
    void bolt(const Vector4& p, const Vector4& d, float minimum);
};

// The factory of each kind, in kind order.
using ActionFactory = Ref<ActionState> (*)(AiBrain* brain);
extern const ActionFactory actionFactories[actionKindCount];

} // namespace zv
