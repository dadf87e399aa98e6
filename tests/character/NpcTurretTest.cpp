// A soldier manning a mounted gun through its turret action: it mounts a
// free gun within reach and sees further and narrower from it, hands over
// to melee or to an attack (leaving the gun) when an enemy comes too close
// or leaves the gun's arc, fires bursts of its own fixed length, and gets
// its own sight back when it leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimatedFixture.h"
#include "ai/ActionInits.h"
#include "ai/Actions.h"
#include "ai/AiBrain.h"
#include "ai/AiConfig.h"
#include "ai/AiEntity.h"
#include "ai/VisionSensor.h"
#include "character/NPC.h"
#include "core/Clock.h"
#include "weapon/NPCWeapon.h"
#include "world/ItemObject.h"

namespace chartest {
namespace {

using zv::Ref;
using zv::Vector4;

// The mounted Maxim's item type.
constexpr zv::ItemType maximItem = 14;

class NpcTurretTest : public AnimatedFixture {
protected:
    void SetUp() override {
        AnimatedFixture::SetUp();
        folder->write("base/ai/soldier.aiconf", "AiTypeName Soldier\n");
        writeGuy("base/gunner.guy", "AiConfig base/ai/soldier.aiconf\nMarkerBone Head\nWeapon MP34\n");
    }

    // A soldier at the origin facing +z and a free gun two units ahead of
    // it covering +z; the soldier is sent to the gun.
    void man() {
        gunner = zv::NPC::create(zv::Matrix4(), "base/gunner.guy");
        ASSERT_TRUE(gunner.isValid());
        worldtest::madeObjects().push_back(gunner);
        gunner->addToLevel();
        gunner->setPosition(Vector4(0.0f, 1.25f, 0.0f, 1.0f));
        gunner->getAiEntity()->setPosition(0.0f, 1.25f, 0.0f);
        ASSERT_TRUE(gunner->getBrain().isValid());
        gun = zv::ItemObject::create(maximItem);
        ASSERT_TRUE(gun.isValid());
        worldtest::madeObjects().push_back(gun);
        zv::Matrix4 placement;
        placement.M[13] = 1.25f, placement.M[14] = 2.0f;
        gun->setTransform(placement);
        gun->addToLevel();
        brain().startAction(zv::actionTurret, zv::TurretInit(gun));
        ASSERT_EQ(current(), zv::actionTurret);
        EXPECT_EQ(gun->getUser().get(), gunner.get());
        // Within five units of the gun: the next update mounts it.
        step(0.5);
        ASSERT_EQ(current(), zv::actionTurret);
        ASSERT_EQ(gunner->getMountedGun().get(), gun.get());
    }

    // An enemy of the soldier's teams standing at the point.
    Ref<TestCharacter> enemyAt(const Vector4& at) {
        Ref<TestCharacter> c = worldtest::adopt(new TestCharacter(zv::playerKind));
        zv::CharacterSetup setup;
        setup.placement.M[12] = at.x, setup.placement.M[13] = at.y, setup.placement.M[14] = at.z;
        setup.boundsMax = Vector4(0.5f, 2.0f, 0.5f, 0.0f);
        setup.boundsMin = Vector4(-0.5f, 0.0f, -0.5f, 0.0f);
        setup.eyeOffset = Vector4(0.0f, 1.6f, 0.0f, 0.0f);
        EXPECT_TRUE(c->init(setup));
        c->addToLevel();
        c->setPosition(at);
        Ref<zv::AiEntity> agent = zv::createAiEntity();
        agent->addTeam(static_cast<std::uint16_t>(~gunner->getAiEntity()->getTeam() & 0x7fff));
        agent->setPosition(at.x, at.y, at.z);
        c->setAiEntity(agent);
        return c;
    }

    zv::AiBrain& brain() { return *gunner->getBrain(); }
    std::uint32_t current() { return brain().getCurrentAction()->getKind(); }
    zv::TurretAction& turret() {
        return static_cast<zv::TurretAction&>(*brain().getActionState(zv::actionTurret));
    }
    // Moves the clock on and runs the current action once.
    void step(double seconds) {
        zv::advanceGameTime(seconds);
        brain().getCurrentAction()->update();
    }

    Ref<zv::NPC> gunner;
    Ref<zv::ItemObject> gun;
};

TEST_F(NpcTurretTest, AMountedGunnerSeesFurtherAndNarrowerAndGetsItsOwnSightBackOnLeaving) {
    man();
    const zv::AiConfig profile; // the soldier profile's values are the defaults
    const zv::VisionSensor& vision = brain().getVision();
    EXPECT_FLOAT_EQ(vision.getDistance(), 1.7f * profile.VisionDistance);
    EXPECT_EQ(turret().phase, 1);

    brain().finishAction();
    EXPECT_TRUE(gunner->getMountedGun().isNull());
    EXPECT_TRUE(gun->getUser().isNull());
    EXPECT_FLOAT_EQ(vision.getDistance(), profile.VisionDistance);

    // A gun in use is not taken.
    gun->setUser(zv::Ref<zv::Object>(enemyAt(Vector4(30.0f, 1.25f, 30.0f, 1.0f))));
    brain().startAction(zv::actionTurret, zv::TurretInit(gun));
    EXPECT_NE(current(), zv::actionTurret);
    EXPECT_TRUE(gunner->getMountedGun().isNull());
}

TEST_F(NpcTurretTest, AnEnemyTooCloseGetsMeleeAndOneOutsideTheArcAnAttackOffTheGun) {
    const struct {
        const char* what;
        Vector4 at;
        std::uint32_t action;
        bool stillMounted;
    } cases[] = {
        {"three units ahead", {0.0f, 1.25f, 3.0f, 1.0f}, zv::actionMelee, false},
        {"behind the gun", {0.0f, 1.25f, -30.0f, 1.0f}, zv::actionAttack, false},
        {"beside it, dot 0.3 or less", {30.0f, 1.25f, 8.0f, 1.0f}, zv::actionAttack, false},
        {"ahead, in the arc", {0.0f, 1.25f, 40.0f, 1.0f}, zv::actionTurret, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        man();
        Ref<TestCharacter> enemy = enemyAt(c.at);
        step(3.0);
        EXPECT_EQ(current(), c.action);
        EXPECT_EQ(gunner->getMountedGun().isValid(), c.stillMounted);
        if (c.action != zv::actionTurret)
            EXPECT_EQ(brain().getCurrentAction()->getTarget().get(), enemy.get());
        brain().clearActions();
        enemy->removeFromLevel();
        brain().forgetTargets();
        gunner->removeFromLevel();
        gun->removeFromLevel();
    }
}

TEST_F(NpcTurretTest, EveryBurstOfOneGunnerHasThreePlusItsVariantModThreeShots) {
    man();
    Ref<zv::NPCWeapon> weapon = brain().getWeapon();
    ASSERT_TRUE(weapon.isValid());
    weapon->burstMin = 2;
    weapon->burstMax = 5;
    Ref<TestCharacter> enemy = enemyAt(Vector4(0.0f, 1.25f, 40.0f, 1.0f));
    const std::int32_t expected = 3 + static_cast<std::int32_t>(brain().variantSeed % 3);

    // A shot restarts the shot timer; the burst ends when the count drops
    // back to 0 after one.
    std::vector<std::int32_t> bursts;
    std::int32_t inBurst = 0;
    for (int i = 0; i < 400 && bursts.size() < 3; ++i) {
        step(0.25);
        ASSERT_EQ(current(), zv::actionTurret);
        const zv::TurretAction& t = turret();
        const bool shot = t.shotTimer.isRunning() &&
                          t.shotTimer.startTime == static_cast<float>(zv::getGameTime());
        if (!shot)
            continue;
        ++inBurst;
        if (t.shots == 0) {
            bursts.push_back(inBurst);
            inBurst = 0;
        }
    }
    EXPECT_EQ(bursts, std::vector<std::int32_t>(3, expected));
    EXPECT_EQ(brain().getFireTarget().get(), enemy.get());
}

} // namespace
} // namespace chartest
