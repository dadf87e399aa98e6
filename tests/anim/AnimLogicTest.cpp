/*
 * Checks how animation logic text is read: the states, links and settings it yields, the exact
 * messages for bad input, and what is kept when a file is damaged or cut short. Each test writes
 * its text into the scratch folder through load(), which binds the result to the fixture's mixer,
 * and then inspects the states and layers directly. States are numbered in file order across all
 * layers, with the null state of a layer that has no default added after that layer's own states;
 * links between states hold these numbers, or -1 for none. Definitions are cached by file name, so
 * a test that loads new text under a used name has to clear the cache first.
 */
#include "anim/AnimLogic.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AnimFiles.h"
#include "anim/KeyFrameResource.h"
#include "core/ConsoleVariable.h"
#include "render/ImageResource.h"
#include "tests/support/TestFolder.h"

namespace zv::test {
namespace {

// A scratch folder (the working directory) with a few one-bone animations.
struct AnimLogicTest : ::testing::Test {
    TestFolder folder{"animlogic", true};
    AnimMixer mixer{Ref<Pose>(new Pose)};

    // The caches are shared by all tests in the process and would otherwise hand out files of an
    // earlier folder.
    void SetUp() override {
        AnimLogic::clearCache();
        KeyFrameResource::clearCache();
        const std::string anim = asString(animBytes(1.0f, {{0.0f, {AnimKey{}}}, {1.0f, {AnimKey{}}}}));
        for (const char* name : {"a", "b", "c", "d", "e", "f", "walk", "turn"})
            folder.write(std::string("anims/") + name + ".anim", anim);
    }
    void TearDown() override {
        AnimLogic::clearCache();
        KeyFrameResource::clearCache();
    }
    // Writing the file does not refresh a cached definition: a second call with the same name in
    // one test gets the old text unless clearCache() came between.
    Ref<AnimLogic> load(const std::string& text, const std::string& name = "test.alogic") {
        folder.write(name, text);
        return AnimLogic::load(name, &mixer);
    }
    // Gives an empty string both for a missing animator and for one without a name, so a
    // comparison fails instead of crashing.
    static std::string nameOf(const Ref<Animator>& animator) {
        return animator.isValid() && animator->getName() ? animator->getName() : "";
    }
};

TEST_F(AnimLogicTest, MissingAndEmptyFiles) {
    LogCapture errors(errorLog);
    EXPECT_TRUE(AnimLogic::load("absent.alogic", &mixer).isNull());
    EXPECT_EQ(errors.text(), "Cannot open Anim Logic file absent.alogic!\n");

    // A channel is put in beforehand, so that a count of zero proves the binding removed it and
    // did not merely add nothing.
    ASSERT_TRUE(mixer.addChannel(NullAnimator::create()));
    Ref<AnimLogic> empty = load("");
    ASSERT_TRUE(empty.isValid());
    EXPECT_TRUE(empty->layers.empty());
    EXPECT_TRUE(empty->states.empty());
    EXPECT_EQ(mixer.channelCount(), 0u) << "binding replaces the mixer's channels";
}

TEST_F(AnimLogicTest, ReadsStatesAndTheirSettings) {
    // The folder is given once as "anims" and once as "anims/"; both must lead to names such as
    // anims/walk.anim.
    Ref<AnimLogic> logic = load(R"(
        // per-character values
        IdleCount 3
        WoundOffset 1 2 3  WoundOffset 4 5 6
        WoundScale 7 8 9
        Using anims
        Layer {
            S Idle { Default Anim walk.anim SpeedAndVar 1.0 0.25 FadeTime 0 ImpostorFPS 70 Waits NoFade }
            S Turn { Anim turn.anim Once RandomStartTime OffsetAnimation }
            S Run { From Idle { Speed 1.5 Anim walk.anim } OnlyFrom Nowhere OnlyFrom Turn Anim b.anim }
        }
        Using anims/
        Layer { S Six { Anim a.anim Anim b.anim Anim c.anim Anim d.anim Anim e.anim Anim f.anim } }
    )");
    ASSERT_TRUE(logic.isValid());
    ASSERT_EQ(logic->layers.size(), 2u);
    ASSERT_EQ(logic->states.size(), 5u) << "the second layer gets its null1 state";
    EXPECT_EQ(logic->idleCount, 3);
    // Repeated WoundOffset lines fill one slot after another: the second line gives slot 1 its 4 5
    // 6 and slot 2 keeps zeros. The single WoundScale fills slot 0 and leaves slot 1 at its
    // default of 1.4.
    EXPECT_FLOAT_EQ(logic->woundOffsets[1].y, 5.0f);
    EXPECT_FLOAT_EQ(logic->woundOffsets[2].x, 0.0f);
    EXPECT_FLOAT_EQ(logic->woundScales[0].z, 9.0f);
    EXPECT_FLOAT_EQ(logic->woundScales[1].x, 1.4f);

    const AnimState& idle = logic->states[0];
    EXPECT_EQ(nameOf(idle.animator), "anims/walk.anim");
    // A speed of 1.0 with a variation of 0.25 is kept as the range 0.75 to 1.25, in half floats
    // that hold both values exactly.
    EXPECT_FLOAT_EQ(halfToFloat(idle.speedMin), 0.75f);
    EXPECT_FLOAT_EQ(halfToFloat(idle.speedMax), 1.25f);
    // A fade time of 0 is not kept as zero but as 2 to the power of -15, a tiny positive value.
    EXPECT_FLOAT_EQ(halfToFloat(idle.fadeTime), std::ldexp(1.0f, -15));
    // 70 comes back as 70 - 64 = 6: the value wraps at 64 and is not refused.
    EXPECT_EQ(idle.getImpostorFps(), 6u);
    EXPECT_TRUE(idle.flags & AnimState::waitsFlag);
    EXPECT_TRUE(idle.flags & AnimState::noFadeFlag);
    EXPECT_EQ(idle.getStatus(), AnimState::statusActive);
    EXPECT_TRUE(idle.animator->isLooping());
    // Turn gives no FadeTime, so this is the default. A half float cannot hold 0.333 exactly,
    // hence the tolerance.
    EXPECT_NEAR(halfToFloat(logic->states[1].fadeTime), 0.333f, 0.001f);

    const AnimState& turn = logic->states[1];
    EXPECT_TRUE(turn.flags & AnimState::onceFlag);
    EXPECT_TRUE(turn.flags & AnimState::randomStartTimeFlag);
    EXPECT_TRUE(turn.flags & AnimState::offsetAnimationFlag);
    EXPECT_FALSE(turn.animator->isLooping());

    const AnimState& run = logic->states[2];
    ASSERT_EQ(run.transitions.size(), 1u);
    const AnimTransition& from = *run.transitions[0];
    EXPECT_EQ(from.fromState, 0);
    EXPECT_EQ(from.toState, 2);
    ASSERT_TRUE(from.animator.isValid());
    EXPECT_FLOAT_EQ(from.animator->getSpeed(), 1.5f);
    // The animation of a transition plays once even without the Once key, since the transition has
    // to end.
    EXPECT_FALSE(from.animator->isLooping());
    EXPECT_EQ(run.returnState, 1) << "a later OnlyFrom replaces the earlier";

    const AnimState& six = logic->states[3];
    EXPECT_EQ(six.getLayer(), 1u);
    // There are five slots for alternatives. Files a to e fill slots 0 to 4, and the sixth, f,
    // goes back to slot 0 in place of a; it is also the one chosen after loading.
    EXPECT_EQ(nameOf(six.animator), "anims/f.anim");
    EXPECT_EQ(nameOf(six.alternatives[0]), "anims/f.anim");
    EXPECT_EQ(nameOf(six.alternatives[4]), "anims/e.anim");

    EXPECT_EQ(logic->states[4].name, "null1");
    // Six is not marked Default, so the layer starts in the null state added behind it, at index
    // 4.
    EXPECT_EQ(logic->layers[1].defaultState, 4);
    EXPECT_EQ(logic->findStateIndex("Six"), 3);
    EXPECT_EQ(logic->findStateIndex("Walk"), -1);
    // Binding makes one channel for each layer, already playing the animator of the state the
    // layer starts in.
    EXPECT_EQ(mixer.channelCount(), 2u);
    EXPECT_TRUE(mixer.getChannel(0) == idle.animator);
}

TEST_F(AnimLogicTest, LayerWithoutDefaultStartsInItsNullState) {
    // The capture takes the messages about the missing file; their text is not compared here.
    LogCapture errors(errorLog);
    Ref<AnimLogic> logic = load("Layer { S Stand { Anim missing.anim } }");
    ASSERT_EQ(logic->states.size(), 2u);
    const AnimState& stand = logic->states[0];
    ASSERT_TRUE(stand.animator.isValid());
    EXPECT_TRUE(stand.animator->isNull()) << "a failed Anim ends with the null animator";
    EXPECT_EQ(logic->states[1].name, "null0");
    // Having one state is not enough to start in it. Without Default the added null state, index
    // 1, becomes current and active.
    EXPECT_EQ(logic->layers[0].currentState, 1);
    EXPECT_EQ(logic->states[1].getStatus(), AnimState::statusActive);
    EXPECT_TRUE(logic->states[1].animator->isNull());
}

TEST_F(AnimLogicTest, BadNamesAreReported) {
    LogCapture errors(errorLog);
    LogCapture warnings(warningLog);
    Ref<AnimLogic> logic =
        load("Layer { S Idle { Default } S Run { From Walk { } OnlyFrom Fly } S Idle { } }\n"
             "Layer { S Idle { Default } }");
    ASSERT_TRUE(logic.isValid());
    // State names must be unique in the whole file, not just in a layer: the first message comes
    // from the repeat within layer 0, the second from the Idle of layer 1. Lookups by name find
    // the first one.
    EXPECT_EQ(errors.text(),
              "Error in animlogic file test.alogic, state \"Idle\" is specified twice! Dont do this!\n"
              "Error in animlogic file test.alogic, state \"Idle\" is specified twice! Dont do this!\n");
    EXPECT_EQ(warnings.text(), "Bad transition link in AnimLogic file test.alogic\n"
                               "\"Walk\" does not appear to be an anim state!\n"
                               "Bad exclusion link in AnimLogic file test.alogic\n"
                               "\"Fly\" does not appear to be an anim state!\n");
    EXPECT_EQ(logic->findStateIndex("Idle"), 0);
    // The transition itself is kept although its source is unknown; -1 marks that it has no source
    // state.
    EXPECT_EQ(logic->states[1].transitions[0]->fromState, -1);
    EXPECT_EQ(logic->states[1].returnState, -1);
}

TEST_F(AnimLogicTest, MoreThanSixteenLayersAreRefused) {
    std::string text;
    // The layers are numbered 0 to 16, so L16 is the one too many. It is dropped together with its
    // state, and the sixteen before it stay usable.
    for (int i = 0; i < 17; ++i)
        text += "Layer { S L" + std::to_string(i) + " { Default } }\n";
    LogCapture errors(errorLog);
    Ref<AnimLogic> logic = load(text);
    ASSERT_EQ(logic->layers.size(), 16u);
    EXPECT_EQ(logic->states.size(), 16u);
    EXPECT_EQ(logic->findStateIndex("L16"), -1);
    EXPECT_EQ(logic->states[15].getLayer(), 15u);
    EXPECT_EQ(errors.text(), "Error in animlogic file test.alogic: more than 16 layers, layer ignored\n");
    EXPECT_EQ(mixer.channelCount(), 16u);
}

TEST_F(AnimLogicTest, NumbersOutOfTheirFieldAreRefused) {
    struct Case {
        const char* text;
        std::uint16_t idleCount;
        std::uint32_t impostorFps;
        bool waits; // a key after the number was read
        const char* message;
    };
    // A fraction is cut off, so 7.9 gives 7. A refused IdleCount leaves the default of 1 and
    // reading goes on with the next key; 65536 is the first value too large for 16 bits. A refused
    // ImpostorFPS also costs the state its remaining keys, so Waits is not set.
    const Case cases[] = {
        {"IdleCount 7.9 Layer { S A { Default ImpostorFPS 70 Waits } }", 7, 6, true, ""},
        {"IdleCount -6 Layer { S A { Default } }", 1, 0, false,
         "Error in animlogic file test.alogic: IdleCount value \"-6\" is out of range\n"},
        {"IdleCount 65536 IdleCount nan Layer { S A { Default } }", 1, 0, false,
         "Error in animlogic file test.alogic: IdleCount value \"65536\" is out of range\n"
         "Error in animlogic file test.alogic: IdleCount value \"nan\" is out of range\n"},
        // The rest of the state is skipped, nested blocks included; the next
        // state is read again.
        {"Layer { S A { Default ImpostorFPS 1e10 From B { Speed 2 } Waits } S B { } }", 1, 0, false,
         "Error in animlogic file test.alogic: ImpostorFPS value \"1e10\" is out of range\n"},
    };
    for (const Case& c : cases) {
        // All cases share one file name, so without this the second case would get the definition
        // of the first.
        AnimLogic::clearCache();
        LogCapture errors(errorLog);
        Ref<AnimLogic> logic = load(c.text);
        ASSERT_TRUE(logic.isValid()) << c.text;
        EXPECT_EQ(logic->getIdleCount(), c.idleCount) << c.text;
        ASSERT_GE(logic->states.size(), 1u);
        EXPECT_EQ(logic->states[0].getImpostorFps(), c.impostorFps) << c.text;
        EXPECT_EQ((logic->states[0].flags & AnimState::waitsFlag) != 0, c.waits) << c.text;
        EXPECT_EQ(errors.text(), c.message) << c.text;
    }
    // A name not used before avoids the cached case. B at index 1 shows that the skipped state
    // still counts and that reading resumed after its closing brace.
    Ref<AnimLogic> logic = load("Layer { S A { Default ImpostorFPS 1e10 Waits } S B { } }", "next.alogic");
    EXPECT_EQ(logic->findStateIndex("B"), 1);
}

TEST_F(AnimLogicTest, ReturnChainLoopsAreBrokenAtLoad) {
    LogCapture errors(errorLog);
    // Self return; and a loop B -> C -> D -> C that never reaches A.
    Ref<AnimLogic> logic = load("Layer { S A { Default } S S { OnlyFrom S } S B { OnlyFrom C } "
                                "S C { OnlyFrom D } S D { OnlyFrom C } }");
    ASSERT_EQ(logic->states.size(), 5u);
    EXPECT_EQ(errors.text(),
              "Error in animlogic file test.alogic: the return chain of state \"S\" loops at \"S\", "
              "link dropped\n"
              "Error in animlogic file test.alogic: the return chain of state \"B\" loops at \"D\", "
              "link dropped\n");
    // The indices are A 0, S 1, B 2, C 3 and D 4. Following B leads to C and D, and D points back
    // to C, so the link of D is cut. What remains is B to C to D, a chain that ends.
    EXPECT_EQ(logic->states[1].returnState, -1);
    EXPECT_EQ(logic->states[2].returnState, 3);
    EXPECT_EQ(logic->states[3].returnState, 4);
    EXPECT_EQ(logic->states[4].returnState, -1);
}

TEST_F(AnimLogicTest, EnteringAStateStopsAtALoopInItsReturnChain) {
    Ref<AnimLogic> logic = load("Layer { S A { Default } S B { } S C { } S D { } }");
    ASSERT_EQ(logic->states.size(), 4u);
    // Loops made after loading: B -> C -> D -> C, and D returning to itself.
    logic->states[1].returnState = 2;
    // Links set by hand after loading escape the check made at load, so enterState has to stop by
    // itself. From B it queues B, C and D, three states, and stops where C would come again.
    logic->states[2].returnState = 3;
    logic->states[3].returnState = 2;
    logic->enterState(&logic->states[1], false);
    EXPECT_EQ(logic->layers[0].queue.size(), 3u);
    logic->states[3].returnState = 3;
    logic->enterState(&logic->states[3], false);
    // D returning to itself is queued once. The count of 1 also shows that the new request
    // replaced the three states queued before.
    EXPECT_EQ(logic->layers[0].queue.size(), 1u);
}

TEST_F(AnimLogicTest, CutFileKeepsWhatWasRead) {
    const std::string full =
        "Using anims Layer { S Idle { Default Anim walk.anim } S Run { Anim b.anim Once } }";
    // Cuts after every seventh character fall inside keys, names and blocks. The first cut leaves
    // an empty file, which is valid and has no layers.
    for (std::size_t cut = 0; cut < full.size(); cut += 7) {
        AnimLogic::clearCache();
        Ref<AnimLogic> logic = load(full.substr(0, cut), "cut.alogic");
        ASSERT_TRUE(logic.isValid()) << "cut at " << cut;
        // Even a layer whose text breaks off must have a state to start in, and the mixer must
        // have a channel for it.
        for (const AnimLayer& layer : logic->layers)
            EXPECT_GE(layer.currentState, 0) << "cut at " << cut;
        EXPECT_EQ(mixer.channelCount(), logic->layers.size());
    }
}

TEST_F(AnimLogicTest, CacheReadsTheFileOnceAndCopiesStayApart) {
    const std::string text = "Using anims Layer { S Idle { Default Anim walk.anim } }";
    LogCapture loads(loadLog);
    Ref<AnimLogic> first = load(text);
    // Declared before the logic bound to it, so it is destroyed after that logic.
    AnimMixer other{Ref<Pose>(new Pose)};
    Ref<AnimLogic> second = AnimLogic::load("test.alogic", &other);
    EXPECT_EQ(loads.text(), "Loading Anim Logic file test.alogic...\n");
    ASSERT_TRUE(first.isValid() && second.isValid());
    // The two results share the parsed definition, but each has its own animators, so playing one
    // does not move the other.
    EXPECT_TRUE(first->states[0].animator != second->states[0].animator);
    EXPECT_TRUE(first->definition == second->definition);
    EXPECT_TRUE(other.getChannel(0) == second->states[0].animator);

    ConsoleVariableBase* cache = findConsoleVariable("animlogic.cache");
    ASSERT_NE(cache, nullptr);
    // With the cache off both loads read the file again, which brings the log to three lines in
    // all.
    cache->setFromString("0");
    AnimLogic::load("test.alogic", &other);
    AnimLogic::load("test.alogic", &other);
    // The variable belongs to the whole process; left at 0 it would switch the cache off for the
    // tests that follow.
    cache->reset();
    EXPECT_EQ(loads.text(), "Loading Anim Logic file test.alogic...\n"
                            "Loading Anim Logic file test.alogic...\n"
                            "Loading Anim Logic file test.alogic...\n");
}

} // namespace
} // namespace zv::test
