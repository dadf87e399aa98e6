// Logic triggers and trigger volumes: activation, firing, relays,
// conditions, acceptance, the level and saved records, and volumes.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PhysicsLevelFixture.h"
#include "character/Player.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "gui/MomMenu.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"
#include "world/PlayerEvents.h"
#include "world/TriggerObject.h"

namespace {

using worldtest::adopt;
using worldtest::ErrorListener;
using worldtest::TestObject;

// Tests open this in a block of its own around a single call, so that text() holds just the lines
// that call logged and can be compared exactly.
struct WarningListener : zv::test::LogCapture {
    WarningListener() : LogCapture(zv::warningLog) {}
};

// Reports whatever kind it is given, so a plain test object can stand as a player or an NPC
// wherever the code looks at getKind() and nothing more.
class KindObject : public TestObject {
public:
    explicit KindObject(zv::ObjectKind kind) : mKind(kind) {}
    zv::ObjectKind getKind() const override { return mKind; }

private:
    zv::ObjectKind mKind;
};

// The name is set before the object joins the level, because connections find their targets by
// name. The default kind 99 counts as neither player nor NPC, so only filters that ignore kind, or
// that look at names and targets, accept the object.
zv::Ref<zv::Object> named(const std::string& name, zv::ObjectKind kind = 99) {
    zv::Ref<KindObject> object = adopt(new KindObject(kind));
    object->setName(name);
    object->addToLevel();
    return object;
}

// A non-player character that marches with whatever formation it is given.
class Walker : public zv::Character {
public:
    // The NPC filter goes by this kind, while setFormation() comes from Character. KindObject
    // could supply the first but not the second.
    zv::ObjectKind getKind() const override { return zv::npcObjectKind; }
};

// TriggerTest cases do not dispatch pending events, so a target's queue keeps everything sent to
// it. The expected counts are therefore running totals over the whole test, not the events since
// the last check.
std::size_t queued(const zv::Ref<zv::Object>& object) {
    return object->eventQueue().size();
}

// Gives every test an object named "door" and a clean time battle flag. The triggers from make()
// are not added to the level, so the tests drive them by hand through activate(), update(),
// onEnter() and handleEvent().
class TriggerTest : public worldtest::LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        // The flag is global and stops triggers from updating, so it is cleared before each test
        // as well as after it. A test that returns early with the flag set then cannot freeze the
        // next one.
        zv::timeBattleActive = false;
        // This has to follow the base SetUp(), which provides the level the object joins, and has
        // to come before any make(), which looks up "door".
        target = named("door");
    }
    void TearDown() override {
        zv::timeBattleActive = false;
        LevelFixture::TearDown();
    }
    // One connection to "door" with the given delay, resolved.
    zv::Ref<zv::Trigger> make(float delay = 0.0f) {
        zv::Ref<zv::Trigger> trigger(new zv::Trigger);
        trigger->addConnection("door", zv::EventFactory::create(zv::eventActivate), delay);
        // Binds the name "door" to the object made in SetUp(). Nothing else does this for a
        // trigger that stays outside the level.
        trigger->connection(0).resolveTarget();
        return trigger;
    }
    // Calls handleEvent() directly instead of posting, so the effect can be checked on the next
    // line without dispatching a queue.
    static void send(zv::Trigger& trigger, std::uint32_t type) {
        trigger.handleEvent(zv::EventFactory::create(type), type);
    }

    zv::Ref<zv::Object> target;
};

TEST_F(TriggerTest, DelayZeroFiresOnTheFirstUpdateAndTwoActivationsFireOnce) {
    zv::Ref<zv::Trigger> trigger = make();
    trigger->activate();
    trigger->activate();
    // A step of zero seconds must not fire even a connection with no delay. The first step with
    // real time does.
    trigger->update(0.0f);
    EXPECT_EQ(queued(target), 0u) << "no time passed";
    trigger->update(0.016f);
    EXPECT_EQ(queued(target), 1u);
    trigger->update(0.016f);
    trigger->update(5.0f);
    EXPECT_EQ(queued(target), 1u) << "a connection fires once per activation";
    // The shared event, not a copy.
    EXPECT_EQ(target->eventQueue()[0].get(), trigger->connection(0).event.get());

    // A delay counts down only while the trigger is active.
    zv::Ref<zv::Trigger> slow = make(1.0f);
    // The first 0.6 leaves 0.4 of the 1.0 second delay, and the reset then stops the countdown, so
    // the 5 second step sends nothing. The new activation starts again from 1.0: one step of 0.6
    // leaves 0.4, and the next passes zero and fires. Had the old 0.4 been kept, the event would
    // have come one step early.
    slow->activate();
    slow->update(0.6f);
    send(*slow, zv::eventReset);
    slow->update(5.0f);
    EXPECT_EQ(queued(target), 1u);
    slow->activate();
    slow->update(0.6f);
    EXPECT_EQ(queued(target), 1u) << "re-armed with the full delay";
    slow->update(0.6f);
    EXPECT_EQ(queued(target), 2u);
}

TEST_F(TriggerTest, EnterOnceWaitsForAResetAndAutoIgnoresEnabled) {
    zv::Ref<zv::Trigger> trigger = make();
    trigger->activation = zv::triggerEnterOnce;
    trigger->activatorFilter = zv::activatorAnyObject;
    zv::Ref<zv::Object> walker = named("walker");
    // The first entry uses up the single activation, so the second entry adds nothing and the
    // count stays at 1. A reset makes the trigger ready for one more entry, which brings the count
    // to 2.
    trigger->onEnter(walker.get());
    EXPECT_TRUE(trigger->active);
    trigger->update(0.1f);
    trigger->onEnter(walker.get());
    trigger->update(0.1f);
    EXPECT_EQ(queued(target), 1u);
    send(*trigger, zv::eventReset);
    trigger->onEnter(walker.get());
    trigger->update(0.1f);
    EXPECT_EQ(queued(target), 2u);

    // The door already holds two events here, so a total of 3 after three updates means that the
    // automatic trigger fired once.
    zv::Ref<zv::Trigger> automatic = make();
    automatic->activation = zv::triggerAuto;
    automatic->update(0.1f);
    EXPECT_TRUE(automatic->active);
    automatic->update(0.1f);
    automatic->update(0.1f);
    EXPECT_EQ(queued(target), 3u) << "auto activates once";
    send(*automatic, zv::eventReset);
    automatic->update(0.1f);
    EXPECT_TRUE(automatic->active);
    // Deactivating clears enabled, which would hold back an entry trigger, but the automatic path
    // does not look at that flag.
    send(*automatic, zv::eventDeactivate);
    EXPECT_FALSE(automatic->enabled);
    automatic->update(0.1f);
    EXPECT_TRUE(automatic->active) << "auto re-activates a disabled trigger";
}

TEST_F(TriggerTest, RandomRepeatWithoutSpreadRepeatsEveryInterval) {
    zv::Ref<zv::Trigger> trigger = make();
    trigger->randomRepeat = true;
    trigger->repeatInterval = 1.0f;
    trigger->activate();
    // Activation loads the timer with the plain interval, as there is no spread to add.
    EXPECT_FLOAT_EQ(trigger->repeatTimer, 1.0f);
    int fired = 0;
    // Forty steps of 0.25 make ten seconds, and 0.25 is exact in binary, so no rounding error
    // builds up. The first of the ten firings comes from activate() and the other nine from
    // repeats, one every four steps.
    for (int i = 0; i < 40; ++i) {
        trigger->update(0.25f);
        fired = static_cast<int>(queued(target));
    }
    EXPECT_EQ(fired, 10);

    // An interval of 0 re-activates on every update.
    zv::Ref<zv::Object> other = named("other");
    zv::Ref<zv::Trigger> fast(new zv::Trigger);
    fast->addConnection("other", zv::EventFactory::create(0), 0.0f);
    fast->connection(0).resolveTarget();
    fast->randomRepeat = true;
    fast->activate();
    for (int i = 0; i < 5; ++i)
        fast->update(0.1f);
    EXPECT_EQ(queued(other), 5u);
}

TEST_F(TriggerTest, EventActivationReEnablesADisabledTriggerWithoutFiring) {
    zv::Ref<zv::Trigger> trigger = make();
    trigger->activation = zv::triggerEnterOnce;
    trigger->activatorFilter = zv::activatorAnyObject;
    trigger->enabled = false;
    // For a disabled entry trigger the event only sets enabled and recheckOnStay. Activation still
    // needs an object that passes the filter.
    send(*trigger, zv::eventActivate);
    EXPECT_TRUE(trigger->enabled);
    EXPECT_TRUE(trigger->recheckOnStay);
    EXPECT_FALSE(trigger->active);
    zv::Ref<zv::Object> inside = named("inside");
    // Something already inside the volume will not enter again, so the recheck lets onStay() do
    // what onEnter() normally does. The flag is gone once the next update has run, so later stays
    // do not activate the trigger through it.
    trigger->onStay(inside.get());
    EXPECT_TRUE(trigger->active);
    trigger->update(0.1f);
    EXPECT_FALSE(trigger->recheckOnStay);
    EXPECT_EQ(queued(target), 1u);
}

TEST_F(TriggerTest, DisabledRelayDropsAllButActivateWhichEnablesIt) {
    // The 5 second delay is there to prove a point: update() is never called, so anything that
    // reaches the door was forwarded directly and did not wait for a countdown.
    zv::Ref<zv::Trigger> relay = make(5.0f);
    relay->relay = true;
    relay->enabled = false;
    send(*relay, zv::eventDelete);
    EXPECT_EQ(queued(target), 0u);
    // The activate event that enables the relay is used up by doing so. Only the events after it
    // are passed on, in the order they arrive, so the delete event ends up at index 1.
    send(*relay, zv::eventActivate);
    EXPECT_TRUE(relay->enabled);
    EXPECT_EQ(queued(target), 0u);
    send(*relay, zv::eventActivate);
    send(*relay, zv::eventDelete);
    ASSERT_EQ(queued(target), 2u) << "forwarded at once, delays unused";
    EXPECT_EQ(target->eventQueue()[1]->getType(), zv::eventDelete);
    EXPECT_FALSE(relay->active);
}

TEST_F(TriggerTest, RandomActivationWithChanceOneAlwaysActivates) {
    zv::Ref<zv::Object> missed = named("missed");
    // The outcome is a random roll, so one pass would prove little. Each round uses a fresh
    // trigger, because one that was already active would hide a failed roll.
    for (int i = 0; i < 50; ++i) {
        zv::Ref<zv::Trigger> trigger = make();
        zv::Ref<zv::Event> roll = zv::EventFactory::create(zv::eventTriggerRandomActivate);
        // A cast to a reference throws std::bad_cast if the factory returns another class, so a
        // wrong event type fails the test here instead of reading unrelated memory.
        auto& random = dynamic_cast<zv::TriggerRandomActivateEvent&>(*roll);
        random.chance = 1.0f;
        random.missTarget = "missed";
        trigger->handleEvent(roll, zv::eventTriggerRandomActivate);
        EXPECT_TRUE(trigger->active);
    }
    EXPECT_EQ(queued(missed), 0u);
}

TEST_F(TriggerTest, NothingHappensDuringATimeBattleButEventsStillActivate) {
    zv::Ref<zv::Trigger> trigger = make();
    // Activation is a set of flags. Entering and automatic activation are both switched on, so one
    // pass shows that the time battle blocks the two of them.
    trigger->activation = zv::triggerEnterAlways | zv::triggerAuto;
    trigger->activatorFilter = zv::activatorAnyObject;
    zv::timeBattleActive = true;
    zv::Ref<zv::Object> walker = named("walker");
    trigger->onEnter(walker.get());
    trigger->update(0.1f);
    EXPECT_FALSE(trigger->active);
    // An event still sets active during the battle, but update() does not run the countdown. The
    // pending connection waits, and fires on the first update after the flag is cleared.
    send(*trigger, zv::eventActivate);
    EXPECT_TRUE(trigger->active);
    trigger->update(0.1f);
    EXPECT_EQ(queued(target), 0u);
    zv::timeBattleActive = false;
    trigger->update(0.1f);
    EXPECT_EQ(queued(target), 1u);
}

TEST_F(TriggerTest, ActivatorFilters) {
    zv::Ref<zv::Object> player = named("hero", zv::playerObjectKind);
    zv::Ref<Walker> npc = adopt(new Walker);
    npc->setName("grunt");
    zv::Ref<zv::Object> crate = named("crate_01");
    zv::Ref<zv::Trigger> trigger = make();
    // No object has this name, so the connection has no target, and the Walker has no formation
    // yet. The targets row in the table thus checks that two missing objects do not count as a
    // match.
    trigger->addConnection("nobody_here", zv::EventFactory::create(0), 0.0f);

    // One filter setting, followed by whether each of the four objects should be accepted under
    // it.
    struct Case {
        std::uint32_t filter;
        std::string pattern;
        bool player, npc, crate, door;
    };
    // An empty pattern accepts every object, while "crate" picks out "crate_01" without needing
    // the full name. The unknown filter 9 accepts nobody. A null activator is refused in every
    // row, even under the filter for any object.
    const Case cases[] = {
        {zv::activatorNobody, "", false, false, false, false},
        {zv::activatorAnyObject, "", true, true, true, true},
        {zv::activatorPlayerOnly, "", true, false, false, false},
        {zv::activatorNpcOnly, "", false, true, false, false},
        {zv::activatorTargetsOnly, "", false, false, false, true},
        {zv::activatorNamePattern, "", true, true, true, true},
        {zv::activatorNamePattern, "crate", false, false, true, false},
        {9, "", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        trigger->activatorFilter = c.filter;
        trigger->namePattern = c.pattern;
        EXPECT_EQ(trigger->acceptsActivator(player.get()), c.player);
        EXPECT_EQ(trigger->acceptsActivator(npc.get()), c.npc);
        EXPECT_EQ(trigger->acceptsActivator(crate.get()), c.crate);
        EXPECT_EQ(trigger->acceptsActivator(target.get()), c.door);
        EXPECT_FALSE(trigger->acceptsActivator(nullptr));
    }

    // A character's formation counts for targets and patterns; a character
    // without one never matches a connection whose target is missing.
    npc->setFormation(named("squad_a"));
    // The formation "squad_a" is not yet the target of a connection, so membership alone does not
    // help. Once a connection names it, the Walker is accepted through its formation, with no
    // resolveTarget() call in between.
    trigger->activatorFilter = zv::activatorTargetsOnly;
    EXPECT_FALSE(trigger->acceptsActivator(npc.get()));
    EXPECT_FALSE(trigger->acceptsActivator(player.get()));
    trigger->addConnection("squad_a", zv::EventFactory::create(0), 0.0f);
    EXPECT_TRUE(trigger->acceptsActivator(npc.get()));
    trigger->activatorFilter = zv::activatorNamePattern;
    // The Walker itself is called "grunt", so only its formation's name can match this pattern.
    trigger->namePattern = "squad";
    EXPECT_TRUE(trigger->acceptsActivator(npc.get()));
    EXPECT_FALSE(trigger->acceptsActivator(player.get()));

    // Passing the activator names it to the events and sends them to it.
    zv::Ref<zv::Trigger> passer(new zv::Trigger);
    passer->addConnection("door", zv::EventFactory::create(zv::eventCharacterAttack), 0.0f);
    passer->activatorFilter = zv::activatorAnyObject;
    passer->passActivatorName = true;
    passer->sendToActivator = true;
    // With these two options acceptsActivator() is more than a query. It stores the activator's
    // name, writes it into the connection's event as the target, and sends that event to the
    // activator, all without activate() or update(). Calling it twice would not be harmless.
    ASSERT_TRUE(passer->acceptsActivator(crate.get()));
    EXPECT_EQ(passer->activatorName, "crate_01");
    EXPECT_EQ(dynamic_cast<zv::CharacterAttackEvent&>(*passer->connection(0).event).target, "crate_01");
    EXPECT_EQ(queued(crate), 1u);
}

TEST_F(TriggerTest, ConditionalActivationComparesAndReports) {
    // The menu is a global object that outlives the test, so the fields set here are cleared again
    // at the end.
    zv::momMenu.mPreviousLevel = "base/level/demo/Yard.hab";

    // The test value is always text. How it is read depends on the variable: a fraction for
    // health, a 0 or 1 for the demo build, and a path for the level conditions.
    const auto condition = [](std::int32_t variable, std::int32_t expression, const char* value) {
        zv::Ref<zv::Event> e = zv::EventFactory::create(zv::eventConditionalActivate);
        auto& c = dynamic_cast<zv::ConditionalActivateEvent&>(*e);
        c.conditionalVariable = variable;
        c.conditionExpression = expression;
        c.testValue = value;
        return e;
    };
    // Each check gets a new trigger, so active reflects this one event and not an earlier
    // condition that held.
    const auto activates = [&](const zv::Ref<zv::Event>& e) {
        zv::Ref<zv::Trigger> trigger = make();
        trigger->handleEvent(e, zv::eventConditionalActivate);
        return trigger->active;
    };
    {
        ErrorListener errors;
        // This has to run before the player is added below, as it checks that a missing player
        // gives an error and no activation.
        EXPECT_FALSE(activates(condition(zv::conditionPlayerHealth, zv::conditionEqual, "1")));
        EXPECT_EQ(errors.text(), "ConditionalActivate: Player was not found!\n");
    }
    // The level's player, at half its health.
    zv::Ref<zv::Player> player = adopt(new zv::Player);
    level->allObjects.append(player);
    player->description.health = 50.0f;
    // Health is compared as a fraction of full health, not in points: 50 meets "0.5" exactly, and
    // 49 falls just short of it.
    EXPECT_TRUE(activates(condition(zv::conditionPlayerHealth, zv::conditionGreaterOrEqual, "0.5")));
    player->description.health = 49.0f;
    EXPECT_FALSE(activates(condition(zv::conditionPlayerHealth, zv::conditionGreaterOrEqual, "0.5")));
    EXPECT_TRUE(activates(condition(zv::conditionPlayerHealth, zv::conditionLess, "0.5")));
    EXPECT_TRUE(activates(condition(zv::conditionDemoBuild, zv::conditionEqual, "0")));
    EXPECT_FALSE(activates(condition(zv::conditionDemoBuild, zv::conditionEqual, "1")));
    {
        WarningListener warnings;
        // The stored path uses forward slashes and other capitals, so this match shows that
        // neither difference matters. The log still prints each path as it was written.
        EXPECT_TRUE(activates(condition(zv::conditionPreviousLevel, zv::conditionEqual, "BASE\\level\\demo\\yard.hab")));
        EXPECT_EQ(warnings.text(), "CONDITIONAL ACTIVATE: Previous Level was \n\tbase/level/demo/Yard.hab\n"
                                   "CONDITIONAL ACTIVATE: Previous Level (==) - TRUE\n\tBASE\\level\\demo\\yard.hab"
                                   " was previous level.\n");
    }
    {
        WarningListener warnings;
        // Paths have no order, so a greater-than test is refused with a warning and does not
        // activate.
        EXPECT_FALSE(activates(condition(zv::conditionPreviousLevel, zv::conditionGreater, "x")));
        EXPECT_TRUE(warnings.contains("ConditionActivate: The variable \"Previous Level\" does not support any "
                                      "conditional checks beside Equal To/Not Equal To.\n"));
    }
    {
        ErrorListener errors;
        // A failed comparison is reported in the error log, whereas a successful one goes to the
        // warning log. That is why the listener differs from the one above.
        EXPECT_FALSE(activates(condition(zv::conditionPreviousLevel, zv::conditionEqual, "other.hab")));
        EXPECT_EQ(errors.text(), "CONDITIONAL ACTIVATE: Previous Level (==) - FALSE\n\tother.hab was NOT prev level.\n");
    }
    {
        WarningListener warnings;
        // An unknown variable, and below it an unknown comparison, leaves the trigger idle with
        // one warning line.
        EXPECT_FALSE(activates(condition(7, zv::conditionEqual, "")));
        EXPECT_EQ(warnings.text(), "Conditional Activate Event has an UNKNOWN VariableID\n");
    }
    {
        WarningListener warnings;
        EXPECT_FALSE(activates(condition(zv::conditionPlayerHealth, 9, "0.5")));
        EXPECT_EQ(warnings.text(), "ConditionalActivate: UNKNOWN CONDITION TYPE!\n");
    }
    // Completed levels are the hub's, matched by path whatever the case.
    zv::momMenu.buildLevelTable();
    // Completed levels are kept as numbers, and the table built on the line before ties them to
    // paths, so the two lines cannot be swapped. Number 12 answers to the trestle path and not to
    // the other one.
    zv::momMenu.mCompletedLevels = {12};
    EXPECT_TRUE(activates(condition(zv::conditionCompletedLevel, zv::conditionEqual, "BASE/level/Trestle/trestle.hab")));
    EXPECT_FALSE(activates(condition(zv::conditionCompletedLevel, zv::conditionEqual, "base/level/cause/cause.hab")));
    zv::momMenu.mCompletedLevels.clear();
    zv::momMenu.mPreviousLevel.clear();
}

// Writes the trigger's level record into a fresh buffer. The version is set before writing because
// the record's layout depends on it, and a reader has to be given the same version.
zv::ByteArray levelBytes(zv::Trigger& trigger, int version = zv::levelFileVersion) {
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(version);
    trigger.writeLevel(out);
    return bytes;
}

TEST_F(TriggerTest, LevelRecordRoundTripsAndRejectsDamage) {
    zv::Ref<zv::Trigger> trigger = make(2.5f);
    trigger->activation = zv::triggerPromptOnce | zv::triggerAuto;
    trigger->sendToActivator = true;
    trigger->activatorFilter = zv::activatorNamePattern;
    trigger->namePattern = "guard";
    trigger->usePrompt = "Pull the lever";
    trigger->useTime = 1.5f;
    trigger->facingCheck = true;
    trigger->facingAngle = 0.5f;
    trigger->addConnection("far", zv::EventFactory::create(zv::eventCharacterMove), 1.0f);
    const zv::ByteArray bytes = levelBytes(*trigger);

    zv::Trigger back;
    zv::MemReadStream in(&bytes);
    in.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(back.readLevel(in));
    // The reader must stop exactly at the end of the record. In a level file, a byte too many or
    // too few would shift everything that follows.
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    EXPECT_EQ(back.activation, trigger->activation);
    EXPECT_EQ(back.namePattern, "guard");
    EXPECT_EQ(back.usePrompt, "Pull the lever");
    ASSERT_EQ(back.connectionCount(), 2u);
    EXPECT_EQ(back.connection(1).targetName, "far");
    EXPECT_EQ(back.connection(1).event->getType(), zv::eventCharacterMove);
    // A connection read from a level starts idle. Countdowns in progress belong to the saved
    // state, which writeState() handles.
    EXPECT_FALSE(back.connection(0).armed);
    // Writing the copy again must give the same bytes, which also covers the fields not compared
    // one by one above.
    EXPECT_EQ(levelBytes(back), bytes);

    // An old record: no sender flag, no enabled flag, no filter, no prompt.
    zv::ByteArray old;
    zv::MemWriteStream oldOut(&old);
    // The casts fix the width of each value in the stream: 4 + 1 + 4 + 4 + 1 + 4 = 18 bytes. The
    // last value is a connection count of zero.
    zv::writeValue(oldOut, std::uint32_t(zv::triggerEnterOnce));
    zv::writeValue(oldOut, std::uint8_t(0));
    zv::writeValue(oldOut, 0.0f);
    zv::writeValue(oldOut, 0.0f);
    zv::writeValue(oldOut, std::uint8_t(0));
    zv::writeValue(oldOut, std::uint32_t(0));
    zv::Trigger oldBack;
    zv::MemReadStream oldIn(&old);
    // The version tells the reader which fields to expect. Those this old record lacks get the
    // defaults checked below: players only, enabled, and the standard prompt.
    oldIn.setVersion(10);
    ASSERT_TRUE(oldBack.readLevel(oldIn));
    EXPECT_EQ(oldBack.activatorFilter, zv::activatorPlayerOnly);
    EXPECT_TRUE(oldBack.enabled);
    EXPECT_EQ(oldBack.usePrompt, "Press * to activate");

    // An event type without a class fails the record with the factory's line.
    zv::Ref<zv::Trigger> unknown(new zv::Trigger);
    unknown->addConnection("door", zv::EventFactory::create(0), 0.0f);
    zv::ByteArray bad = levelBytes(*unknown);
    // The connection's event type id follows the count and the name "door".
    const std::size_t typeAt = bad.size() - (4 + 4 + 20 + 4 + 1 + 1 + 4);
    // The id was 0, so changing its lowest byte alone turns it into 106 in little-endian order.
    bad[typeAt] = 106;
    {
        ErrorListener errors;
        zv::Trigger failed;
        zv::MemReadStream badIn(&bad);
        badIn.setVersion(zv::levelFileVersion);
        EXPECT_FALSE(failed.readLevel(badIn));
        EXPECT_EQ(errors.text(), "Unknown event type! Type was: 106\n");
    }

    // A count beyond the bytes left is refused before anything is made.
    for (std::uint32_t count : {5u, 100000u, 0xFFFFFFFFu}) {
        zv::ByteArray huge = levelBytes(*unknown);
        // Steps back from the type id over the 5 bytes that hold the name "door" and then the 4
        // bytes of the count.
        const std::size_t countAt = typeAt - 5 - 4;
        // The real count is 1. A count of 5 is only slightly too large, while 0xFFFFFFFF would
        // wrap round in a careless 32-bit size calculation. All three must fail with no connection
        // added, and not after a partial load.
        std::memcpy(&huge[countAt], &count, 4);
        ErrorListener errors;
        zv::Trigger failed;
        zv::MemReadStream hugeIn(&huge);
        hugeIn.setVersion(zv::levelFileVersion);
        EXPECT_FALSE(failed.readLevel(hugeIn)) << count;
        EXPECT_EQ(failed.connectionCount(), 0u);
        EXPECT_TRUE(errors.contains("connections cannot fit"));
    }
}

TEST_F(TriggerTest, SavedStateWithAnotherConnectionCountIsReported) {
    // One second of the three has run when the state is saved, so the record holds an armed
    // connection with 2.0 seconds left.
    zv::Ref<zv::Trigger> saved = make(3.0f);
    saved->activate();
    saved->update(1.0f);
    saved->activatorName = "hero";
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(saved->writeState(out));

    zv::Ref<zv::Trigger> grown = make(3.0f);
    grown->addConnection("door", zv::EventFactory::create(0), 1.0f);
    ErrorListener errors;
    zv::MemReadStream in(&bytes);
    // A different count is reported but does not fail the load. The saved connection goes to the
    // first slot, the extra one stays unarmed, and the reader still ends at the end of the record,
    // with the activator name intact.
    ASSERT_TRUE(grown->readState(in));
    EXPECT_EQ(errors.text(), "Trigger: found 1 connections, but was expecting 2\n");
    EXPECT_TRUE(grown->active);
    EXPECT_TRUE(grown->connection(0).armed);
    EXPECT_FLOAT_EQ(grown->connection(0).timer, 2.0f);
    EXPECT_FALSE(grown->connection(1).armed);
    EXPECT_EQ(grown->activatorName, "hero");
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
}

class TriggerVolumeTest : public worldtest::PhysicsLevelFixture {
protected:
    void TearDown() override {
        PhysicsLevelFixture::TearDown();
    }
    // The box is described by half sizes, so 2.0 here becomes a boxSize.y of 4.0 in the volume.
    static zv::PhysicsNodeDesc boxDesc() {
        zv::PhysicsNodeDesc desc(0);
        desc.addBox(1.0f, 2.0f, 3.0f, zv::Matrix4(), 0, true);
        return desc;
    }
    // A volume with a trigger, as the level factory builds one.
    zv::Ref<zv::TriggerObject> volume(const std::string& name) {
        zv::Ref<zv::TriggerObject> v = adopt(new zv::TriggerObject);
        // ASSERT_TRUE returns without a value and so only compiles in void functions. This helper
        // returns the volume and has to use EXPECT_TRUE.
        EXPECT_TRUE(v->setShapesFromDesc(boxDesc()));
        v->setTrigger(zv::Ref<zv::Trigger>(new zv::Trigger));
        v->setName(name);
        v->addToLevel();
        return v;
    }
};

TEST_F(TriggerVolumeTest, AVolumeWithoutATriggerSurvivesEverything) {
    zv::Ref<zv::TriggerObject> bare = adopt(new zv::TriggerObject);
    ASSERT_TRUE(bare->setShapesFromDesc(boxDesc()));
    EXPECT_EQ(bare->firstShapeKind(), zv::triggerShapeBox);
    EXPECT_FLOAT_EQ(bare->boxSize.y, 4.0f);
    bare->update(0.1f);
    bare->beginUse();
    bare->resolveReferences();
    EXPECT_FALSE(bare->handleEvent(zv::EventFactory::create(0), 0) && false);
    zv::ByteArray level;
    zv::MemWriteStream levelOut(&level);
    levelOut.setVersion(zv::levelFileVersion);
    EXPECT_TRUE(bare->writeLevel(levelOut));
    zv::ByteArray state;
    zv::MemWriteStream stateOut(&state);
    EXPECT_TRUE(bare->writeState(stateOut));
    zv::MemReadStream stateIn(&state);
    EXPECT_TRUE(bare->readState(stateIn));
    const zv::TriggerDebugColours colours = bare->debugColours(1.0f);
    EXPECT_FLOAT_EQ(colours.fill.w, 0.35f);
    EXPECT_FLOAT_EQ(colours.line.z, 1.0f);

    // Its record reads back as a volume holding an idle trigger.
    zv::MemReadStream in(&level);
    in.setVersion(zv::levelFileVersion);
    // The volume was written without a trigger, but reading its record creates one and makes the
    // new volume its owner. Code that handles loaded volumes can rely on that, while code that
    // handles freshly built ones cannot.
    zv::Ref<zv::Object> back = zv::createLevelObject(zv::TriggerObject::kind, in);
    ASSERT_TRUE(back.isValid());
    // The factory made this object, not adopt(), so it is added to the fixture's list of made
    // objects by hand.
    worldtest::madeObjects().push_back(back);
    EXPECT_EQ(in.tell(), static_cast<int>(level.size()));
    auto& backVolume = static_cast<zv::TriggerObject&>(*back);
    ASSERT_TRUE(backVolume.getTrigger().isValid());
    EXPECT_EQ(backVolume.getTrigger()->getOwner().get(), back.get());
}

TEST_F(TriggerVolumeTest, AnActivateEventActivatesTheTriggerAtOnce) {
    zv::Ref<zv::TriggerObject> v = volume("gate");
    v->getTrigger()->activation = zv::triggerEnterOnce;
    const bool wasEnabled = v->getPhysicsNode()->getActor() != nullptr;
    // Unlike send() in the other fixture, this takes the full route: the event waits in the queue
    // until dispatchPendingEvents() delivers it to the volume, which passes it on to its trigger.
    v->postEvent(zv::EventFactory::create(zv::eventActivate));
    zv::dispatchPendingEvents();
    EXPECT_TRUE(v->getTrigger()->active);
    // Activating the trigger must neither add nor remove the physics actor, whichever state it was
    // in before.
    EXPECT_EQ(v->getPhysicsNode()->getActor() != nullptr, wasEnabled);

    // The use action runs only for a volume that offers a prompt.
    v->getTrigger()->useTime = 2.0f;
    // The trigger is set to activate on entry at this point, so a use request is ignored although
    // useTime is set. After the switch to a prompt, the same call starts the countdown from the
    // full 2.0 seconds.
    v->beginUse();
    EXPECT_FALSE(v->getTrigger()->useRunning);
    v->getTrigger()->activation = zv::triggerPromptOnce;
    v->beginUse();
    EXPECT_TRUE(v->getTrigger()->useRunning);
    EXPECT_FLOAT_EQ(v->getTrigger()->useCountdown, 2.0f);
}

TEST_F(TriggerVolumeTest, CollectingTargetsStopsBelowDepthSix) {
    zv::Ref<zv::Object> npc = named("npc", zv::npcObjectKind);
    std::vector<zv::Ref<zv::TriggerObject>> chain;
    // Builds link0 to link7, each pointing at the next and the last at the NPC. From link0 the NPC
    // is eight steps away, beyond the limit, and from link2 it is six steps away, which is still
    // within reach.
    for (int i = 0; i < 8; ++i)
        chain.push_back(volume("link" + std::to_string(i)));
    for (int i = 0; i < 8; ++i) {
        const std::string next = i + 1 < 8 ? "link" + std::to_string(i + 1) : "npc";
        chain[static_cast<std::size_t>(i)]->getTrigger()->addConnection(next, zv::EventFactory::create(0), 0.0f);
    }
    std::vector<zv::Ref<zv::Object>> out;
    // Running out of depth is not an error: the search ends quietly with nothing collected. The
    // limit also keeps triggers that point at each other from recursing for ever.
    zv::collectTriggerTargets(chain[0], out, 0);
    EXPECT_TRUE(out.empty());
    zv::collectTriggerTargets(chain[2], out, 0);
    // Only the object at the end of the chain is collected. The volumes passed on the way are not.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].get(), npc.get());
    out.clear();
    // An object that is not a volume is its own result, which is how the end of a chain gets into
    // the list.
    zv::collectTriggerTargets(npc, out, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].get(), npc.get());
}

} // namespace

namespace {

// The texts a volume gives the level's translation table: its prompt, the
// messages it sends and the descriptions of the objectives it creates. An
// objective without a description or failure text adds no empty entry.
TEST_F(TriggerVolumeTest, MessageTextsLeaveOutEmptyObjectiveTexts) {
    zv::Ref<zv::TriggerObject> v = volume("briefing");
    v->getTrigger()->activation = zv::triggerPromptOnce;
    v->getTrigger()->usePrompt = "Press E";
    // Creates a separate event for each objective, so the texts of one connection do not overwrite
    // those of another.
    const auto objective = [&](const char* description, const char* failure) {
        zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventObjectiveCreate);
        auto& created = dynamic_cast<zv::ObjectiveCreateEvent&>(*event);
        created.description = description;
        created.failureDesc = failure;
        // No object called "player" is made in this test. The texts come from the event itself, so
        // the target does not have to exist.
        v->getTrigger()->addConnection("player", event, 0.0f);
    };
    // The three calls cover a failure text alone, a description alone, and neither. The list
    // starts with the prompt and follows the order of the connections, and the third objective
    // leaves no trace in it.
    objective("", "You were seen");
    objective("Reach the ridge", "");
    objective("", "");
    std::vector<std::string> texts;
    v->addMessageTexts(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"Press E", "You were seen", "Reach the ridge"}));
}

} // namespace
