// Particles moved by the physics world: bodies thrown up from a floor fall
// back and rest on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "effects/PHabit.h"
#include "effects/PSystem.h"
#include "effects/PartFileWriter.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsNodeDesc.h"
#include "physics/PhysicsWorld.h"
#include "tests/effects/EffectFixture.h"
#include "tests/physics/PhysicsFixture.h"

namespace {

// Brings the physics world up and down around each test, inside the life of the effect fixture.
class PhysicsMoveTest : public zv::test::EffectTest {
protected:
    void SetUp() override {
        EffectTest::SetUp();
        zv::test::resetPhysics();
        // The option is set after the reset and before initPhysics, so the world is started with
        // it.
        zv::physxOptions.threaded = true;
        ASSERT_TRUE(zv::initPhysics());
    }
    void TearDown() override {
        zv::test::resetPhysics();
        EffectTest::TearDown();
    }
};

TEST_F(PhysicsMoveTest, ThrownBodiesComeToRestOnTheFloor) {
    zv::PhysicsNodeDesc floorDesc;
    zv::Matrix4 below;
    // Taking the 0.5 passed to addBox as half the height, the top of the floor lies at y = 0, and
    // the bounds checked at the end are measured from there.
    below.M[13] = -0.5f;
    floorDesc.addBox(50.0f, 0.5f, 50.0f, below, 0, false);
    zv::Ref<zv::PhysicsNode> floor = zv::PhysicsNode::create(floorDesc);
    ASSERT_TRUE(floor.isValid());
    floor->setEnabled(true);

    zv::PartFileWriter part;
    part.key("Count", 6u).key("OneShot").key("Size", 0.6f);
    zv::PHabitShoot up;
    up.Direction = zv::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    up.Angle = 40.0f;
    up.Speed = 6.0f;
    zv::PHabitPhysicsMove fly;
    fly.Gravity = true;
    fly.Kinematic = false;
    part.habit(up).habit(fly);
    folder.write("clods.part", part.text());
    zv::Ref<zv::PSystem> clods = zv::PSystem::load("clods.part", false);
    ASSERT_TRUE(clods.isValid());
    zv::Matrix4 at;
    at.M[13] = 0.5f;
    clods->setTransform(at);
    clods->activate();
    // Starts below any height, so if no particle ever lived the check on the highest point would
    // fail.
    float highest = -std::numeric_limits<float>::infinity();
    // 180 frames of a sixtieth of a second make 3 seconds, time enough to rise, fall and settle.
    for (int frame = 0; frame < 180; ++frame) {
        // As the world effects are: advanced while the step runs.
        zv::stepPhysics(1.0f / 60.0f);
        clods->update(1.0f / 60.0f, true);
        zv::fetchPhysicsResults();
        for (std::uint32_t i = 0; i < clods->Count; ++i)
            if (clods->isLive(i))
                highest = std::max(highest, clods->positions[i].y);
    }
    // The system stands at 0.5, so a body has to climb at least a quarter of a unit.
    EXPECT_GT(highest, 0.75f);
    std::uint32_t live = 0;
    for (std::uint32_t i = 0; i < clods->Count; ++i) {
        if (!clods->isLive(i))
            continue;
        ++live;
        EXPECT_GT(clods->positions[i].y, -0.05f) << i;
        EXPECT_LT(clods->positions[i].y, 1.0f) << i;
    }
    // Without this the loop above would also pass when every particle had died.
    EXPECT_GT(live, 0u);
}

} // namespace
