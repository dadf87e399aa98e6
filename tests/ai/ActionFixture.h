#pragma once
// A brain with a body's agent (no animated character) in a level over a
// physics world, characters to fight, and a gun that counts what the
// actions ask of it. The brain records the gestures it is asked to play.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/Actions.h"
#include "ai/AiBrain.h"
#include "ai/PathFinder.h"
#include "core/Clock.h"
#include "core/LogChannel.h"
#include "tests/character/CharacterFixture.h"
#include "tests/support/LogCapture.h"
#include "weapon/NPCWeapon.h"
#include "world/Level.h"

namespace aitest {

class GestureBrain : public zv::AiBrain {
public:
    using AiBrain::AiBrain;
    zv::AnimState* playActionAnimation(std::uint16_t code) override {
        gestures.push_back(code);
        return nullptr;
    }
    int count(std::uint16_t code) const {
        int n = 0;
        for (std::uint16_t g : gestures)
            n += g == code;
        return n;
    }
    std::vector<std::uint16_t> gestures;
};

class CountingGun : public zv::NPCWeapon {
public:
    zv::WeaponType getType() const override { return zv::weaponMP34; }
    zv::Ref<zv::NPCWeapon> clone() const override { return {}; }
    void beginBurst() override { ++bursts; }
    void endBurst() override { ++burstEnds; }
    void throwGrenade(const zv::Matrix4&) override { ++throws; }
    int bursts = 0;
    int burstEnds = 0;
    int throws = 0;
};

class ActionFixture : public chartest::CharacterFixture {
protected:
    void TearDown() override {
        zv::freeBrainList();
        brains.clear();
        CharacterFixture::TearDown();
    }

    // A brain whose agent stands at the point, team 1, default profile,
    // temperament 0, guarding, facing +z.
    GestureBrain& makeBrain(const zv::Vector4& at = zv::Vector4(0, 0, 0, 1)) {
        auto* raw = new GestureBrain(nullptr);
        zv::Ref<GestureBrain> brain(raw);
        EXPECT_TRUE(brain->createActions());
        brain->entity = zv::createAiEntity();
        brain->entity->setPosition(at.x, at.y, at.z);
        brain->entity->addTeam(1);
        brain->setConfig(zv::Ref<zv::AiConfig>());
        brain->temperament = 0.0f;
        brain->vision.eyePosition = zv::Vector4(at.x, at.y + 1.0f, at.z, 1.0f);
        brain->setActive(true);
        brains.push_back(brain);
        return *raw;
    }

    // A living character of team 2 (an enemy of the brains above).
    zv::Ref<chartest::TestCharacter> enemyAt(const zv::Vector4& at, zv::ObjectKind kind = zv::playerKind) {
        zv::Ref<chartest::TestCharacter> c = makeCharacter(kind, at);
        zv::Ref<zv::AiEntity> agent = zv::createAiEntity();
        agent->addTeam(2);
        agent->setPosition(at.x, at.y, at.z);
        c->setAiEntity(agent);
        return c;
    }

    static zv::Ref<CountingGun> arm(zv::AiBrain& brain, std::int32_t burstMin = 1, std::int32_t burstMax = 1) {
        zv::Ref<CountingGun> gun(new CountingGun);
        gun->burstMin = burstMin;
        gun->burstMax = burstMax;
        gun->setMagazine(30, 30);
        gun->fireInterval = 0.1f;
        brain.bodyWeapons[0] = gun;
        return gun;
    }

    template <class A> static A& action(zv::AiBrain& brain, std::uint32_t kind) {
        return dynamic_cast<A&>(*brain.getActionState(kind));
    }
    static std::uint32_t current(const zv::AiBrain& brain) { return brain.getCurrentAction()->getKind(); }
    static void advance(double seconds) { zv::advanceGameTime(seconds); }

    // An open path grid of 8 x 8 blocks (256 units a side) from the origin.
    zv::PathFinder& makeGrid() {
        level->pathFinder = zv::Ref<zv::PathFinder>(new zv::PathFinder);
        level->pathFinder->resize(0.0f, 0.0f, 8, 8);
        return *level->pathFinder;
    }

    std::vector<zv::Ref<GestureBrain>> brains;
    zv::test::LogCapture errors{zv::errorLog};
};

} // namespace aitest
