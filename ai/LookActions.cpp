#include "ai/LookActions.h"

#include "ai/AiBrain.h"
#include "character/Character.h"
#include "core/Stream.h"
#include "world/Object.h"

namespace zv {

// ---- look ----

void LookAction::init(const ActionInit& init) {
    const LookInit r = recordOf<LookInit>(init);
    if (r.mode == 0) {
        target = r.target;
        lookAtObject = 1;
    } else {
        point = r.point;
        lookAtObject = 0;
    }
    duration = r.duration;
    attackTimeLimit = r.attackTimeLimit;
}

bool LookAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    writeFlag(out, lookAtObject);
    writeValue(out, duration);
    writeVector(out, point);
    return true;
}

bool LookAction::read(FileReadStream& in) {
    return readObjectRef(in, target) && readFlag(in, lookAtObject) && readValue(in, duration) &&
           readVector(in, point);
}

// ---- hide ----

void HideAction::init(const ActionInit& init) {
    const HideInit r = recordOf<HideInit>(init);
    threat = r.target;
    keptFlag = r.keptFlag;
    coverOption = r.coverOption;
}

bool HideAction::write(FileWriteStream& out) {
    writeObjectRef(out, threat);
    writeFlag(out, coverOption);
    writeFlag(out, keptFlag);
    return true;
}

bool HideAction::read(FileReadStream& in) {
    return readObjectRef(in, threat) && readFlag(in, coverOption) && readFlag(in, keptFlag);
}

// ---- cower ----

void CowerAction::init(const ActionInit& init) {
    threat = init.target;
    if (threat.isValid())
        threatPosition = threat->getPosition();
}

bool CowerAction::write(FileWriteStream& out) {
    writeObjectRef(out, threat);
    writeVector(out, threatPosition);
    writeFlag(out, startled);
    writeFlag(out, crouch);
    writeTimer(out, waitTimer);
    writeTimer(out, runTimer);
    return true;
}

bool CowerAction::read(FileReadStream& in) {
    return readObjectRef(in, threat) && readVector(in, threatPosition) && readFlag(in, startled) &&
           readFlag(in, crouch) && readTimer(in, waitTimer) && readTimer(in, runTimer);
}

} // namespace zv
