// The face melting gun: its energy store and fire modes, the focused shot
// and the blast it sets off, traced through a physics scene of its own, the
// beam's tubes and the energy gauge's steps.

#include "weapon/FaceMeltingGun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "character/DamageInfo.h"
#include "physics/CollisionGroups.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "tests/world/PhysicsLevelFixture.h"

namespace {

using zv::Vector4;

// A level object that keeps the kind of every hit it takes.
class BeamTarget : public worldtest::TestObject {
public:
    void applyDamage(zv::DamageInfo& damage, void* extra) override {
        (void)extra;
        kinds.push_back(damage.type);
    }
    std::vector<std::uint32_t> kinds;
};

class FaceMeltingGunTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        target = worldtest::adopt(new BeamTarget);
    }

    // A box of the target, centred at c with half sizes h.
    void box(const Vector4& c, const Vector4& h) {
        NxBoxShapeDesc shape;
        shape.dimensions = NxVec3(h.x, h.y, h.z);
        shape.group = zv::NVX_OBJECT_GROUP;
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.globalPose.t = NxVec3(c.x, c.y, c.z);
        NxActor* actor = zv::createActor(desc);
        ASSERT_NE(actor, nullptr);
        mUserData.push_back(std::make_unique<zv::ActorUserData>());
        const zv::Ref<zv::Object> base = target;
        mUserData.back()->set(base.weak(), base.weak());
        actor->userData = mUserData.back().get();
    }
    // A block 3 ahead of the gun, which looks along -z from the origin, and
    // a closed room around both, near enough that every burning trace of a
    // blast (20 long) ends on a wall.
    void buildRoom() {
        box(Vector4(0.0f, 0.0f, -3.0f, 1.0f), Vector4(0.5f, 0.5f, 0.5f, 0.0f));
        const float d = 8.0f, t = 1.0f;
        for (int axis = 0; axis < 3; ++axis) {
            for (float side : {-1.0f, 1.0f}) {
                Vector4 c(0.0f, 0.0f, 0.0f, 1.0f), h(d + t, d + t, d + t, 0.0f);
                (&c.x)[axis] = side * (d + t);
                (&h.x)[axis] = t;
                box(c, h);
            }
        }
    }
    // Fully aimed, still, with a store of that energy, its fire mode set by
    // one visible frame of no length.
    static zv::Ref<zv::FaceMeltingGun> focusedGun(float energy) {
        zv::Ref<zv::FaceMeltingGun> gun(new zv::FaceMeltingGun);
        gun->bloom = 0.0f;
        gun->aiming = true;
        gun->aimInTimer.duration = 0.0f;
        gun->energy = energy;
        gun->update(0.0f, true);
        return gun;
    }
    // One focused pull: the firing frame that fires the shot.
    static void pull(zv::FaceMeltingGun& gun) {
        gun.fireTimer.start();
        gun.updateFiring(0.01f);
    }
    std::size_t burns() const {
        std::size_t n = 0;
        for (std::uint32_t kind : target->kinds)
            n += kind == 11u ? 1 : 0;
        return n;
    }

    zv::Ref<BeamTarget> target;
    std::vector<std::unique_ptr<zv::ActorUserData>> mUserData;
};

TEST_F(FaceMeltingGunTest, AFullFocusedShotFires150BulletsAndTheBlast500BurningTraces) {
    buildRoom();
    zv::Ref<zv::FaceMeltingGun> gun = focusedGun(100.0f);
    ASSERT_GT(gun->getAimFraction(), 0.5f);
    EXPECT_EQ(gun->bulletsPerShot, 150u);
    EXPECT_TRUE(gun->semiAutomatic);
    EXPECT_FLOAT_EQ(gun->fireTimer.duration, 1.0f);
    pull(*gun);
    // 150 bullets of the shot and 500 traces of the blast, all burning.
    EXPECT_EQ(target->kinds.size(), 650u);
    EXPECT_EQ(burns(), 650u);
    EXPECT_EQ(gun->energy, 0.0f);
    EXPECT_EQ(gun->loadedRounds, 0);
    EXPECT_EQ(gun->regenRate, 0.0f);
    EXPECT_FLOAT_EQ(gun->rattle, 10.0f);
}

TEST_F(FaceMeltingGunTest, AStoreAtExactly85PercentEmptiesWithoutABlast) {
    buildRoom();
    zv::Ref<zv::FaceMeltingGun> gun = focusedGun(85.0f);
    EXPECT_EQ(gun->bulletsPerShot, 128u); // ceil(150 x 0.85)
    pull(*gun);
    EXPECT_EQ(target->kinds.size(), 128u);
    EXPECT_EQ(gun->energy, 0.0f);
    // Just above, the blast goes off.
    target->kinds.clear();
    zv::Ref<zv::FaceMeltingGun> hot = focusedGun(85.01f);
    pull(*hot);
    EXPECT_EQ(target->kinds.size(), 128u + 500u);
}

TEST_F(FaceMeltingGunTest, ABlastWhoseRayHitsNothingTracesNothing) {
    zv::Ref<zv::FaceMeltingGun> gun = focusedGun(100.0f);
    EXPECT_FALSE(gun->infernoBlast());
    pull(*gun);
    EXPECT_TRUE(target->kinds.empty());
    EXPECT_EQ(gun->energy, 0.0f);
}

TEST_F(FaceMeltingGunTest, TheStoreSetsTheIntervalAndTheCylindersTurn) {
    struct Case {
        float energy;
        bool firing; // no refill while the fire timer runs
        float fireTime, degreesPerSecond;
    };
    const Case cases[] = {
        {25.0f, true, 0.005f, 720.0f},
        {100.0f, false, 0.005f, 720.0f},
        {0.0f, true, 0.1f, 0.0f},
        {12.5f, true, 0.0525f, 360.0f},
    };
    for (const Case& c : cases) {
        zv::Ref<zv::FaceMeltingGun> gun(new zv::FaceMeltingGun);
        gun->energy = c.energy;
        gun->fireTimer.active = c.firing;
        gun->update(0.1f, false);
        EXPECT_NEAR(gun->fireTimer.duration, c.fireTime, 1e-6f) << c.energy;
        EXPECT_NEAR(gun->cylinderAngle, c.degreesPerSecond * 0.1f, 1e-3f) << c.energy;
        EXPECT_EQ(gun->bulletsPerShot, 1u) << c.energy;
    }
}

TEST_F(FaceMeltingGunTest, UnfocusedFireDrainsAndAnEmptyStoreLetsGo) {
    zv::Ref<zv::FaceMeltingGun> gun(new zv::FaceMeltingGun);
    gun->update(0.0f, true);
    ASSERT_LE(gun->getAimFraction(), 0.5f);
    gun->energy = 0.5f;
    gun->fireTimer.start();
    gun->updateFiring(0.1f); // 0.8 drained
    EXPECT_EQ(gun->energy, 0.0f);
    EXPECT_TRUE(gun->releaseRequested);
    EXPECT_EQ(gun->loadedRounds, 0);
    EXPECT_FLOAT_EQ(gun->rattle, 0.0f);

    gun->releaseRequested = false;
    gun->energy = 50.0f;
    gun->updateFiring(0.5f);
    EXPECT_FLOAT_EQ(gun->energy, 46.0f);
    EXPECT_EQ(gun->loadedRounds, 46);
    EXPECT_FALSE(gun->releaseRequested);
}

TEST_F(FaceMeltingGunTest, TheRefillAcceleratesAndNeverOvershoots) {
    zv::Ref<zv::FaceMeltingGun> gun(new zv::FaceMeltingGun);
    gun->energy = 0.0f;
    gun->regenRate = 0.0f;
    gun->update(0.5f, false); // rate 16, +8
    EXPECT_FLOAT_EQ(gun->regenRate, 16.0f);
    EXPECT_FLOAT_EQ(gun->energy, 8.0f);
    EXPECT_EQ(gun->loadedRounds, 8);
    for (int i = 0; i < 20; ++i)
        gun->update(0.5f, false);
    EXPECT_EQ(gun->energy, gun->maxEnergy);
    EXPECT_EQ(gun->loadedRounds, 100);
}

TEST(MeltingBeamNodeTest, TubesFollowIntensityAimAndAlpha) {
    zv::MeltingBeamNode node;
    node.intensity = 1.0f;
    node.aimAmount = 0.0f;
    zv::MeltingBeamNode::Tube tubes[3];
    node.beamTubes(tubes);
    EXPECT_FLOAT_EQ(tubes[0].length, 13.0f);
    EXPECT_FLOAT_EQ(tubes[0].startRadius, 0.12f);
    EXPECT_FLOAT_EQ(tubes[0].endRadius, 0.12f + 13.0f * 0.12f);
    EXPECT_FLOAT_EQ(tubes[0].startAlpha, 1.0f);
    EXPECT_FLOAT_EQ(tubes[1].startRadius, 0.99f * 0.12f);
    EXPECT_FLOAT_EQ(tubes[2].length, 260.0f);
    EXPECT_FLOAT_EQ(tubes[2].endRadius, 0.5f);
    // Hidden during an aim transition: the gun sets alpha 0.
    node.beamColour[3] = 0.0f;
    node.beamTubes(tubes);
    for (const auto& t : tubes)
        EXPECT_EQ(t.startAlpha, 0.0f);
    EXPECT_EQ(node.velocityTube().startAlpha, 0.0f);
    node.update(2.0f);
    EXPECT_FLOAT_EQ(node.scrollA, -1.0f);
    EXPECT_FLOAT_EQ(node.scrollB, 2.8f);
}

// Records the vertices of a tube.
struct TubeRecorder : zv::NodeVertexSink {
    void vertex(const Vector4& colour, float u, float v, const Vector4& position) override {
        (void)u;
        (void)v;
        colours.push_back(colour);
        positions.push_back(position);
    }
    std::vector<Vector4> colours, positions;
};

TEST(MeltingBeamNodeTest, ATubeIsTenRingsOfThirtySidesFadingToItsFarEnd) {
    TubeRecorder r;
    zv::MeltingBeamNode::emitTube(r, {1.0f, 0.5f, 0.25f, 10.0f, 0.1f, 0.3f, 0.8f, 0.0f});
    ASSERT_EQ(r.positions.size(), 10u * 30u * 4u);
    // The first vertex: at the muzzle, full alpha, radius r0.
    EXPECT_NEAR(r.positions[0].z, 0.0f, 1e-6f);
    EXPECT_NEAR(std::hypot(r.positions[0].x, r.positions[0].y), 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(r.colours[0].w, 0.8f);
    // The last ring's far vertices: at -L, radius r1, faded out.
    const Vector4& far = r.positions.back();
    EXPECT_NEAR(far.z, -10.0f, 1e-5f);
    EXPECT_NEAR(std::hypot(far.x, far.y), 0.3f, 1e-5f);
    EXPECT_NEAR(r.colours.back().w, 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(r.colours.back().x, 1.0f);
}

TEST(FaceMeltingGunGaugeTest, TheSectorEndsExactlyAtTheFraction) {
    const float pi = 3.14159265f;
    struct Case {
        float p;
        int steps;
        float lastAngle;
    };
    const Case cases[] = {{0.0f, 1, 0.0f}, {0.5f, 11, pi}, {0.33f, 7, 2.0f * pi * 0.33f}, {1.0f, 21, 2.0f * pi}};
    for (const Case& c : cases) {
        EXPECT_EQ(zv::FaceMeltingGun::gaugeSteps(c.p), c.steps) << c.p;
        EXPECT_NEAR(zv::FaceMeltingGun::gaugeAngle(c.steps - 1, c.p), c.lastAngle, 1e-5f) << c.p;
    }
    // A full store's steps are the twentieths of the turn.
    EXPECT_NEAR(zv::FaceMeltingGun::gaugeAngle(5, 1.0f), 2.0f * pi / 4.0f, 1e-6f);
}

} // namespace
