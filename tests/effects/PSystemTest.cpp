// Particle slots, emission, the run states, child systems, bounds and the
// depth sort.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "core/QuaternionMatrix.h"
#include "ParticleFixture.h"
#include "render/RenderGlobals.h"

namespace {

using zv::PSystem;
using zv::Ref;
using ParticleSystem = zv::test::ParticleTest;

TEST_F(ParticleSystem, LayoutCarvesOnlyTheNamedArraysFromOneBlock) {
    const Ref<PSystem> plain = make("Count 4");
    EXPECT_EQ(plain->attributeFlags, 0x0Bu);
    EXPECT_TRUE(plain->positions.exists());
    EXPECT_TRUE(plain->texCoords.exists());
    EXPECT_TRUE(plain->sizes.exists());
    // Velocities and sort order are not asked for by this description, so they take no room: the
    // block is 45 bytes a slot, 180 in all.
    EXPECT_FALSE(plain->velocities.exists());
    EXPECT_FALSE(plain->sortOrder.exists());
    // 12 + 16 + 16 per slot and one flag byte.
    EXPECT_EQ(plain->arrayBlockBytes, 4u * (12 + 16 + 16 + 1));
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(plain->flags[i], zv::ParticleFree);

    const Ref<PSystem> flat = make("Count 2 FlatSprite BlendAlpha RotationVariation 0.5");
    EXPECT_FALSE(flat->positions.exists());
    EXPECT_TRUE(flat->corners.exists());
    EXPECT_TRUE(flat->rotations.exists());
    EXPECT_EQ(flat->attributeFlags, 0x4Bu);
    ASSERT_TRUE(flat->sortOrder.exists());
    // The sort order starts as the slot order itself, so it is a valid permutation before the
    // first depth sort.
    EXPECT_EQ(flat->sortOrder[1], 1);
    // Corners take 48 bytes in place of the 12 for a position; rotation adds 4 and the sort index
    // 2. That makes 87 bytes a slot, 174 in all.
    EXPECT_EQ(flat->arrayBlockBytes, 2u * (48 + 16 + 16 + 4 + 2 + 1));
}

TEST_F(ParticleSystem, RateEightAtQuarterSecondsOwesTwoBirthsSpreadOverTheStep) {
    // The habit is there for its ages: the plain layout above has no room for an ages array, and
    // the checks below read one.
    const Ref<PSystem> s = started("Count 10 GenerationRate 8 HabitAlphaFade { }");
    zv::Matrix4 moved;
    moved.setIdentity();
    moved.M[12] = 4.0f;
    // moveTo keeps the old place as the start of the step, which is what lets births be spread
    // along the path. setTransform, in the next test, does not.
    s->moveTo(moved);
    s->update(0.25f, false);
    EXPECT_EQ(s->emitted, 2u);
    EXPECT_EQ(s->alive, 2u);
    EXPECT_FLOAT_EQ(s->ages[0], 0.0f);
    // The second birth lies at fraction 0.5 of a 0.25 s step, which gives 0.125 both as its age
    // and as its offset in the step.
    EXPECT_FLOAT_EQ(s->ages[1], 0.125f);
    // Fractions 0 and 0.5 of the way from the previous emitter position.
    EXPECT_FLOAT_EQ(s->positions[0].x, 0.0f);
    EXPECT_FLOAT_EQ(s->positions[1].x, 2.0f);
    s->update(0.25f, false);
    EXPECT_EQ(s->emitted, 4u);
    // Particles already alive age by the whole step: 0 + 0.25.
    EXPECT_FLOAT_EQ(s->ages[0], 0.25f);
}

// Placed, not moved: the first births come from the new place only, and the
// bounds stand there before any update.
TEST_F(ParticleSystem, APlacedEmitterLeavesNoTrailFromItsOldPlace) {
    const Ref<PSystem> s = started("Count 10 GenerationRate 8 HabitAlphaFade { }");
    zv::Matrix4 placed;
    placed.setIdentity();
    placed.M[12] = 40.0f;
    // Both ends of the next step's path are now at 40, so the birth fractions 0 and 0.5 fall on
    // the same point.
    s->setTransform(placed);
    EXPECT_FLOAT_EQ(s->boundsCentre.x, 40.0f);
    s->update(0.25f, false);
    ASSERT_EQ(s->alive, 2u);
    EXPECT_FLOAT_EQ(s->positions[0].x, 40.0f);
    EXPECT_FLOAT_EQ(s->positions[1].x, 40.0f);
}

TEST_F(ParticleSystem, BirthsWithoutAFreeSlotWaitAndAreMadeUp) {
    const Ref<PSystem> s = started("Count 2 GenerationRate 8");
    s->update(0.5f, false); // owes 4, finds 2 slots
    EXPECT_EQ(s->alive, 2u);
    // The counter holds births made, not births owed. The two that found no slot therefore stay
    // due and are tried again later.
    EXPECT_EQ(s->emitted, 2u);
    EXPECT_EQ(s->findFreeSlot(), -1);
    s->killParticle(1);
    EXPECT_EQ(s->findFreeSlot(), 1);
    s->update(0.125f, false); // owes 5 now: one slot free
    // After 0.625 s at rate 8, five births are due and two were made. Three are owed, but the
    // single free slot allows one.
    EXPECT_EQ(s->emitted, 3u);
    EXPECT_EQ(s->alive, 2u);
}

TEST_F(ParticleSystem, BurstSpawnsEverySlotOnceUntilReset) {
    // Without a GenerationRate all slots are filled in one update, and their ages are all zero
    // because nothing is spread over the step.
    const Ref<PSystem> s = started("Count 5 HabitAlphaFade { }");
    s->update(0.1f, false);
    EXPECT_EQ(s->alive, 5u);
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(s->ages[i], 0.0f);
    s->killParticle(0);
    s->update(0.1f, false);
    // The freed slot stays empty: a burst is spent once made, and only the reset below arms it
    // again.
    EXPECT_EQ(s->alive, 4u);
    s->reset();
    s->update(0.1f, false);
    EXPECT_EQ(s->alive, 5u);
}

TEST_F(ParticleSystem, StartDelayRunsOnTheUpdateThatUsesItUp) {
    const Ref<PSystem> s = started("Count 3 StartDelay 0.5");
    s->update(0.2f, false);
    s->update(0.2f, false);
    EXPECT_EQ(s->alive, 0u);
    // The first two steps leave 0.1 s of the delay. This step uses it up and already emits, rather
    // than waiting for the update after it.
    s->update(0.2f, false);
    EXPECT_EQ(s->alive, 3u);
}

TEST_F(ParticleSystem, ANegativeRateNeverEmits) {
    // The birth counter is unsigned, so a negative number of births due must not be turned into a
    // count: it would become a huge one.
    const Ref<PSystem> s = started("Count 3 GenerationRate -4");
    for (int i = 0; i < 10; ++i)
        s->update(0.25f, false);
    EXPECT_EQ(s->alive, 0u);
    EXPECT_EQ(s->emitted, 0u);
}

TEST_F(ParticleSystem, StopEmittingThenActivateResumesOnlyAContinuousSystem) {
    struct Case {
        const char* text;
        bool resumes;
    } cases[] = {{"Count 8 GenerationRate 4", true}, {"Count 8 GenerationRate 4 OneShot", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Ref<PSystem> s = started(c.text);
        s->update(0.5f, false);
        // Rate 4 over 0.5 s gives two births here, fewer than Count, so the bar in the check below
        // is 8.
        const std::uint32_t before = s->emitted;
        s->stopEmitting();
        s->activate();
        // Resumed, the rate has to catch up with the births counted as done.
        for (int i = 0; i < 6; ++i)
            s->update(0.5f, false);
        // In 3.5 s at rate 4 there are 14 births due, which passes the bar of 8 if emission has
        // resumed. The one-shot case may never get past it.
        EXPECT_EQ(s->emitted > std::max(before, s->Count), c.resumes) << s->emitted;
        // Stopping works by making a system one-shot, so activate has to undo that for a
        // continuous system and leave a system described as OneShot alone.
        EXPECT_EQ(s->oneShot, !c.resumes);
    }
}

TEST_F(ParticleSystem, ABurstStoppedBeforeItsFirstUpdateNeverBurstsUntilReset) {
    const Ref<PSystem> s = started("Count 4 OneShot");
    // Stopping counts the burst as done although no particle was born, so the update below has
    // nothing to emit.
    s->stopEmitting();
    s->update(0.1f, false);
    EXPECT_EQ(s->alive, 0u);
    s->reset();
    s->activate();
    s->update(0.1f, false);
    EXPECT_EQ(s->alive, 4u);
}

TEST_F(ParticleSystem, OneShotWithARateGivesCountBirthsAndGoesIdleWhenFinished) {
    const Ref<PSystem> s = started("Count 3 GenerationRate 100 OneShot HabitAlphaFade { FadeInTime 0 FadeOutTime 0 "
                                   "LifeTime 0.3 }");
    // A hundred births are due after one second, but a one-shot system stops at Count, which here
    // limits the total as well as the slots.
    s->update(1.0f, false);
    EXPECT_EQ(s->emitted, 3u);
    for (int i = 0; i < 10 && s->alive > 0; ++i)
        s->update(0.2f, false);
    EXPECT_EQ(s->alive, 0u);
    // Slots emptied by dying particles are not filled again, since the total of three has been
    // reached.
    EXPECT_EQ(s->emitted, 3u);
    EXPECT_TRUE(s->isFinished());
    // Being finished is a condition worked out on demand; the active flag changes only when a
    // later update acts on it.
    EXPECT_TRUE(s->active);
    s->update(0.2f, false); // only finds it finished
    EXPECT_FALSE(s->active);
}

TEST_F(ParticleSystem, CountZeroOneShotFinishesAtItsFirstUpdate) {
    // Without a Count there are no slots: no births are owed and no particle is alive, so the
    // system is finished from the start.
    const Ref<PSystem> s = started("OneShot");
    s->update(0.1f, false);
    EXPECT_FALSE(s->active);
}

TEST_F(ParticleSystem, RadiusLimitKillsBeyondMaxDistanceLessTheSpriteReach) {
    // A negative MaxDistance switches the limit off. With 10, the limit is 10 - 0.65 = 9.35, so
    // 9.0 lives and 9.5 dies. With 0, the difference is -0.65, yet 0.5 lives and 0.7 dies: the
    // results match a limit of 0.65, as when squares are compared and the sign drops out.
    struct Case {
        float maxDistance;
        float x;
        bool lives;
    } cases[] = {{-1.0f, 100.0f, true}, {0.0f, 0.5f, true}, {0.0f, 0.7f, false}, {10.0f, 9.0f, true},
                 {10.0f, 9.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxDistance);
        SCOPED_TRACE(c.x);
        // Size 1: right extent 0.5, reach 0.65.
        const Ref<PSystem> s = started("Count 1 OneShot MaxDistance " + std::to_string(c.maxDistance));
        // The first update gives birth to the particle. It is then moved by hand, and the second
        // update applies the limit to its new place.
        s->update(0.1f, false);
        s->positions[0].x = c.x;
        s->update(0.1f, false);
        EXPECT_EQ(s->alive == 1, c.lives);
    }
}

TEST_F(ParticleSystem, CloneSharesTheDescriptionAndStartsIdleWithFreshArrays) {
    const Ref<PSystem> prototype = make("Count 6 GenerationRate 3 Size 2 BlendAlpha NoFog Blur Lit HabitDrag { }");
    prototype->reset();
    prototype->activate();
    prototype->update(1.0f, false);
    // The prototype must have live particles, or the zero counts expected of the copy would prove
    // nothing.
    ASSERT_GT(prototype->alive, 0u);
    const Ref<PSystem> copy = prototype->clone();
    EXPECT_FALSE(copy->active);
    EXPECT_EQ(copy->alive, 0u);
    EXPECT_EQ(copy->emitted, 0u);
    EXPECT_EQ(copy->Count, 6u);
    EXPECT_FLOAT_EQ(copy->Size, 2.0f);
    EXPECT_TRUE(copy->depthSorted);
    EXPECT_FALSE(copy->fog);
    EXPECT_TRUE(copy->blur);
    EXPECT_TRUE(copy->lit);
    EXPECT_NE(copy->arrayBlock, prototype->arrayBlock);
    // Habits are shared, but physics bodies per particle are not.
    const Ref<PSystem> bodies = make("Count 2 HabitDrag { } HabitPhysicsMove { Gravity 1 }");
    const Ref<PSystem> other = bodies->clone();
    ASSERT_EQ(other->habits.size(), 2u);
    // The same object serves both systems here, so changing a shared habit through one system
    // changes it for its clones too.
    EXPECT_EQ(other->habits[0].get(), bodies->habits[0].get());
    EXPECT_NE(other->habits[1].get(), bodies->habits[1].get());
    // The separate physics habit still has to carry over the settings that were parsed into the
    // first one.
    EXPECT_TRUE(habitOf<zv::PHabitPhysicsMove>(*other, 1).Gravity);
}

TEST_F(ParticleSystem, ChildSystemsFollowTheirParticlesStopWithThemAndKeepTheParentUnfinished) {
    const Ref<PSystem> child = make("Count 2 GenerationRate 10", "child.part");
    const Ref<PSystem> parent = make("Count 2 OneShot HabitFlash { }", "parent.part");
    parent->childSystems.push_back(child);
    // The child was added after the parent had been laid out, so the layout is repeated to make
    // the child systems: one row per child description, one entry per particle slot.
    parent->layout(parent->Count, parent->attributeFlags);
    ASSERT_EQ(parent->children.size(), 1u);
    ASSERT_EQ(parent->children[0].size(), 2u);
    parent->reset();
    parent->activate();
    zv::Matrix4 at;
    at.setIdentity();
    at.M[12] = 3.0f;
    parent->setTransform(at);
    // A single update bears the parent's particles, starts their children at the same place and
    // runs them for the step: 10 births a second over 0.2 s gives the two expected below.
    parent->update(0.2f, false);
    PSystem& first = *parent->children[0][0];
    EXPECT_TRUE(first.active);
    EXPECT_FLOAT_EQ(first.emitterMatrix.M[12], 3.0f);
    EXPECT_EQ(first.alive, 2u);
    // The flash kills the particles; their children run out on their own.
    parent->update(0.2f, false);
    EXPECT_EQ(parent->alive, 0u);
    EXPECT_TRUE(first.oneShot);
    // The parent has no live particles left, but the child still has some. Calling the parent
    // finished now would cut them off.
    EXPECT_FALSE(parent->isFinished());
}

TEST_F(ParticleSystem, BoundsCoverTheLiveParticlesAndFallBackToTheEmitter) {
    const Ref<PSystem> s = started("Count 2 Size 2");
    // No particle has been born yet, so there are no extents to gather and the bounds must come
    // from the emitter.
    s->computeBounds();
    EXPECT_FLOAT_EQ(s->boundsRadius, 2.0f);
    s->update(0.1f, true);
    s->positions[0] = zv::Vector3(-10.0f, 0.0f, 0.0f);
    s->positions[1] = zv::Vector3(10.0f, 0.0f, 0.0f);
    // Positions were changed after the update, so the bounds are stale until computed again. The
    // box runs from -11 to 11 in x and from -1 to 1 in y and z; half its diagonal is about 11.09.
    s->computeBounds();
    EXPECT_FLOAT_EQ(s->boundsCentre.x, 0.0f);
    EXPECT_FLOAT_EQ(s->boundsCentre.w, 0.0f);
    // Extents 1 on each side.
    EXPECT_FLOAT_EQ(s->boundsRadius, std::sqrt(22.0f * 22.0f + 2.0f * 2.0f + 2.0f * 2.0f) * 0.5f);
}

// Slots lined up along -z, the camera at the origin looking down -z.
Ref<PSystem> lineOfParticles(std::uint32_t count) {
    const Ref<PSystem> s = zv::PSystem::parse("Count " + std::to_string(count) + " BlendAlpha", "sorted.part", false);
    s->reset();
    s->activate();
    // A step of zero length is enough to make the burst and fill all slots. It has to come before
    // the positions are set, since births write positions of their own.
    s->update(0.0f, false);
    for (std::uint32_t i = 0; i < count; ++i)
        s->positions[i] = zv::Vector3(0.0f, 0.0f, -static_cast<float>(i));
    zv::Matrix4 camera;
    camera.setIdentity();
    // The camera is kept outside the system, so depthSort works with whichever matrix was set
    // last.
    zv::setCameraMatrix(camera, false);
    return s;
}

TEST_F(ParticleSystem, DepthSortPutsFarParticlesFirstUpTo1536Slots) {
    for (std::uint32_t count : {3u, 1536u}) {
        SCOPED_TRACE(count);
        const Ref<PSystem> s = lineOfParticles(count);
        s->depthSort();
        // The highest slot is the farthest along -z. For three slots the order is 2, 1, 0.
        for (std::uint32_t k = 0; k < count; ++k)
            ASSERT_EQ(s->sortOrder[k], count - 1 - k);
    }
    const Ref<PSystem> tooMany = lineOfParticles(1537);
    tooMany->depthSort();
    // One slot over the limit, the sort does nothing and the order from the layout remains.
    for (std::uint32_t k = 0; k < 1537; ++k)
        ASSERT_EQ(tooMany->sortOrder[k], k);
}

TEST_F(ParticleSystem, DepthSortKeepsAnOrderThatIsAlreadyBackToFront) {
    const Ref<PSystem> s = lineOfParticles(5);
    s->depthSort();
    // A copy is needed because the second sort works on the same array.
    std::vector<std::uint16_t> sorted(s->sortOrder.data, s->sortOrder.data + 5);
    s->depthSort();
    EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), s->sortOrder.data));
    // Turned round: the stale order is sorted again, not kept.
    for (std::uint32_t i = 0; i < 5; ++i)
        s->positions[i].z = -10.0f + static_cast<float>(i);
    s->depthSort();
    // Slot 0 now lies farthest at z = -10 and slot 4 nearest at -6, so the right order is 0 to 4,
    // the exact reverse of what the last sort left.
    for (std::uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(s->sortOrder[k], k);
}

TEST(ParticleQuaternions, MatrixAndQuaternionConvertBothWays) {
    // At 180 degrees w is zero and the matrix is symmetric, so the axis has to be recovered from
    // the diagonal; one case for each axis makes each diagonal element the largest in turn. At 120
    // degrees about the space diagonal the matrix trace is zero and all four quaternion parts are
    // 0.5.
    struct Case {
        float degrees;
        zv::Vector4 axis;
    } cases[] = {{0.0f, {0, 1, 0, 0}},   {90.0f, {0, 1, 0, 0}},   {180.0f, {1, 0, 0, 0}},
                 {180.0f, {0, 1, 0, 0}}, {180.0f, {0, 0, 1, 0}}, {120.0f, {0.577f, 0.577f, 0.577f, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        zv::Quaternion q;
        // The last axis is only roughly of unit length. Without normalizing, the quaternion would
        // not be a unit one and could not come back within the tolerance.
        q.setAxisAngle(c.degrees * 3.1415927f / 180.0f, c.axis.normalized());
        zv::Matrix4 m;
        m.setIdentity();
        zv::quaternionToMatrix(q, m);
        const zv::Quaternion back = zv::matrixToQuaternion(m);
        // q and -q are the same rotation.
        const float sign = (back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z) < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(back.w * sign, q.w, 1e-5f);
        EXPECT_NEAR(back.x * sign, q.x, 1e-5f);
        EXPECT_NEAR(back.y * sign, q.y, 1e-5f);
        EXPECT_NEAR(back.z * sign, q.z, 1e-5f);
    }
}

TEST_F(ParticleSystem, MeshParticleMatrixTurnsScalesByTheMeshRadiusAndPlaces) {
    const Ref<PSystem> s = started("Count 1 Size 4 HabitSpin3D { }");
    // The particle has to be born before its orientation and position are set by hand, or its
    // birth would overwrite them.
    s->update(0.0f, false);
    s->orientations[0].setAxisAngle(3.1415927f * 0.5f, zv::Vector4(0, 1, 0, 0));
    s->positions[0] = zv::Vector3(1.0f, 2.0f, 3.0f);
    zv::Matrix4 m;
    m.setIdentity();
    s->getParticleMatrix(m, 0);
    // Size 4: extent 2; a quarter turn about y sends x to -z.
    EXPECT_NEAR(m.M[2], -2.0f, 1e-5f);
    // Elements 0 to 2 hold where the x axis goes: 2 times the cosine of 90 degrees is 0 here, and
    // the whole length of 2 is in element 2.
    EXPECT_NEAR(m.M[0], 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(m.M[12], 1.0f);
    EXPECT_FLOAT_EQ(m.M[14], 3.0f);
}

} // namespace
