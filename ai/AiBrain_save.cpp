// The brain's record in saved games: the event queue, the default, current
// and suspended actions, the mode and the formation target. Timers, the
// remembered characters, the glance, the receivers and fear start fresh.
#include "ai/AiBrain.h"
#include "core/Stream.h"
#include "world/Object.h"

namespace zv {

namespace {

constexpr std::int16_t noAction = -1;

} // namespace

void AiBrain::writeAction(FileWriteStream& out, const Ref<ActionState>& action) {
    if (action.isNull()) {
        writeValue(out, noAction);
        return;
    }
    writeValue(out, static_cast<std::int16_t>(action->getKind()));
    action->write(out);
}

void AiBrain::readAction(FileReadStream& in, Ref<ActionState>& action) {
    std::int16_t kind = noAction;
    if (!readValue(in, kind) || kind < 0 || kind >= static_cast<std::int16_t>(actionKindCount))
        return;
    const Ref<ActionState> chosen = actions[kind];
    if (chosen.isValid() && chosen->read(in))
        action = chosen;
}

bool AiBrain::writeState(FileWriteStream& out) {
    writeEventQueue(out);
    writeAction(out, defaultAction);
    writeAction(out, currentAction);
    writeValue(out, static_cast<std::uint16_t>(suspendedActions.size()));
    for (const Ref<ActionState>& action : suspendedActions)
        writeAction(out, action);
    writeValue(out, static_cast<std::uint8_t>(moveStyle));
    writeValue(out, static_cast<std::uint32_t>(actionFlags));
    writeValue(out, static_cast<std::uint8_t>(gait));
    writeValue(out, static_cast<std::uint8_t>(mode));
    writeValue(out, pauseTime);
    writeValue(out, static_cast<std::uint8_t>(active ? 1 : 0));
    const bool hasTarget = formationTarget.isValid();
    writeValue(out, static_cast<std::uint8_t>(hasTarget ? 1 : 0));
    if (hasTarget) {
        writeString(out, formationTarget->getName());
        writeValue(out, static_cast<std::int16_t>(formationPace));
        writeValue(out, formationRadius);
    }
    return true;
}

bool AiBrain::readState(FileReadStream& in) {
    // A record cut short takes nothing after the cut.
    if (!readEventQueue(in))
        return true;
    readAction(in, defaultAction);
    Ref<ActionState> current = currentAction;
    readAction(in, current);
    currentAction = current;
    std::uint16_t count = 0;
    if (!readValue(in, count))
        return true;
    // Every action record takes at least its two kind bytes: a count the
    // rest of the record cannot hold is a damaged record.
    if (static_cast<int>(count) * 2 > in.bytesLeft())
        return true;
    suspendedActions.assign(count, Ref<ActionState>());
    for (Ref<ActionState>& action : suspendedActions)
        readAction(in, action);
    std::uint8_t style = 0, gaitByte = 0, modeByte = 0, activeByte = 0, hasTarget = 0;
    std::uint32_t flags = 0;
    float pause = 0.0f;
    if (!readValue(in, style) || !readValue(in, flags) || !readValue(in, gaitByte) ||
        !readValue(in, modeByte) || !readValue(in, pause) || !readValue(in, activeByte))
        return true;
    moveStyle = style;
    actionFlags = static_cast<std::uint16_t>(flags);
    gait = gaitByte;
    mode = modeByte;
    pauseTime = pause;
    setActive(activeByte != 0);
    if (readValue(in, hasTarget) && hasTarget) {
        std::string name;
        std::int16_t pace = 0;
        float radius = 0.0f;
        if (readStringInto(in, name) && readValue(in, pace) && readValue(in, radius)) {
            formationName = name;
            formationPace = pace;
            formationRadius = radius;
        }
    }
    if (currentAction.isValid()) {
        const Ref<ActionState> resumed = currentAction;
        resumed->reset();
        resumed->begin();
    }
    reportActionTarget();
    return true;
}

} // namespace zv
