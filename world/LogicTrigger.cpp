/*
 * Turns the names in a level record into a group of watched characters, tests one condition over
 * the group on each update while enabled, and signals a target when it holds. init only stores
 * names; resolveReferences looks them up in the level and passes the objects to addObject, which
 * fills entries or asks spawn objects and formations to report here later. entries is the state
 * that update, writeState and readState share. Entries restored by readState carry names but no
 * objects until resolveReferences runs. handleEvent and fire switch the enabled flag that gates
 * update.
 */
#include "world/LogicTrigger.h"

#include <algorithm>

#include "ai/FormationObject.h"
#include "character/Character.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "world/Level.h"
#include "world/ObjectFactory.h"
#include "world/SpawnObject.h"
#include "world/Trigger.h"
#include "world/TriggerObject.h"

namespace zv {


namespace {

constexpr ObjectKind formationKind = FormationObject::kind;
constexpr ObjectKind spawnKind = SpawnObject::kind;
// Saved entries count from this stream version on.
constexpr int savedEntriesVersion = 57;

// Logs and returns false, so a reader can give up on a failed read in a single return statement.
bool shortRecord(FileReadStream& in) {
    errorLog.write("LogicTrigger: ", in.name(), ": file ends inside a logic trigger's record\n");
    return false;
}

// A count of records of at least minBytes each, checked against what is left.
bool countFits(FileReadStream& in, std::uint32_t count, int minBytes, std::uint32_t maximum) {
    // The limit is tested first and the product is taken in 64 bits, so a huge count cannot wrap
    // round and pass. With minBytes 5 and 40 bytes left, 8 entries pass and 9 are refused.
    const int left = in.bytesLeft();
    if (count <= maximum && std::int64_t(count) * minBytes <= left)
        return true;
    errorLog.write("LogicTrigger: ", in.name(), ": ", count, " names cannot fit in the ", left, " bytes left\n");
    return false;
}

Ref<Object> findInLevel(const std::string& name) {
    Ref<Level> level = currentLevel();
    return level.isValid() ? level->findObject(name) : Ref<Object>();
}

} // namespace

Ref<Object> LogicTrigger::createFromLevel(FileReadStream& in) {
    return makeFromLevel<LogicTrigger>(in);
}

LogicTrigger::LogicTrigger() {
    makeUniqueName();
}

LogicTrigger::~LogicTrigger() = default;

// Entries keep their states across both events, so a trigger that is armed again while its
// condition still holds fires on its next update.
bool LogicTrigger::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (type == eventActivate)
        enabled = true;
    else if (type == eventDeactivate)
        enabled = false;
    return Object::handleEvent(std::move(event), type);
}

// Replaces only the translation and leaves the rotation as it is. centre is a second copy of the
// position, so both setters have to write it.
void LogicTrigger::setPosition(const Vector4& position) {
    mTransform.M[12] = position.x;
    mTransform.M[13] = position.y;
    mTransform.M[14] = position.z;
    centre = Vector4(position.x, position.y, position.z, 1.0f);
}

void LogicTrigger::setTransform(const Matrix4& transform) {
    mTransform = transform;
    centre = mTransform.column(3);
}

// Empty names are dropped as well, so watchedNames can end up shorter than the count in the
// record.
void LogicTrigger::watchName(const std::string& name) {
    if (!name.empty() && std::find(watchedNames.begin(), watchedNames.end(), name) == watchedNames.end())
        watchedNames.push_back(name);
}

bool LogicTrigger::init(FileReadStream& in) {
    if (!Object::init(in))
        return false;
    Matrix4 transform;
    for (float& value : transform.M)
        if (!readValue(in, value))
            return shortRecord(in);
    std::uint8_t on = 1;
    std::uint32_t count = 0;
    if (!readValue(in, on) || !readValue(in, mode) || !readValue(in, threshold) || !readValue(in, count))
        return shortRecord(in);
    // Every name is at least its terminator; the target's name follows.
    if (!countFits(in, count, 1, maxLogicTriggerNames))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name;
        if (!readStringInto(in, name))
            return shortRecord(in);
        watchName(name);
    }
    if (!readStringInto(in, targetName))
        return shortRecord(in);
    // The flag and the pose are applied only after the whole record has been read. mode, threshold
    // and the names go straight into their members and stay changed when a later read fails.
    enabled = on != 0;
    repairStoredPose(in, transform);
    setTransform(transform);
    return true;
}

// Writes the fields in the order init reads them; the two have to change together.
bool LogicTrigger::writeLevel(FileWriteStream& out) {
    if (!Object::writeLevel(out))
        return false;
    bool ok = true;
    for (float value : settledPose(mTransform).M)
        ok = ok && writeValue(out, value);
    ok = ok && writeValue(out, std::uint8_t(enabled ? 1 : 0)) && writeValue(out, mode) &&
         writeValue(out, threshold);
    // Before references are resolved the names stand for the objects.
    const bool resolved = !watchedObjects.empty() || watchedNames.empty();
    // The same test picks the count here and the list below, so the two agree.
    ok = ok && writeValue(out, static_cast<std::uint32_t>(resolved ? watchedObjects.size() : watchedNames.size()));
    if (!ok)
        return false;
    if (resolved) {
        // An object that is gone still writes an empty string, because the count is already in the
        // stream.
        for (const Ref<Object>& object : watchedObjects)
            writeString(out, object.get() ? object->getName() : std::string());
    } else {
        for (const std::string& name : watchedNames)
            writeString(out, name);
    }
    writeString(out, target.get() ? target->getName() : (target.isValid() ? std::string() : targetName));
    return true;
}

// An entry is saved as its name and state only. The leading zero is the field that readState reads
// into reserved.
bool LogicTrigger::writeState(FileWriteStream& out) {
    bool ok = Object::writeState(out) && writeValue(out, std::uint32_t(0)) &&
              writeValue(out, std::uint8_t(enabled ? 1 : 0)) &&
              writeValue(out, static_cast<std::uint32_t>(entries.size()));
    for (const Entry& entry : entries) {
        if (!ok)
            break;
        writeString(out, entry.name);
        ok = writeValue(out, entry.state);
    }
    return ok;
}

bool LogicTrigger::readState(FileReadStream& in) {
    if (!Object::readState(in))
        return false;
    std::uint32_t reserved = 0;
    if (!readValue(in, reserved))
        return shortRecord(in);
    // At version 56 the record ends here, and enabled and entries keep what they held; from 57 on
    // both are read.
    if (in.getVersion() < savedEntriesVersion)
        return true;
    std::uint8_t on = 0;
    std::uint32_t count = 0;
    if (!readValue(in, on) || !readValue(in, count))
        return shortRecord(in);
    // The smallest entry is 5 bytes: the terminator of an empty name and a four-byte state.
    if (!countFits(in, count, 1 + 4, maxLogicTriggerNames))
        return false;
    enabled = on != 0;
    entries.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        Entry entry;
        if (!readStringInto(in, entry.name) || !readValue(in, entry.state))
            return shortRecord(in);
        entries.push_back(std::move(entry));
    }
    return true;
}

// The kind test has to come before static_cast, which makes no check of its own. Other kinds are
// ignored.
void LogicTrigger::reportTo(Object& holder) {
    if (holder.getKind() == spawnKind)
        static_cast<SpawnObject&>(holder).addLogicTrigger(getHandle());
    else if (holder.getKind() == formationKind)
        static_cast<FormationObject&>(holder).addWatcher(getHandle());
}

// Reaches through a trigger volume to the spawn objects and formations it points at. Characters
// are passed over, unlike in addObject, so restored entries are not joined by a second one for the
// same character.
void LogicTrigger::registerWith(const Ref<Object>& object) {
    if (!object.get())
        return;
    const ObjectKind objectKind = object->getKind();
    if (objectKind == formationKind || objectKind == spawnKind) {
        reportTo(*object);
    } else if (objectKind == TriggerObject::kind) {
        std::vector<Ref<Object>> targets;
        collectTriggerTargets(object, targets, 0);
        for (const Ref<Object>& each : targets)
            if (each.get() && (each->getKind() == formationKind || each->getKind() == spawnKind))
                reportTo(*each);
    }
}

// Characters become entries, the targets of a trigger volume come back through this method with
// state 0, and other kinds go to registerWith. Nothing looks for duplicates: a character added
// twice counts twice.
void LogicTrigger::addObject(const Ref<Object>& object, std::int32_t state) {
    if (!object.get())
        return;
    const ObjectKind objectKind = object->getKind();
    if (objectKind == npcObjectKind || objectKind == playerObjectKind) {
        // The name is copied because it has to outlast the object: update searches the fallen by
        // name once the reference is empty.
        entries.push_back({state, object, object->getName()});
    } else if (objectKind == TriggerObject::kind) {
        std::vector<Ref<Object>> targets;
        collectTriggerTargets(object, targets, 0);
        for (const Ref<Object>& each : targets)
            addObject(each, 0);
    } else {
        registerWith(object);
    }
}

// The last entry fills the gap, so order is not kept; update only counts and sums, so it does not
// depend on order. One call removes at most one entry.
void LogicTrigger::removeObject(const Ref<Object>& object) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].character.get() == object.get()) {
            entries[i] = std::move(entries.back());
            entries.pop_back();
            return;
        }
    }
}

void LogicTrigger::resolveReferences() {
    watchedObjects.clear();
    for (const std::string& name : watchedNames) {
        if (name.empty()) {
            watchedObjects.emplace_back();
            continue;
        }
        Ref<Object> found = findInLevel(name);
        if (found.get())
            watchedObjects.push_back(found);
    }
    // Entries already present, as after readState, keep their states: watched objects only
    // register, and each entry looks up its character by name. One that is not found keeps an
    // empty reference, which update treats as gone. Without entries the group is gathered afresh.
    if (!entries.empty()) {
        for (const Ref<Object>& object : watchedObjects)
            registerWith(object);
        for (Entry& entry : entries)
            entry.character = findInLevel(entry.name);
    } else {
        for (const Ref<Object>& object : watchedObjects)
            addObject(object, 0);
    }
    target = findInLevel(targetName);
}

// Switches off even when there is no target. Without that, update would send the event again on
// every call for as long as the condition held.
void LogicTrigger::fire() {
    if (target.get())
        target->postEvent(EventFactory::create(eventActivate));
    enabled = false;
}

void LogicTrigger::update(float dt) {
    (void)dt;
    if (!enabled)
        return;
    if (mode == logicAverageHealth) {
        // A character that is gone adds 0 to the sum but still counts: one gone and one at 0.8
        // average 0.4, which fires at a threshold of 0.5. An empty group does not fire in this
        // mode.
        float sum = 0.0f;
        int counted = 0;
        for (const Entry& entry : entries) {
            Object* character = entry.character.get();
            if (!character) {
                ++counted;
                continue;
            }
            const ObjectKind characterKind = character->getKind();
            if (characterKind != npcObjectKind && characterKind != playerObjectKind)
                continue;
            // Health over maximum health (a soldier's reserve included).
            const auto* walker = dynamic_cast<const Character*>(character);
            const float share = walker ? walker->getHealthFraction() : 1.0f;
            // Raising negative shares to 0 keeps one character from dragging down the average by
            // more than its own part.
            sum += std::max(0.0f, share);
            ++counted;
        }
        if (counted > 0 && sum / float(counted) < threshold)
            fire();
        return;
    }
    if (mode != logicDecidedShare && mode != logicRecordedCount && mode != logicPendingBelow)
        return;
    Ref<Level> level = currentLevel();
    int decided = 0;
    int recorded = 0;
    int pending = 0;
    // States 1 and 2 are final, so a decided entry is counted without looking at its character
    // again.
    for (Entry& entry : entries) {
        if (entry.state == 2) {
            ++decided;
            ++recorded;
            continue;
        }
        if (entry.state == 1) {
            ++decided;
            continue;
        }
        // Counted before the entry's fate is settled below, so a death found in this update lowers
        // pending only in the next one, while decided and recorded include it at once.
        ++pending;
        bool found = false;
        if (Object* character = entry.character.get()) {
            const auto* walker = dynamic_cast<const Character*>(character);
            // Only an NPC can be found dead here; a player's entry stays undecided for as long as
            // its reference holds.
            const bool dead = character->getKind() == npcObjectKind && walker && walker->isDead();
            if (!dead)
                continue;
            found = level.isValid() && level->hasFallenWithId(character->getId());
        } else {
            found = level.isValid() && level->hasFallenNamed(entry.name);
        }
        entry.state = found ? 2 : 1;
        ++decided;
        if (found)
            ++recorded;
    }
    // The cast drops the fraction, so 2.9 asks for 2 recorded deaths. A threshold between 0 and 1
    // becomes 0, which one entry is enough to meet in logicRecordedCount and which
    // logicPendingBelow cannot meet.
    const int whole = static_cast<int>(threshold);
    // The share mode uses the threshold with its fraction: 3 decided of 4 reach 0.75. An empty
    // group fails the first two tests but passes logicPendingBelow from a threshold of 1 upward.
    bool holds = false;
    if (mode == logicDecidedShare)
        holds = !entries.empty() && float(decided) / float(entries.size()) >= threshold;
    else if (mode == logicRecordedCount)
        holds = !entries.empty() && recorded >= whole;
    else
        holds = pending < whole;
    if (holds)
        fire();
}

} // namespace zv
