#include "ai/SeekActions.h"

#include "ai/AiBrain.h"
#include "character/Character.h"
#include "core/Stream.h"
#include "world/Object.h"

namespace zv {

// ---- seek ----

void SeekAction::init(const ActionInit& init) {
    const SeekInit r = recordOf<SeekInit>(init);
    target = r.target;
    hasTarget = flagByte(isValidTarget(target));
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

} // namespace zv
