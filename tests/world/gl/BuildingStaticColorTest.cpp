// Buildings whose blocks carry baked static colours: a block chunk whose
// "staticColor0" values are read whole has its material lit by them; values
// that no longer fit the mesh leave the material as it was. Materials choose
// their programs against the GL driver, with the build's shaders.

#include <gtest/gtest.h>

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

} // namespace
