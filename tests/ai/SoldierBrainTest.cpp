// The soldier and horse brains: profiles, character events, gestures,
// barks, the body's stance and the console listing.
#include <gtest/gtest.h>


#include "ai/AttackAction.h"
#include "ai/HorseBrain.h"
#include "ai/SeekActions.h"
#include "ai/SpecialAttacks.h"
#include "core/Console.h"
#include "states/EngineConsole.h"
#include "tests/ai/SoldierFixture.h"
#include "tests/support/WeaponQuestions.h"
#include "world/CharacterEvents.h"

namespace aitest {
namespace {

using zv::Ref;
using zv::Vector4;

// Drives soldier and horse brains through events and direct calls, then reads back what they
// decided. A test makes a body that already carries a brain, sends an event through handleEvent,
// and checks the mode, the current action and the settings that action received. Where only the
// start matters, a CapturingAction is put in the action's slot first and records its target and
// settings. The errors and debugLines captures are compared as whole text, so tests clear them
// after their setup and before the calls under test.
class SoldierBrainTest : public SoldierFixture {
protected:
    // Converts the typed Ref to the base event that handleEvent takes, and passes the event's own
    // type beside it, so the two cannot disagree. The result is handleEvent's answer, which the
    // tests mostly ignore.
    template <class E> bool send(zv::AiBrain& brain, const Ref<E>& event) {
        return brain.handleEvent(Ref<zv::Event>(event), event->getType());
    }
    Ref<zv::CharacterTypeEvent> typeEvent(const std::string& text) {
        Ref<zv::CharacterTypeEvent> e(new zv::CharacterTypeEvent);
        e->text = text;
        return e;
    }
};

TEST_F(SoldierBrainTest, ProfilesChooseTheAttackAction) {
    // Names match by exact case, and whatever is not recognised becomes a plain soldier: "soldier"
    // in lower case, "MountedHorse" and the empty name all end there.
    const struct {
        const char* typeName;
        std::uint16_t variant;
        bool civilian;
    } cases[] = {{"Soldier", zv::soldierPlain, false},      {"Berserker", zv::soldierBerserker, false},
                 {"Stabby", zv::soldierStabby, false},      {"Civilian", zv::soldierCivilian, true},
                 {"Heavy", zv::soldierHeavy, false},        {"soldier", zv::soldierPlain, false},
                 {"MountedHorse", zv::soldierPlain, false}, {"", zv::soldierPlain, false}};
    float z = 0.0f;
    for (const auto& c : cases) {
        ASSERT_EQ(zv::soldierVariantFor(c.typeName), c.variant) << c.typeName;
        // Each body stands 5 units further along z than the last, from 5 up to 40, so no two share
        // a spot.
        Ref<SoldierBody> body = makeSoldier(Vector4(0, 0, z += 5.0f, 1), c.variant);
        zv::ActionState* attack = body->brain->getActionState(zv::actionAttack).get();
        switch (c.variant) {
        case zv::soldierBerserker:
            EXPECT_NE(dynamic_cast<zv::BerserkAttackAction*>(attack), nullptr);
            break;
        case zv::soldierStabby:
            EXPECT_NE(dynamic_cast<zv::StabbyAttackAction*>(attack), nullptr);
            break;
        case zv::soldierHeavy:
            EXPECT_NE(dynamic_cast<zv::HeavyAttackAction*>(attack), nullptr);
            break;
        // Plain and civilian soldiers both land here. The cast would accept a class derived from
        // AttackAction as well, so this asks for the family, not the exact type.
        default:
            EXPECT_NE(dynamic_cast<zv::AttackAction*>(attack), nullptr) << c.typeName;
        }
        EXPECT_EQ(body->brain->isCivilian(), c.civilian) << c.typeName;
        EXPECT_TRUE(body->brain->isActive());
        // Compares pointers, so the current action has to be the very object in the guard slot: a
        // new brain starts on guard.
        EXPECT_EQ(body->brain->getCurrentAction().get(), body->brain->getActionState(zv::actionGuard).get());
    }
}

TEST_F(SoldierBrainTest, AHorseChargesIgnoresGlancesAndDoesNotAvoidFriends) {
    Ref<SoldierBody> body = makeSoldier(Vector4(0, 0, 0, 1));
    // Replaces the soldier brain that makeSoldier gave the body.
    body->brain = zv::createHorseBrain(body.get());
    ASSERT_TRUE(body->brain.isValid());
    auto* horse = dynamic_cast<zv::HorseBrain*>(body->brain.get());
    ASSERT_NE(horse, nullptr);
    EXPECT_FALSE(horse->waitsOnRunWince);
    EXPECT_NE(dynamic_cast<zv::HorseAttackAction*>(horse->getActionState(zv::actionAttack).get()), nullptr);
    auto* seek = dynamic_cast<zv::SeekAction*>(horse->getActionState(zv::actionSeek).get());
    ASSERT_NE(seek, nullptr);
    EXPECT_EQ(seek->reactsToGlances, 0);
    EXPECT_FALSE(horse->getAgent()->getAvoids());
    // The contrast case: an ordinary soldier does wait. The temporary body lives until the end of
    // the full expression, long enough for the flag to be read through the reference.
    EXPECT_TRUE(brainOf(makeSoldier(Vector4(0, 0, 9, 1))).waitsOnRunWince);
}

TEST_F(SoldierBrainTest, AnInactiveBrainSwallowsEveryEvent) {
    Ref<SoldierBody> body = makeSoldier(Vector4(0, 0, 0, 1));
    zv::SoldierBrain& brain = brainOf(body);
    brain.setActive(false);
    // True means the event counts as handled even though nothing came of it. On an active brain
    // the same text would switch the mode to aggressive, and the attack order below would report
    // that its target cannot be resolved.
    EXPECT_TRUE(send(brain, typeEvent("aggressive")));
    EXPECT_EQ(brain.getMode(), zv::brainNormal);
    Ref<zv::CharacterAttackEvent> attack(new zv::CharacterAttackEvent);
    attack->target = "nobody";
    EXPECT_TRUE(send(brain, attack));
    EXPECT_FALSE(errors.contains("EV_CHARACTER_ATTACK"));
}

TEST_F(SoldierBrainTest, TypeOrdersAreComparedExactly) {
    Ref<SoldierBody> body = makeSoldier(Vector4(0, 0, 0, 1));
    zv::SoldierBrain& brain = brainOf(body);
    // All rows go to one brain in turn, so the order matters. A rejected text follows an accepted
    // one: "Aggressive" arrives while the mode is aggressive and must bring it back to normal,
    // which shows that unknown text resets the mode instead of keeping it. Three misspellings of
    // "aggressive" are accepted on purpose of the table, while a capital letter or a trailing
    // space is enough to be refused.
    const struct {
        const char* text;
        std::uint16_t mode;
    } cases[] = {{"aggressive", zv::brainAggressive}, {"Aggressive", zv::brainNormal},
                 {"agressive", zv::brainAggressive},  {"strategy", zv::brainStrategy},
                 {"aggresive", zv::brainAggressive},  {"", zv::brainNormal},
                 {"agresive", zv::brainAggressive},   {"defensive", zv::brainDefensive},
                 {"warden", zv::brainWarden},         {"zombie", zv::brainZombie},
                 {"zombie ", zv::brainNormal}};
    for (const auto& c : cases) {
        send(brain, typeEvent(c.text));
        EXPECT_EQ(brain.getMode(), c.mode) << '"' << c.text << '"';
    }
}

TEST_F(SoldierBrainTest, ACowardRunsOffAndIsGoneTwentySecondsLater) {
    Ref<SoldierBody> body = makeSoldier(Vector4(0, 0, 0, 1));
    zv::SoldierBrain& brain = brainOf(body);
    // The capture has to be in the slot before the order is sent, because the order starts the
    // retreat at once.
    CapturingAction* retreat = capture(brain, zv::actionRetreat);
    send(brain, typeEvent("coward"));
    EXPECT_EQ(brain.getMode(), zv::brainCoward);
    ASSERT_EQ(retreat->starts, 1);
    EXPECT_TRUE(retreat->target.isNull());
    EXPECT_EQ(retreat->retreat.timeLimit, zv::unlimitedTime);
    EXPECT_EQ(retreat->retreat.retry, 1);
    // The lifetime is set as soon as the order is handled, so the test reads the full 20 seconds
    // without moving the clock.
    EXPECT_FLOAT_EQ(body->getLifetime(), 20.0f);
}

TEST_F(SoldierBrainTest, AnAttackOrderAttacksItsTargetOrNamesTheMissingOne) {
    Ref<SoldierBody> body = makeSoldier(Vector4(0, 0, 0, 1));
    zv::SoldierBrain& brain = brainOf(body);
    Ref<chartest::TestCharacter> enemy = makeTarget(Vector4(40, 0, 0, 1), zv::npcKind, "enemy_a");
    errors.clear();

    Ref<zv::CharacterAttackEvent> missing(new zv::CharacterAttackEvent);
    missing->target = "ghost";
    send(brain, missing);
    EXPECT_EQ(errors.text(), "EV_CHARACTER_ATTACK: object ghost cannot be resolved to a target!\n");
    // A target that cannot be resolved is reported and starts nothing; the soldier stays on guard.
    EXPECT_EQ(brain.getCurrentAction()->getKind(), zv::actionGuard);

    Ref<zv::CharacterAttackEvent> order(new zv::CharacterAttackEvent);
    order->target = "enemy_a";
    // Only the target and the grenade flag are set on the order. The other settings checked below,
    // such as keepTarget at 1 and the unlimited time, come without the sender asking for them.
    order->useGrenades = 1;
    send(brain, order);
    auto* attack = dynamic_cast<zv::AttackAction*>(brain.getCurrentAction().get());
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->target.get(), enemy.get());
    EXPECT_EQ(attack->settings.fireReplacesAttack, 1);
    EXPECT_EQ(attack->settings.useGrenades, 1);
    EXPECT_EQ(attack->settings.keepTarget, 1);
    EXPECT_EQ(attack->settings.oneShotOneKill, 0);
    EXPECT_EQ(attack->settings.timeLimit, zv::unlimitedTime);
}

TEST_F(SoldierBrainTest, MoveOrdersSeekTheirDestinationAndAnEmptyOneOnlyChangesThePace) {
    Ref<SoldierBody> body = makeSoldier(Vector4(0, 0, 0, 1));
    zv::SoldierBrain& brain = brainOf(body);
    // Held for the whole test: the move order must start this same object, and the pace rows below
    // read and change it directly.
    auto* seek = dynamic_cast<zv::SeekAction*>(brain.getActionState(zv::actionSeek).get());
    ASSERT_NE(seek, nullptr);
    makeTarget(Vector4(30, 0, 0, 1), zv::npcKind, "meeting_point");
    errors.clear();

    Ref<zv::CharacterMoveEvent> lost(new zv::CharacterMoveEvent);
    lost->destination = "nowhere";
    send(brain, lost);
    EXPECT_EQ(errors.text(), "EV_CHARACTER_MOVE: target object \"nowhere\" does not exist!\n");

    Ref<zv::CharacterMoveEvent> go(new zv::CharacterMoveEvent);
    go->destination = "meeting_point";
    go->speedMode = zv::characterSpeedJog;
    go->radius = 4.0f;
    send(brain, go);
    EXPECT_EQ(brain.getCurrentAction().get(), seek);
    // Jogging arrives as pace 2; the rows below show running as 3 and walking as 1.
    EXPECT_EQ(seek->pace, 2);
    // The guard action is not ended but set aside, which accounts for the single suspended entry.
    EXPECT_EQ(brain.getSuspendedActions().size(), 1u) << "the seek interrupts";

    // The pace carries over from row to row, starting at 2 from the jog order. Running while
    // following raises it to 3; speed 0 leaves it at 3; walking without a target is ignored, so it
    // stays 3; walking while following lowers it to 1.
    const struct {
        std::uint8_t following;
        std::int32_t speed;
        std::uint16_t pace;
    } cases[] = {{1, zv::characterSpeedRun, 3}, {1, 0, 3}, {0, zv::characterSpeedWalk, 3}, {1, zv::characterSpeedWalk, 1}};
    for (const auto& c : cases) {
        // Set by hand so that each row decides whether the seek has something to follow, whatever
        // the move order left there.
        seek->hasTarget = c.following;
        Ref<zv::CharacterMoveEvent> pace(new zv::CharacterMoveEvent);
        pace->speedMode = c.speed;
        send(brain, pace);
        EXPECT_EQ(seek->pace, c.pace) << int(c.following) << " " << c.speed;
    }
    // The text is the same as after the first order, so neither the valid move nor the four events
    // without a destination added a line.
    EXPECT_EQ(errors.text(), "EV_CHARACTER_MOVE: target object \"nowhere\" does not exist!\n")
        << "an empty destination is no error";
}

TEST_F(SoldierBrainTest, GlanceLookWanderAndHideEventsStartTheirActions) {
    Ref<SoldierBody> body = makeSoldier(Vector4(0, 0, 0, 1));
    zv::SoldierBrain& brain = brainOf(body);
    Ref<chartest::TestCharacter> mate = makeTarget(Vector4(10, 0, 0, 1), zv::npcKind, "mate");
    CapturingAction* look = capture(brain, zv::actionLook);
    CapturingAction* wander = capture(brain, zv::actionWander);
    CapturingAction* hide = capture(brain, zv::actionHide);
    errors.clear();

    Ref<zv::GlanceEvent> glance(new zv::GlanceEvent);
    glance->text = "mate";
    send(brain, glance);
    EXPECT_EQ(brain.getLookTarget().get(), mate.get());
    // The same event object is sent again with a new name. A name that does not resolve does more
    // than report: it also drops the look target that the first glance set.
    glance->text = "nobody";
    send(brain, glance);
    EXPECT_TRUE(brain.getLookTarget().isNull());
    EXPECT_EQ(errors.text(), "EV_CHARACTER_GLANCE: object \"nobody\" cannot be resolved to a target!\n");
    errors.clear();
    // An empty name is a request to look at nothing, so it must pass without an error, unlike a
    // name that fails to resolve.
    glance->text = "";
    send(brain, glance);
    EXPECT_TRUE(errors.text().empty());

    Ref<zv::CharacterLookEvent> lookAt(new zv::CharacterLookEvent);
    lookAt->text = "mate";
    send(brain, lookAt);
    ASSERT_EQ(look->starts, 1);
    EXPECT_EQ(look->look.mode, 0);
    EXPECT_EQ(look->target.get(), mate.get());
    EXPECT_EQ(look->look.duration, zv::unlimitedTime);

    Ref<zv::CharacterWanderEvent> stroll(new zv::CharacterWanderEvent);
    stroll->centerObject = "mate";
    stroll->radius = 12.0f;
    stroll->speedMode = zv::characterSpeedJog;
    send(brain, stroll);
    ASSERT_EQ(wander->starts, 1);
    EXPECT_EQ(wander->target.get(), mate.get());
    EXPECT_EQ(wander->wander.radius, 12.0f);
    EXPECT_EQ(wander->wander.gait, 2);
    // The test sets no waiting times on the event, so 3 and 10 are what a wander gets when the
    // sender leaves them out.
    EXPECT_EQ(wander->wander.minWait, 3.0f);
    EXPECT_EQ(wander->wander.maxWait, 10.0f);

    Ref<zv::CharacterHideEvent> cover(new zv::CharacterHideEvent);
    cover->hideFrom = "mate";
    cover->useTallCover = 0;
    send(brain, cover);
    ASSERT_EQ(hide->starts, 1);
    EXPECT_EQ(hide->target.get(), mate.get());
    // The event's useTallCover reaches the action as coverOption, here 0.
    EXPECT_EQ(hide->hide.coverOption, 0);

    Ref<zv::CharacterLookEvent> lookNowhere(new zv::CharacterLookEvent);
    lookNowhere->text = "nothing_here";
    send(brain, lookNowhere);
    EXPECT_EQ(brain.getCurrentAction()->getKind(), zv::actionGuard) << "an unknown look clears the actions";
}

TEST_F(SoldierBrainTest, TheNoOpEventsOnlyWriteTheirDebugLines) {
    Ref<SoldierBody> body = makeSoldier(Vector4(0, 0, 0, 1));
    zv::SoldierBrain& brain = brainOf(body);
    // Making the soldier may write debug lines of its own; clearing them lets the exact comparison
    // below cover just the three events.
    debugLines.clear();
    send(brain, Ref<zv::CharacterStateEvent>(new zv::CharacterStateEvent));
    send(brain, Ref<zv::CharacterObeyLeaderEvent>(new zv::CharacterObeyLeaderEvent));
    send(brain, Ref<zv::CharacterDisobeyLeaderEvent>(new zv::CharacterDisobeyLeaderEvent));
    EXPECT_EQ(debugLines.text(), "Character State Event broked for now.\n"
                                 "\"Obey Leader\" event does nothing, don't use it!\n"
                                 "\"Disobey Leader\" event does nothing, don't use it!\n");
    EXPECT_EQ(brain.getMode(), zv::brainNormal);
}

TEST_F(SoldierBrainTest, FireGesturesReportTheShotEvenWithoutAnAnimation) {
    Ref<SoldierBody> body = makeSoldier(Vector4(0, 0, 0, 1), zv::soldierPlain, "gunner");
    zv::SoldierBrain& brain = brainOf(body);
    brain.body.weapon = rifle(3);
    debugLines.clear();
    // Codes 1 to 4 each count as one shot although no animation state comes back, so the shot must
    // not depend on the animation. Code 7 is left out of the table because it writes a debug line
    // and is checked on its own below.
    const struct {
        std::uint16_t code;
        std::uint32_t shots;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 0}, {6, 0}, {8, 0}, {9, 0}, {10, 0}};
    for (const auto& c : cases) {
        // The counter runs on across the rows and is never reset, so each row compares with the
        // value from just before its gesture.
        const std::uint32_t before = brain.body.shotsFired;
        EXPECT_EQ(brain.playActionAnimation(c.code), nullptr) << c.code;
        EXPECT_EQ(brain.body.shotsFired - before, c.shots) << c.code;
    }
    // The rifle started with 3 rounds and four rows fired, so a full count of 10 can only come
    // from a refill during the loop.
    EXPECT_EQ(brain.body.weapon->getAmmo(), 10) << "the reload gesture refilled the magazine";
    EXPECT_EQ(brain.playActionAnimation(7), nullptr);
    // The capture was cleared before the loop, so this exact match also proves that the other ten
    // codes wrote nothing; only the missing melee animation is worth a message.
    EXPECT_EQ(debugLines.text(), "Character gunner seems to have no 'Melee' animation? check alogic file\n");
}

TEST_F(SoldierBrainTest, EveryBarkIsSpokenOnceAndCleared) {
    Ref<SoldierBody> body = makeSoldier(Vector4(0, 0, 0, 1));
    zv::SoldierBrain& brain = brainOf(body);
    for (std::uint16_t bark : {1, 2, 3, 4, 5, 9}) {
        brain.setPendingBark(bark);
        // Speaking resets the pending bark, so the same one is not said again on the next call.
        // The loop sets a fresh bark each time, and 9, outside the run of 1 to 5, must be cleared
        // like the rest.
        brain.speakBark();
        EXPECT_EQ(brain.getPendingBark(), zv::barkNone) << bark;
    }
}

TEST_F(SoldierBrainTest, StancesTheBodyCannotTakeFallBack) {
    Ref<SoldierBody> body = makeSoldier(Vector4(0, 0, 0, 1));
    zv::SoldierBrain& brain = brainOf(body);
    // A body falls to the next stance it can take. Asked for 2 without going prone, it takes 1 if
    // it ducks and 0 if it does not; asked for 1 without ducking, it takes 0 even though it could
    // go prone. Values outside the range, 7 and -1, give 0 whatever the body can do.
    const struct {
        bool ducks;
        bool prone;
        std::int32_t asked;
        std::int32_t result;
    } cases[] = {{true, true, 2, 2},  {true, false, 2, 1}, {false, false, 2, 0},
                 {false, true, 1, 0}, {true, true, 7, 0},  {true, true, -1, 0}};
    for (const auto& c : cases) {
        brain.body.stance = zv::stanceStand;
        // Both fields go back to standing for each row, since a change is judged by comparing the
        // wanted stance with the acknowledged one.
        brain.body.acknowledgedStance = zv::stanceStand;
        brain.body.ducks = c.ducks;
        brain.body.goesProne = c.prone;
        zv::setBodyStance(brain, c.asked);
        EXPECT_EQ(zv::bodyStance(brain), c.result) << c.asked;
        // No stance has the value -5, so finding stanceStand there afterwards proves that the
        // previous stance is written out even when the answer is that nothing changed.
        std::int32_t previous = -5;
        EXPECT_EQ(zv::bodyStanceChanged(brain, previous), c.result != zv::stanceStand);
        EXPECT_EQ(previous, zv::stanceStand);
        // Acknowledging makes the new stance the known one, so the next question answers no until
        // another change is asked for.
        zv::acknowledgeBodyStance(brain);
        EXPECT_FALSE(zv::bodyStanceChanged(brain, previous));
    }
    // Only the order of the heights is checked, not their values: the eye sinks from standing to
    // crouching to prone.
    const Vector4 stand = zv::bodyEyePosition(brain, zv::stanceStand);
    const Vector4 crouch = zv::bodyEyePosition(brain, zv::stanceCrouch);
    const Vector4 prone = zv::bodyEyePosition(brain, zv::stanceProne);
    EXPECT_GT(stand.y, crouch.y);
    EXPECT_GT(crouch.y, prone.y);
}

TEST_F(SoldierBrainTest, EveryKindOfBrainAnswersForItsOwnBody) {
    // A soldier brain and a horse brain (a soldier brain too) answer from
    // their own body record, a plain brain from a standing body without
    // weapons; no brain answers from another's record.
    Ref<SoldierBody> body = makeSoldier(Vector4(0, 0, 0, 1));
    const struct {
        const char* kind;
        // A plain function pointer cannot carry default arguments, and createSoldierBrain has a
        // second parameter that is left out here, so it needs the small lambda. The other two
        // makers already fit the signature.
        Ref<zv::AiBrain> (*make)(zv::AnimatedCharacter*);
        bool keepsRecord;
    } cases[] = {
        {"soldier", [](zv::AnimatedCharacter* owner) { return zv::createSoldierBrain(owner); }, true},
        {"horse", zv::createHorseBrain, true},
        {"plain", zv::AiBrain::create, false},
    };
    for (const auto& c : cases) {
        // The brain is held by the test and not given to the body, which keeps the one it was made
        // with. That way an answer taken from the body's own brain would show up as a wrong
        // record.
        Ref<zv::AiBrain> brain = c.make(body.get());
        ASSERT_TRUE(brain.isValid()) << c.kind;
        EXPECT_EQ(brain->getNpcBody(), nullptr) << c.kind << ": the body is no NPC";
        zv::SoldierBody* record = brain->getBodyRecord();
        ASSERT_EQ(record != nullptr, c.keepsRecord) << c.kind;
        // Asked of every kind, the plain brain included. With no record to store it in, the
        // request has no effect there, and the stance read back below is still standing.
        zv::setBodyStance(*brain, zv::stanceCrouch);
        if (!record) {
            EXPECT_EQ(zv::bodyWeapon(*brain), nullptr) << c.kind;
            // Having no weapon does not count as having an empty one.
            EXPECT_FALSE(zv::bodyWeaponEmpty(*brain)) << c.kind;
            EXPECT_EQ(zv::bodyStance(*brain), zv::stanceStand) << c.kind;
            continue;
        }
        // Comparing addresses proves that the record is the brain's own and not a copy. The cast
        // is good for the horse too, since only brains that keep a record get this far.
        EXPECT_EQ(record, &static_cast<zv::SoldierBrain&>(*brain).body) << c.kind;
        EXPECT_EQ(zv::bodyStance(*brain), zv::stanceCrouch) << c.kind;
        // A rifle with no rounds is held but empty; giving the same rifle 4 rounds must turn the
        // answer round without it being put in hand again.
        record->weapon = rifle(0);
        EXPECT_EQ(zv::bodyWeapon(*brain), record->weapon.get()) << c.kind;
        EXPECT_TRUE(zv::bodyWeaponEmpty(*brain)) << c.kind;
        record->weapon->setAmmo(4);
        EXPECT_TRUE(zv::bodyHasLoadedWeapon(*brain)) << c.kind;
    }
}

TEST_F(SoldierBrainTest, TheWeaponQuestionsFollowEveryShotReloadSwapAndDrop) {
    // The brain asks its body record, not the weapon, whether the weapon in
    // hand is empty: every change of the weapon or of its magazine must
    // reach that answer at once, and a weapon put away no longer does.
    Ref<SoldierBody> body = makeSoldier(Vector4(0, 0, 0, 1));
    zv::SoldierBrain& brain = brainOf(body);
    const Ref<chartest::TestCharacter> enemy = makeTarget(Vector4(0, 0, 20, 1));
    // These Refs keep both rifles alive while they are out of the soldier's hand, so later steps
    // can still change the magazine of a weapon that was put away or dropped.
    const Ref<zv::NPCWeapon> first = rifle(1), second = rifle(0);
    brain.body.weapon = first;
    // Each row names a step, makes one change, and gives the weapon and the emptiness expected
    // after it. The steps build on each other and cannot be reordered: the single round is fired,
    // so the first rifle is empty until the reload. The rows that touch a rifle not in hand expect
    // the same answer as the row before them. After the drop the answer is no weapon and not
    // empty, even when the dropped rifle loses its rounds.
    zv::test::checkWeaponQuestions(
        brain,
        {
            {"armed", [] {}, first.get(), false},
            {"the last round fired", [&] { zv::bodyFireAt(brain, enemy, false, false); }, first.get(), true},
            {"reloaded", [&] { zv::bodyReload(brain); }, first.get(), false},
            {"swapped for an empty rifle", [&] { brain.body.weapon = second; }, second.get(), true},
            {"the rifle put away given rounds", [&] { first->setMagazine(10, 3); }, second.get(), true},
            {"the empty rifle reloaded", [&] { zv::bodyReload(brain); }, second.get(), false},
            {"swapped back", [&] { brain.body.weapon = first; }, first.get(), false},
            {"the rifle put away emptied", [&] { second->setAmmo(0); }, first.get(), false},
            {"dropped", [&] { brain.body.weapon.release(); }, nullptr, false},
            {"the dropped rifle emptied", [&] { first->setAmmo(0); }, nullptr, false},
        });
    // One step fires; reloading, swapping and setting the ammunition must not count as shots.
    EXPECT_EQ(brain.body.shotsFired, 1u);
}

TEST_F(SoldierBrainTest, TheConsoleListsEveryThinkingBody) {
    Ref<SoldierBody> a = makeSoldier(Vector4(0, 0, 0, 1), zv::soldierPlain, "post_soldier_1");
    Ref<SoldierBody> b = makeSoldier(Vector4(0, 0, 5, 1), zv::soldierCivilian, "villager");
    send(*b->brain, typeEvent("aggressive"));
    // With a capture in the attack slot, the start below needs no target, and the listing still
    // has to call the action "attack".
    capture(*a->brain, zv::actionAttack);
    a->brain->startAction(zv::actionAttack, zv::AttackInit());
    zv::Console console;
    zv::EngineConsole::registerFunctions(console);
    zv::Function* listing = console.findFunction("ai.brains");
    ASSERT_NE(listing, nullptr);
    // One line for each body, in the order they were made: name, mode, current action. The type
    // order changed the villager's mode but started no action, so it is still on guard. Lines are
    // joined by a break, with none after the last.
    EXPECT_EQ(listing->execute(""), "post_soldier_1 Normal attack\nvillager Aggressive guard");
}

} // namespace
} // namespace aitest
