#include "ai/Actions.h"

#include "ai/AiBrain.h"
#include "character/Character.h"
#include "core/Stream.h"
#include "world/Object.h"

namespace zv {

namespace {

void writeFlag(FileWriteStream& out, std::uint8_t flag) {
    writeValue(out, flag);
}

// A flag byte, read back as 0 or 1.
bool readFlag(FileReadStream& in, std::uint8_t& flag) {
    std::uint8_t byte = 0;
    if (!readValue(in, byte))
        return false;
    flag = byte != 0 ? 1 : 0;
    return true;
}

std::uint8_t flag(bool on) {
    return on ? 1 : 0;
}

} // namespace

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

// ---- attack ----

void AttackAction::init(const ActionInit& init) {
    settings = recordOf<AttackInit>(init);
    target = settings.target;
    attackTimer.start();
    if (brain)
        brain->setPendingBark(barkSighting);
}

bool AttackAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    for (std::uint8_t f :
         {settings.fireReplacesAttack, settings.useGrenades, settings.oneShotOneKill, settings.keepTarget})
        writeFlag(out, f);
    writeValue(out, settings.timeLimit);
    writeTimer(out, attackTimer);
    return true;
}

bool AttackAction::read(FileReadStream& in) {
    return readObjectRef(in, target) && readFlag(in, settings.fireReplacesAttack) &&
           readFlag(in, settings.useGrenades) && readFlag(in, settings.oneShotOneKill) &&
           readFlag(in, settings.keepTarget) && readValue(in, settings.timeLimit) &&
           readTimer(in, attackTimer);
}

// ---- reload ----

void ReloadAction::init(const ActionInit& init) {
    settings = recordOf<ReloadInit>(init);
    threat = settings.target;
}

bool ReloadAction::write(FileWriteStream& out) {
    writeObjectRef(out, threat);
    for (std::uint8_t f : {settings.reload, settings.melee, settings.takeCover})
        writeFlag(out, f);
    writeValue(out, settings.kneelOdds);
    return true;
}

bool ReloadAction::read(FileReadStream& in) {
    return readObjectRef(in, threat) && readFlag(in, settings.reload) && readFlag(in, settings.melee) &&
           readFlag(in, settings.takeCover) && readValue(in, settings.kneelOdds);
}

// ---- retreat: nothing saved ----

void RetreatAction::init(const ActionInit& init) {
    const RetreatInit r = recordOf<RetreatInit>(init);
    timeLimit = r.timeLimit;
    expiry = r.expiry;
    retry = r.retry;
    threat = r.target;
}

// ---- seek ----

void SeekAction::init(const ActionInit& init) {
    const SeekInit r = recordOf<SeekInit>(init);
    target = r.target;
    hasTarget = flag(isValidTarget(target));
    destination = hasTarget ? target->getPosition() : r.point;
    offset = Vector4();
    radius = r.radius;
    fireOnTheMove = r.fireOnTheMove;
    hesitate = r.hesitate;
}

bool SeekAction::write(FileWriteStream& out) {
    writeFlag(out, hasTarget);
    writeObjectRef(out, target);
    writeVector3(out, offset);
    writeValue(out, pace);
    writeFlag(out, reactsToGlances);
    return true;
}

bool SeekAction::read(FileReadStream& in) {
    return readFlag(in, hasTarget) && readObjectRef(in, target) && readVector3(in, offset) &&
           readValue(in, pace) && readFlag(in, reactsToGlances);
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

// ---- fire ----

void FireAction::init(const ActionInit& init) {
    settings = recordOf<FireInit>(init);
    target = settings.target;
}

bool FireAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    for (std::uint8_t f : {settings.reloadWhenEmpty, settings.zeroFlag, settings.oneShotOneKill, wasAiming})
        writeFlag(out, f);
    return true;
}

bool FireAction::read(FileReadStream& in) {
    return readObjectRef(in, target) && readFlag(in, settings.reloadWhenEmpty) &&
           readFlag(in, settings.zeroFlag) && readFlag(in, settings.oneShotOneKill) &&
           readFlag(in, wasAiming);
}

// ---- grenade ----

bool GrenadeAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    return true;
}

bool GrenadeAction::read(FileReadStream& in) {
    return readObjectRef(in, target);
}

// ---- melee ----

void MeleeAction::init(const ActionInit& init) {
    const MeleeInit r = recordOf<MeleeInit>(init);
    target = r.target;
    once = r.once;
    persist = r.persist;
}

bool MeleeAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    writeFlag(out, once);
    writeFlag(out, persist);
    return true;
}

bool MeleeAction::read(FileReadStream& in) {
    return readObjectRef(in, target) && readFlag(in, once) && readFlag(in, persist);
}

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

// ---- follow ----

void FollowAction::init(const ActionInit& init) {
    leader = init.target;
}

bool FollowAction::write(FileWriteStream& out) {
    writeObjectRef(out, leader);
    return true;
}

bool FollowAction::read(FileReadStream& in) {
    Ref<Object> read;
    if (!readObjectRef(in, read))
        return false;
    // Only a character is followed.
    if (read.isValid() && (read->getKind() == npcKind || read->getKind() == playerKind))
        leader = read;
    return true;
}

// ---- wander ----

void WanderAction::init(const ActionInit& init) {
    const WanderInit r = recordOf<WanderInit>(init);
    anchor = r.target;
    centre = anchor.isValid() ? anchor->getPosition() : getBodyPosition();
    radius = r.radius;
    gait = r.gait;
    minWait = r.minWait;
    maxWait = r.maxWait;
}

bool WanderAction::write(FileWriteStream& out) {
    writeValue(out, gait);
    writeObjectRef(out, anchor);
    writeVector3(out, centre);
    for (float v : {radius, minWait, maxWait})
        writeValue(out, v);
    return true;
}

bool WanderAction::read(FileReadStream& in) {
    return readValue(in, gait) && readObjectRef(in, anchor) && readVector3(in, centre) &&
           readValue(in, radius) && readValue(in, minWait) && readValue(in, maxWait);
}

// ---- turret ----

bool TurretAction::write(FileWriteStream& out) {
    writeObjectRef(out, turret);
    return true;
}

bool TurretAction::read(FileReadStream& in) {
    return readObjectRef(in, turret);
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
