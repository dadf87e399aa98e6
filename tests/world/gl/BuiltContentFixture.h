#pragma once
// A fixture for tests that open what the content tools wrote into the build
// folder: one GL context for the suite, each test run from the build folder
// with a fresh, unthreaded physics SDK, and everything a level load fills
// (level, meshes, physics, environments, shaders, textures, render globals)
// emptied again after it.

#include <gtest/gtest.h>

#include <filesystem>

#include "anim/Mesh.h"
#include "core/Settings.h"
#include "physics/PhysicsWorld.h"
#include "render/Environment.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/SuiteGLContext.h"
#include "world/Level.h"
#include "world/World.h"

namespace worldtest {

template <class Base> class BuiltContentFixture : public zv::test::SuiteGLContext<Base> {
protected:
    void SetUp() override {
        ASSERT_TRUE(this->context->ok()) << this->context->error();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(CINDERVALE_BUILD_DIR);
        zv::shutdownPhysics();
        zv::physxOptions.threaded = false;
        beforePhysics();
        ASSERT_TRUE(zv::initPhysics());
    }
    void TearDown() override {
        zv::unloadLevel(false);
        zv::Mesh::clearCache();
        zv::shutdownPhysics();
        afterPhysics();
        zv::physxOptions = zv::PhysxOptions();
        zv::clearEnvironmentCache();
        zv::clearShaderCaches();
        zv::clearTextureCache();
        zv::releaseRenderGlobals();
        std::filesystem::current_path(previous);
    }
    // Settings a suite changes before the SDK starts, and puts back after it
    // stopped.
    virtual void beforePhysics() {}
    virtual void afterPhysics() {}

    std::filesystem::path previous;
};

} // namespace worldtest
