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
#include "core/Stream.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"
#include "world/PhysicsObject.h"

namespace worldtest {

// The object's level record as a level write makes it (current version).
inline zv::ByteArray levelRecord(zv::Object& object) {
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(static_cast<int>(zv::levelFileVersion));
    EXPECT_TRUE(object.writeLevel(out));
    return bytes;
}

// Read as the level loader does: made from the record and added to the
// level, which makes its body. The stream bears the file name given.
inline zv::Ref<zv::Object> readIntoLevel(zv::ObjectKind kind, const zv::ByteArray& bytes,
                                         const std::string& fileName = std::string()) {
    zv::MemReadStream in(&bytes);
    in.setName(fileName);
    in.setVersion(static_cast<int>(zv::levelFileVersion));
    zv::Ref<zv::Object> object = zv::createLevelObject(kind, in);
    if (object.isValid()) {
        madeObjects().push_back(object);
        object->addToLevel();
    }
    return object;
}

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
