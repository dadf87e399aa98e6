#pragma once
// The physics world's settings back at their defaults around each test.

#include <gtest/gtest.h>

#include "core/Settings.h"
#include "physics/PhysicsWorld.h"

namespace zv::test {

// Stops the world and restores its settings, with the SDK and cooking
// versions the headers were built for.
inline void resetPhysics() {
    shutdownPhysics();
    physicsSettings = PhysicsSettings();
    physxOptions = PhysxOptions();
    physicsSdkHeaderVersion = NX_PHYSICS_SDK_VERSION;
    physicsCookingHeaderVersion = NX_PHYSICS_SDK_VERSION;
}

// A started single-threaded world for each test.
struct StartedPhysics : ::testing::Test {
    void SetUp() override {
        resetPhysics();
        physxOptions.threaded = false;
        ASSERT_TRUE(initPhysics());
    }
    void TearDown() override { resetPhysics(); }
};

} // namespace zv::test
