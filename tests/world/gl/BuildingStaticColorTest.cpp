// Buildings whose blocks carry baked static colours: a block chunk whose
// "staticColor0" values are read whole has its material lit by them; values
// that no longer fit the mesh leave the material as it was. Materials choose
// their programs against the GL driver, with the build's shaders.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/Stream.h"
#include "render/IlluminationEnvironment.h"
#include "render/Material.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "tests/anim/MeshFixtures.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestFolder.h"
#include "tests/world/PhysicsLevelFixture.h"
#include "world/BuildingObject.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace {

using zv::BuildingObject;

class BuildingStaticColorTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        std::filesystem::create_directories(folder.path("base/shaders"));
        std::filesystem::copy(std::string(CINDERVALE_BUILD_DIR) + "/base/shaders", folder.path("base/shaders"));
        const zv::ByteArray cube = zv::test::meshBytes(*zv::test::cubeMesh(1.0f));
        for (const char* block : {"lit", "moved"}) {
            const std::string name = std::string("base/block/") + block;
            folder.write(name + ".mesh", std::string(cube.begin(), cube.end()));
            folder.write(name + ".rig", "MChunk box " + name + ".mat\n");
            folder.write(name + ".mat", "PhongEnvironment { }\n");
        }
        // A cube whose normals point out through its corners, for the bake.
        zv::Ref<zv::Mesh> rounded = zv::test::cubeMesh(1.0f);
        zv::MeshChunk& corners = rounded->chunk(0);
        std::vector<float> normals(corners.positions, corners.positions + 24);
        for (float& n : normals)
            n /= std::sqrt(3.0f);
        corners.normals = zv::test::newArray(normals);
        const zv::ByteArray roundedBytes = zv::test::meshBytes(*rounded);
        folder.write("base/block/baked.mesh", std::string(roundedBytes.begin(), roundedBytes.end()));
        folder.write("base/block/baked.rig", "MChunk box base/block/baked.mat\n");
        folder.write("base/block/baked.mat", "PhongEnvironment { }\n");
        folder.write("base/texturelib/default_mtl.mat", "MadeOf Wood\n");
        zv::Mesh::clearCache();
        zv::clearMaterialCache();
        PhysicsLevelFixture::SetUp();
    }
    void TearDown() override {
        PhysicsLevelFixture::TearDown();
        zv::Mesh::clearCache();
        zv::Material::unbindAll();
        zv::clearMaterialCache();
        zv::clearTextureCache();
        zv::clearShaderCaches();
        zv::forgetBoundTextures();
    }

    // A current-version building of one block of the mesh, whose one chunk
    // has its vertex colours and `baked` static colour values.
    static zv::ByteArray record(const std::string& mesh, std::uint32_t baked) {
        zv::Ref<BuildingObject> empty = worldtest::adopt(new BuildingObject);
        empty->finish(zv::Matrix4());
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(zv::levelFileVersion);
        empty->PhysicsObject::writeLevel(out);
        const zv::Matrix4 identity;
        out.write(identity.M, sizeof identity.M);
        zv::writeValue(out, 7.0f);
        zv::writeValue(out, 1.0f);
        zv::writeValue(out, std::uint16_t(2));
        zv::writeValue(out, std::uint16_t(0));
        zv::writeValue(out, std::uint16_t(1));
        for (std::int16_t cellOrTurn : {0, 0, 0})
            zv::writeValue(out, cellOrTurn);
        zv::writeValue(out, 7.0f);
        zv::writeString(out, mesh);
        zv::writeValue(out, std::uint16_t(1));
        // The cube's eight vertices: three colour components each.
        zv::writeValue(out, std::uint32_t(24));
        for (int i = 0; i < 24; ++i)
            zv::writeValue(out, 1.0f);
        zv::writeValue(out, baked);
        for (std::uint32_t i = 0; i < baked; ++i)
            zv::writeValue(out, 0.5f);
        return bytes;
    }
    static zv::EnvironmentIlluminationModel* environmentOf(const std::string& material) {
        zv::Ref<zv::Material> m = zv::loadMaterial(material, true);
        return m.isValid() ? dynamic_cast<zv::EnvironmentIlluminationModel*>(m->getChannel(zv::channelEnvironment))
                           : nullptr;
    }

    zv::test::GLTestContext context;
    zv::test::TestFolder folder{"buildingcolor", true};
};

TEST_F(BuildingStaticColorTest, BakedColoursReadWholeLightTheBlocksMaterial) {
    struct Case {
        const char* block;
        std::uint32_t baked; // four per vertex fit the cube
        bool switched;
    } cases[] = {{"lit", 32, true}, {"moved", 28, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        const std::string name = std::string("base/block/") + c.block;
        zv::ByteArray bytes = record(name + ".mesh", c.baked);
        zv::MemReadStream in(&bytes);
        in.setVersion(zv::levelFileVersion);
        zv::Ref<zv::Object> building = zv::createLevelObject(BuildingObject::kind, in);
        ASSERT_TRUE(building.isValid());
        worldtest::madeObjects().push_back(building);
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));

        zv::EnvironmentIlluminationModel* model = environmentOf(name + ".mat");
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->useRadiosity, c.switched);
        // Lit by them, the surface draws the first named channel.
        const int format = zv::loadMaterial(name + ".mat", true)->getVertexFormat(zv::channelEnvironment);
        EXPECT_EQ((format & 0x8) != 0, c.switched);
    }
}

// The content tools bake a building's light into its blocks: every vertex
// gets the light of its world position and world normal (the block moved by
// its cell and quarter turn, the building by its matrix), the values go into
// the level record, and the building read from it keeps them and has its
// material lit by them.
TEST_F(BuildingStaticColorTest, BakedLightFollowsEachVertexIntoTheRecordAndLightsTheReadBuilding) {
    // The light codes the offset from the block's centre, (17, 2, 0) in the
    // world, in red (x, and a little of y) and green (z), and the normal's x
    // and z in blue and alpha.
    const auto light = [](const zv::Vector4& at, const zv::Vector4& normal) {
        return zv::Vector4(0.5f + 0.1f * (at.x - 17.0f) + 0.02f * (at.y - 2.0f), 0.5f + 0.1f * at.z,
                           0.5f + 0.4f * normal.x, 0.5f + 0.4f * normal.z);
    };
    zv::Ref<BuildingObject> made = worldtest::adopt(new BuildingObject);
    made->setGrid(7.0f, 1.0f);
    ASSERT_TRUE(made->addBlock(1, 1, 0, 1, 7.0f, "base/block/baked.mesh"));
    zv::Matrix4 at;
    at.setTranslation(zv::Vector3(10.0f, 2.0f, 0.0f));
    made->bakeStaticColors(at, light);
    made->finish(at);
    zv::ByteArray bytes;
    {
        zv::MemWriteStream out(&bytes);
        out.setVersion(zv::levelFileVersion);
        ASSERT_TRUE(made->writeLevel(out));
    }
    zv::MemReadStream in(&bytes);
    in.setVersion(zv::levelFileVersion);
    zv::Ref<zv::Object> read = zv::createLevelObject(BuildingObject::kind, in);
    ASSERT_TRUE(read.isValid());
    worldtest::madeObjects().push_back(read);
    auto* building = dynamic_cast<BuildingObject*>(read.get());
    ASSERT_NE(building, nullptr);

    ASSERT_GE(building->getLayout().size(), 2u);
    ASSERT_EQ(building->getLayout()[1].size(), 1u);
    const auto& chunks = building->getLayout()[1][0].staticColors;
    ASSERT_EQ(chunks.size(), 1u);
    const std::vector<float>& baked = chunks[0];
    ASSERT_EQ(baked.size(), 32u);
    for (std::size_t v = 0; v < 8; ++v) {
        SCOPED_TRACE(v);
        // Each corner of the unit cube, in the world: one unit off its centre
        // along each axis.
        const float red = baked[4 * v] - 0.5f;
        const float dx = red > 0.0f ? 1.0f : -1.0f;
        EXPECT_NEAR(std::fabs(red - 0.1f * dx), 0.02f, 1e-4f);
        const float dz = (baked[4 * v + 1] - 0.5f) / 0.1f;
        EXPECT_NEAR(std::fabs(dz), 1.0f, 1e-4f);
        // Its normal turned with it: still out through the same corner.
        EXPECT_NEAR((baked[4 * v + 2] - 0.5f) / 0.4f, dx / std::sqrt(3.0f), 1e-4f);
        EXPECT_NEAR((baked[4 * v + 3] - 0.5f) / 0.4f, dz / std::sqrt(3.0f), 1e-4f);
    }
    zv::EnvironmentIlluminationModel* model = environmentOf("base/block/baked.mat");
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->useRadiosity);
}

} // namespace
