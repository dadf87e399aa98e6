// The built world measures in feet, the unit the game's own numbers are in
// (its gravity, a character's default paces, a pick-up's reach): read back
// through the game's readers and turned into metres, the people, their paces
// and the depot's crates, doors and rooms have a man's proportions, and the
// sprites of a bullet's sparks and a portal's haze their own sizes.

#include <gtest/gtest.h>

#include <string>

#include "anim/Mesh.h"
#include "character/GuyDesc.h"
#include "core/Stream.h"
#include "effects/PSystem.h"
#include "physics/PhysicsWorld.h"
#include "tests/world/gl/BuiltContentFixture.h"
#include "world/Level.h"
#include "world/MeshObject.h"
#include "world/RoomObject.h"
#include "world/World.h"

namespace {

using zv::Ref;

constexpr float feetPerMetre = 3.2808399f;

float metres(float feet) {
    return feet / feetPerMetre;
}

class ContentScaleTest : public worldtest::BuiltContentFixture<testing::Test> {};

TEST_F(ContentScaleTest, AWorldUnitIsAFoot) {
    // The player and a soldier: a man's height, a man's walk and run, and a
    // jump that clears about a metre under the world's gravity.
    for (const char* path : {"base/character/player.guy", "base/character/soldier.guy"}) {
        SCOPED_TRACE(path);
        zv::clearGuyCache();
        Ref<zv::GuyDesc> guy = zv::getGuyDesc(path);
        ASSERT_TRUE(guy.isValid());
        const float height = metres(guy->boundsMax.y - guy->boundsMin.y);
        EXPECT_GE(height, 1.6f);
        EXPECT_LE(height, 2.0f);
        const float walk = metres(guy->description.walkSpeed);
        EXPECT_GE(walk, 1.0f);
        EXPECT_LE(walk, 2.5f);
        const float run = metres(guy->description.runSpeed);
        EXPECT_GE(run, 3.0f);
        EXPECT_LE(run, 8.0f);
    }
    {
        Ref<zv::GuyDesc> player = zv::getGuyDesc("base/character/player.guy");
        ASSERT_TRUE(player.isValid());
        const float v = player->description.jumpSpeed, g = -zv::physicsSettings.gravityY;
        ASSERT_GT(g, 0.0f);
        const float jump = metres(v * v / (2 * g));
        EXPECT_GE(jump, 0.7f);
        EXPECT_LE(jump, 1.3f);
    }
    zv::clearGuyCache();

    // The body every character wears stands as tall as its bounds.
    {
        Ref<zv::Mesh> body = zv::Mesh::load("base/character/character.mesh", false);
        ASSERT_TRUE(body.isValid());
        const float height = metres(body->getBoundsMax().y - body->getBoundsMin().y);
        EXPECT_GE(height, 1.5f);
        EXPECT_LE(height, 2.0f);
    }

    // The depot: its crates about a metre, its door a man's door, its rooms
    // a storey high.
    Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    {
        zv::FileReadStream in("base/level/demo/depot/depot.hab");
        ASSERT_TRUE(in.isOpen());
        ASSERT_TRUE(level->load(in, false, nullptr));
    }
    int crates = 0;
    for (const Ref<zv::Object>& object : level->allObjects) {
        const auto* prop = dynamic_cast<const zv::MeshObject*>(object.get());
        if (prop == nullptr || prop->getMeshSet().high.isNull() ||
            prop->getMeshSet().high->getFileName() != "base/props/crate.mesh")
            continue;
        ++crates;
        const zv::Mesh& crate = *prop->getMeshSet().high;
        for (float side : {crate.getBoundsMax().x - crate.getBoundsMin().x,
                           crate.getBoundsMax().y - crate.getBoundsMin().y}) {
            EXPECT_GE(metres(side), 0.6f) << object->getName();
            EXPECT_LE(metres(side), 1.4f) << object->getName();
        }
    }
    EXPECT_GT(crates, 0);

    const auto* door = dynamic_cast<const zv::MeshObject*>(level->findObject("depot_door").get());
    ASSERT_NE(door, nullptr);
    ASSERT_TRUE(door->getMeshSet().high.isValid());
    const zv::Mesh& leaf = *door->getMeshSet().high;
    const float doorHeight = metres(leaf.getBoundsMax().y - leaf.getBoundsMin().y);
    EXPECT_GE(doorHeight, 2.0f);
    EXPECT_LE(doorHeight, 3.0f);

    // Particle sprites: a spark a few centimetres across, the portal's haze
    // more than a metre.
    const struct {
        const char* path;
        float least, most;
    } sprites[] = {{"base/particle/impact/sparks.part", 0.03f, 0.12f},
                   {"base/particle/portal/openhaze.part", 0.6f, 2.4f}};
    for (const auto& sprite : sprites) {
        const Ref<zv::PSystem> system = zv::PSystem::load(sprite.path, false);
        ASSERT_TRUE(system.isValid()) << sprite.path;
        EXPECT_GE(metres(system->Size), sprite.least) << sprite.path;
        EXPECT_LE(metres(system->Size), sprite.most) << sprite.path;
    }

    ASSERT_FALSE(level->rooms.empty());
    for (const Ref<zv::RoomObject>& room : level->rooms) {
        ASSERT_TRUE(room.isValid());
        const float storey = metres(room->boundsMax.y - room->boundsMin.y);
        EXPECT_GE(storey, 2.5f) << room->getName();
        EXPECT_LE(storey, 6.0f) << room->getName();
    }
}

} // namespace
