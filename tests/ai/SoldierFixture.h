#pragma once
// Soldiers for the tests: an animated body of team 1 over the physics
// level with a soldier brain, targets of team 2, walls that block sight,
// and actions that keep the record they were started with.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/ActionInits.h"
#include "ai/AiBrain.h"
#include "ai/SoldierBrain.h"
#include "character/AnimatedCharacter.h"
#include "core/Clock.h"
#include "core/LogChannel.h"
#include "tests/character/CharacterFixture.h"
#include "tests/support/LogCapture.h"
#include "weapon/NPCWeapon.h"

namespace aitest {

class SoldierBody : public zv::AnimatedCharacter {
public:
    zv::ObjectKind getKind() const override { return zv::npcKind; }
};

// Keeps every record it is started with, typed as the kind's own.
class CapturingAction : public zv::ActionState {
public:
    explicit CapturingAction(std::uint32_t kind) : mKind(kind) {}
    std::uint32_t getKind() const override { return mKind; }
    void init(const zv::ActionInit& init) override {
        ++starts;
        target = init.target;
        if (auto* r = dynamic_cast<const zv::FireInit*>(&init))
            fire = *r;
        if (auto* r = dynamic_cast<const zv::MeleeInit*>(&init))
            melee = *r;
        if (auto* r = dynamic_cast<const zv::ReloadInit*>(&init))
            reload = *r;
        if (auto* r = dynamic_cast<const zv::SeekInit*>(&init))
            seek = *r;
        if (auto* r = dynamic_cast<const zv::LookInit*>(&init))
            look = *r;
        if (auto* r = dynamic_cast<const zv::WanderInit*>(&init))
            wander = *r;
        if (auto* r = dynamic_cast<const zv::HideInit*>(&init))
            hide = *r;
        if (auto* r = dynamic_cast<const zv::RetreatInit*>(&init))
            retreat = *r;
    }
    // Stays current until the test finishes it.
    void reset() override {}
    int starts = 0;
    zv::Ref<zv::Object> target;
    zv::FireInit fire;
    zv::MeleeInit melee;
    zv::ReloadInit reload;
    zv::SeekInit seek;
    zv::LookInit look;
    zv::WanderInit wander;
    zv::HideInit hide;
    zv::RetreatInit retreat;

private:
    std::uint32_t mKind;
};

class SoldierFixture : public chartest::CharacterFixture {
protected:
    void TearDown() override {
        zv::freeBrainList();
        CharacterFixture::TearDown();
    }

    // A soldier body standing at the point (feet on y), its brain of the
    // variant; the body's agent is of team 1.
    zv::Ref<SoldierBody> makeSoldier(const zv::Vector4& at, std::uint16_t variant = zv::soldierPlain,
                                     const std::string& name = "") {
        zv::Ref<SoldierBody> body = worldtest::adopt(new SoldierBody);
        zv::CharacterSetup setup;
        setup.placement.M[12] = at.x;
        setup.placement.M[13] = at.y;
        setup.placement.M[14] = at.z;
        setup.boundsMin = zv::Vector4(-0.5f, 0.0f, -0.5f, 0.0f);
        setup.boundsMax = zv::Vector4(0.5f, 2.0f, 0.5f, 0.0f);
        setup.eyeOffset = zv::Vector4(0.0f, 0.8f, 0.0f, 0.0f);
        setup.stepHeight = 0.5f;
        EXPECT_TRUE(body->init(setup));
        if (!name.empty())
            body->setName(name);
        body->addToLevel();
        body->setPosition(zv::Vector4(at.x, at.y, at.z, 1.0f));
        body->getAiEntity()->addTeam(1);
        body->getAiEntity()->setPosition(at.x, at.y, at.z);
        body->brain = zv::createSoldierBrain(body.get(), variant);
        return body;
    }
    static zv::SoldierBrain& brainOf(const zv::Ref<SoldierBody>& body) {
        return static_cast<zv::SoldierBrain&>(*body->brain);
    }

    // A character of team 2 (an enemy of the soldiers) with its agent,
    // found in the level by its name when it has one.
    zv::Ref<chartest::TestCharacter> makeTarget(const zv::Vector4& at, zv::ObjectKind kind = zv::npcKind,
                                                const std::string& name = "") {
        zv::Ref<chartest::TestCharacter> c = worldtest::adopt(new chartest::TestCharacter(kind));
        zv::CharacterSetup setup;
        setup.placement.M[12] = at.x;
        setup.placement.M[13] = at.y;
        setup.placement.M[14] = at.z;
        setup.boundsMin = zv::Vector4(-0.5f, 0.0f, -0.5f, 0.0f);
        setup.boundsMax = zv::Vector4(0.5f, 2.0f, 0.5f, 0.0f);
        setup.eyeOffset = zv::Vector4(0.0f, 0.8f, 0.0f, 0.0f);
        setup.stepHeight = 0.5f;
        EXPECT_TRUE(c->init(setup));
        if (!name.empty())
            c->setName(name);
        c->addToLevel();
        c->setPosition(zv::Vector4(at.x, at.y, at.z, 1.0f));
        zv::Ref<zv::AiEntity> agent = zv::createAiEntity();
        agent->addTeam(2);
        agent->setPosition(at.x, at.y, at.z);
        c->setAiEntity(agent);
        return c;
    }
    static void moveTo(const zv::Ref<chartest::TestCharacter>& c, const zv::Vector4& at) {
        c->setPosition(at);
        c->getAiEntity()->setPosition(at.x, at.y, at.z);
    }

    // A wall across the x axis at x, tall enough to hide standing bodies.
    void wallAt(float x) { box(x, 2.0f, 0.0f, 0.5f, 5.0f, 100.0f); }

    // A loaded rifle with grenades for the soldier's hands.
    static zv::Ref<zv::NPCWeapon> rifle(std::int32_t ammo = 10, std::int32_t grenades = 2) {
        zv::Ref<zv::NPCWeapon> gun(new zv::NPCPlainWeapon(0));
        gun->setMagazine(10, ammo);
        gun->grenades = grenades;
        return gun;
    }

    CapturingAction* capture(zv::AiBrain& brain, std::uint32_t kind) {
        auto* action = new CapturingAction(kind);
        action->brain = &brain;
        brain.actions[kind] = zv::Ref<zv::ActionState>(action);
        return action;
    }

    zv::test::LogCapture errors{zv::errorLog};
    zv::test::LogCapture debugLines{zv::debugLog};
};

} // namespace aitest
