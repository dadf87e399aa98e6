#pragma once
// A current level over a started, single-threaded physics world, with the
// camera at the origin and the level-of-detail values at their defaults.

#include "WorldFixture.h"
#include "core/PerfHUD.h"
#include "core/Settings.h"
#include "physics/PhysicsServices.h"
#include "physics/PhysicsWorld.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "world/PhysicsObject.h"

namespace worldtest {

class PhysicsLevelFixture : public LevelFixture {
protected:
    void SetUp() override {
        zv::shutdownPhysics();
        zv::physxOptions = zv::PhysxOptions();
        zv::physxOptions.threaded = false;
        ASSERT_TRUE(zv::initPhysics());
        mServices = zv::physicsServices;
        LevelFixture::SetUp();
        zv::levelOfDetail = zv::LevelOfDetail();
        zv::setCameraPosition(zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    }
    void TearDown() override {
        LevelFixture::TearDown();
        zv::addWaterSplash = nullptr;
        zv::shutdownPhysics();
        zv::physxOptions = zv::PhysxOptions();
        zv::physicsServices = mServices;
    }

    // One world frame as far as physics objects see it: a new frame number,
    // the step and its results, then every object of the physics list takes
    // its place from its node.
    void frame(float dt = 1.0f / 60.0f) {
        ++zv::worldFrameCount;
        zv::FrameVariable::advance();
        for (zv::Object* object : level->updateList)
            object->update(dt);
        zv::stepPhysics(dt);
        zv::fetchPhysicsResults();
        for (zv::Object* object : level->physicsList)
            object->updateFromPhysics();
    }

private:
    // Tests replace the cooking hooks; the next test gets them back.
    zv::PhysicsServices mServices;
};

} // namespace worldtest
