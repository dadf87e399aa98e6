#pragma once
// The attack action: a soldier fights its target. Every 0.08 s it scores
// eight moves (desires) and carries out the strongest: a melee blow, a
// reload, a grenade, shooting, running to cover, advancing, manning a
// turret or turning to face the target. Melee, reload, grenade, fire and
// turret are actions of their own that the attack starts or interrupts
// itself for; hiding and advancing move the body through its agent.
//
// The attack ends when its time limit runs out or its target is no longer
// valid; the brain then resumes what the attack interrupted.

#include <cstdint>
#include <string>

#include "ai/ActionFlags.h"
#include "ai/ActionInits.h"
#include "ai/ActionState.h"

namespace zv {

enum AttackDesire : std::int16_t {
    desireNone = -1,
    desireMelee = 0,
    desireReload = 1,
    desireGrenade = 2,
    desireShoot = 3,
    desireHide = 4,
    desireAdvance = 5,
    desireTurret = 6,
    desireFace = 7,
};
inline constexpr int attackDesireCount = 8;

// Console variables of the attack.
struct AttackSettings {
    bool testDefend = false;    // "ai.test.defend": every attacker is defensive
    bool testAdvance = false;   // "ai.test.advance": every attacker is aggressive
    float testBravery = 1.0f;   // "ai.test.bravery"
    float flankFactor = 0.5f;   // "ai.ff": the sideways share of a flanking step
};
extern AttackSettings attackSettings;
void bindAttackVariables();

// The pick among scores: the highest, ties keeping the lower index.
std::int16_t pickDesire(const float (&scores)[attackDesireCount]);

class AttackAction : public ActionState {
public:
    AttackAction();
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<AttackAction>(brain); }
    std::uint32_t getKind() const override { return actionAttack; }
    void init(const ActionInit& init) override;
    // The body keeps moving.
    void reset() override {}
    void begin() override;
    void update() override;
    void end() override;
    void stop() override;
    float getUpdateInterval() const override { return 0.08f; }
    Ref<Object> getTarget() const override { return target; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    std::string getDebugText() const override;

    // ---- the think step's parts ----
    bool isDefensive() const;
    bool isAggressive() const;
    float attackDistance() const;
    void scoreDesires();
    float scoreMelee() const;
    float scoreReload() const;
    float scoreGrenade();
    float scoreShoot() const;
    float scoreHide();
    float scoreAdvance();
    float scoreTurret();
    void carryOut(std::int16_t pick);
    void shoot();
    void checkArrival();
    bool findHidePoint(Vector4& out) const;
    bool findAdvancePoint(Vector4& out) const;
    bool movingTo(std::int16_t desire) const;
    bool targetStillFor(float seconds) const;

    // Fields, in the order the action keeps them.
    Ref<Object> target;
    Vector4 targetDelta;
    float targetDistanceSq = 0.0f;
    float targetFlatDistanceSq = 0.0f;
    AttackInit settings;
    GameTimer hideTimer;
    GameTimer advanceTimer;
    Ref<Object> advanceTarget;
    GameTimer targetStillTimer;
    Vector4 lastTargetPosition;
    Ref<Object> turret;
    GameTimer attackTimer;
    float desires[attackDesireCount] = {};
    std::int16_t choice = desireNone;
    std::int16_t previousChoice = desireNone;
    Vector4 goalPoint;
};

} // namespace zv
