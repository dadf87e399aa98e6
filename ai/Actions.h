#pragma once
// The fifteen action kinds a brain owns (ai/ActionState.h).
//
// This header holds the formation action (a member keeps its slot of a
// formation, ai/FormationObject.h, and carries out the formation's mode)
// and the turret action (the body walks to a mounted gun, mans it and fires
// bursts at what it sees). Every other kind lives in its own header,
// included below, so that including this one gives them all.
//
// Each class has a factory that makes the action for a brain:
//
//     zv::Ref<zv::ActionState> look = zv::LookAction::create(&brain);

#include <cstdint>

#include "ai/ActionFlags.h"
#include "ai/ActionInits.h"
#include "ai/ActionState.h"

namespace zv {

// Member modes beyond the formation's own 0 to 7.
inline constexpr std::int32_t formationHalt = 8;
inline constexpr std::int32_t formationPotShot = 9;

class FormationAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain);
    std::uint32_t getKind() const override { return actionFormation; }
    float getUpdateInterval() const override { return 1.5f; }
    void begin() override;
    void update() override;
    void end() override;
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    std::string getDebugText() const override;
    // Kneels when the body's slot asks for it.
    void takeFiringStance();

    std::int32_t mode = 0;
    std::int32_t nextMode = 0;
    std::int32_t order = 0;
    Vector4 aimPoint;
    Vector4 slotPosition;
    Ref<Object> enemy;
    std::uint8_t inPlace = 0;
    // Kept in saved games; nothing reads them.
    float reserved[2] = {0.0f, 0.0f};
    GameTimer orderTimer;
    GameTimer pauseTimer;
    GameTimer moveTimer;
};

class TurretAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<TurretAction>(brain); }
    std::uint32_t getKind() const override { return actionTurret; }
    void init(const ActionInit& init) override { turret = init.target; }
    void begin() override;
    void update() override;
    void end() override {}
    // Dismounts and gives the body back its own sight and turning.
    void stop() override;
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    // The enemy to shoot: the brain's, else the nearest non-friend in 50
    // units, searched at most every 2.5 s.
    void findTarget();

    Ref<Object> target;
    Ref<Object> turret;
    GameTimer shotTimer;
    GameTimer aimTimer;
    GameTimer scanTimer;
    std::int32_t shots = 0;
};

} // namespace zv

#include "ai/AttackAction.h"
#include "ai/FireActions.h"
#include "ai/MeleeActions.h"
#include "ai/LookActions.h"
#include "ai/SeekActions.h"
#include "ai/RetreatAction.h"
