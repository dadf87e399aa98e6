// ".part" files: keys, habit blocks, messages, the prototype cache, child
// systems and the paths a file may name.

#include <gtest/gtest.h>

#include "ParticleFixture.h"
#include "core/LogChannel.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::PSystem;
using zv::Ref;
using zv::test::LogCapture;
using PartFile = zv::test::ParticleTest;

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// All the keys go through one text because each must read just its own values: a key that took one
// word too many or too few would upset the fields after it. Count stands first with 10 and last
// with 20, and the last one holds.
TEST_F(PartFile, KeysSetTheirFieldsAndALaterKeyWins) {
    const Ref<PSystem> s = make("Count 10 GenerationRate 3.5 OneShot StartDelay 0.25 Size 2 SizeVariation 3 "
                                "RotationVariation 0.5 CrossLength 4 MaxDistance 12 CullFactor 0.5 "
                                "SubTextureCount 0 RelativeSpace Lit NoFog Everywhere Blur CrossSprite Count 20");
    EXPECT_EQ(s->Count, 20u);
    EXPECT_FLOAT_EQ(s->GenerationRate, 3.5f);
    EXPECT_TRUE(s->oneShot);
    EXPECT_FLOAT_EQ(s->StartDelay, 0.25f);
    // The running delay is already filled when the text has been parsed, before any call to
    // activate.
    EXPECT_FLOAT_EQ(s->startDelayLeft, 0.25f);
    EXPECT_FLOAT_EQ(s->Size, 2.0f);
    // The text says 3, so this field is held to an upper limit of 1.
    EXPECT_FLOAT_EQ(s->SizeVariation, 1.0f);
    // The field does not hold the number as written: 0.5 in the text comes back as half of pi.
    EXPECT_FLOAT_EQ(s->RotationVariation, 1.5707964f);
    EXPECT_FLOAT_EQ(s->CrossLength, 4.0f);
    EXPECT_FLOAT_EQ(s->MaxDistance, 12.0f);
    EXPECT_FLOAT_EQ(s->CullFactor, 0.5f);
    // A count of 0 is raised to 1, so there is at least one sub-texture.
    EXPECT_EQ(s->SubTextureCount, 1u);
    EXPECT_TRUE(s->localSpace);
    EXPECT_TRUE(s->lit);
    EXPECT_FALSE(s->fog);
    EXPECT_TRUE(s->everywhere);
    EXPECT_TRUE(s->blur);
    EXPECT_EQ(s->drawMode, zv::DrawCrossSprite);
    EXPECT_EQ(s->name, "test.part");
}

// The blend word and the sorting flag are two separate results of one key. A later blend key
// replaces the word, but none of those tried here clears the flag: "BlendAlpha BlendAdd" ends with
// the word of BlendAdd and is still sorted, while BlendAlphaNoSort alone is not.
TEST_F(PartFile, BlendKeysSetTheWordAndSortingOnceOnStaysOn) {
    struct Case {
        const char* text;
        std::uint32_t blend;
        bool sorted;
    } cases[] = {{"Count 1", 0, false},
                 {"BlendAdd", 0x10001, false},
                 {"BlendAddAlpha", 0x3020001, false},
                 {"BlendMultiply", 0x300, false},
                 {"BlendMultiplyInverse", 0x301, false},
                 {"BlendAlpha", 0x3020303, true},
                 {"BlendAlphaNoSort", 0x3020303, false},
                 {"BlendAlphaPreMult", 0x10303, false},
                 {"BlendAlpha BlendAdd", 0x10001, true},
                 {"BlendAlpha BlendAlphaNoSort", 0x3020303, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Ref<PSystem> s = make(std::string(c.text) + " Count 1");
        EXPECT_EQ(s->blend, c.blend);
        EXPECT_EQ(s->depthSorted, c.sorted);
    }
}

// Unknown words are reported one at a time and skipped, so the number of warnings shows how far
// the reader got out of step. "count 5" gives two, since keys are case sensitive and the 5 is then
// read as a key. "HabitDrag{" without the space gives four: itself, HalfLife, 2 and the closing
// brace. Inside a proper block, "Foo 3 4" gives three and HalfLife is still read.
TEST_F(PartFile, ProblemsAreReportedAndTheSystemIsStillBuilt) {
    struct Case {
        const char* text;
        const char* warning;
        std::size_t times;
    } cases[] = {
        {"", "Particle: system \"test.part\" has count of 0!\n", 1},
        {"count 5 Count 1", "Particle: unknown expression \"", 2},
        {"Count 1 count 5", "Particle: unknown expression \"count\" in test.part\n", 1},
        {"Count 1 HabitDrag{ HalfLife 2 }", "Particle: unknown expression \"HabitDrag{\" in test.part\n", 1},
        {"Count 1 HabitDrag{ HalfLife 2 }", "Particle: unknown expression \"", 4},
        {"Count 1 HabitDrag { Foo 3 4 HalfLife 2 }", "ParticleHabit: unhandled token \"", 3},
        {"Count 70000 BlendAlpha", "asks for 70000 particles; 65536 kept", 1},
        {"Count 4000000000", "asks for 4000000000 particles; 262144 kept", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew for each text, so that the number of warnings belongs to that text alone.
        LogCapture warnings(zv::warningLog);
        const Ref<PSystem> s = make(c.text);
        ASSERT_TRUE(s.isValid());
        EXPECT_EQ(occurrences(warnings.text(), c.warning), c.times) << warnings.text();
    }
    LogCapture warnings(zv::warningLog);
    const Ref<PSystem> drag = make("Count 1 HabitDrag { Foo 3 4 HalfLife 2 }");
    // habitOf uses at() and a cast to a reference, both of which throw when the habit is absent,
    // so the size is asserted first.
    ASSERT_EQ(drag->habits.size(), 1u);
    EXPECT_FLOAT_EQ(habitOf<zv::PHabitDrag>(*drag).HalfLife, 2.0f);
    EXPECT_TRUE(warnings.contains("ParticleHabit: unhandled token \"Foo\" found in \"HabitDrag\" block\n"));
    // A depth-sorted system is held to 65536 particles and an unsorted one to 262144. The same
    // 70000 is therefore cut with BlendAlpha and kept whole with BlendAlphaNoSort.
    EXPECT_EQ(make("Count 70000 BlendAlpha")->Count, 65536u);
    EXPECT_EQ(make("Count 70000 BlendAlphaNoSort")->Count, 70000u);
}

// A block needs its opening brace as the next word and a closing one before the text ends. Failing
// either, the habit is left out and an error is logged, but the caller still gets a system.
TEST_F(PartFile, BrokenHabitBlocksAreDroppedWithTheirError) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"Count 1 HabitGravity Acceleration 3",
         "ParticleHabit: expected '{' character to begin \"HabitGravity\" block, found \"Acceleration\"\n"},
        {"Count 1 HabitGravity { Acceleration 3",
         "ParticleHabit: found end of file before \"HabitGravity\" block ended with a '}'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture errors(zv::errorLog);
        const Ref<PSystem> s = make(c.text);
        EXPECT_TRUE(s->habits.empty());
        EXPECT_TRUE(errors.contains(c.error)) << errors.text();
    }
    // The closing brace may carry other characters with it.
    const Ref<PSystem> s = make("HabitGravity { Acceleration 3 }x Count 2");
    // Count stands after the block, so its value shows that reading went on in the right place
    // once "}x" had closed the habit.
    ASSERT_EQ(s->habits.size(), 1u);
    EXPECT_EQ(s->Count, 2u);
}

// The habits are written in a different order from the one expected, so a list kept in file order
// would fail. HabitMove is written first and must come last, after the habits that run in earlier
// phases.
TEST_F(PartFile, HabitsAddTheirArraysAndRunInPhaseOrder) {
    const Ref<PSystem> s = make("Count 1 HabitMove { } HabitAlphaFade { } HabitGravity { } HabitSpin { } "
                                "HabitExplode { } AnimatedTexture none 2 1");
    ASSERT_EQ(s->habits.size(), 5u);
    const char* order[] = {"HabitGravity", "HabitExplode", "HabitAlphaFade", "HabitSpin", "HabitMove"};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_STREQ(s->habits[i]->getTypeName(), order[i]);
    // The flags of the habits and of the animated texture are joined with a bitwise or. The terms
    // share bits, so adding them would give a wrong number; together they make 0x17F.
    EXPECT_EQ(s->attributeFlags, 0x0Bu | 0x05u | 0x30u | 0x04u | 0x140u | 0x20u);
    // The mask checks just the bits that a material asks for, so other bits may be set without
    // failing the test.
    EXPECT_EQ(make("Material none.mat")->attributeFlags & 0x1C02u, 0x1C02u);
}

// A failed mesh does not switch the system to another way of drawing: the mode stays DrawMesh with
// a null mesh, so code that draws has to allow for that pair. The particles live on regardless,
// and both are alive after one step of 0.1 seconds.
TEST_F(PartFile, AMeshThatFailsToLoadLeavesASystemThatSimulatesButDrawsNothingOfItsOwn) {
    LogCapture errors(zv::errorLog);
    const Ref<PSystem> s = make("Count 2 Mesh missing.mesh HabitMove { }");
    EXPECT_TRUE(errors.contains("PSystem 'test.part' failed to load mesh 'missing.mesh''n.\n")) << errors.text();
    EXPECT_EQ(s->drawMode, zv::DrawMesh);
    EXPECT_TRUE(s->getMesh().isNull());
    s->reset();
    s->activate();
    s->update(0.1f, false);
    EXPECT_EQ(s->alive, 2u);
}

// The paths cover an absolute path, a climb from the start, a climb hidden behind "base/", a drive
// letter, and the keys for child systems and animated textures. A refused path leaves its field
// empty and the system is still returned.
TEST_F(PartFile, PathsOutsideTheGameFolderAreRefused) {
    for (const char* text : {"Count 1 Texture /etc/passwd", "Count 1 Texture ../../secret.tga",
                             "Count 1 Mesh base/../../x.mesh", "Count 1 Material C:/x.mat",
                             "Count 1 ChildSystem ../other.part", "Count 1 AnimatedTexture /tmp/frame 2 1"}) {
        SCOPED_TRACE(text);
        LogCapture errors(zv::errorLog);
        const Ref<PSystem> s = make(text);
        EXPECT_TRUE(errors.contains("outside the game folder")) << errors.text();
        EXPECT_TRUE(s->texture.isNull());
        EXPECT_TRUE(s->material.isNull());
        EXPECT_TRUE(s->childSystems.empty());
    }
    LogCapture errors(zv::errorLog);
    // Here the refused path is that of the system itself, so there is nothing to build and the
    // result is null.
    EXPECT_TRUE(PSystem::load("/etc/passwd", true).isNull());
    EXPECT_TRUE(errors.contains("outside the game folder"));
}

// GoogleTest makes a new fixture object for each test, so each one gets its own TestFolder. Files
// are written under the same relative names that PSystem::load is given later.
class PartFiles : public PartFile {
protected:
    void write(const std::string& name, const std::string& text) { folder.write(name, text); }
    zv::test::TestFolder folder{"part-files", true};
};

// The first load reads the file and keeps a prototype; the second is served from it. That is why
// the log names the file once while the two results are different objects, which can be changed
// without touching each other.
TEST_F(PartFiles, LoadCachesThePrototypeAndHandsOutClones) {
    write("smoke.part", "Count 3 GenerationRate 2");
    LogCapture load(zv::loadLog);
    const Ref<PSystem> a = PSystem::load("smoke.part", true);
    const Ref<PSystem> b = PSystem::load("smoke.part", true);
    ASSERT_TRUE(a.isValid() && b.isValid());
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(occurrences(load.text(), "Particle: loading system \"smoke.part\"...\n"), 1u);
    EXPECT_EQ(zv::particleCacheSize(), 1u);
    // Emptied first, so that the size of 0 after the next load proves that a load with false
    // stores nothing.
    zv::clearParticleCache();
    EXPECT_EQ(zv::particleCacheSize(), 0u);
    EXPECT_TRUE(PSystem::load("smoke.part", false).isValid());
    EXPECT_EQ(zv::particleCacheSize(), 0u);

    LogCapture errors(zv::errorLog);
    EXPECT_TRUE(PSystem::load("missing.part", true).isNull());
    EXPECT_TRUE(errors.contains("Particle: cannot load file\"missing.part\"!\n"));
}

// A child that cannot be loaded is left out and its parent is kept, so fire.part ends with one
// child system instead of two. Each of its 4 particles then has its own clone of spark.part, which
// makes children[0] four long.
TEST_F(PartFiles, ChildSystemsLoadAndACycleIsRefused) {
    write("spark.part", "Count 2");
    write("fire.part", "Count 4 ChildSystem spark.part ChildSystem missing.part");
    write("a.part", "Count 1 ChildSystem b.part");
    write("b.part", "Count 1 ChildSystem a.part");
    write("self.part", "Count 1 ChildSystem self.part");
    const Ref<PSystem> fire = PSystem::load("fire.part", true);
    ASSERT_TRUE(fire.isValid());
    ASSERT_EQ(fire->childSystems.size(), 1u);
    ASSERT_EQ(fire->children.size(), 1u);
    EXPECT_EQ(fire->children[0].size(), 4u);
    EXPECT_EQ(fire->children[0][0]->Count, 2u);

    // Both lengths of cycle are tried: a.part comes back to itself by way of b.part, and self.part
    // names itself directly.
    for (const char* path : {"a.part", "self.part"}) {
        SCOPED_TRACE(path);
        LogCapture errors(zv::errorLog);
        const Ref<PSystem> s = PSystem::load(path, false);
        ASSERT_TRUE(s.isValid());
        EXPECT_TRUE(errors.contains("names itself as a child system")) << errors.text();
    }
    // Only the link that closes the cycle is cut. a.part keeps b.part as its child, and b.part is
    // left without children because its own child would have been a.part again.
    const Ref<PSystem> a = PSystem::load("a.part", false);
    ASSERT_EQ(a->childSystems.size(), 1u);
    EXPECT_TRUE(a->childSystems[0]->childSystems.empty());
}

} // namespace
