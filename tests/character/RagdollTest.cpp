/*
 * Checks the life of a ragdoll from the moment a character turns into one: its bodies and joints,
 * its timers, hits, splashes and level records. A typical case makes a small character from a file
 * the fixture writes, turns it into a ragdoll and drives update and updateVisible by hand, so
 * times are exact to a step. The settings and the live count are shared by the whole program, so
 * the fixture resets the first and measures the second from a starting value. The record cases
 * write a ragdoll to memory and read it back through the object factory, whole, cut short or
 * altered.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AnimatedFixture.h"
#include "character/BoneObject.h"
#include "character/RagdollObject.h"
#include "core/LogChannel.h"
#include "effects/Impacts.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "effects/Squib.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "tests/support/LogCapture.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"
#include "world/RoomObject.h"
#include "tests/support/WaterFixture.h"

namespace chartest {
namespace {

using zv::Ref;
using zv::Vector4;

class RagdollTest : public AnimatedFixture {
protected:
    void SetUp() override {
        AnimatedFixture::SetUp();
        // Puts the defaults back before each test. The settings are global and one test changes
        // them, while the expected times, such as 8 s until sleep, rest on the defaults.
        zv::ragdollSettings = zv::RagdollSettings();
        zv::ragdollBoneSettings = zv::RagdollBoneSettings();
        // Taken before the test makes a ragdoll. The counter is static and need not start at zero,
        // so tests expect baseLive plus their own ragdolls.
        baseLive = zv::RagdollObject::getLiveCount();
        writeGuy("body.guy", "");
    }

    // A character standing at the point, turned into a ragdoll.
    Ref<zv::RagdollObject> ragdollAt(const Vector4& at) {
        Ref<TestAnimated> c = makeAnimated("body.guy", at);
        c->updateModel(true);
        // The character gives up its mesh instance, skinned model and animation logic here, so
        // code that uses the character afterwards must expect these to be null.
        Ref<zv::RagdollObject> r = c->createRagdoll(Vector4());
        EXPECT_TRUE(r.isValid());
        EXPECT_TRUE(c->meshInstance.isNull());
        EXPECT_TRUE(c->skinnedModel.isNull());
        EXPECT_TRUE(c->animLogic.isNull());
        return r;
    }

    // Runs updates of dt until the time has passed (the physics is not
    // stepped: bodies put to sleep stay asleep).
    static void run(zv::RagdollObject& r, float seconds, float dt = 0.05f) {
        // The margin of 1e-4 keeps rounding in the summed t from adding a step: 0.1 s at 0.05 s
        // gives 2 steps and 1.95 s gives 39. A time that is no multiple of dt is rounded up to a
        // whole step.
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
            r.update(dt);
            r.updateVisible(dt);
        }
    }

    std::int32_t baseLive = 0;
};

// The test skeleton has three bones, which gives three bodies and two joints, one joint for each
// body except the root.
TEST_F(RagdollTest, ARagdollTakesTheBodyWithABodyPerBoneAndJoints) {
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
    ASSERT_EQ(r->getBones().size(), 3u);
    // The root body first.
    EXPECT_EQ(r->getBones()[0]->getBoneIndex(), 0u);
    EXPECT_EQ(r->joints.size(), 2u);
    EXPECT_EQ(zv::RagdollObject::getLiveCount(), baseLive + 1);
    EXPECT_EQ(r->getListFlags(), 4);
    EXPECT_TRUE(r->getBones()[1]->getOwner() == r);
    // Masses by bone name: SpineBase 30, Head 10; the knee from density.
    EXPECT_NEAR(r->getBones()[0]->getPhysicsNode()->getActor()->getMass(), 30.0f, 1e-3f);
    // Just the root has a fixed place in the list, so the head's body is looked up by its bone
    // index.
    for (const auto& bone : r->getBones()) {
        if (bone->getBoneIndex() == 1) {
            EXPECT_NEAR(bone->getPhysicsNode()->getActor()->getMass(), 10.0f, 1e-3f);
        }
    }
    // The instance is drawn in world space.
    EXPECT_EQ(r->meshInstance->world.M[13], 0.0f);
}

// Follows one uncrowded ragdoll through its timetable: limp at 2 s, asleep at 8 s, frozen at 8 + 3
// = 11 s, removed at 11 + 20 = 31 s. Every limit is checked from both sides, with one run ending
// 0.05 s short of it and the next passing it by a step or two.
TEST_F(RagdollTest, TheFirstRagdollGoesLimpSleepsFreezesAndIsRemovedOnTime) {
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
    zv::DamageInfo none;
    none.type = 5; // drowned: nothing to replay
    r->setDamage(none);
    EXPECT_FLOAT_EQ(r->limpTimer, 2.0f);
    EXPECT_FLOAT_EQ(r->sleepTimer, 8.0f);
    EXPECT_FLOAT_EQ(r->rigorTimer, 3.0f);
    run(*r, 1.95f);
    EXPECT_GT(r->limpTimer, 0.0f);
    run(*r, 0.1f);
    EXPECT_LE(r->limpTimer, 0.0f);
    run(*r, 5.9f); // 7.95 s
    EXPECT_FALSE(r->asleep);
    run(*r, 0.1f);
    EXPECT_TRUE(r->asleep);
    run(*r, 2.9f); // 10.95 s
    EXPECT_FALSE(r->isFrozen());
    run(*r, 0.1f);
    ASSERT_TRUE(r->isFrozen());
    // A frozen ragdoll leaves the live count, so it no longer crowds those made later. Its skinned
    // model goes, but the mesh instance must survive, as the body can still be drawn.
    EXPECT_EQ(zv::RagdollObject::getLiveCount(), baseLive);
    EXPECT_TRUE(r->skinnedModel.isNull());
    EXPECT_TRUE(r->meshInstance.isValid());
    EXPECT_TRUE(r->meshInstance->flags & zv::MeshInstance::noVelocity);
    // Unseen, it goes 20 s after its rigor ran out: at 31 s.
    run(*r, 19.9f);
    EXPECT_FALSE(r->isDeleteFlagged());
    run(*r, 0.15f);
    EXPECT_TRUE(r->isDeleteFlagged());
}

// Being seen holds off the removal at 20 s, but not for good. 1790 steps of 0.05 s make 89.5 s and
// leave the ragdoll in place; 12 more bring it to 90.1 s, past the limit.
TEST_F(RagdollTest, ASeenRagdollIsRemovedAtTheHardTime) {
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
    // Freezing by hand skips the 11 s of limpness, sleep and rigor, and the zeroed rigor timer
    // lets the time until removal count from the first step.
    r->freeze();
    r->rigorTimer = 0.0f;
    for (int i = 0; i < 1790; ++i) {
        // The frame count moves on before the visibility is raised, so each step is a new frame in
        // which the ragdoll is seen. If it went unseen, the 20 s limit would remove it long before
        // the loop ends.
        ++zv::worldFrameCount;
        r->raiseVisibility(2);
        r->update(0.05f);
        r->updateVisible(0.05f);
    }
    EXPECT_FALSE(r->isDeleteFlagged()); // 89.5 s below
    for (int i = 0; i < 12; ++i) {
        ++zv::worldFrameCount;
        r->raiseVisibility(2);
        r->update(0.05f);
        r->updateVisible(0.05f);
    }
    EXPECT_TRUE(r->isDeleteFlagged());
}

// Ragdolls count as live from their construction, even these ten that were given no character. The
// eleventh starts with no limp time at all and with 4 s until sleep where a lone one has 8 s.
TEST_F(RagdollTest, WithTenOthersLiveTheJointsStayStiffAndSleepComesAfterFourSeconds) {
    std::vector<Ref<zv::RagdollObject>> others;
    for (int i = 0; i < 10; ++i)
        others.push_back(Ref<zv::RagdollObject>(new zv::RagdollObject));
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
    EXPECT_EQ(r->limpTimer, 0.0f);
    EXPECT_FLOAT_EQ(r->sleepTimer, 4.0f);
    // Crowds: bodies get the cheapest solving.
    for (const auto& bone : r->getBones())
        EXPECT_EQ(bone->getQuality(), 2);
    others.clear();
    // Destroying a ragdoll that never froze gives its count back as well.
    EXPECT_EQ(zv::RagdollObject::getLiveCount(), baseLive + 1);
}

// A hit on a single bone wakes the whole ragdoll at the next update. The sleep timer restarts at 4
// s, not at the 8 s of a lone new ragdoll, while the rigor timer keeps what is left, so time
// already slept still counts towards freezing.
TEST_F(RagdollTest, AShotSleepingRagdollWakesAndRestartsItsSleep) {
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
    zv::DamageInfo none;
    none.type = 5;
    r->setDamage(none);
    run(*r, 8.5f);
    ASSERT_TRUE(r->asleep);
    const float rigor = r->rigorTimer;
    // Sleep began at about 8 s and has lasted about 0.5 s, which leaves 3 - 0.5 = 2.5 s. The
    // tolerance of 0.06 allows for one step of 0.05 s.
    EXPECT_NEAR(rigor, 2.5f, 0.06f);
    zv::DamageInfo shot;
    shot.direction = Vector4(0, 0, 50, 0);
    shot.hitPoint = r->getPosition();
    r->getBones()[0]->applyDamage(shot, nullptr);
    r->update(0.05f);
    EXPECT_FALSE(r->asleep);
    EXPECT_FLOAT_EQ(r->sleepTimer, 4.0f);
    EXPECT_FLOAT_EQ(r->rigorTimer, rigor);
}

// After 8.05 s nearly the full 3 s of rigor remain, yet one update of 0.07 s freezes the sleeping
// ragdoll, where steps of 0.05 s do not. A test that needs a ragdoll asleep but not frozen must
// therefore keep its steps short.
TEST_F(RagdollTest, ALongFrameFreezesASleepingRagdollAtOnce) {
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
    run(*r, 8.05f);
    ASSERT_TRUE(r->asleep);
    r->update(0.07f);
    EXPECT_TRUE(r->isFrozen());
}

// At 600 units a new ragdoll gets detail level 2 and gives itself up. The first update still has
// to leave it alone, and the second flags it, unless startDead is set.
TEST_F(RagdollTest, AFarFreshRagdollRemovesItselfOnItsSecondUpdateAndACorpseStays) {
    for (bool corpse : {false, true}) {
        SCOPED_TRACE(corpse);
        Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
        r->startDead = corpse;
        zv::setCameraPosition(Vector4(600, 0, 0, 1));
        r->updateLod();
        EXPECT_EQ(r->detailLevel, 2);
        r->update(0.05f);
        EXPECT_FALSE(r->isDeleteFlagged());
        r->update(0.05f);
        EXPECT_EQ(r->isDeleteFlagged(), !corpse);
        // The camera position is global, so it returns to the origin before the next pass makes
        // its ragdoll.
        zv::setCameraPosition(Vector4(0, 0, 0, 1));
        // A corpse beyond the impostor distance is not drawn either.
        if (corpse) {
            zv::setCameraPosition(Vector4(150, 0, 0, 1));
            r->updateLod();
            EXPECT_EQ(r->detailLevel, 2);
            zv::setCameraPosition(Vector4(0, 0, 0, 1));
        }
    }
}

// setDamage keeps the killing hit and the second update replays it as a ray, which starts at z =
// -10 and runs along +z. The body is found by that ray, since the damage names none. A melee hit
// pushes the body just the same but paints no blood.
TEST_F(RagdollTest, TheReplayedHitReachesTheBodyItsRayFinds) {
    struct Case {
        std::uint32_t type;
        bool blood;
    } cases[] = {{0, true}, {zv::damageMelee, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
        zv::DamageInfo kill;
        kill.type = k.type;
        // Along the body's side at half its height: through the spine's
        // body and the skin's middle ring.
        kill.sourcePosition = Vector4(0.4f, 2.25f, -10.0f, 1.0f);
        kill.direction = Vector4(0, 0, 30, 0);
        r->setDamage(kill);
        r->update(0.02f);
        NxActor* actor = r->getBones()[0]->getPhysicsNode()->getActor();
        // Read between the two updates, so the comparison shows the replayed hit alone and not any
        // speed the body had before it.
        const float before = actor->getLinearVelocity().z;
        r->update(0.02f); // the second update replays the hit
        EXPECT_GT(actor->getLinearVelocity().z, before + 0.5f);
        EXPECT_EQ(r->bloodPainted, k.blood);
    }
}

// The replayed hit shows the impact of the body it found: the body's squib
// (Flesh, or Head for a head shot), following the bone.
TEST_F(RagdollTest, TheReplayedHitStartsTheBodysImpactEffectOnTheBone) {
    folder->write("hit.part", "Count 2\nGenerationRate 4\n");
    folder->write("hit.pfx", "System hit.part CacheSize 4\n");
    struct Case {
        std::int32_t zone;
        std::uint16_t material;
    } cases[] = {{0, zv::pmaterial::Flesh}, {-1, zv::pmaterial::Head}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.zone);
        Ref<zv::Squib> squib = zv::Squib::create(zv::PEffect::get("hit.pfx", false), Ref<zv::SoundPool>());
        // The squib goes into the table entry of the one material the zone should lead to: Flesh
        // for zone 0, Head for zone -1. A hit that looked up another material would leave the
        // squib's counts at 0.
        zv::pmaterial::impactTable[k.material][0][0] = squib;
        Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
        zv::DamageInfo kill;
        kill.zone = k.zone;
        kill.sourcePosition = Vector4(0.4f, 2.25f, -10.0f, 1.0f);
        kill.direction = Vector4(0, 0, 30, 0);
        r->setDamage(kill);
        r->update(0.02f);
        r->update(0.02f);
        EXPECT_EQ(squib->getEffect()->instances.count, 1u);
        EXPECT_EQ(squib->attachmentCount(), 1u) << "the effect follows the bone it hit";
        zv::pmaterial::freeImpacts();
    }
}

// The dead character's second particle system: handed to the ragdoll,
// started 0.4 s later below the body, drawn while it runs, dropped when
// the body freezes.
TEST_F(RagdollTest, TheSecondParticleSystemStartsLateAndFollowsTheBody) {
    folder->write("second.part", "Count 4\nGenerationRate 8\n");
    Ref<TestAnimated> c = makeAnimated("body.guy", Vector4(2, 1.25f, 0, 1));
    c->secondEffect = zv::PSystem::load("second.part", false);
    ASSERT_TRUE(c->secondEffect.isValid());
    c->updateModel(true);
    zv::DamageInfo kill;
    kill.type = 5;
    // The death goes through the character's own startRagdollDeath. The pointer comparison below
    // shows that the ragdoll gets the same particle system and not a copy.
    c->startRagdollDeath(kill, Vector4());
    Ref<zv::RagdollObject> r = c->getRagdoll();
    ASSERT_TRUE(r.isValid());
    ASSERT_EQ(r->effect.get(), c->secondEffect.get());
    // 0.35 s is short of the delay and 0.45 s is past it. A further 0.1 s lets the system emit
    // particles and follow the body, with its emitter 4 units below the ragdoll's origin.
    run(*r, 0.35f);
    EXPECT_FALSE(r->effect->active);
    run(*r, 0.1f);
    ASSERT_TRUE(r->effect.isValid());
    EXPECT_TRUE(r->effect->active);
    run(*r, 0.1f);
    EXPECT_NEAR(r->effect->getEmitterPosition().y, r->getTransform().M[13] - 4.0f, 1e-4f);
    EXPECT_GT(r->effect->alive, 0u);
    zv::VisibleSet set;
    r->detailLevel = 0;
    r->addToVisibleSet(set);
    EXPECT_EQ(set.particleSystems.size(), 1u);
    r->freeze();
    EXPECT_TRUE(r->effect.isNull());
}

// The push is 100 straight up and is shared out by size, with no ray that picks one body. Bodies
// with a radius above 0.65 must rise, the others must stay almost still. The physics is not
// stepped, so gravity does not blur the vertical speeds.
TEST_F(RagdollTest, AnExplosionPushesOnlyTheLargerBodies) {
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
    zv::DamageInfo blast;
    blast.type = zv::damageExplosive;
    blast.direction = Vector4(0, 100, 0, 0);
    r->setDamage(blast);
    r->update(0.02f);
    r->update(0.02f);
    for (const auto& bone : r->getBones()) {
        const float vy = bone->getPhysicsNode()->getActor()->getLinearVelocity().y;
        if (bone->radius > 0.65f) {
            EXPECT_GT(vy, 0.5f) << bone->getBoneIndex();
        } else {
            EXPECT_LT(std::fabs(vy), 0.5f) << bone->getBoneIndex();
        }
    }
    EXPECT_FALSE(r->bloodPainted);
}

// The expected values fit a limit of 120 per unit of mass. For mass 10 that is 1200, so 3000 is
// cut and 600 passes; for mass 30 it is 3600, so 3000 passes. Mass 0 still allows 1.2, as if it
// were 0.01, so a massless body does not lose its impulse entirely.
TEST_F(RagdollTest, BoneImpulsesAreClampedByMass) {
    struct Case {
        float length;
        float mass;
        float expected;
    } cases[] = {{3000.0f, 10.0f, 1200.0f}, {600.0f, 10.0f, 600.0f}, {3000.0f, 0.0f, 1.2f}, {1.0f, 0.0f, 1.0f},
                 {3000.0f, 30.0f, 3000.0f}};
    // (1, 2, -2) has length 3, so the unit vector is (1/3, 2/3, -2/3). With mixed signs, the
    // checks on x and z show that clamping shortens the impulse without turning it.
    const Vector4 unit = Vector4(1, 2, -2, 0).normalized();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.length);
        const Vector4 j = zv::clampBoneImpulse(unit * k.length, k.mass);
        EXPECT_NEAR(j.length(), k.expected, k.expected * 1e-4f);
        EXPECT_NEAR(j.normalized().x, unit.x, 1e-5f);
        EXPECT_NEAR(j.normalized().z, unit.z, 1e-5f);
    }
}

// Quality 0 is the best and 3 the cheapest. Crowd and distance each suggest a level and the worse
// one counts: 8 live ragdolls give 2 and 50 units give 1, so together they give 2. Cheaper levels
// solve fewer iterations and use a larger sleep factor, so bodies come to rest sooner.
TEST_F(RagdollTest, SolverQualityFallsWithTheCrowdAndTheDistance) {
    struct Case {
        int live;
        float distance;
        int quality;
        std::uint32_t iterations;
        float factor;
    } cases[] = {{1, 30, 0, 6, 1.0f},   {1, 50, 1, 3, 1.5f},  {1, 80, 2, 2, 2.5f}, {1, 101, 3, 2, 5.0f},
                 {3, 10, 1, 3, 1.5f},   {8, 10, 2, 2, 2.5f},  {17, 10, 3, 2, 5.0f}, {8, 50, 2, 2, 2.5f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.live << " " << k.distance);
        // The function takes the squared distance, so callers must not pass a plain length.
        const int q = zv::ragdollBodyQuality(k.live, k.distance * k.distance);
        EXPECT_EQ(q, k.quality);
        EXPECT_EQ(zv::ragdollSolverIterations(q), k.iterations);
        EXPECT_FLOAT_EQ(zv::ragdollSleepFactor(q), k.factor);
    }
    // A setting of 0 must still give one iteration. The value goes back to 6 before the ragdoll
    // below is made.
    zv::ragdollBoneSettings.iterationsHigh = 0;
    EXPECT_EQ(zv::ragdollSolverIterations(0), 1u);
    zv::ragdollBoneSettings.iterationsHigh = 6;

    // A body 50 units away gets the medium settings on its actor.
    zv::setCameraPosition(Vector4(50, 1.25f, 0, 1));
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
    NxBodyDesc body;
    ASSERT_TRUE(r->getBones()[0]->getPhysicsNode()->getActor()->saveBodyToDesc(body));
    EXPECT_EQ(body.solverIterationCount, 3u);
    // Medium quality has the factor 1.5, and 0.75 and 7.5 are 1.5 times 0.5 and 5. No update runs
    // before this check, so the actor has these values from its creation, which is why the camera
    // was moved first.
    EXPECT_FLOAT_EQ(body.sleepLinearVelocity, 0.75f);
    EXPECT_FLOAT_EQ(body.sleepEnergyThreshold, 7.5f);
}

// A bone cannot leave by itself, as its ragdoll would be left incomplete. The request passes to
// the owner, and the bone stays unflagged.
TEST_F(RagdollTest, ARemovalRequestToABoneRemovesItsRagdoll) {
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
    r->getBones()[1]->setLifetime(0.0f);
    EXPECT_TRUE(r->isDeleteFlagged());
    EXPECT_FALSE(r->getBones()[1]->isDeleteFlagged());
}

TEST_F(RagdollTest, BonesSplashOnlyOnceSyncedAndWhenLargeEnough) {
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
    Ref<zv::RoomObject> room = worldtest::adopt(new zv::RoomObject);
    // The splashes are the ripples the water's surface starts.
    Ref<zv::WaterObject> water = zv::test::makeTestWater();
    ASSERT_TRUE(water->getSurface().isValid());
    const std::vector<zv::Ripple*>& splashes = water->getSurface()->activeRipples;
    // Picked by radius and not by index, so the test does not depend on the order of the bodies.
    zv::BoneObject* big = nullptr;
    zv::BoneObject* small = nullptr;
    for (const auto& bone : r->getBones()) {
        bone->addRoom(room);
        if (bone->radius > 0.6f && !big)
            big = bone.get();
        if (bone->radius <= 0.6f)
            small = bone.get();
    }
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    // Made in water: no entry splash before the first sync.
    big->splashSuppressed = true;
    big->enterWater(water);
    EXPECT_TRUE(big->isInWater());
    EXPECT_TRUE(splashes.empty());
    // The suppression holds back the splash on entry alone: leaving makes one even though the flag
    // is still set.
    big->leaveWater(water);
    ASSERT_EQ(splashes.size(), 1u);
    EXPECT_FLOAT_EQ(splashes[0]->lifetime, 3.0f);
    // The first sync with the physics lifts the suppression, so the next entry splashes and the
    // count goes from 1 to 2.
    big->updateFromPhysics();
    EXPECT_FALSE(big->splashSuppressed);
    big->enterWater(water);
    ASSERT_EQ(splashes.size(), 2u);
    EXPECT_FLOAT_EQ(splashes[1]->lifetime, 3.0f);
    // A body of radius 0.4 or less never changes its in-water flag.
    small->radius = 0.4f;
    // The radius was set to exactly 0.4 to test the limit itself, which still belongs to the
    // bodies that are too small.
    small->enterWater(water);
    EXPECT_FALSE(small->isInWater());
    EXPECT_EQ(splashes.size(), 2u);
    water.deleteObject();
}

TEST_F(RagdollTest, ABoneWithoutOwnerIgnoresRemoval) {
    zv::PhysicsNodeDesc desc(1);
    desc.setDensity(10.0f);
    desc.addBox(0.5f, 0.5f, 0.5f, zv::Matrix4(), 3, false);
    desc.createActor = true;
    // Made directly and not through a ragdoll, so there is no owner to pass the removal request
    // to. The test has to delete the bone itself at the end.
    Ref<zv::BoneObject> bone = zv::BoneObject::create(0, desc, Vector4(0, 0, 0, 1), 0.8f);
    ASSERT_TRUE(bone.isValid());
    bone->setLifetime(0.0f);
    EXPECT_FALSE(bone->isDeleteFlagged());
    EXPECT_EQ(bone->getKind(), 13);
    EXPECT_EQ(bone->getListFlags(), 0x14);
    EXPECT_FALSE(bone->isSavable());
    bone.deleteObject();
}

// Level records.
class RagdollRecordTest : public RagdollTest {
protected:
    // The result of writeLevel is checked against expect, so a test of a refused write passes
    // false and then looks at the bytes.
    zv::ByteArray write(zv::RagdollObject& r, bool expect = true) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(static_cast<int>(zv::levelFileVersion));
        EXPECT_EQ(r.writeLevel(out), expect);
        return bytes;
    }
    // Reads through the factory, as a level does. The kind is passed in and is not part of the
    // bytes. The caller has to delete the object it gets, and a refused record gives null.
    Ref<zv::Object> read(const zv::ByteArray& bytes) {
        zv::MemReadStream in(&bytes);
        in.setVersion(static_cast<int>(zv::levelFileVersion));
        return zv::createLevelObject(zv::RagdollObject::kind, in);
    }
};

TEST_F(RagdollRecordTest, AFrozenRagdollComesBackFrozenInItsPose) {
    for (bool corpse : {false, true}) {
        SCOPED_TRACE(corpse);
        Ref<zv::RagdollObject> r = ragdollAt(Vector4(2, 1.25f, 3, 1));
        r->startDead = corpse;
        r->freeze();
        // Copied before writing, so the pose read back is compared with the one the ragdoll froze
        // in.
        const zv::Matrix4 head = r->pose->bone(1).world;
        const zv::ByteArray bytes = write(*r);
        Ref<zv::Object> object = read(bytes);
        ASSERT_TRUE(object.isValid());
        auto& back = static_cast<zv::RagdollObject&>(*object);
        EXPECT_TRUE(back.isFrozen());
        // 140 is 128 + 8 + 4: a corpse keeps the flag 4 of an ordinary ragdoll and adds two more.
        EXPECT_EQ(back.getListFlags(), corpse ? 140 : 4);
        EXPECT_EQ(back.startDead, corpse);
        EXPECT_TRUE(back.guyDesc == zv::getGuyDesc("body.guy"));
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(back.pose->bone(1).world.M[i], head.M[i], 1e-5f);
        EXPECT_NEAR(back.radius, r->radius, 1e-5f);
        EXPECT_EQ(back.getKind(), 12);
        EXPECT_STREQ(back.getTypeName(), "Ragdoll");
        // Read outside a level: nothing else owns it.
        object.deleteObject();
    }
}

TEST_F(RagdollRecordTest, ALiveRagdollComesBackWithBodies) {
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(2, 1.25f, 3, 1));
    const std::int32_t live = zv::RagdollObject::getLiveCount();
    Ref<zv::Object> object = read(write(*r));
    ASSERT_TRUE(object.isValid());
    auto& back = static_cast<zv::RagdollObject&>(*object);
    EXPECT_EQ(back.getBones().size(), 3u);
    // Unlike a frozen one, a live ragdoll that is read back gets bodies again and joins the live
    // count, next to the original that is still counted.
    EXPECT_EQ(zv::RagdollObject::getLiveCount(), live + 1);
    EXPECT_NEAR(back.getBones()[0]->getPosition().x, r->getBones()[0]->getPosition().x, 1e-3f);
    object.deleteObject();
}

TEST_F(RagdollRecordTest, ASkeletonMismatchIsLoggedAndMakesNothing) {
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
    r->freeze();
    zv::ByteArray bytes = write(*r);
    // Claim one bone more than the skeleton has.
    const std::size_t countAt = bytes.size() - 3 * 64 - 2;
    bytes[countAt] = 4;
    // Adds room for the fourth matrix the count now claims. Without it the record would be too
    // short and fail as a cut one, not as a mismatch.
    bytes.resize(bytes.size() + 64);
    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_TRUE(read(bytes).isNull());
    EXPECT_TRUE(errors.contains("Cannot create RagdollObject from disk, skeleton mismatch!\n"));
    // The record was read through: the level goes on after it.
    EXPECT_FALSE(zv::lastLevelRecordUnreadable());
}

TEST_F(RagdollRecordTest, WithoutSkeletonNameNothingIsWritten) {
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
    // The name is needed to find the skeleton again on loading. The write must fail before the
    // first byte, so that no partial record ends up in the level.
    r->skeletonName.clear();
    EXPECT_TRUE(write(*r, false).empty());
}

TEST_F(RagdollRecordTest, ACutRecordIsLoggedAndMakesNothing) {
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
    r->freeze();
    const zv::ByteArray bytes = write(*r);
    // The cuts fall one byte before the end, in the middle and near the start, so reading breaks
    // off in different parts of the record.
    for (std::size_t cut : {bytes.size() - 1, bytes.size() / 2, std::size_t(20)}) {
        SCOPED_TRACE(cut);
        zv::ByteArray part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        zv::test::LogCapture errors(zv::errorLog);
        EXPECT_TRUE(read(part).isNull());
        EXPECT_FALSE(errors.text().empty());
        // Nothing after a cut record can be read.
        EXPECT_TRUE(zv::lastLevelRecordUnreadable());
    }
}

TEST_F(RagdollRecordTest, SavedStateCarriesTheCountFlagWithoutCounting) {
    Ref<zv::RagdollObject> r = ragdollAt(Vector4(0, 1.25f, 0, 1));
    zv::ByteArray bytes;
    {
        zv::MemWriteStream out(&bytes);
        EXPECT_TRUE(r->writeState(out));
    }
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], 1);
    // The first byte is the count flag. Clearing it and reading the state back must change
    // countsActive alone: the shared counter stays as it was, so loading a state cannot shift it.
    bytes[0] = 0;
    const std::int32_t live = zv::RagdollObject::getLiveCount();
    zv::MemReadStream in(&bytes);
    EXPECT_TRUE(r->readState(in));
    EXPECT_FALSE(r->countsActive);
    EXPECT_EQ(zv::RagdollObject::getLiveCount(), live);
}

} // namespace
} // namespace chartest
