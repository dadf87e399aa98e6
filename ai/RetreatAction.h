#pragma once
// The retreat action: the body runs from a threat object when it has one,
// else from the enemies within 100 units, else straight backwards. It picks
// a far point, runs there in the panic move style, picks a new point when it
// arrives or stops, and finishes after its time limit. A retreat that lasts
// past its expiry kills the body.
//
//     brain.pushAction(zv::actionRetreat, zv::RetreatInit(zv::Ref<zv::Object>(), 3.0f, zv::unlimitedTime, true));

#include <cstdint>

#include "ai/ActionFlags.h"
#include "ai/ActionInits.h"
#include "ai/ActionState.h"
#include "core/GameTimer.h"

namespace zv {

class RetreatAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<RetreatAction>(brain); }
    std::uint32_t getKind() const override { return actionRetreat; }
    void init(const ActionInit& init) override;
    void begin() override;
    void update() override;
    void end() override;

    // The direction of flight and the destination 100 of its lengths away;
    // the body starts running there.
    void pickRetreatPoint();

    Ref<Object> threat;
    Vector4 destination;
    Vector4 direction;
    float timeLimit = unlimitedTime;
    std::uint8_t retry = 1;
    GameTimer runTimer;
    float expiry = unlimitedTime;
};

} // namespace zv
