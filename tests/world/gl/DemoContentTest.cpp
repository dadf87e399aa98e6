// The demo levels the content builder writes into the build's base/: each
// loads the environment it names with every map, and its crates and barrels
// are dynamic mesh objects placed asleep, so that they stay where they were
// put until something touches them; its loose pick-ups lie on the floor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "core/LogChannel.h"
#include "core/PerfHUD.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "physics/PhysicsWorld.h"
#include "render/Environment.h"
#include "render/ImageResource.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/world/gl/BuiltContentFixture.h"
#include "tests/support/LogCapture.h"
#include "tools/content/Units.h"
#include "ai/PathFinder.h"
#include "world/ItemObject.h"
#include "world/Level.h"
#include "world/MeshObject.h"
#include "world/World.h"

namespace {

using zv::Ref;

struct DemoLevel {
    const char* path;
    const char* environment;
    int crates;
    int barrels;
};

const DemoLevel demoLevels[] = {
    {"base/level/demo/depot/depot.hab", "base/sky/dusk/environment.env", 6, 5},
    {"base/level/demo/ridge/ridge.hab", "base/sky/clear/environment.env", 9, 2},
    {"base/level/TannenbergDEF/TannenbergDEF.hab", "base/sky/dusk/environment.env", 2, 2},
};

void PrintTo(const DemoLevel& demo, std::ostream* out) {
    *out << demo.path;
}

class DemoContentTest : public worldtest::BuiltContentFixture<testing::TestWithParam<DemoLevel>> {
protected:

};

TEST_P(DemoContentTest, LoadsItsEnvironmentAndRestingProps) {
    const DemoLevel& demo = GetParam();
    zv::test::LogCapture errors(zv::errorLog);
    Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    {
        zv::FileReadStream in(demo.path);
        ASSERT_TRUE(in.isOpen()) << demo.path;
        ASSERT_TRUE(level->load(in, false, nullptr));
    }

    EXPECT_EQ(level->environmentName, demo.environment);
    ASSERT_TRUE(level->environment.isValid());
    const zv::Environment& environment = *level->environment;
    EXPECT_EQ(environment.name, demo.environment);
    EXPECT_TRUE(environment.skyBox.isValid());
    EXPECT_TRUE(environment.lightDIM.isValid());
    EXPECT_TRUE(environment.shadowDIM.isValid());
    // The skin maps are the level's own, not the fallback to the plain ones.
    EXPECT_TRUE(environment.skinLightDIM.isValid());
    EXPECT_NE(environment.skinLightDIM, environment.lightDIM);
    EXPECT_NE(environment.skinShadowDIM, environment.shadowDIM);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(environment.lightSIMs[i].isValid()) << i;
        EXPECT_TRUE(environment.shadowSIMs[i].isValid()) << i;
    }
    // The sun lights from above, and the lit sky is brighter than the shade.
    EXPECT_LT(environment.lightDirection.y, 0.0f);
    const float* lit = environment.averageLightColor;
    const float* shade = environment.averageShadowColor;
    EXPECT_GT(lit[0] + lit[1] + lit[2], shade[0] + shade[1] + shade[2]);
    EXPECT_GT(shade[0] + shade[1] + shade[2], 0.0f);

    std::vector<zv::MeshObject*> props;
    int crates = 0, barrels = 0;
    for (const Ref<zv::Object>& object : level->allObjects)
        if (object.isValid() && object->getKind() == zv::MeshObject::kind) {
            auto* prop = dynamic_cast<zv::MeshObject*>(object.get());
            ASSERT_NE(prop, nullptr);
            const std::string mesh = prop->getMeshSet().high->getFileName();
            crates += mesh == "base/props/crate.mesh";
            barrels += mesh == "base/props/barrel.mesh";
            ASSERT_TRUE(prop->getPhysicsNode().isValid());
            EXPECT_TRUE(prop->getPhysicsNode()->isDynamic()) << mesh;
            props.push_back(prop);
        }
    EXPECT_EQ(crates, demo.crates);
    EXPECT_EQ(barrels, demo.barrels);
    // The loose pick-ups lie on the ground too: guns whose grip is their
    // origin hang their barrels and stocks below it, and one begun inside
    // the floor would be pushed through it or thrown up by the first step.
    std::size_t items = 0;
    for (const Ref<zv::Object>& object : level->allObjects)
        if (auto* item = dynamic_cast<zv::ItemObject*>(object.get()); item && !item->isMountedGun()) {
            props.push_back(item);
            ++items;
        }
    EXPECT_GT(items, 0u);

    // A second of world frames: the rooms' collision holds every prop and
    // pick-up where it was placed. Boxes settle a little on the rooms' large
    // floor triangles, so the check is that none falls through the floor,
    // jumps out of it or leaves its place.
    std::vector<zv::Vector4> before;
    for (zv::MeshObject* prop : props)
        before.push_back(prop->getPosition());
    for (int frame = 0; frame < 60; ++frame) {
        ++zv::worldFrameCount;
        zv::FrameVariable::advance();
        zv::stepPhysics(1.0f / 60.0f);
        zv::fetchPhysicsResults();
        for (zv::Object* object : level->physicsList)
            object->updateFromPhysics();
    }
    for (std::size_t i = 0; i < props.size(); ++i) {
        const zv::Vector4 after = props[i]->getPosition();
        // The crate over the ridge's pond is placed awake to fall into it.
        if (std::hypot(before[i].x - content::units(16.0f), before[i].z - content::units(9.0f)) < content::units(0.5f))
            continue;
        const std::string name = props[i]->getName() + " (" + props[i]->getMeshSet().high->getFileName() + ")";
        EXPECT_GT(after.y, before[i].y - content::units(0.3f)) << name << " fell through the floor";
        EXPECT_LT(after.y, before[i].y + content::units(0.05f)) << name << " was thrown up";
        EXPECT_LT(std::hypot(after.x - before[i].x, after.z - before[i].z), content::units(1.0f))
            << name << " left its place";
    }
    // Reading the level's message table is announced on the error channel by
    // design; it is a notice, nothing else may be there.
    std::string text = errors.text();
    const std::string notice = std::string("LOADING MESSAGE TRANSLATION: \"") +
                               std::filesystem::path(demo.path).replace_extension(".csv").string() + "\"\n";
    if (const std::size_t at = text.find(notice); at != std::string::npos)
        text.erase(at, notice.size());
    EXPECT_EQ(text, "");
}

// Read and written ten times in a row, a level gives the same bytes every
// time: the bytes the content builder wrote. The destruction layer runs, as
// its objects are left out of a level read without it.
TEST_P(DemoContentTest, ReadAndWrittenTenTimesGivesTheSameBytes) {
    const DemoLevel& demo = GetParam();
    zv::shutdownPhysics();
    const std::uint32_t apexLevel = zv::apexLevel;
    zv::apexLevel = 2;
    ASSERT_TRUE(zv::initPhysics());
    zv::ByteArray bytes;
    {
        zv::FileReadStream in(demo.path);
        ASSERT_TRUE(in.isOpen()) << demo.path;
        bytes.resize(static_cast<std::size_t>(in.size()));
        ASSERT_EQ(in.read(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    }
    const zv::ByteArray file = bytes;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        Ref<zv::Level> level = zv::createLevel();
        zv::setCurrentLevel(level);
        zv::MemReadStream in(&bytes);
        ASSERT_TRUE(level->load(in, false, nullptr));
        zv::ByteArray written;
        zv::MemWriteStream out(&written);
        EXPECT_TRUE(level->write(out, false));
        level = {};
        zv::unloadLevel(false);
        EXPECT_EQ(written, file);
        bytes = written;
    }
    zv::unloadLevel(false);
    zv::shutdownPhysics();
    zv::apexLevel = apexLevel;
}

// The level carries the path grid the content builder baked: the player
// starts on free ground, every crate and barrel stands in the way, and an
// agent's path from the start reaches the level's far corner around what
// stands between.
TEST_P(DemoContentTest, CarriesABakedPathGrid) {
    const DemoLevel& demo = GetParam();
    Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    {
        zv::FileReadStream in(demo.path);
        ASSERT_TRUE(in.isOpen()) << demo.path;
        ASSERT_TRUE(level->load(in, false, nullptr));
    }
    ASSERT_TRUE(level->pathFinder.isValid());
    zv::PathFinder& grid = *level->pathFinder;
    std::string map;
    for (std::int32_t z = grid.heightBlocks * 16 - 1; z >= 0; --z) {
        for (std::int32_t x = 0; x < grid.widthBlocks * 16; ++x) {
            const std::uint8_t f = *grid.getCellFlags(zv::PathCoord{x, z});
            map += f & 1 ? '#' : f & 2 ? 'o' : f & 4 ? '~' : f & 0x20 ? ',' : '.';
        }
        map += '\n';
    }
    const zv::Object* start = nullptr;
    for (const Ref<zv::Object>& object : level->allObjects) {
        if (object.isNull())
            continue;
        if (object->getKind() == zv::playerObjectKind)
            start = object.get();
        const auto* prop = dynamic_cast<const zv::MeshObject*>(object.get());
        const std::string mesh = prop && prop->getMeshSet().high.isValid() ? prop->getMeshSet().high->getFileName() : "";
        if (mesh == "base/props/crate.mesh" || mesh == "base/props/barrel.mesh") {
            const std::uint8_t* f = grid.getCellFlags(object->getPosition());
            ASSERT_NE(f, nullptr);
            EXPECT_NE(*f & (zv::pathSolid | zv::pathLowCover), 0)
                << object->getName() << " at " << object->getPosition().x << " " << object->getPosition().z;
        }
    }
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(grid.isFree(grid.toCell(start->getPosition()))) << map;
    zv::Array<zv::PathCoord> path;
    zv::PathCoord far = grid.toCell(start->getPosition());
    // The free cell farthest from the start that a search reaches.
    for (std::int32_t z = 0; z < grid.heightBlocks * 16; ++z)
        for (std::int32_t x = 0; x < grid.widthBlocks * 16; ++x)
            if (grid.isFree({x, z}) && std::abs(x - grid.toCell(start->getPosition()).x) +
                                               std::abs(z - grid.toCell(start->getPosition()).z) >
                                           std::abs(far.x - grid.toCell(start->getPosition()).x) +
                                               std::abs(far.z - grid.toCell(start->getPosition()).z))
                far = {x, z};
    EXPECT_TRUE(grid.findPath(grid.toCell(start->getPosition()), far, &path, nullptr, nullptr, nullptr)) << map;
}

INSTANTIATE_TEST_SUITE_P(BuiltLevels, DemoContentTest, testing::ValuesIn(demoLevels),
                         [](const testing::TestParamInfo<DemoLevel>& info) {
                             return std::string(info.index == 0   ? "Depot"
                                                : info.index == 1 ? "Ridge"
                                                                  : "Village");
                         });


// The ridge's road runs beside its pond: its setts are stone-coloured, no
// channel far above the others, so that the road does not read as more
// water (nor as more grass) beside it.
TEST(DemoDecalTextureTest, TheRoadsSettsAreStoneColouredNotWaterBlue) {
    const std::filesystem::path path = std::filesystem::path(CINDERVALE_BUILD_DIR) / "base/decals/road.tga";
    zv::FileReadStream in(path.string());
    zv::ImageResource road;
    ASSERT_TRUE(in.isOpen() && road.readTGA(in)) << path;
    double sum[3] = {0.0, 0.0, 0.0};
    for (std::uint32_t y = 0; y < road.getHeight(); ++y)
        for (std::uint32_t x = 0; x < road.getWidth(); ++x) {
            float r = 0, g = 0, b = 0;
            road.samplePixel(x, y, r, g, b);
            sum[0] += r;
            sum[1] += g;
            sum[2] += b;
        }
    const double top = std::max({sum[0], sum[1], sum[2]}), bottom = std::min({sum[0], sum[1], sum[2]});
    EXPECT_LT(top - bottom, 0.2 * top) << "mean setts " << sum[0] << " " << sum[1] << " " << sum[2];
}

} // namespace
