#pragma once
// Attack actions of the special profiles, each in the place of the plain
// attack (ai/AttackAction.h) in its brain (ai/SoldierBrain.h):
//
// - HeavyAttackAction: a slow gunner that walks at its target and fires a
//   burst at most every 4 to 5 s; beyond its fire range only while walking
//   toward the target, then with its grenade launcher when it may.
// - StabbyAttackAction: a knife fighter that stalks (walking only in its
//   middle band while it sees its target), stabs within reach, and gives up
//   after a while, when blind too long or when the target got far away.
// - BerserkAttackAction: seeks, engages, strafes into cover, backs up and
//   searches where it last saw its target.
// - HorseAttackAction: a rider that charges through its target, wheels back
//   for the next pass and tramples enemies in its way.
//
// Fire, reload and melee are interrupting actions, so the attack resumes
// afterwards. Each keeps its sub-state in the action's phase; the phase's
// entry steps run once on the first update in a new phase.

#include <cstdint>
#include <string>

#include "ai/ActionInits.h"
#include "ai/ActionState.h"

namespace zv {

struct AnimState;

class HeavyAttackAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<HeavyAttackAction>(brain); }
    std::uint32_t getKind() const override { return actionAttack; }
    void init(const ActionInit& init) override;
    void reset() override {}
    void begin() override;
    void update() override;
    void stop() override {}
    float getUpdateInterval() const override { return 0.1f; }
    Ref<Object> getTarget() const override { return target; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    std::string getDebugText() const override;

    // The launcher may fire: grenades allowed, the chance, the distance and
    // no friend near the target.
    bool grenadeTest(float distanceSq);

    Ref<Object> target;
    GameTimer sightTimer;
    std::uint8_t cannotSee = 0;
    GameTimer burstGateTimer;
    float burstGate = 0.0f;
    AttackInit settings;
};

class StabbyAttackAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<StabbyAttackAction>(brain); }
    std::uint32_t getKind() const override { return actionAttack; }
    void init(const ActionInit& init) override;
    void begin() override;
    void update() override;
    void end() override;
    void stop() override;
    void onDamage(const DamageInfo& report) override;
    void onTeamAlert(const DamageInfo& report) override;
    Ref<Object> getTarget() const override { return target; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    // The startled pause: restarted as if it had run up to 3 s already.
    void startle();

    Ref<Object> target;
    Vector4 point;
    std::uint8_t cannotSee = 1;
    GameTimer hesitationTimer;
    GameTimer sightTimer;
    GameTimer lostSightTimer;
    GameTimer engageTimer;
    AttackInit settings;
    AnimState* stabAnimation = nullptr;
};

enum BerserkMode : std::int16_t { berserkSeek = 0, berserkEngage = 1, berserkStrafe = 2, berserkBackup = 3, berserkSearch = 4 };

class BerserkAttackAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<BerserkAttackAction>(brain); }
    std::uint32_t getKind() const override { return actionAttack; }
    void init(const ActionInit& init) override;
    void begin() override;
    void update() override;
    void end() override;
    void stop() override;
    void onDamage(const DamageInfo&) override { strafeOdds = 0.8f; }
    void onTeamAlert(const DamageInfo&) override { strafeOdds = 0.9f; }
    Ref<Object> getTarget() const override { return target; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    std::string getDebugText() const override;

    // modeTimer restarts; modeDuration = base × (0.2 + 0.3 r).
    void startModeTime(float base);
    // A point 10 to 20 units to one side, into cover when one side gives it.
    Vector4 pickStrafePoint() const;
    // The target (player or NPC) looks straight at the body.
    bool targetFacesBody() const;

    Ref<Object> target;
    Vector4 lastSeenPosition;
    std::int16_t sightCredit = 6;
    GameTimer sightTimer;
    GameTimer modeTimer;
    float modeDuration = 0.0f;
    float strafeOdds = 0.75f;
    AttackInit settings;
};

enum HorseMode : std::int16_t { horseCharge = 0, horseWheel = 1 };

class HorseAttackAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<HorseAttackAction>(brain); }
    std::uint32_t getKind() const override { return actionAttack; }
    void init(const ActionInit& init) override;
    void begin() override;
    void update() override;
    void end() override;
    Ref<Object> getTarget() const override { return target; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    std::string getDebugText() const override;

    // Runs down the enemies within 5 units ahead.
    void trample();
    // The next pass's turning point beyond the target; side tells which way.
    Vector4 wheelPoint(bool& side) const;
    void seekWheelPoint();

    GameTimer modeTimer;
    Ref<Object> target;
    Vector4 goal;
    float overshoot = 35.0f;
    float turnAngle = 60.0f;
    GameTimer trampleTimer;
};

} // namespace zv
