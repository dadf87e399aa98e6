#pragma once
// A character over a started physics world and a small generated room of
// static boxes: a floor, steps, a slope.

#include <cmath>

#include "character/Character.h"
#include "physics/PhysicsWorld.h"
#include "sound/Footsteps.h"
#include "sound/SoundDevice.h"
#include "tests/world/PhysicsLevelFixture.h"

namespace chartest {

class TestCharacter : public zv::Character {
public:
    explicit TestCharacter(zv::ObjectKind kind) : mKind(kind) {}
    zv::ObjectKind getKind() const override { return mKind; }
    void onKilled(const zv::DamageInfo& kill) override {
        lastKill = kill;
        ++killCalls;
        zv::Character::onKilled(kill);
    }
    zv::DamageInfo lastKill;
    int killCalls = 0;

private:
    zv::ObjectKind mKind;
};

// A level object that stands for a platform (or any object found by name).
class TestPlatform : public worldtest::TestObject {
public:
    zv::ObjectKind getKind() const override { return zv::platformKind; }
};

class CharacterFixture : public worldtest::PhysicsLevelFixture {
protected:
    // Every character's footsteps load the shared step sounds, which starts
    // the sound device: it is started before the test (its report lines stay
    // out of the test's log captures), and both go with the test.
    void SetUp() override {
        worldtest::PhysicsLevelFixture::SetUp();
        zv::initSound();
    }
    void TearDown() override {
        worldtest::PhysicsLevelFixture::TearDown();
        zv::freeFootstepSounds();
        zv::shutdownSound();
    }

    // Half extents 0.5 x 1 x 0.5; the controller keeps its skin of 0.25, so a
    // character resting on ground at height h has its centre at h + 1.25.
    static constexpr float skin = 0.25f;
    static constexpr float halfHeight = 1.0f;

    NxActor* box(float cx, float cy, float cz, float ex, float ey, float ez, float tiltDegreesAboutZ = 0.0f,
                 bool dynamic = false) {
        NxBoxShapeDesc shape;
        shape.dimensions = NxVec3(ex, ey, ez);
        shape.group = 1;
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.globalPose.t = NxVec3(cx, cy, cz);
        const float a = tiltDegreesAboutZ * 3.14159265f / 180.0f;
        desc.globalPose.M.m[0][0] = std::cos(a);
        desc.globalPose.M.m[0][1] = -std::sin(a);
        desc.globalPose.M.m[1][0] = std::sin(a);
        desc.globalPose.M.m[1][1] = std::cos(a);
        NxBodyDesc body;
        if (dynamic) {
            body.mass = 10.0f;
            desc.body = &body;
        }
        return zv::createActor(desc);
    }

    zv::Ref<TestCharacter> makeCharacter(zv::ObjectKind kind, const zv::Vector4& at) {
        return placeCharacter(worldtest::adopt(new TestCharacter(kind)), at);
    }

    // A body of any character class, set up and placed as makeCharacter
    // places its own.
    template <class Body> zv::Ref<Body> placeCharacter(zv::Ref<Body> c, const zv::Vector4& at) {
        zv::CharacterSetup setup;
        setup.placement.M[12] = at.x;
        setup.placement.M[13] = at.y;
        setup.placement.M[14] = at.z;
        // Bounds from the feet up: the ground contact lies at min y.
        setup.boundsMin = zv::Vector4(-0.5f, 0.0f, -0.5f, 0.0f);
        setup.boundsMax = zv::Vector4(0.5f, 2.0f, 0.5f, 0.0f);
        setup.eyeOffset = zv::Vector4(0.0f, 0.8f, 0.0f, 0.0f);
        setup.stepHeight = 0.5f;
        EXPECT_TRUE(c->init(setup));
        c->addToLevel();
        c->setPosition(zv::Vector4(at.x, at.y, at.z, 1.0f));
        return c;
    }

    void step(zv::Character& c, float dt = 1.0f / 60.0f) {
        c.update(dt);
        zv::stepPhysics(dt);
        zv::fetchPhysicsResults();
        c.updateFromPhysics();
    }
};

} // namespace chartest
