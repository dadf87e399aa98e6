// The generated character drawn skinned on the GPU, as the character viewer
// draws it: the frame shows it, and walking moves its pixels.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "anim/KeyFrameResource.h"
#include "core/Startup.h"
#include "render/GLCaps.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"
#include "tools/CharacterView.h"
#include "tools/content/Units.h"

namespace zv {
namespace {

constexpr int side = 96;

class CharacterViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mGL.ok()) << mGL.error();
        setGLDriverInfo(nullptr);
        // No compressed-texture cache files are written beside the content.
        mCacheWas = textureCacheEnabled;
        textureCacheEnabled = false;
        mOld = std::filesystem::current_path();
        std::filesystem::current_path(std::string(CINDERVALE_BUILD_DIR) + "/");
    }
    void TearDown() override {
        scene = {};
        AnimLogic::clearCache();
        Mesh::clearCache();
        Skeleton::clearCache();
        KeyFrameResource::clearCache();
        SkinnedModel::clearScratch();
        Material::unbindAll();
        clearMaterialCache();
        clearTextureCache();
        clearShaderCaches();
        forgetBoundTextures();
        setCurrentLightRadius(80.0f);
        setCurrentLightColor(1, 1, 1, 1);
        textureCacheEnabled = mCacheWas;
        if (!mOld.empty())
            std::filesystem::current_path(mOld);
    }

    std::vector<std::uint8_t> frame() {
        viewer::drawCharacter(scene, side, side);
        return viewer::readFrame(side, side);
    }

    // How many of the CPU-skinned vertices of the current pose land next to
    // a covered pixel of the frame (box corners sit on the silhouette, hence
    // the 3 x 3 neighbourhood); the view's matrices are the last frame's.
    struct FigureCheck {
        std::uint32_t vertices = 0, onTheFigure = 0;
    };
    FigureCheck cpuSkinnedOnTheFigure(const std::vector<std::uint8_t>& picture) {
        double modelView[16], projection[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        scene.model->findVerticesInRadius(Ray({0.0f, 3.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f, 0.0f}), 0.1f);
        const float* skinned = SkinnedModel::scratchData();
        // The count is of floats, three per vertex.
        const std::uint32_t count = SkinnedModel::scratchCount() / 3;
        auto covered = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= side || y >= side)
                return false;
            const std::uint8_t* p = &picture[(std::size_t(y) * side + std::size_t(x)) * 4];
            return p[0] > 8 || p[1] > 8 || p[2] < 56 || p[2] > 72;
        };
        std::uint32_t onTheFigure = 0;
        for (std::uint32_t v = 0; v < count; ++v) {
            const double in[4] = {skinned[v * 3], skinned[v * 3 + 1], skinned[v * 3 + 2], 1.0};
            double eye[4] = {0, 0, 0, 0}, clip[4] = {0, 0, 0, 0};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    eye[r] += modelView[c * 4 + r] * in[c];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    clip[r] += projection[c * 4 + r] * eye[c];
            const int x = int((clip[0] / clip[3] * 0.5 + 0.5) * side);
            const int y = int((clip[1] / clip[3] * 0.5 + 0.5) * side);
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = covered(x + dx, y + dy);
            onTheFigure += near;
        }
        return {count, onTheFigure};
    }

    viewer::CharacterScene scene;

private:
    test::GLTestContext mGL{side, side};
    bool mCacheWas = true;
    std::filesystem::path mOld;
};

// Pixels that differ from the viewer's clear colour (0, 0, 64).
int coveredPixels(const std::vector<std::uint8_t>& rgba) {
    int covered = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        covered += rgba[i] > 8 || rgba[i + 1] > 8 || rgba[i + 2] < 56 || rgba[i + 2] > 72;
    return covered;
}

TEST_F(CharacterViewTest, IdleAndWalkingFramesShowTheSkinnedCharacter) {
    ASSERT_TRUE(viewer::loadCharacter(scene));
    ASSERT_FALSE(scene.materials.empty());
    for (const Ref<Material>& material : scene.materials) {
        ASSERT_TRUE(material.isValid());
        EXPECT_EQ(material->getVertexFormat(channelDirect) & vertexSkin, vertexSkin);
    }
    viewer::advance(scene, 30, 1.0f / 60.0f);
    const std::vector<std::uint8_t> idle = frame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // A standing figure covers some of the view but not all of it.
    const int idleCovered = coveredPixels(idle);
    EXPECT_GT(idleCovered, side * side / 50);
    EXPECT_LT(idleCovered, side * side / 2);

    scene.logic->playState("Walk", false);
    viewer::advance(scene, 40, 1.0f / 60.0f);
    ASSERT_EQ(scene.logic->getCurrentState(0)->name, "Walk");
    const std::vector<std::uint8_t> walk = frame();
    EXPECT_GT(coveredPixels(walk), side * side / 50);
    // The palette reached the GPU: the walking limbs moved pixels.
    int changed = 0;
    for (std::size_t i = 0; i < idle.size(); i += 4)
        changed += idle[i] != walk[i] || idle[i + 1] != walk[i + 1] || idle[i + 2] != walk[i + 2];
    EXPECT_GT(changed, 20);

    // The GPU drew from the same palette the CPU skins with.
    const FigureCheck check = cpuSkinnedOnTheFigure(walk);
    ASSERT_GT(check.vertices, 0u);
    EXPECT_GT(check.onTheFigure, check.vertices * 9 / 10) << check.onTheFigure << " of " << check.vertices;
}

// Every bone moved a long way in the pose's last update (a drop into a kneel
// seen at a low frame rate): the palette carries that movement beside each
// skinning matrix, and the figure is still drawn where its bones stand, not
// flung across the view.
TEST_F(CharacterViewTest, BonesThatMovedFarInOneUpdateDrawTheFigureWhereItStands) {
    ASSERT_TRUE(viewer::loadCharacter(scene));
    viewer::advance(scene, 30, 1.0f / 60.0f);
    const int still = coveredPixels(frame());
    for (const Vector4& step : {Vector4(0.0f, -content::units(0.6f), 0.0f, 1.0f),
                                Vector4(content::units(0.4f), content::units(0.3f), -content::units(0.5f), 1.0f)}) {
        SCOPED_TRACE(testing::Message() << "step " << step.x << " " << step.y << " " << step.z);
        Pose& pose = *scene.model->getPose();
        for (std::uint32_t b = 0; b < pose.boneCount(); ++b)
            pose.bone(b).setWorldDelta(step);
        scene.model->updateSkin();
        const std::vector<std::uint8_t> moved = frame();
        const int covered = coveredPixels(moved);
        EXPECT_GT(covered, still / 2);
        EXPECT_LT(covered, still * 2) << "the figure's triangles spread over the view";
        const FigureCheck check = cpuSkinnedOnTheFigure(moved);
        ASSERT_GT(check.vertices, 0u);
        EXPECT_GT(check.onTheFigure, check.vertices * 9 / 10) << check.onTheFigure << " of " << check.vertices;
    }
}

} // namespace
} // namespace zv
