// Platforms: move events (with and without a destination), sub-steps and
// the carried remainder, arrival, health set-up and damage, the level record
// and the saved state.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PhysicsLevelFixture.h"
#include "ai/AiHintObject.h"
#include "character/DamageInfo.h"
#include "core/ConsoleVariable.h"
#include "core/Stream.h"
#include "tests/anim/MeshFixtures.h"
#include "world/Event.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"
#include "world/PlatformObject.h"

namespace {

using worldtest::TestObject;
// Drives real platforms through the calls the game uses: an event or damage goes in, then
// computeMotion or update advances the platform and the getters show the result. The fixture
// supplies what a move needs, a mesh file on disk to load and a named object in the level to steer
// for. Console variables, the mesh cache and the level outlive a single test, so the teardown
// resets them. Tests that change sub-step variables must create a platform first, because the
// variables are bound by then.
void setVariable(const char* name, const char* value) {
    zv::ConsoleVariableBase* variable = zv::findConsoleVariable(name);
    // ASSERT_NE leaves only this helper: the failure is recorded and the calling test carries on
    // with the variable unchanged.
    ASSERT_NE(variable, nullptr) << name;
    variable->setFromString(value);
}

// Keeps one scratch folder and one goal object per test. Objects made through the helpers are
// destroyed in TearDown, so tests need no clean-up of their own.
class PlatformObjectTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        scratch = std::make_unique<zv::test::MeshScratch>("platform");
        const zv::ByteArray bytes = zv::test::meshBytes(*zv::test::cubeMesh(1.0f));
        // The same path that raft() loads, so this must be written before the first platform is
        // made.
        scratch->folder.write("base/props/raft.mesh", std::string(bytes.begin(), bytes.end()));
        goal = TestObject::make();
        // Move events name their destination by string, so the goal needs both its name and its
        // place in the level to be found.
        goal->setName("dock");
        goal->setPosition(zv::Vector4(0, 0, 100, 1));
        goal->addToLevel();
    }
    // The variables are looked up with a null check, as a test may end before a platform has bound
    // them. The level goes before the objects, and the scratch folder last, after everything that
    // was loaded from it.
    void TearDown() override {
        for (const char* name : {"platform.accumRemainder", "platform.timestep", "platform.maxIterations"})
            if (zv::ConsoleVariableBase* variable = zv::findConsoleVariable(name))
                variable->reset();
        zv::unloadLevel(false);
        worldtest::destroyMadeObjects();
        zv::Mesh::clearCache();
        PhysicsLevelFixture::TearDown();
        scratch.reset();
    }
    // A failed load is recorded but the platform is still returned, so later expectations run on a
    // platform without its mesh.
    zv::Ref<zv::PlatformObject> raft() {
        zv::Ref<zv::PlatformObject> made = worldtest::adopt(new zv::PlatformObject);
        EXPECT_TRUE(made->initFromFile("base/props/raft.mesh", zv::meshShapeBox));
        return made;
    }
    // Sends the order through handleEvent, as a level script's event would arrive. The cast to a
    // reference throws if the factory returns another event type for this kind.
    static void move(zv::PlatformObject& platform, const std::string& destination, float speed, float accel) {
        zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventPlatformMove);
        auto& order = dynamic_cast<zv::PlatformMoveEvent&>(*event);
        order.destination = destination;
        order.linearSpeed = speed;
        order.linearAccel = accel;
        // Negative on purpose: the first test expects 2 back, which shows that only the magnitude
        // is kept.
        order.angularAccel = -2.0f;
        platform.handleEvent(event, zv::eventPlatformMove);
    }
    std::unique_ptr<zv::test::MeshScratch> scratch;
    zv::Ref<TestObject> goal;
};

TEST_F(PlatformObjectTest, MoveEventsSetTheCourseAndAnEmptyDestinationOnlyTheSpeeds) {
    zv::Ref<zv::PlatformObject> platform = raft();
    move(*platform, "", 3.0f, -4.0f);
    EXPECT_TRUE(platform->getDestination().isNull());
    EXPECT_FALSE(platform->isActive());
    EXPECT_FLOAT_EQ(platform->getTargetSpeed(), 3.0f);
    EXPECT_FLOAT_EQ(platform->getLinearAcceleration(), 4.0f);
    EXPECT_FLOAT_EQ(platform->getAngularAcceleration(), 2.0f);
    // The heading starts from the transform's z axis.
    EXPECT_FLOAT_EQ(platform->getHeading().z, 1.0f);
    zv::Matrix4 m;
    // Without a destination there is nothing to move towards, so no motion is reported although a
    // target speed is set.
    EXPECT_FALSE(platform->computeMotion(m, 0, 0, 0, 1, 0.1f));

    // An acceleration of 100 over 0.1 s gives exactly the target speed of 10. A steady ramp covers
    // 0.5 x 100 x 0.1 x 0.1 = 0.5 units in that time, the bound the position has to exceed.
    move(*platform, "dock", 10.0f, 100.0f);
    EXPECT_TRUE(platform->isActive());
    ASSERT_TRUE(platform->getDestination().isValid());
    platform->update(0.1f);
    EXPECT_GT(platform->getPosition().z, 0.5f);
    EXPECT_FLOAT_EQ(platform->getSpeed(), 10.0f);
}

// At 1 unit per second the distance equals the simulated time, so travelled plus remainder gives
// dt in each row. With a limit of 3 and dt 0.2, accumulating moves 0.04 and carries 0.16; without
// accumulating the whole 0.2 is travelled and nothing is carried.
TEST_F(PlatformObjectTest, SubStepsCarryTheRemainder) {
    struct Case {
        const char* accumulate;
        const char* iterations;
        float dt;
        float remainder;
        float travelled; // at 1 unit per second
    } cases[] = {
        {"1", "10", 0.05f, 0.01f, 0.04f},
        {"0", "10", 0.05f, 0.0f, 0.05f},
        {"1", "3", 0.2f, 0.16f, 0.04f},
        {"0", "3", 0.2f, 0.0f, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.accumulate << " " << c.iterations << " " << c.dt);
        // The first platform binds the variables.
        zv::Ref<zv::PlatformObject> platform = raft();
        setVariable("platform.accumRemainder", c.accumulate);
        setVariable("platform.maxIterations", c.iterations);
        // The acceleration of 1000 reaches speed 1 within a millisecond, which keeps the ramp from
        // showing in the distance.
        move(*platform, "dock", 1.0f, 1000.0f);
        zv::Matrix4 m;
        ASSERT_TRUE(platform->computeMotion(m, 0, 0, 0, 1, c.dt));
        EXPECT_NEAR(platform->getTimeRemainder(), c.remainder, 1e-5f);
        // Element 14 is the z translation, the axis on which the dock lies.
        EXPECT_NEAR(m.M[14], c.travelled, 1e-5f);
    }
}

TEST_F(PlatformObjectTest, ArrivalDropsTheDestination) {
    zv::Ref<zv::PlatformObject> platform = raft();
    goal->setPosition(zv::Vector4(0, 0, 4, 1));
    move(*platform, "dock", 1.0f, 1.0f);
    zv::Matrix4 m;
    // Four units away already counts as arrived: the call reports no motion and clears the
    // destination in the same step.
    EXPECT_FALSE(platform->computeMotion(m, 0, 0, 0, 1, 0.1f));
    EXPECT_TRUE(platform->getDestination().isNull());
}

TEST_F(PlatformObjectTest, AHintHandsOverToTheNextHintWithinItsOwnRadius) {
    // A strategic hint chains for a platform too (only seeks look at the
    // kind); the last hint, without links, stops the platform there.
    zv::Ref<zv::AiHintObject> hints[2];
    for (int i = 0; i < 2; ++i) {
        hints[i] = worldtest::adopt(new zv::AiHintObject);
        zv::Matrix4 m;
        // Puts the hints at z = 20 and z = 40, in line with the platform's path.
        m.M[14] = 20.0f * float(i + 1);
        hints[i]->setHintType(zv::hintStrategic, m, 0.0f);
        hints[i]->circleRadius = 1.0f;
        hints[i]->setName("stop" + std::to_string(i));
        hints[i]->addToLevel();
    }
    hints[0]->links[0] = hints[1];
    zv::Ref<zv::PlatformObject> platform = raft();
    move(*platform, "stop0", 4.0f, 100.0f);
    float nearest[2] = {1e9f, 1e9f};
    // 400 updates of 0.05 s at speed 4 allow 80 units, twice the way to the last hint, so the
    // limit only ends the loop if the platform fails to stop. Each update moves about 0.2 units,
    // too little to jump over a radius of 1.
    for (int i = 0; i < 400 && platform->getDestination().isValid(); ++i) {
        platform->update(0.05f);
        for (int k = 0; k < 2; ++k)
            nearest[k] = std::min(nearest[k], std::fabs(platform->getPosition().z - 20.0f * float(k + 1)));
    }
    EXPECT_TRUE(platform->getDestination().isNull());
    EXPECT_LT(nearest[0], 1.0f) << "passed the first hint";
    EXPECT_NEAR(platform->getPosition().z, 40.0f, 1.0f) << "stopped at the second, within its radius";
}

TEST_F(PlatformObjectTest, HealthRunsOutOnceAndZeroMaximumMeansNone) {
    zv::Ref<zv::PlatformObject> platform = raft();
    zv::Ref<TestObject> target = TestObject::make();
    target->setName("alarm");
    target->addToLevel();
    struct Case {
        float max;
        bool tracked;
    } cases[] = {{0.0f, false}, {50.0f, true}};
    // The order matters: the second set-up leaves the platform with the 50 health that the hits
    // below count from.
    for (const Case& c : cases) {
        zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventPlatformHealthSetup);
        auto& setup = dynamic_cast<zv::PlatformHealthSetupEvent&>(*event);
        setup.maxHealth = c.max;
        setup.startFull = 1;
        setup.ignorePlayerDamage = 1;
        setup.onDeathTarget = "alarm";
        platform->handleEvent(event, zv::eventPlatformHealthSetup);
        EXPECT_EQ(platform->hasHealth(), c.tracked);
    }
    // Damage reaches the platform as any object's damage does.
    const auto hit = [&](float amount, bool harmsPlatforms, bool byPlayer) {
        zv::DamageInfo damage;
        damage.amount = amount;
        damage.hitsPlatforms = harmsPlatforms ? 1 : 0;
        damage.fromPlayer = byPlayer ? 1 : 0;
        static_cast<zv::Object&>(*platform).applyDamage(damage, nullptr);
    };
    hit(30.0f, true, true);   // the player's: ignored
    hit(30.0f, false, false); // does not harm platforms
    EXPECT_FLOAT_EQ(platform->getHealth(), 50.0f);
    hit(60.0f, true, false);
    // Health is not clamped at zero: 50 - 60 leaves -10, and the death is handled by the next
    // update.
    EXPECT_FLOAT_EQ(platform->getHealth(), -10.0f);
    // Compared as a difference, so events already waiting for the target do not matter. The first
    // update adds one and ends the health tracking, which is why the second adds none.
    const std::size_t queued = target->eventQueue().size();
    platform->update(0.1f);
    EXPECT_FALSE(platform->hasHealth());
    EXPECT_EQ(target->eventQueue().size(), queued + 1);
    platform->update(0.1f);
    EXPECT_EQ(target->eventQueue().size(), queued + 1);
}

TEST_F(PlatformObjectTest, LevelRecordAndSavedStateRoundTrip) {
    zv::Ref<zv::PlatformObject> platform = raft();
    platform->setPosition(zv::Vector4(3, 0, 0, 1));
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(platform->writeLevel(out));
    zv::MemReadStream in(&bytes);
    in.setVersion(zv::levelFileVersion);
    zv::Ref<zv::Object> back = zv::createLevelObject(zv::PlatformObject::kind, in);
    ASSERT_TRUE(back.isValid());
    // This object came from the level factory rather than a helper, so it is listed by hand for
    // TearDown to destroy.
    worldtest::madeObjects().push_back(back);
    // The reader must consume exactly what the writer produced, or the next object in a level
    // would be read from the wrong offset.
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    EXPECT_STREQ(back->getTypeName(), "Platform");
    zv::ByteArray again;
    zv::MemWriteStream againOut(&again);
    againOut.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(back->writeLevel(againOut));
    EXPECT_EQ(again, bytes);

    // Gives the platform a destination and a speed, so the saved state holds more than defaults.
    move(*platform, "dock", 2.0f, 1.0f);
    platform->update(0.1f);
    zv::ByteArray state;
    zv::MemWriteStream stateOut(&state);
    ASSERT_TRUE(platform->writeState(stateOut));
    zv::Ref<zv::PlatformObject> other = raft();
    zv::MemReadStream stateIn(&state);
    ASSERT_TRUE(other->readState(stateIn));
    EXPECT_EQ(stateIn.tell(), static_cast<int>(state.size()));
    EXPECT_EQ(other->getDestination(), platform->getDestination());
    EXPECT_FLOAT_EQ(other->getSpeed(), platform->getSpeed());
    EXPECT_FLOAT_EQ(other->getPosition().z, platform->getPosition().z);
    zv::ByteArray stateAgain;
    zv::MemWriteStream stateAgainOut(&stateAgain);
    ASSERT_TRUE(other->writeState(stateAgainOut));
    // Comparing the bytes also covers saved fields that have no getter checked above.
    EXPECT_EQ(stateAgain, state);

    // Two bytes short, so the read runs out near the end of the state. The stream is named because
    // the error message quotes that name.
    zv::ByteArray cut(state.begin(), state.end() - 2);
    zv::MemReadStream cutIn(&cut);
    cutIn.setName("save/slot1.sav");
    worldtest::ErrorListener errors;
    EXPECT_FALSE(other->readState(cutIn));
    EXPECT_TRUE(errors.contains("Platform: save/slot1.sav: file ends inside a platform's saved state\n"));
}

} // namespace
