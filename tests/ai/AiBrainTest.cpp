// The brain: its schedule, its action stack, its tick and the brain list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ActionInits.h"
#include "ai/Actions.h"
#include "ai/AiBrain.h"
#include "core/Clock.h"
#include "core/Random.h"
#include "tests/ai/BrainFixture.h"

namespace {

using aitest::RecordingAction;
using zv::AiBrain;
using zv::Ref;
using zv::Vector4;

// Many tests replace a real action with a RecordingAction through install and compare the calls
// the brain made on it. A tick takes two steps: advance the game clock, then call update with the
// same time.
class AiBrainTest : public aitest::BrainFixture {};

TEST_F(AiBrainTest, AFreshBrainIsListedGuardingWithItsFifteenActions) {
    Ref<AiBrain> brain = makeBrain();
    EXPECT_TRUE(brain->isActive());
    ASSERT_EQ(zv::getBrainList().size(), 1u);
    EXPECT_EQ(zv::getBrainList()[0], brain.get());
    const char* names[] = {"guard", "attack", "reload", "retreat", "seek",   "formation", "fire", "grenade",
                           "melee", "look",   "follow", "wander",  "turret", "hide",      "cower"};
    // The kind is also the index of the action, so the names above must stand in the order of the
    // kind constants.
    for (std::uint32_t k = 0; k < zv::actionKindCount; ++k) {
        ASSERT_TRUE(brain->getActionState(k).isValid()) << k;
        EXPECT_EQ(brain->getActionState(k)->getKind(), k);
        EXPECT_STREQ(brain->getActionState(k)->getName(), names[k]);
    }
    // 15 is one past the last kind and gives an empty handle.
    EXPECT_TRUE(brain->getActionState(15).isNull());
    EXPECT_EQ(brain->getCurrentAction().get(), brain->getActionState(zv::actionGuard).get());
    // Switching a brain off takes it out of the list at once.
    brain->setActive(false);
    EXPECT_TRUE(zv::getBrainList().empty());
}

TEST_F(AiBrainTest, AnIntervalOfZeroUpdatesInEveryTickThatTimePassed) {
    Ref<AiBrain> brain = makeBrain();
    RecordingAction* a = install(*brain, zv::actionFire, 0.0f);
    brain->setAction(brain->getActionState(zv::actionFire), zv::ActionInit());
    for (int i = 0; i < 5; ++i) {
        zv::advanceGameTime(0.01);
        brain->update(0.01f);
    }
    EXPECT_EQ(a->count("update"), 5);
    // The clock has not moved since the last tick, so even an interval of zero is not due again.
    brain->update(0.0f);
    EXPECT_EQ(a->count("update"), 5) << "no game time passed";
}

TEST_F(AiBrainTest, AnIntervalOfTwoSecondsNeverLeavesAGapOverTwoSeconds) {
    Ref<AiBrain> brain = makeBrain();
    RecordingAction* a = install(*brain, zv::actionLook, 2.0f);
    brain->setAction(brain->getActionState(zv::actionLook), zv::ActionInit());
    // Counting starts as the action is set, so the wait before its first update is measured as
    // well.
    double last = zv::getGameTime();
    double longest = 0.0, shortest = 10.0;
    int updates = 0;
    // 2000 steps of 0.01 s cover 20 s. Gaps of a full two seconds would give only about ten
    // updates, so more than ten are expected below.
    for (int i = 0; i < 2000; ++i) {
        zv::advanceGameTime(0.01);
        const int before = a->count("update");
        brain->update(0.01f);
        if (a->count("update") != before) {
            const double gap = zv::getGameTime() - last;
            longest = std::max(longest, gap);
            shortest = std::min(shortest, gap);
            last = zv::getGameTime();
            ++updates;
        }
    }
    // An update can be noticed up to one step of 0.01 s late; the last 0.001 allows for rounding.
    EXPECT_LE(longest, 2.0 + 0.011);
    EXPECT_LT(shortest, 1.5) << "the gaps are spread below the interval";
    EXPECT_GT(updates, 10);
}

TEST_F(AiBrainTest, WhilePausedOnlyTheBarkAndTheAnimationRun) {
    Ref<AiBrain> brain = makeBrain();
    RecordingAction* a = install(*brain, zv::actionFire, 0.0f);
    brain->setAction(brain->getActionState(zv::actionFire), zv::ActionInit());
    brain->setPause(0.5f);
    // The noise and the warning are given after the pause begins, to show that a paused brain
    // keeps them for later.
    zv::broadcastNoise(brain->getAgent()->getPosition(), 10.0f, 0);
    brain->getFireReceiver().warnOfGrenade(Vector4());
    // Four steps use up 0.4 s of the 0.5 s pause. The 0.2 s step further down runs past its end,
    // and that same tick updates the action and takes in the noise.
    for (int i = 0; i < 4; ++i) {
        zv::advanceGameTime(0.1);
        // A paused brain still reports true, unlike an inactive one.
        EXPECT_TRUE(brain->update(0.1f));
    }
    EXPECT_EQ(a->count("update"), 0);
    EXPECT_TRUE(brain->getSoundReceiver().hasHeard());
    EXPECT_TRUE(brain->getFireReceiver().hasGrenadeWarning());
    zv::advanceGameTime(0.2);
    brain->update(0.2f);
    EXPECT_EQ(a->count("update"), 1);
    EXPECT_FALSE(brain->getSoundReceiver().hasHeard());
}

TEST_F(AiBrainTest, AZombieSkipsHearingBulletsWarningsAndFearButRunsItsAction) {
    Ref<AiBrain> brain = makeBrain();
    RecordingAction* a = install(*brain, zv::actionFire, 0.0f);
    brain->setAction(brain->getActionState(zv::actionFire), zv::ActionInit());
    brain->setMode(zv::brainZombie);
    // All the signals are set before the tick. They must still be there afterwards, which shows
    // that the zombie tick passed over them rather than handling them without effect.
    brain->getSoundReceiver().hear(Vector4(1, 0, 0, 1), true);
    brain->getFireReceiver().bulletPassed = true;
    brain->getFireReceiver().warnOfGrenade(Vector4());
    brain->getFireReceiver().level = 1.0f;
    zv::advanceGameTime(0.1);
    brain->update(0.1f);
    EXPECT_EQ(a->count("update"), 1);
    EXPECT_TRUE(brain->getSoundReceiver().hasHeard());
    EXPECT_TRUE(brain->getFireReceiver().bulletPassed);
    EXPECT_TRUE(brain->getFireReceiver().hasGrenadeWarning());
    EXPECT_EQ(brain->getFear().fear, 0.0f);
    // A retreat pushed by the warning would have replaced the fire action here.
    EXPECT_EQ(brain->getCurrentAction()->getKind(), zv::actionFire);

    // The signals were kept, so the first tick in the normal mode handles them without their being
    // given again.
    brain->resetMode();
    zv::advanceGameTime(0.1);
    brain->update(0.1f);
    EXPECT_FALSE(brain->getSoundReceiver().hasHeard());
    EXPECT_FALSE(brain->getFireReceiver().bulletPassed);
    EXPECT_GT(brain->getFear().fear, 0.0f);
}

TEST_F(AiBrainTest, AGrenadeWarningPushesARetreatOnlyWhereTheActionMindsFire) {
    // Kept and put back at the end, so random numbers drawn here do not change what later tests
    // get.
    zv::RandomGenerator kept = zv::globalRandom;
    struct Case {
        std::uint32_t kind;
        std::uint16_t mode;
        bool retreats;
    };
    // The fire action minds fire; the guard ignores it.
    const Case cases[] = {{zv::actionFire, zv::brainNormal, true},
                          {zv::actionFire, zv::brainStrategy, false},
                          {zv::actionGuard, zv::brainNormal, false}};
    for (const Case& c : cases) {
        Ref<AiBrain> brain = makeBrain();
        zv::Ref<zv::AiConfig> profile(new zv::AiConfig);
        // A chance of 1 takes luck out of the result, leaving only the action kind and the mode to
        // decide.
        profile->MoveGrenadeFleeChance = 1.0f;
        brain->setConfig(profile);
        brain->setAction(brain->getActionState(c.kind), zv::ActionInit());
        brain->setMode(c.mode);
        brain->getFireReceiver().warnOfGrenade(Vector4(1, 2, 3, 1));
        zv::advanceGameTime(0.01);
        brain->update(0.01f);
        // Either sign will do: the retreat is current, or one action lies suspended because
        // something was pushed over it.
        const bool retreated = brain->getCurrentAction()->getKind() == zv::actionRetreat ||
                               brain->getSuspendedActions().size() == 1;
        EXPECT_EQ(retreated, c.retreats) << c.kind << " " << c.mode;
        // The warning is used up only when the brain acts on it; otherwise it stays for a later
        // tick.
        EXPECT_EQ(brain->getFireReceiver().hasGrenadeWarning(), !c.retreats) << "kept while not minded";
        EXPECT_EQ(brain->getPendingBark(), c.retreats ? zv::barkGrenade : zv::barkNone);
        // Takes this case's brain off the list before the next case makes its own.
        brain->setActive(false);
    }
    zv::globalRandom = kept;
}

TEST_F(AiBrainTest, AnInvalidLookInitIsReportedAndStillReachesInit) {
    Ref<AiBrain> brain = makeBrain();
    RecordingAction* a = install(*brain, zv::actionLook, 0.7f);
    // With no object to look at, the point (0, 0, 0, 1) counts as no target at all.
    brain->setAction(brain->getActionState(zv::actionLook),
                     zv::LookInit(Ref<zv::Object>(), Vector4(0, 0, 0, 1), 1, 5.0f, zv::unlimitedTime));
    EXPECT_EQ(errors.text(), "AI ERROR: invalid ActionInit for state look\n");
    // The error is only logged: the switch goes through with the usual order of calls.
    EXPECT_EQ(a->calls, (std::vector<std::string>{"reset", "init", "begin"}));
    errors.clear();
    // Only the last component differs from the record above, 0 in place of 1, and that is enough
    // for it to pass.
    brain->setAction(brain->getActionState(zv::actionLook),
                     zv::LookInit(Ref<zv::Object>(), Vector4(0, 0, 0, 0), 1, 5.0f, zv::unlimitedTime));
    EXPECT_EQ(errors.text(), "") << "a point other than (0, 0, 0, 1)";
}

TEST_F(AiBrainTest, APushedActionThatFinishesResumesTheSuspendedOneWithoutInit) {
    Ref<AiBrain> brain = makeBrain();
    RecordingAction* seek = install(*brain, zv::actionSeek, 0.2f);
    RecordingAction* look = install(*brain, zv::actionLook, 0.7f);
    brain->startAction(zv::actionSeek, zv::ActionInit());
    seek->calls.clear();
    brain->pushAction(zv::actionLook, zv::ActionInit());
    // An action that is suspended gets end, while one that is finished or cleared away gets stop.
    EXPECT_EQ(seek->calls, (std::vector<std::string>{"end"}));
    ASSERT_EQ(brain->getSuspendedActions().size(), 1u);
    seek->calls.clear();
    look->calls.clear();
    brain->finishAction();
    EXPECT_EQ(look->calls, (std::vector<std::string>{"stop"}));
    // Without init the resumed action keeps the fields it was started with; a second init would
    // overwrite them.
    EXPECT_EQ(seek->calls, (std::vector<std::string>{"reset", "begin"}));
    EXPECT_EQ(brain->getCurrentAction().get(), static_cast<zv::ActionState*>(seek));
    EXPECT_TRUE(brain->getSuspendedActions().empty());
    // An empty stack finishes to the guard.
    brain->finishAction();
    EXPECT_EQ(brain->getCurrentAction()->getKind(), zv::actionGuard);
}

TEST_F(AiBrainTest, ClearingStopsTheSuspendedActionsButSparesTheCurrentOne) {
    Ref<AiBrain> brain = makeBrain();
    RecordingAction* seek = install(*brain, zv::actionSeek, 0.2f);
    RecordingAction* look = install(*brain, zv::actionLook, 0.7f);
    RecordingAction* fire = install(*brain, zv::actionFire, 0.0f);
    brain->startAction(zv::actionSeek, zv::ActionInit());
    brain->pushAction(zv::actionLook, zv::ActionInit());
    brain->pushAction(zv::actionFire, zv::ActionInit());
    // Drops the calls made while the stack was built, so what follows shows clearActions alone.
    for (RecordingAction* a : {seek, look, fire})
        a->calls.clear();
    brain->clearActions();
    EXPECT_EQ(seek->calls, (std::vector<std::string>{"stop"}));
    EXPECT_EQ(look->calls, (std::vector<std::string>{"stop"}));
    // The current action hears neither end nor stop, although the guard takes its place.
    EXPECT_TRUE(fire->calls.empty());
    EXPECT_TRUE(brain->getSuspendedActions().empty());
    EXPECT_EQ(brain->getCurrentAction()->getKind(), zv::actionGuard);
}

TEST_F(AiBrainTest, AnInactiveBrainNeitherSwitchesNorPushesNorFinishes) {
    Ref<AiBrain> brain = makeBrain();
    brain->setActive(false);
    brain->startAction(zv::actionLook, zv::ActionInit());
    brain->pushAction(zv::actionLook, zv::ActionInit());
    brain->finishAction();
    EXPECT_EQ(brain->getCurrentAction()->getKind(), zv::actionGuard);
    // The false result tells the caller that the brain did not run.
    EXPECT_FALSE(brain->update(0.1f));
    brain->startAction(99, zv::ActionInit());
    EXPECT_EQ(brain->getCurrentAction()->getKind(), zv::actionGuard);
}

TEST_F(AiBrainTest, TheGuardIdles) {
    Ref<AiBrain> brain = makeBrain();
    // Calls the action directly, without the brain's schedule, so the update is certain to happen.
    brain->getCurrentAction()->update();
    EXPECT_EQ(brain->getCurrentAction()->getKind(), zv::actionGuard);
}

TEST_F(AiBrainTest, ARecordOfAnotherKindGivesTheKindsDefaultsWithItsTarget) {
    Ref<AiBrain> brain = makeBrain();
    zv::Ref<worldtest::TestObject> target = worldtest::TestObject::make();
    // The seek record's own distance and flags mean nothing to a melee. Only the target carries
    // over, and the true flag must not turn up in once or persist.
    brain->startAction(zv::actionMelee, zv::SeekInit(target, 5.0f, true, false));
    auto* melee = static_cast<zv::MeleeAction*>(brain->getCurrentAction().get());
    EXPECT_EQ(melee->target.get(), static_cast<zv::Object*>(target.get()));
    EXPECT_EQ(melee->once, 0);
    EXPECT_EQ(melee->persist, 0);
    // The same in the other direction: 0.75 and 1 below are the reload's defaults, not values from
    // the melee record.
    brain->startAction(zv::actionReload, zv::MeleeInit(target, true, true));
    auto* reload = static_cast<zv::ReloadAction*>(brain->getCurrentAction().get());
    EXPECT_EQ(reload->settings.kneelOdds, 0.75f);
    EXPECT_EQ(reload->settings.melee, 1);
    EXPECT_EQ(reload->threat.get(), static_cast<zv::Object*>(target.get()));
}

TEST_F(AiBrainTest, PickVariantWithoutVariantsIsTheFirst) {
    Ref<AiBrain> brain = makeBrain();
    // No variants must give 0 without a division by zero. With one variant every seed gives 0, and
    // with seven a seed of 23 would give 2.
    EXPECT_EQ(brain->pickVariant(0), 0);
    EXPECT_EQ(brain->pickVariant(1), 0);
    EXPECT_EQ(brain->pickVariant(7), brain->variantSeed % 7);
}

TEST_F(AiBrainTest, TheBrainPassSurvivesBrainsLeavingTheListMidPass) {
    std::vector<Ref<AiBrain>> brains;
    for (int i = 0; i < 4; ++i)
        brains.push_back(makeBrain());
    // The first brain's action switches off itself and the last two.
    RecordingAction* first = install(*brains[0], zv::actionFire, 0.0f);
    // Removes entries behind the running brain and then the brain itself, while its own update is
    // still on the call stack. A pass that trusted the list's old size or positions would go wrong
    // here.
    first->onUpdate = [&] {
        brains[3]->setActive(false);
        brains[2]->setActive(false);
        brains[0]->setActive(false);
    };
    brains[0]->setAction(brains[0]->getActionState(zv::actionFire), zv::ActionInit());
    zv::advanceGameTime(0.1);
    zv::updateBrains(0.1f);
    // Only the second brain was left on, so it must now be the first entry.
    ASSERT_EQ(zv::getBrainList().size(), 1u);
    EXPECT_EQ(zv::getBrainList()[0], brains[1].get());
    // Freeing the list switches its brains off but does not destroy them: the handles held here
    // can still be asked.
    zv::freeBrainList();
    EXPECT_TRUE(zv::getBrainList().empty());
    EXPECT_FALSE(brains[1]->isActive());
}

TEST_F(AiBrainTest, TheDebugTextNamesModeStateAndFear) {
    Ref<AiBrain> brain = makeBrain();
    brain->startAction(zv::actionSeek, zv::ActionInit());
    brain->pushAction(zv::actionCower, zv::ActionInit());
    brain->setMode(zv::brainWarden);
    brain->getFear().fear = 1.5f;
    // The suspended action comes before the current one, with a bar between them.
    EXPECT_EQ(brain->drawDebugNames(),
              "MODE: Warden\nSTATE: seek|cower\nFEAR: 1.5\n-------\naaah!\n-------\n");
    // A mode without a name of its own is shown as Normal. The first 13 characters are exactly
    // that line with its line end.
    brain->setMode(77);
    EXPECT_EQ(brain->drawDebugNames().substr(0, 13), "MODE: Normal\n");
    // With this flag on, the text shrinks to the fear value. The flag is global, so it is set back
    // by hand to keep it out of other tests.
    zv::worldVariables.aiTest = true;
    EXPECT_EQ(brain->drawDebugNames(), "1.5");
    zv::worldVariables.aiTest = false;
    brain->setActive(false);
    EXPECT_EQ(brain->drawDebugNames(), "DISABLED!");
}

TEST_F(AiBrainTest, GlancesAreDueAfterTheTemperamentsDelayAndExpireAfterFiveSeconds) {
    Ref<AiBrain> brain = makeBrain();
    brain->temperament = 0.5f;
    brain->glance(Vector4(10, 0, 0, 1), false);
    // The glance is stored at once but is not due before the delay has passed; at a temperament of
    // 0.5, 0.3 s is enough.
    EXPECT_FALSE(brain->isGlanceDue());
    zv::advanceGameTime(0.3);
    EXPECT_TRUE(brain->isGlanceDue());
    // An unforced glance does not replace a kept point away from the origin.
    brain->glance(Vector4(20, 0, 0, 1), false);
    // The first point is still the one kept. Taking it also uses it up, so nothing is due
    // afterwards.
    EXPECT_EQ(brain->takeGlance().x, 10.0f);
    EXPECT_FALSE(brain->isGlanceDue());
    // Forced this time, and then left for longer than the five seconds it may wait.
    brain->glance(Vector4(30, 0, 0, 1), true);
    zv::advanceGameTime(5.1);
    EXPECT_FALSE(brain->isGlanceDue());
    // Asking whether the expired glance is due also clears its point, so this check has to follow
    // the question above.
    EXPECT_EQ(brain->glancePoint.x, 0.0f);
}

} // namespace
