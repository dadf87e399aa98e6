/*
 * Drives particle effects from their text form through to the systems they start and retire.
 * Effect text is parsed into entries, each with its own pool of systems; starting a copy takes
 * idle systems from those pools, and updates advance the copies until they run out and their
 * systems go back. Further tests cover the cache and its clones, reloading from disk, merged
 * culling bounds and the choice of variants by preference. The random state, the preference level
 * and the log channels are global, so a test that depends on an exact value sets or captures it
 * itself, after the effect has been loaded where loading must not count.
 */
#include "effects/PEffect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EffectFixture.h"
#include "core/LogChannel.h"
#include "effects/PEffectFileWriter.h"
#include "effects/PSystemPool.h"
#include "tests/support/LogCapture.h"
#include "world/ApexImpacts.h"
#include "world/Object.h"

namespace {

using zv::PEffect;
using zv::PEffectInstance;
using zv::PSystem;
using zv::Ref;
using zv::test::LogCapture;

// Adds nothing of its own: it gives the suite its name, and the tests reach effectOf, folder and
// runOut through the shared fixture.
class PEffectTest : public zv::test::EffectTest {};

// Counts overlapping matches too, because the search resumes one character after the last hit:
// "aa" is found twice in "aaa". The messages counted here cannot overlap themselves, so for them
// this is the plain number of occurrences.
std::size_t countOf(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// The translation is written straight into elements 12 to 14 after the rotation, so the rotation
// does not turn it and the matrix places things at exactly (x, y, z).
zv::Matrix4 quarterTurnAboutY(float x, float y, float z) {
    zv::Matrix4 m;
    m.rotate(90.0f, 0.0f, 1.0f, 0.0f);
    m.M[12] = x;
    m.M[13] = y;
    m.M[14] = z;
    return m;
}

TEST_F(PEffectTest, TheFileGivesEveryEntryItsKeys) {
    zv::PEffectFileWriter pfx;
    // Keys apply to the system named last, so the offset, chance and cache size here belong to
    // burst.part and must not leak into glow.part below.
    pfx.cullFactor(0.5f).system("burst.part").offset(1.0f, 2.0f, 3.0f).chance(0.25f).cacheSize(3);
    pfx.apexSystem("gunMuzzle").variant("WithApex", false).variant("WithoutApex", true);
    pfx.system("glow.part").variant("WithMediumApex", false);
    Ref<PEffect> effect = effectOf(pfx.text());
    ASSERT_TRUE(effect.isValid());
    EXPECT_EQ(effect->CullFactor, 0.5f);
    ASSERT_EQ(effect->entries.count, 2u);
    const zv::PEffectEntry& a = effect->entries[0];
    EXPECT_EQ(a.systemName, "burst.part");
    EXPECT_TRUE(a.hasOffset);
    EXPECT_EQ(a.Offset.x, 1.0f);
    EXPECT_EQ(a.Offset.z, 3.0f);
    EXPECT_EQ(a.Offset.w, 1.0f);
    EXPECT_EQ(a.Chance, 0.25f);
    EXPECT_EQ(a.pool->size(), 3u);
    EXPECT_EQ(a.apexImpact, zv::apexImpactGunMuzzle);
    // The single key WithApex clears both the high and the medium flag, while WithMediumApex on
    // the second entry clears just its own.
    EXPECT_FALSE(a.withHighApex);
    EXPECT_FALSE(a.withMediumApex);
    EXPECT_TRUE(a.withoutApex);
    const zv::PEffectEntry& b = effect->entries[1];
    EXPECT_FALSE(b.hasOffset);
    // Without a CacheSize key the pool holds a single system.
    EXPECT_EQ(b.pool->size(), 1u);
    EXPECT_TRUE(b.withHighApex);
    EXPECT_FALSE(b.withMediumApex);
}

TEST_F(PEffectTest, KeysBeforeTheFirstSystemAreRefusedOneWordAtATime) {
    LogCapture warnings(zv::warningLog);
    // Four words stand before the first System apart from CullFactor and its value: the key Offset
    // and its three numbers. The refused key does not consume its numbers, so each is read as a
    // word of its own and refused in turn. After the System the unknown Sparkle leaves its 4
    // behind in the same way.
    Ref<PEffect> effect = effectOf("Offset 1 2 3\nCullFactor 0.5\nSystem burst.part\nSparkle 4\n");
    ASSERT_TRUE(effect.isValid());
    EXPECT_EQ(countOf(warnings.text(), "PEffect: syntax error in expression"), 4u) << warnings.text();
    for (const char* word : {"\"Offset\"", "\"1\"", "\"2\"", "\"3\""})
        EXPECT_NE(warnings.text().find(std::string("syntax error in expression ") + word +
                                       " (System token must come first), in test.pfx"),
                  std::string::npos)
            << word;
    EXPECT_EQ(countOf(warnings.text(), "PEffect: unknown expression"), 2u) << "Sparkle and 4";
    EXPECT_EQ(effect->CullFactor, 0.5f) << "CullFactor may come first";
    ASSERT_EQ(effect->entries.count, 1u);
    EXPECT_FALSE(effect->entries[0].hasOffset);
}

// A number that does not parse ends the reading: what came before stays,
// the integer keys store false.
TEST_F(PEffectTest, ABadNumberEndsTheReading) {
    // In the first case Chance keeps its default of 1 and the CacheSize after it is not reached,
    // so the pool stays at 1. In the second the failed WithoutApex stores false and Chance 0.5 is
    // not reached. In the third Chance is already stored when -2 fails, and WithoutApex keeps its
    // default of true.
    struct Case {
        const char* text;
        float chance;
        bool withoutApex;
        std::uint32_t copies;
    } cases[] = {
        {"System burst.part Chance x CacheSize 3", 1.0f, true, 1},
        {"System burst.part WithoutApex x Chance 0.5", 1.0f, false, 1},
        {"System burst.part Chance 0.5 CacheSize -2 WithoutApex 0", 0.5f, true, 1},
    };
    for (const Case& c : cases) {
        Ref<PEffect> effect = effectOf(c.text);
        ASSERT_TRUE(effect.isValid()) << c.text;
        ASSERT_EQ(effect->entries.count, 1u) << c.text;
        EXPECT_EQ(effect->entries[0].Chance, c.chance) << c.text;
        EXPECT_EQ(effect->entries[0].withoutApex, c.withoutApex) << c.text;
        EXPECT_EQ(effect->entries[0].pool->size(), c.copies) << c.text;
    }
}

TEST_F(PEffectTest, AHugeCacheSizeIsCutToWhatMemoryAllows) {
    LogCapture warnings(zv::warningLog);
    // 4000000000 still fits in 32 unsigned bits, so the number parses and the reading goes on; it
    // is the pool size that is cut, with a warning that quotes the requested value.
    Ref<PEffect> effect = effectOf("System burst.part CacheSize 4000000000");
    ASSERT_EQ(effect->entries.count, 1u);
    EXPECT_EQ(effect->entries[0].pool->size(), 256u);
    EXPECT_TRUE(warnings.contains("CacheSize 4000000000")) << warnings.text();
}

TEST_F(PEffectTest, FilesThatCannotBeReadGiveNothingOrAnEmptyEntry) {
    LogCapture errors(zv::errorLog);
    EXPECT_TRUE(PEffect::get("missing.pfx", true).isNull());
    EXPECT_TRUE(errors.contains("PEffect: failed to open effect file \"missing.pfx\"")) << errors.text();
    EXPECT_EQ(PEffect::cacheSize(), 0u) << "a failure is not cached";
    EXPECT_TRUE(PEffect::get("../outside.pfx", false).isNull());

    // An entry whose system does not load starts nothing; the others run.
    Ref<PEffect> effect = effectOf("System nothing.part CacheSize 3 System burst.part");
    ASSERT_EQ(effect->entries.count, 2u);
    // The entry is kept so that the count matches the file, but its pool stays at 1 although
    // CacheSize asked for 3.
    EXPECT_EQ(effect->entries[0].pool->size(), 1u);
    Ref<PEffectInstance> copy = effect->createInstance(zv::Matrix4());
    ASSERT_TRUE(copy.isValid());
    ASSERT_EQ(copy->systems.count, 1u);
    EXPECT_EQ(copy->systems[0]->name, "burst.part");
    // These calls have no results to compare. They walk the entries or the copies while one entry
    // has no loaded system, and the test passes if they get through.
    effect->setTransform(zv::Matrix4());
    effect->setPosition(zv::Vector4(1, 2, 3, 1));
    effect->stopEmittingAll();
    effect->setMaxDistance(3.0f);
    effect->clearInstances();
}

// An entry that always takes part draws no random number, so it leaves the
// game's random sequence as it was.
TEST_F(PEffectTest, OnlyChancesBelowOneDrawARandomNumber) {
    // A chance of 1 or more needs no draw. A chance of 0 still costs one, because the test is made
    // against the drawn number like that for any other chance below 1.
    struct Case {
        const char* chance;
        int draws;
    } cases[] = {{"1", 0}, {"2.5", 0}, {"0.5", 1}, {"0", 1}};
    for (const Case& c : cases) {
        Ref<PEffect> effect = effectOf(std::string("System glow.part CacheSize 2 Chance ") + c.chance);
        // Seeded after the effect is loaded, so that only what createInstance draws is compared.
        // The second generator starts from the same seed and is stepped by the expected number of
        // draws.
        zv::globalRandom.state = 99;
        zv::RandomGenerator expected(99);
        for (int i = 0; i < c.draws; ++i)
            expected.step();
        effect->createInstance(zv::Matrix4());
        EXPECT_EQ(zv::globalRandom.state, expected.state) << c.chance;
    }
}

TEST_F(PEffectTest, AboutHalfTheStartsTakeAnEvenChance) {
    // The pool is larger than the 200 starts, so it cannot run dry, and a copy without systems can
    // only mean that the chance was not taken.
    Ref<PEffect> effect = effectOf("System glow.part CacheSize 256 Chance 0.5");
    int taken = 0;
    for (int i = 0; i < 200; ++i)
        taken += effect->createInstance(zv::Matrix4())->systems.count > 0 ? 1 : 0;
    // The expected count is 100 with a standard deviation of about 7, so the limits lie more than
    // four deviations away and an unlucky sequence is very unlikely to fail the test.
    EXPECT_GT(taken, 70);
    EXPECT_LT(taken, 130);
}

TEST_F(PEffectTest, AnOffsetIsTakenInTheEffectsOwnFrame) {
    Ref<PEffect> effect = effectOf("System glow.part Offset 1 0 0");
    const zv::Matrix4 placement = quarterTurnAboutY(10.0f, 2.0f, 5.0f);
    Ref<PEffectInstance> copy = effect->createInstance(placement);
    ASSERT_EQ(copy->systems.count, 1u);
    // The offset (1, 0, 0) becomes (0, 0, -1) after the turn, so the emitter stands at (10, 2, 4)
    // and not at (11, 2, 5).
    const zv::Vector4 at = copy->systems[0]->getEmitterPosition();
    const zv::Vector4 rotatedX = placement.column(0);
    EXPECT_NEAR(at.x, 10.0f + rotatedX.x, 1e-5f);
    EXPECT_NEAR(at.y, 2.0f + rotatedX.y, 1e-5f);
    EXPECT_NEAR(at.z, 5.0f + rotatedX.z, 1e-5f);
    EXPECT_NEAR(rotatedX.z, -1.0f, 1e-5f) << "a quarter turn about y takes x to -z";

    // Moving keeps the rotation and adds the turned offset.
    effect->setPosition(zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    const zv::Matrix4& moved = copy->systems[0]->emitterMatrix;
    EXPECT_NEAR(moved.M[12], rotatedX.x, 1e-5f);
    EXPECT_NEAR(moved.M[14], rotatedX.z, 1e-5f);
    // Element 8 belongs to the rotation part, so it must come through setPosition unchanged.
    EXPECT_NEAR(moved.M[8], placement.M[8], 1e-6f);

    // Cleared offsets keep hasOffset: placement still adds what is left.
    effect->clearOffsets(true, false, false);
    EXPECT_TRUE(effect->entries[0].hasOffset);
    EXPECT_EQ(effect->entries[0].Offset.x, 0.0f);
}

TEST_F(PEffectTest, CullFactorGoesToEverySystemStarted) {
    // CullFactor is a value of the effect, not of an entry, and is handed to the systems when a
    // copy starts.
    Ref<PEffect> effect = effectOf("CullFactor 0.5 System glow.part System burst.part");
    Ref<PEffectInstance> copy = effect->createInstance(zv::Matrix4());
    ASSERT_EQ(copy->systems.count, 2u);
    for (const Ref<PSystem>& system : copy->systems)
        EXPECT_EQ(system->CullFactor, 0.5f);
}

TEST_F(PEffectTest, ANewCopyIsDrawnAtOnceAndMovesFromTheSecondUpdate) {
    Ref<PEffect> effect = effectOf("System burst.part");
    Ref<PEffectInstance> copy = effect->createInstance(zv::Matrix4());
    ASSERT_EQ(copy->systems.count, 1u);
    PSystem& system = *copy->systems[0];
    zv::Array<PSystem*> drawn;
    effect->collectActiveSystems(drawn);
    EXPECT_EQ(drawn.count, 1u) << "drawn before its first update";
    // The step of the first update is not passed on to the system, so nothing is emitted until the
    // second. A test that wants particles therefore needs at least two updates.
    effect->update(0.05f);
    EXPECT_TRUE(copy->started);
    EXPECT_EQ(system.emitted, 0u) << "the first update only starts the copy";
    effect->update(0.05f);
    EXPECT_EQ(system.emitted, 4u);
}

TEST_F(PEffectTest, ACopyEndsWithItsLastSystemAndItsHandlesReadEmpty) {
    Ref<PEffect> effect = effectOf("System burst.part CacheSize 2 System glow.part Chance 0");
    zv::globalRandom.state = 1; // the first draw is not 0: the glow stays out
    Ref<PEffectInstance> copy = effect->createInstance(zv::Matrix4());
    ASSERT_EQ(copy->systems.count, 1u);
    Ref<PSystem> system = copy->systems[0];
    runOut(*effect);
    EXPECT_EQ(effect->instances.count, 0u);
    // The handle still exists here, yet it reads null: the effect deletes a copy that has run out,
    // no matter who holds a reference. Holders must check a handle again after each update.
    EXPECT_TRUE(copy.isNull()) << "the effect destroyed the copy";
    EXPECT_FALSE(system->active);
    EXPECT_EQ(effect->entries[0].pool->takeIdle().get(), system.get()) << "the system is idle in its pool again";
}

TEST_F(PEffectTest, BusyPoolsLeaveACopyWithoutSystemsThatEndsAtTheNextUpdate) {
    LogCapture errors(zv::errorLog);
    LogCapture warnings(zv::warningLog);
    Ref<PEffect> effect = effectOf("System glow.part CacheSize 3");
    // One more copy than the pool has systems. The fourth is still a valid instance, just one with
    // nothing in it.
    Ref<PEffectInstance> copies[4];
    for (Ref<PEffectInstance>& copy : copies)
        copy = effect->createInstance(zv::Matrix4());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copies[i]->systems.count, 1u);
    ASSERT_TRUE(copies[3].isValid());
    EXPECT_EQ(copies[3]->systems.count, 0u);
    effect->update(0.05f);
    EXPECT_TRUE(copies[3].isNull());
    EXPECT_EQ(effect->instances.count, 3u);
    // A busy pool is an ordinary condition and must not fill the logs.
    EXPECT_EQ(errors.text() + warnings.text(), "");
}

TEST_F(PEffectTest, ACopysSystemsAreCulledAsOneSphere) {
    Ref<PEffect> effect = effectOf("System glow.part System glow.part Offset 4 0 0");
    Ref<PEffectInstance> copy = effect->createInstance(zv::Matrix4());
    // The bounds are written by hand and no update follows, so collecting sees exactly these two
    // spheres.
    copy->systems[0]->boundsCentre = zv::Vector4(0, 0, 0, 1);
    copy->systems[0]->boundsRadius = 1.0f;
    copy->systems[1]->boundsCentre = zv::Vector4(4, 0, 0, 1);
    copy->systems[1]->boundsRadius = 1.0f;
    zv::Array<PSystem*> drawn;
    effect->collectActiveSystems(drawn);
    ASSERT_EQ(drawn.count, 2u);
    for (PSystem* system : drawn) {
        // The box around both spheres runs from -1 to 5 in x and from -1 to 1 in y and z. Its
        // centre is x = 2 and its radius half the diagonal of 6 by 2 by 2, about 3.32. Collecting
        // writes this one sphere back into both systems, so they are culled or drawn together.
        EXPECT_NEAR(system->boundsCentre.x, 2.0f, 1e-5f);
        EXPECT_NEAR(system->boundsRadius, 0.5f * std::sqrt(36.0f + 4.0f + 4.0f), 1e-4f);
    }
}

TEST_F(PEffectTest, TheSecondCachedRequestIsACloneWithPoolsOfItsOwn) {
    folder.write("cached.pfx", "System glow.part");
    Ref<PEffect> first = PEffect::get("cached.pfx", true);
    Ref<PEffect> second = PEffect::get("cached.pfx", true);
    ASSERT_TRUE(first.isValid() && second.isValid());
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(PEffect::cacheSize(), 1u);
    EXPECT_NE(first->entries[0].pool.get(), second->entries[0].pool.get());
    // Each pool holds one system, so with a shared pool the second start would have come back
    // empty.
    EXPECT_EQ(first->createInstance(zv::Matrix4())->systems.count, 1u);
    EXPECT_EQ(second->createInstance(zv::Matrix4())->systems.count, 1u) << "the clone does not wait for the first";
    EXPECT_EQ(second->instances.count, 1u);
    EXPECT_EQ(first->instances.count, 1u);

    // Uncached requests read the file every time.
    LogCapture loads(zv::loadLog);
    PEffect::get("cached.pfx", false);
    PEffect::get("cached.pfx", false);
    EXPECT_EQ(countOf(loads.text(), "PEffect: loading effect file \"cached.pfx\"..."), 2u);
}

TEST_F(PEffectTest, ReloadingShowsTheNewFileToTheCachedHolderOnly) {
    folder.write("reload.pfx", "System glow.part");
    Ref<PEffect> first = PEffect::get("reload.pfx", true);
    Ref<PEffect> clone = PEffect::get("reload.pfx", true);
    // Held across the reload to show that the handle turns null when the old content is replaced.
    Ref<PEffectInstance> running = first->createInstance(zv::Matrix4());
    folder.write("reload.pfx", "System glow.part System burst.part");
    PEffect::reloadAll();
    EXPECT_EQ(first->entries.count, 2u);
    // The clone is not the cached effect, so the reload passes it by and it keeps the single entry
    // it was made with.
    EXPECT_EQ(clone->entries.count, 1u);
    EXPECT_TRUE(running.isNull()) << "the old effect's copies went with it";

    std::filesystem::remove(folder.path("reload.pfx"));
    LogCapture errors(zv::errorLog);
    PEffect::reloadAll();
    EXPECT_TRUE(errors.contains("EffectDebug failed to reload effect 'reload.pfx' from disk!\n\n")) << errors.text();
    EXPECT_EQ(first->entries.count, 2u) << "a failed reload keeps the old effect";
}

// Under "UseApex" 1 and 2 the variants for the layer are chosen; off it the
// ones without. Starting copies takes the layer's path whenever the
// preference is on.
TEST_F(PEffectTest, TheApexPreferenceChoosesTheVariants) {
    // The key is set to 0 each time, so the entry drops out exactly where that key governs the
    // level: WithoutApex at 0, WithMediumApex at 1, WithHighApex at 2, and WithApex at both 1 and
    // 2. At level 3 none of the cases tried excludes the entry.
    struct Case {
        const char* key;
        std::uint32_t useApex;
        bool takesPart;
    } cases[] = {
        {"WithApex", 0, true},        {"WithApex", 1, false},        {"WithApex", 2, false},
        {"WithApex", 3, true},        {"WithHighApex", 2, false},    {"WithHighApex", 1, true},
        {"WithMediumApex", 1, false}, {"WithMediumApex", 2, true},   {"WithoutApex", 0, false},
        {"WithoutApex", 1, true},     {"WithoutApex", 3, true},
    };
    for (const Case& c : cases) {
        Ref<PEffect> effect = effectOf(std::string("System glow.part ") + c.key + " 0");
        // Set after loading: the variant is chosen when a copy starts, not when the file is read.
        zv::apexLevel = c.useApex;
        const bool took = effect->createInstance(zv::Matrix4())->systems.count == 1;
        EXPECT_EQ(took, c.takesPart) << c.key << " under UseApex " << c.useApex;
    }
}

TEST_F(PEffectTest, ClearingCutsEveryCopyOff) {
    Ref<PEffect> effect = effectOf("System glow.part CacheSize 2");
    Ref<PEffectInstance> copy = effect->createInstance(zv::Matrix4());
    Ref<PSystem> system = copy->systems[0];
    effect->clearInstances();
    EXPECT_EQ(effect->instances.count, 0u);
    EXPECT_FALSE(system->active);
    // Unlike a copy that runs out, which is deleted, a cleared copy is just dropped from the list,
    // and the reference held here keeps it alive. Its system is already back in the pool, as the
    // next start shows by receiving the same one.
    EXPECT_TRUE(copy.isValid()) << "a copy someone holds outlives the list";
    EXPECT_EQ(effect->createInstance(zv::Matrix4())->systems[0].get(), system.get());
}

TEST_F(PEffectTest, StoppingLetsTheCopiesRunOut) {
    // There is no OneShot key, so the system goes on replacing the particles that die and would
    // not end by itself.
    folder.write("fading.part", "Count 8 GenerationRate 10 HabitAlphaFade { FadeInTime 0 FadeOutTime 0.1 LifeTime 0.3 }");
    Ref<PEffect> effect = effectOf("System fading.part");
    Ref<PEffectInstance> copy = effect->createInstance(zv::Matrix4());
    effect->update(0.1f);
    // The first update only started the copy; this one emits, so there are live particles left to
    // fade when the emission is stopped.
    effect->update(0.5f);
    effect->stopEmittingAll();
    runOut(*effect);
    EXPECT_TRUE(copy.isNull()) << "a continuous system ends once stopped";
}

TEST_F(PEffectTest, PlacingParticleObjectsStartsNoCopies) {
    Ref<PEffect> effect = effectOf("System glow.part");
    zv::Array<Ref<zv::Object>> placed;
    effect->spawnParticleObjects(zv::Matrix4(), &placed);
    ASSERT_EQ(placed.count, 1u);
    EXPECT_EQ(effect->instances.count, 0u);
    // The object is not among the effect's instances, so the test deletes it itself.
    placed[0].deleteObject();
}

} // namespace
