#pragma once
// The guard, fire and grenade actions.
//
// GuardAction is every brain's default: the idle state that notices enemies
// and suspicious sounds and turns them into attacks, looks, moves or melee.
// FireAction aims and fires one burst at its target through the body's fire
// gestures, then hands control back (or to a reload). GrenadeAction plays
// the throw and lets the grenade go at the right moment of it.
//
//     brain.pushAction(zv::actionFire, zv::FireInit(target, true, false, false, false, false));

#include <cstdint>

#include "ai/ActionFlags.h"
#include "ai/ActionInits.h"
#include "ai/ActionState.h"
#include "core/GameTimer.h"

namespace zv {

class NPCWeapon;

class GuardAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<GuardAction>(brain); }
    std::uint32_t getKind() const override { return actionGuard; }
    void begin() override;
    void update() override;
    void end() override;
    float getUpdateInterval() const override { return 0.9f; }
    void onDamage(const DamageInfo& report) override;

    GameTimer calmTimer;
    std::uint8_t restoreMoveStyle = 0;
    std::uint8_t restoreStance = 0;

private:
    // A heard or seen point worth a look: walk to it, look at it or run for
    // cover from it.
    void investigate();
};

class FireAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<FireAction>(brain); }
    std::uint32_t getKind() const override { return actionFire; }
    void init(const ActionInit& init) override;
    // The body keeps moving when it fires on the move.
    void reset() override;
    void begin() override;
    void update() override;
    void end() override;
    void stop() override;
    bool ignoresFire() const override { return false; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    float aimTime = 0.0f;
    std::uint16_t burstLength = 0;
    std::uint16_t shotsFired = 0;
    std::uint8_t reloadWhenEmpty = 1;
    std::uint8_t useSecondary = 0;
    std::uint8_t fireOnTheMove = 0;
    std::uint8_t zeroFlag = 0;
    std::uint8_t oneShotOneKill = 0;
    std::uint8_t wasAiming = 0;
    Ref<Object> target;
    GameTimer aimTimer;
    GameTimer shotTimer;

private:
    Ref<NPCWeapon> weapon() const;
};

class GrenadeAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<GrenadeAction>(brain); }
    std::uint32_t getKind() const override { return actionGrenade; }
    void init(const ActionInit& init) override { target = init.target; }
    void begin() override;
    void update() override;
    bool ignoresFire() const override { return false; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    Ref<Object> target;
    GameTimer throwTimer;
    std::uint8_t thrown = 0;
};

} // namespace zv
