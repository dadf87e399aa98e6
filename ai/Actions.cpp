#include "ai/Actions.h"

#include "ai/AiBrain.h"
#include "character/Character.h"
#include "core/Stream.h"
#include "world/Object.h"

namespace zv {

const ActionFactory actionFactories[actionKindCount] = {
    GuardAction::create,  AttackAction::create,    ReloadAction::create, RetreatAction::create,
    SeekAction::create,   FormationAction::create, FireAction::create,   GrenadeAction::create,
    MeleeAction::create,  LookAction::create,      FollowAction::create, WanderAction::create,
    TurretAction::create, HideAction::create,      CowerAction::create,
};

void PendingAction::update() {
    if (brain)
        brain->finishAction();
}

// ---- formation ----

bool FormationAction::write(FileWriteStream& out) {
    writeObjectRef(out, enemy);
    writeVector3(out, aimPoint);
    writeVector3(out, slotPosition);
    writeValue(out, reserved[0]);
    writeValue(out, reserved[1]);
    writeFlag(out, inPlace);
    for (std::int32_t v : {mode, nextMode, order})
        writeValue(out, static_cast<std::int16_t>(v));
    return true;
}

bool FormationAction::read(FileReadStream& in) {
    std::int16_t modes[3] = {};
    if (!readObjectRef(in, enemy) || !readVector3(in, aimPoint) || !readVector3(in, slotPosition) ||
        !readValue(in, reserved[0]) || !readValue(in, reserved[1]) || !readFlag(in, inPlace) ||
        !readValue(in, modes[0]) || !readValue(in, modes[1]) || !readValue(in, modes[2]))
        return false;
    mode = modes[0];
    nextMode = modes[1];
    order = modes[2];
    return true;
}

// ---- turret ----

bool TurretAction::write(FileWriteStream& out) {
    writeObjectRef(out, turret);
    return true;
}

bool TurretAction::read(FileReadStream& in) {
    return readObjectRef(in, turret);
}

} // namespace zv
