// A soldier manning a mounted gun through its turret action: it mounts a
// free gun within reach and sees further from it, gets its own sight back
// when it leaves, and does not take a gun someone else uses. An enemy close
// by is fought hand to hand and one outside the gun's arc by the attack,
// both off the gun; one ahead is shot at in bursts of 3 + variant mod 3.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
#include "world/RoomObject.h"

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
        // The gun's model: the scratch body's box will do.
        std::filesystem::create_directories(folder->path("base/prop/maxim"));
        std::filesystem::copy_file(folder->path("body/body.mesh"), folder->path("base/prop/maxim/maxim_lod.mesh"));
    }

    // A soldier at the point facing +z and a free gun two units ahead of
    // it covering +z; the soldier is sent to the gun. Both stand in one
    // room, which the soldier's sight scans; its sight is not blocked by
    // the scene. A crouched soldier crouches before he is sent.
    void man(const Vector4& origin = Vector4(0.0f, 0.0f, 0.0f, 1.0f), bool crouched = false) {
        if (hall.isNull()) {
            hall = worldtest::adopt(new zv::RoomObject);
            hall->setRoom(Ref<zv::Room>(new zv::Room));
            hall->centre = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
            hall->radius = 5000.0f;
        }
        zv::Matrix4 at;
        at.M[12] = origin.x, at.M[14] = origin.z;
        gunner = zv::NPC::create(at, "base/gunner.guy");
        ASSERT_TRUE(gunner.isValid());
        worldtest::madeObjects().push_back(gunner);
        gunner->addToLevel();
        gunner->setPosition(Vector4(origin.x, 1.25f, origin.z, 1.0f));
        gunner->getAiEntity()->setPosition(origin.x, 1.25f, origin.z);
        gunner->leaveRooms();
        hall->insertObject(gunner);
        ASSERT_TRUE(gunner->getBrain().isValid());
        brain().getVision().setSkipLineTest(true);
        gun = zv::ItemObject::create(maximItem);
        ASSERT_TRUE(gun.isValid());
        worldtest::madeObjects().push_back(gun);
        zv::Matrix4 placement;
        placement.M[12] = origin.x, placement.M[13] = 1.25f, placement.M[14] = origin.z + 2.0f;
        gun->setTransform(placement);
        gun->addToLevel();
        if (crouched)
            ASSERT_EQ(gunner->setStance(1), 1);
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
        if (hall.isValid()) {
            c->leaveRooms();
            hall->insertObject(c);
        }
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
    Ref<zv::RoomObject> hall;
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

TEST_F(NpcTurretTest, AGunnerStandsBehindTheGunAndIsDrawnWhereHisBodyTakesHits) {
    // Sent crouched: the soldier gets up to work the gun (his box the
    // standing one, half of the body's 2 units high), his body stands two
    // units behind it, and his model is drawn there with the gun's axes,
    // not inside the gun: a head shot is judged by the head bone in his
    // model's frame.
    man(Vector4(0.0f, 0.0f, 0.0f, 1.0f), true);
    EXPECT_EQ(gunner->getStance(), 0);
    EXPECT_FLOAT_EQ(gunner->getControllerExtents().y, 1.0f);
    gunner->update(0.05f);
    gunner->updateVisible(0.05f);
    const Vector4 at = gun->getPosition();
    const Vector4 body = gunner->getPosition();
    EXPECT_NEAR(body.x, at.x, 1e-4f);
    EXPECT_NEAR(body.z, at.z - zv::gunnerStandOff, 1e-4f);
    ASSERT_TRUE(gunner->meshInstance.isValid());
    ASSERT_NE(gunner->headBone, nullptr);
    const zv::Matrix4 base = gunner->getModelBase();
    const zv::Matrix4& drawn = gunner->meshInstance->world;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(drawn.M[i], base.M[i], 1e-4f) << "element " << i;
    zv::Matrix4 head;
    zv::Matrix4::multiply(head, drawn, gunner->headBone->world);
    EXPECT_NEAR(head.M[12], body.x, 0.1f) << "the head is drawn away from the body";
    EXPECT_NEAR(head.M[14], body.z, 0.1f) << "the head is drawn away from the body";
}

TEST_F(NpcTurretTest, AnEnemyCloseByOrOutsideTheArcIsFoughtOffTheGun) {
    // The soldier's profile charges into melee within 15 units; the gun
    // covers +z, and an enemy at a bearing whose cosine is 0.3 or less is
    // out of its arc.
    const struct {
        const char* where;
        Vector4 offset;
        std::uint32_t action;
    } cases[] = {
        {"three units ahead", Vector4(0.0f, 0.0f, 3.0f, 0.0f), zv::actionMelee},
        {"three units behind", Vector4(0.0f, 0.0f, -3.0f, 0.0f), zv::actionMelee},
        {"twenty units to the side", Vector4(20.0f, 0.0f, 2.0f, 0.0f), zv::actionAttack},
        {"twenty units behind", Vector4(0.0f, 0.0f, -20.0f, 0.0f), zv::actionAttack},
        {"twenty-two units ahead", Vector4(0.0f, 0.0f, 22.0f, 0.0f), zv::actionTurret},
    };
    float x = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // Each case far from the others: no other gunner crowds the gun, no
        // other enemy is the nearest.
        const Vector4 origin(x, 0.0f, 0.0f, 1.0f);
        x += 500.0f;
        man(origin);
        Vector4 at = origin + c.offset;
        at.y = 1.25f;
        Ref<TestCharacter> enemy = enemyAt(at);
        // Past the sight's scan interval and the gun's 2.5 s search: the
        // enemy is found whichever way the soldier looks.
        step(3.0);
        ASSERT_EQ(current(), c.action);
        if (c.action == zv::actionTurret) {
            EXPECT_EQ(turret().target.get(), enemy.get());
            EXPECT_EQ(gunner->getMountedGun().get(), gun.get());
            continue;
        }
        const zv::Ref<zv::Object> fought =
            c.action == zv::actionMelee ? static_cast<zv::MeleeAction&>(*brain().getCurrentAction()).target
                                        : brain().getCurrentAction()->getTarget();
        EXPECT_EQ(fought.get(), enemy.get());
        EXPECT_TRUE(gunner->getMountedGun().isNull()) << "left the gun";
        EXPECT_TRUE(gun->getUser().isNull());
        EXPECT_FLOAT_EQ(brain().getVision().getDistance(), zv::AiConfig().VisionDistance);
    }
}

TEST_F(NpcTurretTest, BurstsRunThreePlusTheVariantModThreeShots) {
    // A gun of bursts from 2 to 5 shots: the burst ends after 2 + the
    // variant of 3 + 1 shots.
    const struct {
        std::uint32_t variant;
        std::int32_t shots;
    } cases[] = {{0, 3}, {1, 4}, {2, 5}, {3, 3}, {7, 4}};
    float x = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        const Vector4 origin(x, 0.0f, 0.0f, 1.0f);
        x += 500.0f;
        man(origin);
        Ref<zv::NPCWeapon> weapon = brain().getWeapon();
        ASSERT_TRUE(weapon.isValid());
        weapon->burstMin = 2;
        weapon->burstMax = 5;
        weapon->setAmmo(1000);
        brain().variantSeed = c.variant;
        Ref<TestCharacter> enemy = enemyAt(Vector4(x - 500.0f, 1.25f, 22.0f, 1.0f));
        // Found (past the scan intervals) and aimed at; then one shot each
        // second until the burst ends (its count back at 0, the aim to take
        // again).
        step(3.0);
        ASSERT_EQ(current(), zv::actionTurret);
        ASSERT_EQ(turret().target.get(), enemy.get());
        std::int32_t fired = 0;
        for (int i = 0; i < 20 && fired < 10; ++i) {
            const std::int32_t before = turret().shots;
            const bool aiming = turret().aimTimer.isRunning();
            step(1.0);
            ASSERT_EQ(current(), zv::actionTurret);
            if (turret().shots == before + 1) {
                ++fired;
            } else if (aiming && turret().shots == 0 && !turret().aimTimer.isRunning()) {
                ++fired;
                break;
            }
        }
        EXPECT_EQ(fired, c.shots);
    }
}

} // namespace
} // namespace chartest
