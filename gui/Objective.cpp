/*
 * Saves and loads mission objectives and ties their targets back to objects in the level. An
 * object cannot be stored itself, so write puts down its name and read brings back targets that
 * hold only that name. resolveTargets then has to run once the level's objects exist, and turns
 * the names into handles. write and read must keep the same fields in the same order.
 */
#include "gui/Objective.h"

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "world/Level.h"
#include "world/Object.h"

namespace zv {

namespace {

// The smallest target: two empty names.
constexpr std::int64_t smallestTarget = 2;

bool cut(FileReadStream& in) {
    errorLog.write("Objective: ", in.name(), ": saved objective cut short\n");
    return false;
}

} // namespace

ObjectiveTarget::ObjectiveTarget() = default;
ObjectiveTarget::~ObjectiveTarget() = default;

// The ending zero is consumed but not stored, leaving the stream at the next field.
bool readWideString(FileReadStream& in, std::u16string& text) {
    text.clear();
    for (char16_t unit = 0;;) {
        if (!readValue(in, unit))
            return false;
        if (unit == 0)
            return true;
        text.push_back(unit);
    }
}

// The text must hold no zero unit of its own: the reader would stop there and take the rest for
// the following fields.
bool writeWideString(FileWriteStream& out, const std::u16string& text) {
    bool ok = true;
    for (const char16_t unit : text)
        ok = writeValue(out, unit) && ok;
    return writeValue(out, char16_t(0)) && ok;
}

// A target without a pending name is skipped, so one that already has its object keeps it and a
// second call does no harm.
void Objective::resolveTargets() {
    Level* level = currentLevelPointer();
    for (const Ref<ObjectiveTarget>& target : targets) {
        if (target.isNull() || target->objectName.empty())
            continue;
        target->object = level ? level->findObject(target->objectName) : Ref<Object>();
        // Cleared even when nothing was found or there is no level, so a call made too early loses
        // the name for good.
        target->objectName.clear();
    }
}

bool Objective::write(FileWriteStream& out) const {
    bool ok = writeWideString(out, title);
    // Only the low 16 bits are kept: an id of 70000 is stored as 4464.
    ok = writeValue(out, static_cast<std::int16_t>(id)) && ok;
    ok = writeValue(out, static_cast<std::int16_t>(missionType)) && ok;
    ok = writeValue(out, reserved) && ok;
    ok = writeValue(out, static_cast<std::uint16_t>(targets.size())) && ok;
    for (const Ref<ObjectiveTarget>& target : targets) {
        // A target still waiting for its object keeps the name it waits for.
        std::string name;
        if (target.isValid())
            name = target->object.isValid() ? target->object->getName() : target->objectName;
        writeString(out, name);
        // A null target still writes two empty strings, so that the entries agree with the count.
        writeString(out, target.isValid() ? target->label : std::string());
    }
    ok = writeWideString(out, failureText) && ok;
    ok = writeValue(out, std::uint8_t(failed ? 1 : 0)) && ok;
    return writeValue(out, std::uint8_t(displayGoal ? 1 : 0)) && ok;
}

// Fields are filled as they are read, so after a false result the objective may be part old, part
// new.
bool Objective::read(FileReadStream& in) {
    std::int16_t recordId = 0, mission = 0;
    std::uint16_t targetCount = 0;
    if (!readWideString(in, title) || !readValue(in, recordId) || !readValue(in, mission) ||
        !readValue(in, reserved) || !readValue(in, targetCount))
        return cut(in);
    // The record keeps 16 bits of the id: an id the entry gave with the
    // same low bits is the one that was saved.
    if (static_cast<std::int16_t>(id) != recordId)
        id = recordId;
    missionType = mission;
    if (targetCount * smallestTarget > in.bytesLeft()) {
        errorLog.write("Objective: ", in.name(), ": ", targetCount, " saved targets do not fit in the file\n");
        return false;
    }
    targets.clear();
    for (std::uint16_t i = 0; i < targetCount; ++i) {
        // The object stays unset until resolveTargets looks up the name.
        Ref<ObjectiveTarget> target(new ObjectiveTarget);
        if (!readStringInto(in, target->objectName) || !readStringInto(in, target->label))
            return cut(in);
        targets.push_back(target);
    }
    std::uint8_t failedByte = 0, goalByte = 0;
    if (!readWideString(in, failureText) || !readValue(in, failedByte) || !readValue(in, goalByte))
        return cut(in);
    failed = failedByte != 0;
    displayGoal = goalByte != 0;
    return true;
}

} // namespace zv
