// The world's visible sets over a real level: room objects and world objects
// fed to the culling passes, and the "world.dumpvis" dump.

#include "world/WorldVisibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "WorldFixture.h"
#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "core/ConsoleVariable.h"
#include "effects/Impacts.h"
#include "effects/PSystem.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "tests/support/TestFolder.h"
#include "weapon/LaserNode.h"
#include "world/RoomObject.h"
#include "world/World.h"

namespace zv {
// A water surface, as far as the sets ask: its height. The program links
// the game's own water surface, whose constructor would be taken for this
// one's if this one had a constructor to emit: it has none (no member
// initialisers), and each test sets the height it uses.
class WaterSurface {
public:
    float height;
};
} // namespace zv

namespace {

using worldtest::LevelFixture;
using worldtest::TestObject;

// An object that draws one mesh.
class MeshThing : public TestObject {
public:
    MeshThing() {
        zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
        mesh->chunk(0).vertexCount = 36;
        mesh->setName("crate.msh");
        instance = zv::MeshInstance::create(mesh, {});
    }
    void addToVisibleSet(zv::VisibleSet& set) override { set.meshes.append(instance.get()); }
    zv::Ref<zv::MeshInstance> instance;
};

// An object that draws a water surface.
class WaterThing : public TestObject {
public:
    void addToVisibleSet(zv::VisibleSet& set) override { set.waters.append(&water); }
    zv::WaterSurface water;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class WorldVisibilityTest : public LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        zv::initWorld();
        // A camera at (10, 2.5, 40) looking down -z with a 90 degree view.
        zv::Matrix4 projection, camera, view;
        zv::buildPerspectiveMatrix(projection, 90.0, 1.0, 0.5, 1000.0);
        camera.setTranslation({10, 2.5f, 40});
        view = camera;
        ASSERT_TRUE(view.inverse());
        frustum.setFromView(projection, view, &camera);
        zv::setCameraPosition(zv::Vector4(10, 2.5f, 40, 1));
    }
    void TearDown() override {
        zv::clearWorldVisibleSets();
        LevelFixture::TearDown();
    }
    zv::Ref<zv::RoomObject> addRoom(float x, float z, float size) {
        zv::Ref<zv::RoomObject> room = worldtest::adopt(new zv::RoomObject);
        room->boundsMin = zv::Vector4(x, 0, z, 0);
        room->boundsMax = zv::Vector4(x + size, 5, z + size, 0);
        room->centre = zv::Vector4(x + size / 2, 2.5f, z + size / 2, 1);
        room->radius = size;
        room->setRoom(zv::Ref<zv::Room>(new zv::Room));
        room->addToLevel();
        return room;
    }
    zv::frustum frustum;
};

TEST_F(WorldVisibilityTest, AnObjectInTwoRoomsIsDrawnOnce) {
    zv::Ref<zv::RoomObject> a = addRoom(0, 0, 10), b = addRoom(10, 0, 10);
    zv::Ref<MeshThing> thing = worldtest::adopt(new MeshThing);
    thing->centre = zv::Vector4(10, 2.5f, 5, 1);
    thing->addToLevel();
    a->insertObject(thing);
    b->insertObject(thing);
    ASSERT_EQ(a->drawnObjects.size(), 1u);
    zv::gatherWorldVisibleSets(frustum, true, false);
    ASSERT_EQ(zv::visibleSet.meshes.size(), 1u);
    EXPECT_EQ(zv::visibleSet.meshes[0], thing->instance.get());
    EXPECT_GT(thing->getVisibility(), 0);
    EXPECT_GT(a->getVisibility(), 0);
    EXPECT_TRUE(zv::getCameraRoom().isNull()); // the eye is in no room

    // Leaving the rooms takes it off the culling lists.
    zv::clearWorldVisibleSets();
    thing->leaveRooms();
    EXPECT_EQ(a->drawnObjects.size(), 0u);
    EXPECT_EQ(b->farDrawnObjects.size(), 0u);
    zv::gatherWorldVisibleSets(frustum, true, false);
    EXPECT_EQ(zv::visibleSet.meshes.size(), 0u);
    thing->removeFromLevel();
}

// While the renderer's unseen start frames are to be drawn, the visible and
// shadow sets hold the whole level, so that what comes into view later has
// been drawn once: a room behind the eye with its mesh, each once however
// many rooms list it; afterwards only what is in view.
TEST_F(WorldVisibilityTest, TheUnseenStartFramesSeeTheWholeLevel) {
    // The eye at z = 40 looks down -z: one room ahead, one behind it.
    zv::Ref<zv::RoomObject> ahead = addRoom(0, 0, 10), behind = addRoom(0, 60, 10);
    zv::Ref<MeshThing> seen = worldtest::adopt(new MeshThing), unseen = worldtest::adopt(new MeshThing);
    seen->centre = zv::Vector4(5, 2.5f, 5, 1);
    unseen->centre = zv::Vector4(5, 2.5f, 65, 1);
    for (MeshThing* thing : {seen.get(), unseen.get()})
        thing->addToLevel();
    ahead->insertObject(seen);
    behind->insertObject(unseen);
    behind->insertObject(seen);
    // A set's meshes in address order (the set sorts them its own way).
    const auto meshes = [](const zv::VisibleSet& set) {
        std::vector<const zv::MeshInstance*> list(set.meshes.begin(), set.meshes.end());
        std::sort(list.begin(), list.end());
        return list;
    };
    std::vector<const zv::MeshInstance*> both{seen->instance.get(), unseen->instance.get()};
    std::sort(both.begin(), both.end());

    zv::gatherWorldVisibleSets(frustum, true, true);
    EXPECT_EQ(meshes(zv::visibleSet), both);
    EXPECT_EQ(meshes(zv::shadowSet), both);
    EXPECT_GT(unseen->getVisibility(), 0);
    EXPECT_GT(behind->getVisibility(), 0);

    zv::clearWorldVisibleSets();
    zv::gatherWorldVisibleSets(frustum, true, false);
    EXPECT_EQ(meshes(zv::visibleSet), (std::vector<const zv::MeshInstance*>{seen->instance.get()}));
    for (MeshThing* thing : {seen.get(), unseen.get()})
        thing->removeFromLevel();
}

// While the unseen start frames are due, the visible set also holds a laser
// beam with its sheath through the eye, from a foot ahead of it (the eye at
// z 40 looks down -z), whose glare reaches the eye; afterwards none.
TEST_F(WorldVisibilityTest, TheUnseenStartFramesShineALaserIntoTheEye) {
    const zv::Vector4 eye(10, 2.5f, 40, 1), back(0, 0, 1, 0);
    zv::gatherWorldVisibleSets(frustum, true, true);
    ASSERT_EQ(zv::visibleSet.renderNodes.size(), 1u);
    const auto* laser = dynamic_cast<const zv::LaserNode*>(zv::visibleSet.renderNodes[0]);
    ASSERT_NE(laser, nullptr);
    EXPECT_NEAR(laser->start.z, 39.0f, 1e-4f);
    EXPECT_NEAR(laser->end.z, 41.0f, 1e-4f);
    for (const zv::Vector4* end : {&laser->start, &laser->end}) {
        EXPECT_NEAR(end->x, 10.0f, 1e-4f);
        EXPECT_NEAR(end->y, 2.5f, 1e-4f);
    }
    EXPECT_GT(laser->speckleWidth, 0.0f);
    EXPECT_GT(laser->glareFor(eye, back), 0.0f);

    zv::clearWorldVisibleSets();
    zv::gatherWorldVisibleSets(frustum, true, false);
    EXPECT_EQ(zv::visibleSet.renderNodes.size(), 0u);
}

// While the unseen start frames are due, the visible set also holds one
// system of every kind of particle system loaded, each with one live
// particle ahead of the eye, far enough for its sprites to be small (at
// least 6 units, 16 sizes here): the bullet holes' kind in the impact-decal
// list, where the game's holes are drawn from, its square facing the eye,
// the others in the particle list. Afterwards none of them.
TEST_F(WorldVisibilityTest, TheUnseenStartFramesHoldEveryKindOfParticleSystem) {
    namespace pm = zv::pmaterial;
    using zv::PSystem;
    const zv::Ref<PSystem> spark = PSystem::parse("Count 4 Size 0.25 BlendAdd", "base/particle/spark.part", true);
    pm::decalSystems[pm::decalDirt] =
        PSystem::parse("Count 8 FlatSprite Size 2 GenerationRate -1 BlendAlpha", "base/particle/hole.part", true);
    const std::string hole = pm::decalSystems[pm::decalDirt]->name;
    ASSERT_EQ(zv::particleCacheSize(), 2u);
    // The set's impact-decal systems with a live particle.
    const auto liveDecals = [] {
        std::vector<const PSystem*> live;
        for (const PSystem* system : zv::visibleSet.impactDecalSystems)
            if (system && system->alive != 0)
                live.push_back(system);
        return live;
    };

    zv::gatherWorldVisibleSets(frustum, true, true);
    ASSERT_EQ(zv::visibleSet.particleSystems.size(), 1u);
    const PSystem& sparks = *zv::visibleSet.particleSystems[0].system;
    EXPECT_EQ(sparks.name, "base/particle/spark.part");
    EXPECT_NE(&sparks, spark.get()) << "a clone, not a system of the game's";
    ASSERT_EQ(sparks.alive, 1u);
    ASSERT_TRUE(sparks.isLive(0));
    EXPECT_NEAR(sparks.positions[0].x, 10.0f, 1e-4f);
    EXPECT_NEAR(sparks.positions[0].y, 2.5f, 1e-4f);
    EXPECT_NEAR(sparks.positions[0].z, 34.0f, 1e-4f) << "6 units ahead, not 16 x 0.25";
    const std::vector<const PSystem*> decals = liveDecals();
    ASSERT_EQ(decals.size(), 1u);
    EXPECT_EQ(decals[0]->name, hole);
    EXPECT_NE(decals[0], pm::decalSystems[pm::decalDirt].get());
    ASSERT_TRUE(decals[0]->corners.exists());
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (const zv::Vector3& corner : decals[0]->corners[0].corner) {
        EXPECT_NEAR(corner.z, 8.0f, 1e-4f) << "16 x 2 units ahead";
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
        bottom = std::min(bottom, corner.y);
        top = std::max(top, corner.y);
    }
    EXPECT_NEAR(left, 9.0f, 1e-4f);
    EXPECT_NEAR(right, 11.0f, 1e-4f);
    EXPECT_NEAR(bottom, 1.5f, 1e-4f);
    EXPECT_NEAR(top, 3.5f, 1e-4f);

    zv::clearWorldVisibleSets();
    zv::gatherWorldVisibleSets(frustum, true, false);
    EXPECT_TRUE(zv::visibleSet.particleSystems.empty());
    EXPECT_TRUE(liveDecals().empty());
    pm::decalSystems[pm::decalDirt] = zv::Ref<PSystem>();
    zv::clearParticleCache();
}

TEST_F(WorldVisibilityTest, DumpVisWritesTheThreeFilesOnce) {
    zv::test::TestFolder folder("world-dumpvis", true);
    zv::Ref<zv::RoomObject> a = addRoom(0, 0, 10);
    zv::Ref<MeshThing> thing = worldtest::adopt(new MeshThing);
    thing->centre = zv::Vector4(5, 2.5f, 5, 1);
    thing->addToLevel();
    a->insertObject(thing);

    zv::ConsoleVariableBase* dump = zv::findConsoleVariable("world.dumpvis");
    ASSERT_NE(dump, nullptr);
    ASSERT_NE(zv::findConsoleVariable("render.sort.trees"), nullptr);
    dump->setFromString("1");
    zv::gatherWorldVisibleSets(frustum, true, false);
    EXPECT_FALSE(std::filesystem::exists("visibleSet.txt"));
    zv::dumpWorldVisibleSets();
    EXPECT_FALSE(zv::dumpVisibleSets);
    EXPECT_EQ(readAll("visibleSet.txt"), "Meshes:1\n\n(12 tris) crate.msh\n------------------------\n"
                                         "12 triangles total\n\n\nWaters: 0\nLights: 0\n");
    EXPECT_EQ(readAll("reflectedSet.txt"), "Meshes:0\n\n------------------------\n"
                                           "0 triangles total\n\n\nWaters: 0\nLights: 0\n");
    EXPECT_TRUE(std::filesystem::exists("shadowSet.txt"));

    // The next frame writes nothing.
    std::filesystem::remove("visibleSet.txt");
    zv::clearWorldVisibleSets();
    zv::gatherWorldVisibleSets(frustum, true, false);
    zv::dumpWorldVisibleSets();
    EXPECT_FALSE(std::filesystem::exists("visibleSet.txt"));
    thing->removeFromLevel();
}

// The reflected set is gathered with the view mirrored in the nearest water
// that reflects: what hangs high above the camera shows only there.
TEST_F(WorldVisibilityTest, TheReflectedSetSeesTheMirroredView) {
    // Four rooms make the grid that finds the camera's room.
    zv::Ref<zv::RoomObject> hall = addRoom(-50, -50, 100);
    addRoom(50, -50, 100);
    addRoom(-50, 50, 100);
    addRoom(50, 50, 100);
    hall->radius = 400.0f;
    level->buildRoomGrid();
    zv::Ref<WaterThing> pool = worldtest::adopt(new WaterThing);
    pool->water.height = 50.0f;
    pool->centre = zv::Vector4(10, 0, 20, 1);
    zv::Ref<MeshThing> high = worldtest::adopt(new MeshThing), ahead = worldtest::adopt(new MeshThing);
    high->centre = zv::Vector4(10, 97.5f, 5, 1); // the mirrored eye's height
    ahead->centre = zv::Vector4(10, 2.5f, 5, 1);
    for (zv::Object* o : {static_cast<zv::Object*>(pool.get()), static_cast<zv::Object*>(high.get()),
                          static_cast<zv::Object*>(ahead.get())}) {
        o->addToLevel();
        hall->insertObject(o->getHandle());
    }
    zv::VisibleSetQueries queries;
    queries.waterDistance = [](const zv::WaterSurface& w, const zv::Vector4& p) {
        return zv::Vector4(0, w.height - p.y, 0, 0);
    };
    queries.waterReflects = [](const zv::WaterSurface&) { return true; };
    queries.waterHeight = [](const zv::WaterSurface& w) { return w.height; };
    zv::setVisibleSetQueries(queries);

    zv::gatherWorldVisibleSets(frustum, true, false);
    EXPECT_TRUE(zv::getCameraRoom() == hall->getRoom());
    EXPECT_EQ(zv::visibleSet.nearestWater, &pool->water);
    ASSERT_EQ(zv::visibleSet.meshes.size(), 1u);
    EXPECT_EQ(zv::visibleSet.meshes[0], ahead->instance.get());
    ASSERT_EQ(zv::reflectedSet.meshes.size(), 1u);
    EXPECT_EQ(zv::reflectedSet.meshes[0], high->instance.get());

    // Water that does not reflect leaves the reflected set empty.
    zv::clearWorldVisibleSets();
    queries.waterReflects = [](const zv::WaterSurface&) { return false; };
    zv::setVisibleSetQueries(queries);
    zv::gatherWorldVisibleSets(frustum, true, false);
    EXPECT_EQ(zv::reflectedSet.meshes.size(), 0u);
    zv::setVisibleSetQueries({});
    for (zv::Object* o : {static_cast<zv::Object*>(pool.get()), static_cast<zv::Object*>(high.get()),
                          static_cast<zv::Object*>(ahead.get())})
        o->removeFromLevel();
}

} // namespace
