/*
 * Stores a list of connections (target name, event, delay) and sets them off when an object
 * enters, stays in or leaves the owner's area, when an event arrives, or on its own. The area
 * callbacks filter the activator through acceptsActivator and mostly isFacing before calling
 * activate, while events come in through handleEvent and usually receiveActivation. Activating
 * only arms the connections; update counts their timers down and fires them, so nothing is
 * delivered without later updates. The enabled flag decides whether an activation runs or merely
 * wakes the trigger, and active holds back the once-only modes until reset or deactivate clears
 * it.
 */
#include "world/Trigger.h"

#include <cmath>
#include <cstdlib>

#include "ai/SeekActions.h"
#include "character/Player.h"
#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "core/TextHash.h"
#include "core/Translation.h"
#include "gui/MomMenu.h"
#include "world/Level.h"
#include "world/Object.h"
#include "world/PlayerEvents.h"
#include "world/World.h"

namespace zv {

namespace {

// The smallest stored connection: an empty name, an activate event's type id
// and the delay.
constexpr int minConnectionBytes = 1 + 4 + 4;

// Any nonzero byte reads as true. On a failed read the flag keeps its earlier value.
bool readFlagByte(FileReadStream& in, bool& flag) {
    std::uint8_t byte = 0;
    if (!readValue(in, byte))
        return false;
    flag = byte != 0;
    return true;
}

bool writeFlagByte(FileWriteStream& out, bool flag) {
    return writeValue(out, std::uint8_t(flag ? 1 : 0));
}

Player* currentPlayer() {
    return Player::current();
}

void clearPlayerInteractTarget() {
    if (Player* player = currentPlayer())
        player->clearInteractTarget();
}

bool isCharacter(const Object& object) {
    const std::int32_t kind = object.getKind();
    return kind == playerObjectKind || kind == npcObjectKind;
}

// An object that is not a Character gives an empty handle, so callers must test the result before
// using it.
Ref<Object> formationOf(Object& character) {
    auto* walker = dynamic_cast<Character*>(&character);
    return walker ? walker->getFormation() : Ref<Object>();
}

} // namespace

// An empty name leaves the target as it was, while a missing level empties it.
void TriggerConnection::resolveTarget() {
    if (targetName.empty())
        return;
    Ref<Level> level = currentLevel();
    target = level.isValid() ? level->findObject(targetName) : Ref<Object>();
}

// A found target is reused without a new search. A failed lookup is repeated on the next resolving
// call, so an object added to the level later can still be found.
Ref<Object> TriggerConnection::getTarget(bool resolve) {
    if (!target.get() && resolve)
        resolveTarget();
    return target;
}

// Disarms before looking at the target, so a connection whose target is unresolved is spent
// without sending anything and is not retried until the next activation. The name is not looked up
// here; an earlier getTarget(true) or resolveTarget must have done that.
void TriggerConnection::fire() {
    armed = false;
    if (target.get() && event.isValid())
        target->postEvent(event);
}

Trigger::Trigger() = default;
Trigger::~Trigger() = default;

// Keeps just the name of the target; the lookup waits for a resolving call, so the target need not
// exist yet.
void Trigger::addConnection(const std::string& targetName, Ref<Event> event, float delay) {
    TriggerConnection connection;
    connection.targetName = targetName;
    connection.event = std::move(event);
    connection.delay = delay;
    mConnections.push_back(std::move(connection));
}

// Reads the fields in the order writeLevel writes them. Fields newer than the stream's version are
// skipped and keep the values the members already hold. A false return can leave the trigger
// partly filled.
bool Trigger::readLevel(FileReadStream& in) {
    const int version = in.getVersion();
    const auto shortRecord = [&in]() {
        errorLog.write("Trigger: ", in.name(), ": file ends inside a trigger's record\n");
        return false;
    };
    if (!readValue(in, activation))
        return shortRecord();
    if (version > 17 && !readFlagByte(in, sendToActivator))
        return shortRecord();
    if (!readFlagByte(in, randomRepeat) || !readValue(in, repeatInterval) || !readValue(in, repeatSpread) ||
        !readFlagByte(in, relay))
        return shortRecord();
    if (version > 21 && !readFlagByte(in, enabled))
        return shortRecord();
    if (version > 10) {
        if (!readValue(in, activatorFilter))
            return shortRecord();
        // The pattern is in the stream only for the name filter; writeLevel makes the same test,
        // and both must agree or the fields after it are read from the wrong place.
        if (activatorFilter == activatorNamePattern && !readStringInto(in, namePattern))
            return shortRecord();
    }
    std::uint32_t count = 0;
    if (!readValue(in, count))
        return shortRecord();
    const int left = in.bytesLeft();
    // Rejects a damaged count before memory is reserved for it: 100 connections need at least 900
    // bytes. The product is taken in 64 bits so that a huge count cannot wrap round to a small
    // one.
    if (count > maxTriggerConnections || std::int64_t(count) * minConnectionBytes > left) {
        errorLog.write("Trigger: ", in.name(), ": ", count, " connections cannot fit in the ", left,
                       " bytes left\n");
        return false;
    }
    mConnections.clear();
    mConnections.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        TriggerConnection connection;
        if (!readStringInto(in, connection.targetName))
            return shortRecord();
        // An event the factory cannot read leaves the rest of the record
        // unplaced: the factory has logged it, and the record fails.
        connection.event = EventFactory::read(in);
        if (connection.event.isNull())
            return false;
        if (!readValue(in, connection.delay))
            return shortRecord();
        mConnections.push_back(std::move(connection));
    }
    if (version > 76) {
        if (!readStringInto(in, usePrompt) || !readValue(in, useTime))
            return shortRecord();
        // A freshly read trigger has no use countdown under way; update ignores a negative
        // countdown.
        useRunning = false;
        useCountdown = -1.0f;
    }
    if (version > 81 && !readFlagByte(in, passActivatorName))
        return shortRecord();
    if (version > 91 && (!readFlagByte(in, facingCheck) || !readValue(in, facingAngle)))
        return shortRecord();
    return true;
}

// Writes the complete set of fields with no version tests, so the output suits only a reader that
// takes the stream as newer than all the versions tested in readLevel.
bool Trigger::writeLevel(FileWriteStream& out) {
    bool ok = writeValue(out, activation) && writeFlagByte(out, sendToActivator) &&
              writeFlagByte(out, randomRepeat) && writeValue(out, repeatInterval) &&
              writeValue(out, repeatSpread) && writeFlagByte(out, relay) && writeFlagByte(out, enabled) &&
              writeValue(out, activatorFilter);
    if (ok && activatorFilter == activatorNamePattern)
        writeString(out, namePattern);
    ok = ok && writeValue(out, connectionCount());
    for (TriggerConnection& connection : mConnections) {
        if (!ok)
            break;
        Ref<Object> target = connection.getTarget(true);
        // A resolved target is written under its present name, so a rename is carried into the
        // file; an unresolved one keeps the name it was given.
        writeString(out, target.get() ? target->getName() : connection.targetName);
        // A connection without an event still needs a type id in the stream, or the reader would
        // take the delay for one. It therefore comes back with an activate event.
        ok = connection.event.isValid() ? connection.event->writeWithType(out)
                                        : writeValue(out, std::uint32_t(eventActivate));
        ok = ok && writeValue(out, connection.delay);
    }
    if (ok)
        writeString(out, usePrompt);
    return ok && writeValue(out, useTime) && writeFlagByte(out, passActivatorName) &&
           writeFlagByte(out, facingCheck) && writeValue(out, facingAngle);
}

// Saves only what changes during play. Target names, events and delays are not included, so the
// connections must already be in place from the level record when readState runs.
bool Trigger::writeState(FileWriteStream& out) const {
    bool ok = writeEventQueue(out) && writeFlagByte(out, active) && writeFlagByte(out, recheckOnStay) &&
              writeValue(out, repeatTimer) && writeValue(out, static_cast<std::uint16_t>(mConnections.size()));
    for (const TriggerConnection& connection : mConnections)
        ok = ok && writeFlagByte(out, connection.armed) && writeValue(out, connection.timer);
    ok = ok && writeFlagByte(out, passActivatorName);
    if (ok)
        writeString(out, activatorName);
    return ok;
}

bool Trigger::readState(FileReadStream& in) {
    std::uint16_t count = 0;
    if (!readEventQueue(in) || !readFlagByte(in, active) || !readFlagByte(in, recheckOnStay) ||
        !readValue(in, repeatTimer) || !readValue(in, count))
        return false;
    // A differing count is logged but does not fail the load. With 3 saved and 2 present, the
    // third pair is read and dropped to keep the stream in step; with fewer saved, the remaining
    // connections keep their values.
    if (count != mConnections.size())
        errorLog.write("Trigger: found ", count, " connections, but was expecting ", mConnections.size(), "\n");
    for (std::uint32_t i = 0; i < count; ++i) {
        bool armed = false;
        float timer = 0.0f;
        if (!readFlagByte(in, armed) || !readValue(in, timer))
            return false;
        if (i < mConnections.size()) {
            mConnections[i].armed = armed;
            mConnections[i].timer = timer;
        }
    }
    return readFlagByte(in, passActivatorName) && readStringInto(in, activatorName);
}

// Starts or restarts the whole run: connections still counting down go back to their full delay,
// and those already fired are armed again.
void Trigger::activate() {
    active = true;
    // A once-only prompt is used up by the activation, so it is taken off the player.
    if (activation & triggerPromptOnce)
        clearPlayerInteractTarget();
    for (TriggerConnection& connection : mConnections) {
        connection.timer = connection.delay;
        connection.armed = true;
    }
    // Spreads the next repeat around the interval: with interval 2, spread 0.5 and a draw of 0.25,
    // the timer becomes 2 + (0.5 - 1) * 0.5 = 1.75 seconds.
    if (randomRepeat)
        repeatTimer = repeatInterval + (2.0f * globalRandom.nextFloat() - 1.0f) * repeatSpread;
}

// On a disabled trigger the first activation only enables it; a second one is needed to run the
// connections. Setting recheckOnStay lets an object already inside set off an enter trigger
// through onStay, since it will not enter again.
void Trigger::receiveActivation() {
    if (!enabled) {
        enabled = true;
        recheckOnStay = true;
        return;
    }
    activate();
}

// Pending connections stay armed, but their timers stand still while active is false. Because
// enabled is cleared too, the next activate event only wakes the trigger.
void Trigger::deactivate() {
    if (activation & triggerPromptOnce)
        clearPlayerInteractTarget();
    enabled = false;
    active = false;
    if (randomRepeat)
        repeatTimer = 0.0f;
}

// Makes the once-only modes available again without touching enabled, unlike deactivate.
// Connections that had not fired yet are frozen, and the next activate starts them afresh.
void Trigger::reset() {
    active = false;
    if (randomRepeat)
        repeatTimer = 0.0f;
}

// Nothing advances during a time battle: delays, repeats and the use countdown resume where they
// stopped.
void Trigger::update(float dt) {
    if (timeBattleActive)
        return;
    if (active) {
        recheckOnStay = false;
        for (TriggerConnection& connection : mConnections) {
            // Fires when the timer passes below zero, not on reaching it. A delay of 0.5 with
            // steps of 0.2 goes 0.3, 0.1, -0.1 and fires on the third update; a delay of 0 fires
            // on the first update with a positive step. A negative delay never counts down.
            if (connection.armed && connection.timer >= 0.0f) {
                connection.timer -= dt;
                if (connection.timer < 0.0f)
                    connection.fire();
            }
        }
        // A repeat re-arms the connections through activate, so one whose delay is longer than the
        // repeat time is restarted before it can fire.
        if (randomRepeat) {
            repeatTimer -= dt;
            if (repeatTimer <= 0.0f)
                activate();
        }
    } else if (activation & triggerAuto) {
        // Runs once, because activate sets active and the branch is then not reached; a reset lets
        // it run again on the next update.
        activate();
    }
    if (useCountdown >= 0.0f && useRunning) {
        useCountdown -= dt;
        if (useCountdown < 0.0f) {
            // Stopped before activating, so the countdown triggers a single activation.
            useRunning = false;
            activate();
        }
    }
}

// Changes the connections' own event objects, so the name also travels with the events that fire
// posts later. It is set before the events go to the activator, which receives the same objects at
// once, with no delay applied.
void Trigger::passActivator(Object& activator) {
    if (passActivatorName) {
        activatorName = activator.getName();
        for (TriggerConnection& connection : mConnections)
            if (connection.event.isValid())
                connection.event->setTargetName(activatorName);
    }
    if (sendToActivator)
        for (TriggerConnection& connection : mConnections)
            if (connection.event.isValid())
                activator.postEvent(connection.event);
}

// Not a pure test: accepting an activator runs passActivator, which may rename the events' target
// and post events to the activator. Callers that go on to test isFacing have therefore already
// caused those effects, whatever the facing result.
bool Trigger::acceptsActivator(Object* activator) {
    if (!enabled || activatorFilter == activatorNobody || timeBattleActive || !activator)
        return false;
    // A follower goes with its leader, not where a trigger sends it.
    if (sendToActivator && activator->getKind() == npcObjectKind && isFollowing(*activator))
        return false;
    bool accepted = false;
    switch (activatorFilter) {
    case activatorAnyObject:
        accepted = true;
        break;
    case activatorPlayerOnly:
        accepted = activator->getKind() == playerObjectKind;
        break;
    case activatorNpcOnly:
        accepted = activator->getKind() == npcObjectKind;
        break;
    case activatorNamePattern:
        // A substring match, so the pattern "guard" accepts "guard_02". A character whose own name
        // fails can still pass by the name of its formation, which lets one pattern cover a whole
        // group.
        accepted = activator->getName().find(namePattern) != std::string::npos;
        if (!accepted && isCharacter(*activator)) {
            Ref<Object> formation = formationOf(*activator);
            accepted = formation.get() && formation->getName().find(namePattern) != std::string::npos;
        }
        break;
    case activatorTargetsOnly: {
        // Only a target that resolves to an object can match: a character
        // without a formation never matches an unresolved connection.
        Ref<Object> formation = isCharacter(*activator) ? formationOf(*activator) : Ref<Object>();
        // Accepts an activator that is itself the target of a connection, or whose formation is.
        // Names are resolved here as a side effect, which also readies those targets for fire.
        for (TriggerConnection& connection : mConnections) {
            Ref<Object> target = connection.getTarget(true);
            if (!target.get())
                continue;
            if (target.get() == activator || target.get() == formation.get()) {
                accepted = true;
                break;
            }
        }
        break;
    }
    default:
        break;
    }
    if (accepted)
        passActivator(*activator);
    return accepted;
}

// Compares directions, not positions: the activator passes when it looks the same way as the
// owner's third axis, wherever it stands. The angle is in radians and is the half-width of the
// cone; at 0.5 the limit is about 0.878, so a turn of 0.4 (0.921) passes and 0.6 (0.825) fails.
bool Trigger::isFacing(Object* activator) const {
    if (!facingCheck)
        return true;
    if (!activator || !mOwner.get())
        return false;
    auto* player = dynamic_cast<Player*>(activator);
    // A player is judged by the view, which can differ from the body; other objects by their own
    // third axis.
    Vector4 direction = player ? player->getViewDirection() : activator->getTransform().column(2);
    Vector4 facing = mOwner->getTransform().column(2);
    // Cleared so that the lengths and the dot product rest on the three direction components
    // alone.
    direction.w = 0.0f;
    facing.w = 0.0f;
    direction.normalize();
    facing.normalize();
    const float dot = direction.x * facing.x + direction.y * facing.y + direction.z * facing.z;
    return dot > std::cos(facingAngle);
}

void Trigger::offerPrompt() {
    Player* player = currentPlayer();
    if (!player)
        return;
    const std::u16string& translated = getTranslation(levelMessageTable, hashStringText(usePrompt));
    // Copied because the fallback below fills it in when no translation exists, and the table's
    // string must stay unchanged.
    std::u16string text = translated;
    // Without a translation the raw prompt is shown, byte by byte. The unsigned cast keeps a byte
    // such as 0xE9 as 0x00E9; a signed char would widen to 0xFFE9.
    if (text.empty())
        for (char c : usePrompt)
            text.push_back(static_cast<unsigned char>(c));
    player->setInteractTarget(mOwner, text);
}

// The once modes are blocked while active is set, the always modes are not. Activation comes
// first, so a trigger with both an enter mode and the once-only prompt offers no prompt after it
// has just activated.
void Trigger::onEnter(Object* activator) {
    if (((activation & triggerEnterOnce) && !active) || (activation & triggerEnterAlways))
        if (acceptsActivator(activator) && isFacing(activator))
            activate();
    if (((activation & triggerPromptOnce) && !active) || (activation & triggerPromptAlways))
        if (acceptsActivator(activator) && isFacing(activator) && currentPlayer())
            offerPrompt();
}

// Facing is not asked for here: an activator may leave looking in any direction, and its prompt
// has to go regardless.
void Trigger::onLeave(Object* activator) {
    if (((activation & triggerLeaveOnce) && !active) || (activation & triggerLeaveAlways))
        if (acceptsActivator(activator))
            activate();
    if (((activation & triggerPromptOnce) && !active) || (activation & triggerPromptAlways))
        if (acceptsActivator(activator) && currentPlayer())
            clearPlayerInteractTarget();
}

void Trigger::onStay(Object* activator) {
    // Stay mode restarts the delays on each accepted call. The enter modes take part only while
    // recheckOnStay is set, and update clears that flag once the trigger is active.
    if ((activation & triggerStay) || (recheckOnStay && (activation & (triggerEnterOnce | triggerEnterAlways))))
        if (acceptsActivator(activator) && isFacing(activator))
            activate();
    // Checked while the activator stays inside because it can turn: the prompt is offered when it
    // faces the right way and withdrawn when it turns off.
    if ((activation & (triggerPromptOnce | triggerPromptAlways)) && currentPlayer() &&
        !((activation & triggerPromptOnce) && active)) {
        if (acceptsActivator(activator) && isFacing(activator)) {
            recheckOnStay = false;
            offerPrompt();
        }
        if (acceptsActivator(activator) && !isFacing(activator))
            clearPlayerInteractTarget();
    }
}

// A hit is treated like an activate event, so on a disabled trigger it only enables. A miss
// activates the event's alternative target, if one is named and found in the level.
void Trigger::randomActivation(const TriggerRandomActivateEvent& event) {
    if (event.firesOn(globalRandom.nextFloat())) {
        receiveActivation();
        return;
    }
    if (event.missTarget.empty())
        return;
    Ref<Level> level = currentLevel();
    Ref<Object> missed = level.isValid() ? level->findObject(event.missTarget) : Ref<Object>();
    // Handled directly, so the missed target reacts within this call and not through its event
    // queue.
    if (missed.get())
        missed->handleEvent(EventFactory::create(eventActivate), eventActivate);
}

namespace {

// The known flag is separate from the result because false is also a proper answer to a valid
// comparison; it lets the caller log an unsupported operator.
template <class T> bool compare(std::int32_t expression, T left, T right, bool& known) {
    known = true;
    switch (expression) {
    case conditionEqual: return left == right;
    case conditionNotEqual: return left != right;
    case conditionGreaterOrEqual: return left >= right;
    case conditionLessOrEqual: return left <= right;
    case conditionLess: return left < right;
    case conditionGreater: return left > right;
    default: known = false; return false;
    }
}

} // namespace

// Unsupported variables or operators give false, so the event then has no effect. The level checks
// accept only equal and not equal; an unmet condition is written to the error log but is an
// ordinary result.
bool Trigger::evaluateCondition(const ConditionalActivateEvent& condition) const {
    const std::string& test = condition.testValue;
    const std::int32_t expression = condition.conditionExpression;
    switch (condition.conditionalVariable) {
    case conditionPreviousLevel: {
        const std::string& previous = momMenu.mPreviousLevel;
        warningLog.write("CONDITIONAL ACTIVATE: Previous Level was \n\t", previous, "\n");
        const bool same = pathEquals(previous, test.c_str());
        if (expression == conditionEqual) {
            if (same)
                warningLog.write("CONDITIONAL ACTIVATE: Previous Level (==) - TRUE\n\t", test, " was previous level.\n");
            else
                errorLog.write("CONDITIONAL ACTIVATE: Previous Level (==) - FALSE\n\t", test, " was NOT prev level.\n");
            return same;
        }
        if (expression == conditionNotEqual) {
            if (!same)
                warningLog.write("CONDITIONAL ACTIVATE: Previous Level (!=) - TRUE\n\t", test, " was NOT prev level.\n");
            else
                errorLog.write("CONDITIONAL ACTIVATE: Previous Level (!=) - FALSE\n\t", test, " was prev level.\n");
            return !same;
        }
        warningLog.write("ConditionActivate: The variable \"Previous Level\" does not support any conditional "
                         "checks beside Equal To/Not Equal To.\n");
        return false;
    }
    case conditionCompletedLevel: {
        const bool completed = momMenu.isLevelCompletedByName(test);
        if (expression == conditionEqual) {
            if (completed)
                warningLog.write("CONDITIONAL ACTIVATE: Completed Level (==) - TRUE\n\t", test, " has been completed");
            else
                errorLog.write("CONDITIONAL ACTIVATE: Completed Level (==) - FALSE\n\t", test,
                               " has NOT been completed");
            return completed;
        }
        if (expression == conditionNotEqual) {
            if (!completed)
                warningLog.write("CONDITIONAL ACTIVATE: Completed Level (!=) - TRUE\n\t", test,
                                 " has NOT been completed");
            else
                errorLog.write("CONDITIONAL ACTIVATE: Completed Level (!=) - FALSE\n\t", test, " has been completed");
            return !completed;
        }
        warningLog.write("ConditionActivate: The variable \"Completed Level\" does not support any conditional "
                         "checks beside Equal To/Not Equal To.\n");
        return false;
    }
    case conditionPlayerHealth: {
        Player* player = currentPlayer();
        if (!currentLevel().isValid() || !player) {
            errorLog.write("ConditionalActivate: Player was not found!\n");
            return false;
        }
        bool known = false;
        // The test value is on the scale of the health fraction: with "0.5" and the less-than
        // operator, a player at 0.4 satisfies the condition. Text that is not a number counts as
        // 0.
        const bool holds = compare(expression, player->getHealthFraction(),
                                   static_cast<float>(std::atof(test.c_str())), known);
        if (!known)
            warningLog.write("ConditionalActivate: UNKNOWN CONDITION TYPE!\n");
        return holds;
    }
    case conditionDemoBuild: {
        // Fixed at false, so equality holds for a test value of "0" and inequality for "1".
        const bool demo = false;
        const bool value = std::atoi(test.c_str()) != 0;
        if (expression == conditionEqual)
            return demo == value;
        if (expression == conditionNotEqual)
            return demo != value;
        warningLog.write("ConditionalActivate: UNKNOWN CONDITION TYPE!\n");
        return false;
    }
    default:
        warningLog.write("Conditional Activate Event has an UNKNOWN VariableID\n");
        return false;
    }
}

// A relay hands events on to its targets and does not act on them itself; otherwise the type
// selects the action. In both cases the event goes on to the base handler afterwards.
bool Trigger::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (relay) {
        if (enabled) {
            for (TriggerConnection& connection : mConnections) {
                // Resolved at the time of the event, so relaying works without an earlier lookup.
                // The targets receive the same event object, without the connection's own event or
                // delay.
                Ref<Object> target = connection.getTarget(true);
                if (target.get())
                    target->postEvent(event);
            }
        } else if (type == eventActivate) {
            // The activate event that wakes a disabled relay is used up here and not passed on to
            // the targets; other events reaching a disabled relay are not forwarded either.
            enabled = true;
            recheckOnStay = true;
        }
    } else if (event.isValid()) {
        switch (type) {
        case eventActivate:
            receiveActivation();
            break;
        case eventDeactivate:
            deactivate();
            break;
        case eventReset:
            reset();
            break;
        case eventConditionalActivate:
            // The cast guards against a type id that does not match the event's class; such an
            // event is ignored.
            if (const auto* condition = dynamic_cast<const ConditionalActivateEvent*>(event.get()))
                if (evaluateCondition(*condition))
                    receiveActivation();
            break;
        case eventTriggerRandomActivate:
            if (const auto* random = dynamic_cast<const TriggerRandomActivateEvent*>(event.get()))
                randomActivation(*random);
            break;
        default:
            break;
        }
    }
    // The handle is moved only here, after the last use of event above; moving it earlier would
    // leave the relay and the casts with an empty one.
    return EventHandler::handleEvent(std::move(event), type);
}

} // namespace zv
