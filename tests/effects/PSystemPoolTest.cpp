/*
 * Checks how a pool hands out particle systems: a launch places and starts an idle entry, or gives
 * null when there is none, and the size stays as it was. Most tests start from poolOf, which sets
 * one model system and then grows the pool with clones of it. A running entry comes free by being
 * updated until its particle has died, so the reuse test drives the updates by hand before
 * launching again.
 */
#include "effects/PSystemPool.h"

#include <gtest/gtest.h>

#include <set>

#include "ParticleFixture.h"

namespace {

using zv::Ref;
using zv::PSystem;
using zv::PSystemPool;

class PSystemPoolTest : public zv::test::ParticleTest {
protected:
    // A pool of copies of a one-shot system of one particle that lives
    // 0.2 s.
    static PSystemPool poolOf(std::uint32_t copies) {
        PSystemPool pool;
        pool.setSystem(make("Count 1\nOneShot\nHabitAlphaFade\n{\nFadeInTime 0\nFadeOutTime 0.1\nLifeTime 0.2\n}\n"));
        // The model has to be set first, because growing clones it. The count includes the model:
        // poolOf(3) gives the model and two clones.
        pool.grow(copies);
        return pool;
    }
    static zv::Matrix4 at(float x) {
        zv::Matrix4 m;
        m.M[12] = x;
        return m;
    }
};

TEST_F(PSystemPoolTest, LaunchesNeverGrowThePool) {
    PSystemPool pool = poolOf(3);
    std::set<PSystem*> running;
    for (int i = 0; i < 3; ++i) {
        Ref<PSystem> system = pool.launch(at(static_cast<float>(i)));
        ASSERT_TRUE(system.isValid());
        EXPECT_TRUE(system->active);
        EXPECT_EQ(system->emitterMatrix.M[12], static_cast<float>(i));
        // The pool keeps its entries alive after each Ref goes, so three different addresses prove
        // that no running entry was launched twice.
        running.insert(system.get());
    }
    EXPECT_EQ(running.size(), 3u);
    EXPECT_TRUE(pool.launch(at(9.0f)).isNull()) << "the fourth start is dropped";
    EXPECT_EQ(pool.size(), 3u);
}

TEST_F(PSystemPoolTest, AFinishedSystemIsLaunchedAgainResetAtTheNewPlace) {
    PSystemPool pool = poolOf(2);
    Ref<PSystem> first = pool.launch(at(1.0f));
    // The particle lives 0.2 s, so a few steps of 0.05 s finish it. The cap of 20 steps keeps a
    // system that never goes idle from hanging the test.
    for (int i = 0; i < 20 && first->active; ++i)
        first->update(0.05f, true);
    ASSERT_FALSE(first->active);
    Ref<PSystem> again = pool.launch(at(5.0f));
    EXPECT_EQ(again.get(), first.get()) << "entries near the front are reused first";
    EXPECT_TRUE(again->active);
    EXPECT_EQ(again->emitted, 0u);
    EXPECT_EQ(again->emitterMatrix.M[12], 5.0f);
}

TEST_F(PSystemPoolTest, GrowCountsZeroAsOneAndShrinksFromTheEnd) {
    PSystemPool pool = poolOf(4);
    Ref<PSystem> model = pool.at(0);
    // Going from four entries to one must drop the clones and keep entry 0, the model that later
    // growth copies.
    pool.grow(0);
    ASSERT_EQ(pool.size(), 1u);
    EXPECT_EQ(pool.at(0).get(), model.get());
    pool.grow(2);
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_NE(pool.at(1).get(), model.get()) << "new places get clones";
}

TEST_F(PSystemPoolTest, AnEmptyPoolStandsAtTheIdentity) {
    PSystemPool pool;
    const zv::Matrix4 m = pool.getTransform();
    // Indices 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.M[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    Ref<PSystem> none;
    std::uint32_t index = 7;
    EXPECT_FALSE(pool.findIdle(none, index));
    EXPECT_TRUE(pool.launch(at(1.0f)).isNull());
}

// A system file that did not load leaves an empty entry: it is never idle,
// nothing is cloned from it, and no operation on all entries touches it.
TEST_F(PSystemPoolTest, AnEmptyEntryIsPassedOverEverywhere) {
    PSystemPool pool;
    pool.setSystem(Ref<PSystem>());
    // With no system to clone, the size stays at 1 instead of becoming 3.
    pool.grow(3);
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_TRUE(pool.takeIdle().isNull());
    EXPECT_TRUE(pool.launch(at(1.0f)).isNull());
    pool.setTransformAll(at(2.0f));
    pool.stopEmittingAll();
    pool.resetAll();
    pool.setMaxDistanceAll(4.0f);
    EXPECT_EQ(pool.getTransform().M[12], 0.0f);
    Ref<PSystemPool> copy = pool.clone();
    ASSERT_EQ(copy->size(), 1u);
    EXPECT_TRUE(copy->at(0).isNull());
}

TEST_F(PSystemPoolTest, ACloneHoldsNewCopiesInTheSameOrder) {
    PSystemPool pool = poolOf(3);
    // One source entry is running, so idle entries in the copy show that run state is not carried
    // over.
    pool.launch(at(1.0f));
    Ref<PSystemPool> copy = pool.clone();
    ASSERT_EQ(copy->size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_NE(copy->at(i).get(), pool.at(i).get());
        EXPECT_FALSE(copy->at(i)->active) << "clones start idle";
    }
    EXPECT_TRUE(copy->launch(at(2.0f)).isValid());
}

TEST_F(PSystemPoolTest, WholePoolOperationsReachEveryCopy) {
    PSystemPool pool = poolOf(3);
    pool.launch(at(1.0f));
    // One entry is active and two are idle here; the new place has to reach both kinds.
    pool.setTransformAll(at(3.0f));
    pool.setMaxDistanceAll(6.0f);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pool.at(i)->emitterMatrix.M[12], 3.0f);
        EXPECT_EQ(pool.at(i)->MaxDistance, 6.0f);
    }
    EXPECT_EQ(pool.getTransform().M[12], 3.0f);
    pool.resetAll();
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(pool.at(i)->active);
}

} // namespace
