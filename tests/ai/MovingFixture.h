#pragma once
// Bodies that think, over the character fixture's physics level: an
// animated character (no model loaded) with an agent of its team and a
// brain, standing in one big room so that finders and team sensors see each
// other. The body records the kills it receives.

#include <cstdint>
#include <vector>

#include "ai/AiBrain.h"
#include "ai/AiEntity.h"
#include "core/Clock.h"
#include "core/LogChannel.h"
#include "scene/Portal.h"
#include "tests/character/AnimatedFixture.h"
#include "tests/support/LogCapture.h"
#include "world/RoomObject.h"

namespace aitest {

class Body : public chartest::TestAnimated {
public:
    explicit Body(zv::ObjectKind kind) : TestAnimated(kind) {}
    void onKilled(const zv::DamageInfo& kill) override {
        kills.push_back(kill);
        zv::Character::onKilled(kill);
    }
    float getFrameMovement() const override { return frameMovement; }
    void applyDamage(zv::DamageInfo& damage, void*) override { hits.push_back(damage); }
    std::vector<zv::DamageInfo> kills;
    std::vector<zv::DamageInfo> hits;
    float frameMovement = 0.0f;
};

class MovingFixture : public chartest::CharacterFixture {
protected:
    void SetUp() override {
        CharacterFixture::SetUp();
        hall = worldtest::adopt(new zv::RoomObject);
        hall->setRoom(zv::Ref<zv::Room>(new zv::Room));
        hall->centre = zv::Vector4(0, 0, 0, 1);
        hall->radius = 5000.0f;
    }
    void TearDown() override {
        zv::freeBrainList();
        CharacterFixture::TearDown();
    }
    // A body of the kind and team at the point, in the hall; no brain.
    zv::Ref<Body> body(const zv::Vector4& at, std::uint16_t team, zv::ObjectKind kind = zv::npcKind) {
        zv::Ref<Body> b = worldtest::adopt(new Body(kind));
        zv::CharacterSetup setup;
        setup.placement.M[12] = at.x;
        setup.placement.M[13] = at.y;
        setup.placement.M[14] = at.z;
        setup.boundsMin = zv::Vector4(-0.5f, 0.0f, -0.5f, 0.0f);
        setup.boundsMax = zv::Vector4(0.5f, 2.0f, 0.5f, 0.0f);
        EXPECT_TRUE(b->init(setup));
        b->setPosition(zv::Vector4(at.x, at.y, at.z, 1.0f));
        zv::Ref<zv::AiEntity> agent = zv::createAiEntity();
        agent->addTeam(team);
        agent->setTransform(b->getTransform());
        b->setAiEntity(agent);
        b->leaveRooms();
        hall->insertObject(b);
        return b;
    }
    // A body with a thinking brain of the calmest temperament: glances are
    // due at once.
    zv::Ref<zv::AiBrain> thinker(const zv::Vector4& at, std::uint16_t team, zv::Ref<Body>& out) {
        out = body(at, team);
        zv::Ref<zv::AiBrain> brain = zv::AiBrain::create(out.get());
        brain->temperament = 0.0f;
        out->brain = brain;
        return brain;
    }
    template <class Action> static Action& action(zv::AiBrain& brain, std::uint32_t kind) {
        return static_cast<Action&>(*brain.getActionState(kind));
    }
    static std::uint32_t current(const zv::AiBrain& brain) { return brain.getCurrentAction()->getKind(); }
    // Moves the game clock on and runs the current action's update once.
    static void tick(zv::AiBrain& brain, double seconds) {
        zv::advanceGameTime(seconds);
        brain.getCurrentAction()->update();
    }

    zv::Ref<zv::RoomObject> hall;
    zv::test::LogCapture warnings{zv::warningLog};
};

} // namespace aitest
