// Weapons the demo levels show a level designer, read back through the
// level load: the face melting gun's pick-up (a plain static mesh resting on
// the depot's floor) and the ridge's trench soldier carrying a 98k on his
// chest and a laser sight on his head.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "character/CharacterProp.h"
#include "character/NPC.h"
#include "core/LogChannel.h"
#include "core/PerfHUD.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "physics/PhysicsWorld.h"
#include "render/Environment.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/world/gl/BuiltContentFixture.h"
#include "tests/support/LogCapture.h"
#include "tools/content/Units.h"
#include "weapon/LaserNode.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponType.h"
#include "world/ItemObject.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

using zv::Ref;

class DemoWeaponsTest : public worldtest::BuiltContentFixture<testing::Test> {
protected:

    Ref<zv::Level> load(const char* path) {
        Ref<zv::Level> level = zv::createLevel();
        zv::setCurrentLevel(level);
        zv::FileReadStream in(path);
        EXPECT_TRUE(in.isOpen()) << path;
        EXPECT_TRUE(in.isOpen() && level->load(in, false, nullptr)) << path;
        return level;
    }

    static void runPhysics(zv::Level& level, int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            ++zv::worldFrameCount;
            zv::FrameVariable::advance();
            zv::stepPhysics(1.0f / 60.0f);
            zv::fetchPhysicsResults();
            for (zv::Object* object : level.physicsList)
                object->updateFromPhysics();
        }
    }

};

TEST_F(DemoWeaponsTest, TheFaceMeltingGunsPickUpIsAPlainMeshRestingOnTheDepotsFloor) {
    zv::test::LogCapture errors(zv::errorLog);
    Ref<zv::Level> level = load("base/level/demo/depot/depot.hab");
    ASSERT_TRUE(level.isValid());

    Ref<zv::ItemObject> gun = zv::ItemObject::create(28);
    ASSERT_TRUE(gun.isValid());
    EXPECT_EQ(gun->getWeaponType(), zv::weaponFaceMeltingGun);
    EXPECT_FALSE(gun->isMountedGun());
    // Its world mesh is not the view model: no arm, no skinning.
    ASSERT_TRUE(gun->getMeshInstance().isValid());
    const Ref<zv::Mesh> mesh = gun->getMeshInstance()->getHighMesh();
    ASSERT_TRUE(mesh.isValid());
    EXPECT_EQ(mesh->getFileName(), "base/weapon/fmg/fmg_npc.mesh");
    ASSERT_GT(mesh->getChunkCount(), 0u);
    for (std::uint32_t i = 0; i < mesh->getChunkCount(); ++i) {
        const zv::MeshChunk& chunk = mesh->chunk(i);
        EXPECT_EQ(chunk.boneInfluences, 0u) << chunk.name;
        EXPECT_NE(chunk.name, "player_arm");
        ASSERT_TRUE(chunk.material.isValid()) << chunk.name;
        EXPECT_EQ(chunk.material->getFlags() & zv::shaderVertexSkin, 0u) << chunk.name;
    }

    // Laid on the control room's floor, it rests there (a body built off
    // its mesh's bounds once let it fall through the floor).
    const zv::Vector4 before = content::units(zv::Vector4(2 * 12.0f + 9.6f, 0.25f, 1.0f, 1.0f));
    gun->setPosition(before);
    gun->addToLevel();
    runPhysics(*level, 60);
    const zv::Vector4 after = gun->getPosition();
    EXPECT_GT(after.y, 0.0f);
    EXPECT_LT(std::hypot(after.x - before.x, after.z - before.z), content::units(0.3f));
    EXPECT_EQ(errors.text().find("base/weapon/fmg"), std::string::npos) << errors.text();
}

TEST_F(DemoWeaponsTest, TheRidgesTrenchSoldierCarriesA98kAndALaserSight) {
    zv::test::LogCapture errors(zv::errorLog);
    Ref<zv::Level> level = load("base/level/demo/ridge/ridge.hab");
    ASSERT_TRUE(level.isValid());

    auto* soldier = dynamic_cast<zv::NPC*>(level->findObject("ridge_trench_soldier").get());
    ASSERT_NE(soldier, nullptr) << "the ridge has no trench soldier";
    const zv::CharacterProp* rifle = nullptr;
    const zv::CharacterProp* laser = nullptr;
    for (const Ref<zv::CharacterProp>& prop : soldier->props) {
        if (prop->name == "G98K")
            rifle = prop.get();
        if (prop->name == "Laser")
            laser = prop.get();
    }
    ASSERT_NE(rifle, nullptr);
    ASSERT_NE(laser, nullptr);

    // The 98k shows the pick-up's mesh on the chest bone, and drops as that
    // pick-up.
    ASSERT_TRUE(rifle->mesh.isValid());
    EXPECT_EQ(rifle->mesh->getHighMesh()->getFileName(), "base/weapon/98k/98kLOW.mesh");
    EXPECT_NE(rifle->bone, nullptr);
    EXPECT_TRUE(rifle->droppable);
    auto* dropped = dynamic_cast<zv::ItemObject*>(rifle->object.get());
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->getWeaponType(), zv::weaponGewehr98K);
    // Carried, not lying in the level: nobody can pick it up off his chest.
    for (const Ref<zv::Object>& object : level->allObjects)
        EXPECT_NE(object.get(), rifle->object.get());

    // The laser rides the head bone, stays on, and shines its full length
    // from his head once the body is placed.
    ASSERT_TRUE(laser->laser.isValid());
    EXPECT_NE(laser->bone, nullptr);
    EXPECT_FALSE(laser->droppable);
    EXPECT_FALSE(laser->mesh.isValid());
    soldier->updateModel(true);
    const zv::Vector4 start = laser->laser->start, end = laser->laser->end;
    const zv::Vector4 feet = soldier->getPosition();
    EXPECT_LT(std::hypot(start.x - feet.x, start.z - feet.z), 1.0f);
    EXPECT_NEAR((end - start).length(), laser->laser->range, 0.01f);
    EXPECT_EQ(errors.text().find("prop"), std::string::npos) << errors.text();
}

} // namespace

namespace {

// A mounted gun's barrel winds its look lag down at the gun file's rates: a
// file without them leaves the barrel, the ruler's marker and the shot where
// the gun was taken, whatever the player does.
TEST_F(DemoWeaponsTest, EveryMountedGunsFileLetsItsBarrelFollowTheView) {
    for (zv::WeaponType type : {zv::weaponCannon, zv::weaponArtillery, zv::weaponTrenchRocket}) {
        SCOPED_TRACE(static_cast<int>(type));
        zv::clearWeaponDescCache();
        Ref<zv::WeaponDesc> desc = zv::getWeaponDescForType(type);
        ASSERT_TRUE(desc.isValid());
        float elevation = 0.0f, traverse = 0.0f;
        desc->base.readFloatPair("mountedLookLagDecay", elevation, traverse);
        EXPECT_GT(elevation, 0.0f);
        EXPECT_GT(traverse, 0.0f);
    }
}

} // namespace
