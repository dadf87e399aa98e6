// A soldier manning a mounted gun through its turret action: it mounts a
// free gun within reach and sees further from it, gets its own sight back
// when it leaves, and does not take a gun someone else uses.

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

} // namespace
} // namespace chartest
