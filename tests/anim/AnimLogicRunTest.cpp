/*
 * Plays small animation logic files on a real mixer and checks which state is current, which are
 * queued and how the fades run. Each test writes its layer with make(), asks for states with
 * playState or enterState, and moves time with step(). A request normally goes into the layer's
 * queue, and later updates carry it out through a pending transition, while an immediate request
 * switches at once. The mixer does the fading and the logic reads the outcome at its next update,
 * so many checks need one step more than the fade itself.
 */
#include <gtest/gtest.h>

#include "AnimFiles.h"
#include "anim/AnimLogic.h"
#include "anim/KeyFrameResource.h"
#include "sound/VolumeTrack.h"
#include "tests/support/TestFolder.h"

namespace zv::test {
namespace {

struct AnimLogicRunTest : ::testing::Test {
    TestFolder folder{"animlogic-run", true};
    AnimMixer mixer{Ref<Pose>(new Pose)};
    Ref<AnimLogic> logic;

    // Both caches outlive a single test, so they are emptied before new files are written under
    // the same names.
    void SetUp() override {
        AnimLogic::clearCache();
        KeyFrameResource::clearCache();
        // Two frames with one bone each are enough. The length of 1 s is what the fade and speed
        // figures below count on.
        folder.write("one.anim", asString(animBytes(1.0f, {{0.0f, {AnimKey{}}}, {1.0f, {AnimKey{}}}})));
        folder.write("base/anim/npc_walk.anim",
                     asString(animBytes(2.0f, {{0.0f, {AnimKey{}}}, {2.0f, {AnimKey{}}}})));
    }
    void TearDown() override {
        logic = {};
        AnimLogic::clearCache();
        KeyFrameResource::clearCache();
    }
    // Every call reuses one file name, so the cache must be dropped or the earlier text would be
    // played again. A failed ASSERT leaves just this function; the calling test goes on.
    void make(const std::string& layerBody) {
        folder.write("run.alogic", "Layer { " + layerBody + " }");
        AnimLogic::clearCache();
        logic = AnimLogic::load("run.alogic", &mixer);
        ASSERT_TRUE(logic.isValid());
    }
    std::string current() { return logic->getCurrentState(0)->name; }
    std::string queue() {
        // Names are joined from the front of the queue, while states are taken from its back:
        // "B,A" means that A is entered first and B after it.
        std::string names;
        for (const AnimState* state : logic->layers[0].queue)
            names += (names.empty() ? "" : ",") + state->name;
        return names;
    }
    // The logic runs before the mixer, so what the mixer finishes in this step is noticed by the
    // logic in the next one.
    void step(float dt) {
        logic->update(dt);
        mixer.update(dt, false);
    }
};

// Five states: X and Y with return state P, Z and C without, B with
// return state A; a queue lists the states in order, the next one last.
TEST_F(AnimLogicRunTest, RoutesThroughReturnStates) {
    const std::string states =
        "S C { Default Anim one.anim } S A { Anim one.anim } S B { Anim one.anim OnlyFrom A } "
        "S P { Anim one.anim } S X { Anim one.anim OnlyFrom P } "
        "S Y { Anim one.anim OnlyFrom P } S Z { Anim one.anim } S W { Anim one.anim OnlyFrom X }";
    // B needs A first, hence "B,A". Leaving X for Z goes through P, although Z itself has no
    // return state. For W the return state X is already playing, yet P is still passed. Asking for
    // the current state queues nothing.
    struct Case {
        const char* from;
        const char* to;
        const char* queue;
    } cases[] = {
        {"C", "B", "B,A"}, {"X", "Y", "Y,P"}, {"X", "Z", "Z,P"}, {"X", "W", "W,P"}, {"C", "C", ""},
    };
    for (const Case& c : cases) {
        make(states);
        logic->playState(c.from, true);
        logic->playState(c.to, false);
        EXPECT_EQ(queue(), c.queue) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(logic->playState("Nowhere", false), nullptr);
    EXPECT_EQ(logic->stopState("Nowhere"), nullptr);
}

TEST_F(AnimLogicRunTest, QueuedStatesCrossFadeOneAfterTheOther) {
    make(
        "S C { Default Anim one.anim } S A { Anim one.anim FadeTime 0.25 } S B { Anim one.anim OnlyFrom A }");
    AnimState* a = logic->findState("A");
    AnimState* b = logic->findState("B");
    logic->playState("B", false);
    // A state counts as playing as soon as it is queued, here even behind A.
    EXPECT_TRUE(logic->isStatePlaying(b));
    step(0.01f);
    EXPECT_EQ(current(), "A");
    EXPECT_EQ(a->getStatus(), AnimState::statusEntering);
    EXPECT_TRUE(mixer.channel(0).incoming == a->animator);
    EXPECT_FLOAT_EQ(mixer.channel(0).fadeDuration, 0.25f);
    // A's fade takes 0.25 s: after this step it has run for about 0.21 s, after the next for about
    // 0.31 s.
    step(0.2f);
    EXPECT_EQ(a->getStatus(), AnimState::statusEntering);
    step(0.1f);
    EXPECT_EQ(a->getStatus(), AnimState::statusActive);
    EXPECT_EQ(current(), "A") << "B waits for the update after the fade ended";
    step(0.01f);
    EXPECT_EQ(current(), "B");
    EXPECT_EQ(logic->findState("C")->getStatus(), AnimState::statusIdle);
}

TEST_F(AnimLogicRunTest, EarlyFadeReturnsToTheSourceLateFadeKeepsTheTarget) {
    for (const float elapsed : {0.1f, 0.25f}) {
        make("S A { Default Anim one.anim } S B { Anim one.anim FadeTime 0.4 } S Z { Anim one.anim }");
        logic->playState("B", false);
        // The step of zero length starts the fade without using up any of it, so the next step
        // alone sets how far it gets.
        step(0.0f);
        step(elapsed);
        logic->playState("Z", false);
        // The fade lasts 0.4 s, so the halfway point is 0.2 s: at 0.1 s the layer goes back to A,
        // at 0.25 s it stays with B. Z is queued in both cases.
        EXPECT_EQ(current(), elapsed < 0.2f ? "A" : "B") << elapsed;
        EXPECT_EQ(queue(), "Z");
    }
}

TEST_F(AnimLogicRunTest, NoFadeCutsAndTheTargetActivatesNextUpdate) {
    make("S A { Default Anim one.anim } S B { Anim one.anim NoFade }");
    AnimState* b = logic->findState("B");
    logic->playState("B", false);
    step(0.0f);
    EXPECT_EQ(b->getStatus(), AnimState::statusEntering);
    // NoFade gives a transition of length zero, yet it still spans two updates: one enters the
    // state, the next makes it active even though no time has passed.
    EXPECT_FLOAT_EQ(logic->layers[0].pending->total, 0.0f);
    step(0.0f);
    EXPECT_EQ(b->getStatus(), AnimState::statusActive);
}

TEST_F(AnimLogicRunTest, OnceStateFinishesAndLeaves) {
    make("S Idle { Default Anim one.anim } S Shot { Anim one.anim Once NoFade } S Hold { Anim one.anim Waits "
         "}");
    AnimState* shot = logic->findState("Shot");
    logic->playState("Shot", true);
    EXPECT_TRUE(mixer.getChannel(0) == shot->animator);
    step(0.5f);
    EXPECT_EQ(shot->getStatus(), AnimState::statusActive);
    // The mixer moves alone here, to 1.1 s of a 1 s animation, so the logic cannot notice the end
    // until its own update. That update marks the state finished, and the one after it queues the
    // default state.
    mixer.update(0.6f, false); // the animation ends
    logic->update(0.0f);
    EXPECT_EQ(shot->getStatus(), AnimState::statusFinished);
    logic->update(0.0f);
    EXPECT_EQ(queue(), "Idle");
    EXPECT_EQ(shot->getStatus(), AnimState::statusIdle);

    // A waiting state is not entered while a looping one plays.
    logic->playState("Idle", true);
    logic->playState("Hold", false);
    // 2.5 s take the looping animation past its end twice, and still it does not count as
    // finished.
    for (int i = 0; i < 5; ++i)
        step(0.5f);
    EXPECT_EQ(current(), "Idle");
    EXPECT_EQ(queue(), "Hold");
}

TEST_F(AnimLogicRunTest, FromTransitionPlaysItsOwnAnimation) {
    make("S A { Default Anim one.anim } S B { Anim one.anim From A { Anim one.anim Speed 2 } } S C { Anim "
         "one.anim }");
    AnimState* b = logic->findState("B");
    logic->setMoveSpeed(3.0f);
    EXPECT_FLOAT_EQ(logic->findState("A")->animator->getMoveSpeed(), 3.0f);
    logic->playState("B", false);
    EXPECT_EQ(queue(), "B");
    step(0.0f);
    const Ref<AnimTransition> pending = logic->layers[0].pending;
    ASSERT_TRUE(pending.isValid() && pending->animator.isValid());
    // The transition's own animation is 1 s long at speed 2, so it takes 0.5 s.
    EXPECT_FLOAT_EQ(pending->total, 0.5f);
    EXPECT_TRUE(mixer.channel(0).incoming == pending->animator);
    // While the transition plays, the move speed does not reach the animator of B, which keeps its
    // -1.
    logic->setMoveSpeed(3.0f);
    EXPECT_FLOAT_EQ(b->animator->getMoveSpeed(), -1.0f);
    step(0.6f);
    EXPECT_EQ(b->getStatus(), AnimState::statusActive);
    EXPECT_TRUE(mixer.getChannel(0) == b->animator) << "faded in over 0.15 s";
    EXPECT_TRUE(logic->isLayerIdle(0));
}

TEST_F(AnimLogicRunTest, ImmediateEntryRepicksAndSwitchesAtOnce) {
    make("S A { Default Anim one.anim SpeedAndVar 1 0.25 }");
    AnimState* a = logic->findState("A");
    for (int i = 0; i < 8; ++i) {
        // The animator is moved on by hand, so that a restart shows as a time near zero. Entering
        // is repeated because the speed is drawn anew from 1 - 0.25 to 1 + 0.25 each time.
        a->animator->update(0.3f, nullptr, 1.0f);
        logic->enterState(a, true);
        EXPECT_LT(a->animator->getTime(), 0.001f) << "restarted";
        EXPECT_GE(a->animator->getSpeed(), 0.75f);
        EXPECT_LE(a->animator->getSpeed(), 1.25f);
        EXPECT_TRUE(mixer.getChannel(0) == a->animator);
        EXPECT_TRUE(mixer.channel(0).incoming.isNull());
    }
    // Without the immediate flag, entering the state that is already current does nothing.
    logic->enterState(a, false);
    EXPECT_TRUE(logic->isLayerIdle(0));
}

TEST_F(AnimLogicRunTest, VoiceTrackReachesOnlyVoiceAnimators) {
    Ref<VolumeTrack> track(new VolumeTrack);
    track->duration = 1.0f;
    track->count = 2;
    track->values = {1.0f, 1.0f};
    make("S Idle { Default Anim one.anim } S Talk { VoiceAnim one.anim }");
    logic->setVoiceTrack(track);
    EXPECT_EQ(queue(), "Talk");
    step(0.0f);
    EXPECT_EQ(current(), "Talk");
    // An empty track sends the layer back to its default state.
    logic->setVoiceTrack({});
    EXPECT_EQ(queue(), "Idle") << "no track leaves the voice state";
    // The voice state plays its first alternative, here a plain key-frame one.
    make("S Idle { Default Anim one.anim } S Mumble { Anim one.anim VoiceAnim one.anim }");
    // Mumble is still registered as the layer's voice state because it has a VoiceAnim; it is the
    // animator picked for it that keeps it from being entered.
    ASSERT_EQ(logic->layers[0].voiceState, 1);
    logic->setVoiceTrack(track);
    EXPECT_TRUE(logic->isLayerIdle(0)) << "a state without a voice animator is not entered";
}

TEST_F(AnimLogicRunTest, DescribeNamesStateAnimationAndTime) {
    folder.write("run.alogic", "Using base/anim Layer { S Walk { Default Anim npc_walk.anim } S Run { Anim "
                               "npc_walk.anim Speed 2 } }");
    // Loaded directly, since make() would wrap the Using line inside the layer. The description
    // prints npc_walk.anim without its folder and without the leading npc_.
    logic = AnimLogic::load("run.alogic", &mixer);
    ASSERT_TRUE(logic.isValid());
    logic->getCurrentState(0)->animator->update(1.5f, nullptr, 1.0f);
    EXPECT_EQ(logic->describe(), "0: Walk(walk.anim) 1.50s\n");
    logic->playState("Run", false);
    // A step of no length starts the transition but leaves the time of Walk at 1.50 s, so both
    // halves of the line have known numbers.
    step(0.0f);
    EXPECT_EQ(logic->describe(), "0: Walk(walk.anim) 1.50s -> Run(walk.anim) 0.00s speed: 2.00\n");
}

} // namespace
} // namespace zv::test
