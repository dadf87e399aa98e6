// The generated character in the build's base/character/: its skinned mesh, driven
// by its animation logic, deforms and answers bullet-line searches.

#include <gtest/gtest.h>

#include <filesystem>

#include "anim/AnimLogic.h"
#include "anim/KeyFrameResource.h"
#include "anim/Skeleton.h"
#include "anim/SkinnedModel.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "../../support/GLTestContext.h"

namespace zv {
namespace {

// Reading a mesh loads its materials (the default one at least), and a
// material compiles its programs: the test runs with a GL context.
class CharacterModelTest : public ::testing::Test {
protected:
    // The content lives in the source tree: no compressed-texture cache
    // files are written beside it.
    void SetUp() override {
        ASSERT_TRUE(mGL.ok());
        mCacheWas = zv::textureCacheEnabled;
        zv::textureCacheEnabled = false;
    }
    // The content's paths start at the data folder.
    void enterDataFolder() {
        mOld = std::filesystem::current_path();
        std::filesystem::current_path(dataFolder);
    }
    // The content builder models the body into the build's base/.
    const std::string dataFolder = std::string(CINDERVALE_BUILD_DIR) + "/";
    void TearDown() override {
        zv::textureCacheEnabled = mCacheWas;
        if (!mOld.empty())
            std::filesystem::current_path(mOld);
        AnimLogic::clearCache();
        Mesh::clearCache();
        Skeleton::clearCache();
        KeyFrameResource::clearCache();
        SkinnedModel::clearScratch();
    }

private:
    zv::test::GLTestContext mGL;
    bool mCacheWas = true;
    std::filesystem::path mOld;
};

TEST_F(CharacterModelTest, WalkingCharacterDeformsAndIsHitWhereItStands) {
    // Read without its sidecar: only the mesh and its default material.
    FileReadStream in(dataFolder + "base/character/character.mesh");
    Ref<Mesh> mesh = Mesh::read(in, false);
    ASSERT_TRUE(mesh.isValid());
    mesh->buildBonePalettes();
    enterDataFolder();
    ASSERT_GT(mesh->chunk(0).paletteSize, 0u);
    Ref<SkinnedModel> model =
        SkinnedModel::create(mesh, getSkeleton("base/character/anim/character.skel"), {});
    ASSERT_TRUE(model.isValid());
    Ref<AnimLogic> logic = AnimLogic::load("base/character/character.alogic", &model->mixer);
    ASSERT_TRUE(logic.isValid());
    ASSERT_EQ(logic->getCurrentState(0)->name, "Idle");
    EXPECT_STREQ(logic->getCurrentState(0)->animator->getName(), "base/character/anim/idle.anim");

    // A vertical line through the head's box (about 1.62 m up at the bind
    // pose) hits only vertices near the body's axis.
    const Ray down({0.0f, 3.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f, 0.0f});
    const std::uint32_t standing = model->findVerticesInRadius(down, 0.1f);
    EXPECT_GT(standing, 0u);
    EXPECT_LT(standing, mesh->vertexCount());

    logic->playState("Walk", false);
    for (int frame = 0; frame < 30; ++frame) {
        logic->update(1.0f / 60.0f);
        model->update(1.0f / 60.0f, true);
    }
    EXPECT_EQ(logic->getCurrentState(0)->name, "Walk");
    EXPECT_EQ(logic->getCurrentState(0)->getStatus(), AnimState::statusActive);
    // The palette carries the walk: some bone has left its bind place.
    const MeshChunk& drawn = model->getMesh()->chunk(0);
    float largest = 0.0f;
    for (std::uint32_t i = 0; i < drawn.paletteSize; ++i) {
        const float* m = drawn.paletteMatrices + i * 16;
        for (int k : {0, 5, 10})
            largest = std::max(largest, std::abs(m[k] - 1.0f));
    }
    EXPECT_GT(largest, 0.01f);
    EXPECT_EQ(logic->describe().rfind("0: Walk(walk.anim)", 0), 0u) << logic->describe();
}

} // namespace
} // namespace zv
