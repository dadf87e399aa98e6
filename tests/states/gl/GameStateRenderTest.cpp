// The game state's frame in a hidden window: the world drawn through the
// level's renderer, a black screen with the console variable "render" off,
// and the frame presented either way.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "anim/MeshInstance.h"
#include "core/ConsoleVariable.h"
#include "states/GameState.h"
#include "states/SDLBootState.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "scene/VisibleSet.h"
#include "tests/scene/gl/SceneFixtures.h"
#include "tests/support/GLTestContext.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

using zv::Ref;

// Global because swapBuffersHook is a plain function pointer and cannot carry state.
int presented = 0;
void countPresent() {
    ++presented;
}

class GameStateRenderTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        zv::setGLDriverInfo(nullptr);
        // The working directory is shared by the whole process, so it is kept here for TearDown to
        // restore.
        previous = std::filesystem::current_path();
        // The shaders are in the build's base/.
        std::filesystem::current_path(CINDERVALE_BUILD_DIR);
        zv::Texture::setCompressionEnabled(false);
        zv::setViewportSize(64, 64);
        glViewport(0, 0, 64, 64);
        savedHook = zv::swapBuffersHook;
        zv::swapBuffersHook = countPresent;
        presented = 0;

        material = Ref<zv::Material>(new zv::Material);
        ASSERT_TRUE(material->parse("PhongLight { DiffuseMap base/texturelib/default.tga }", "cube.mat"));
        instance = zv::MeshInstance::create(zv::test::makeCube(material), {});
        instance->world.setIdentity();
        instance->world.rotate(45.0f, 0, 1, 0);
        light = Ref<zv::Light>(new zv::Light);
        // The cube stands at the origin, 3 units from the light and well inside its radius of 20.
        light->setPosition(zv::Vector4(0, 0, 3, 1));
        light->setRadius(20.0f);
        // The visible set is filled by hand with what the renderer is to draw. The mesh and its
        // chunk go in as raw pointers, so TearDown must clear the set before it releases the
        // instance.
        zv::visibleSet.meshes.append(instance.get());
        zv::visibleSet.meshChunks.push_back({instance.get(), &instance->getMesh()->chunk(0)});
        zv::visibleSet.lights.append(light);
        level = zv::createLevel();
        ASSERT_TRUE(level.isValid());
        zv::setCurrentLevel(level);
        // The view the world frame would set up: no camera hook loads a
        // matrix here, so GL keeps this one.
        zv::test::placeCamera(4.0f);
        // The renderer draws the world frame once the level's first white
        // frames are over.
        zv::installWorldRendererHooks();
        savedFrameCount = zv::worldFrameCount;
        zv::worldFrameCount = 1000;
    }
    // The order matters: the renderer, the visible set and the current level let go before the
    // level is deleted and the instance released, and then the caches are emptied. All of it runs
    // while the context still exists, so GL objects can be freed, and the material, texture and
    // shader caches carry nothing into the next test's context.
    void TearDown() override {
        zv::worldFrameCount = savedFrameCount;
        zv::releaseWorldRenderer();
        zv::visibleSet.clear();
        zv::setCurrentLevel(Ref<zv::Level>());
        level.deleteObject();
        level.release();
        instance.release();
        material.release();
        zv::Material::unbindAll();
        zv::clearMaterialCache();
        zv::clearTextureCache();
        zv::clearShaderCaches();
        zv::forgetBoundTextures();
        zv::swapBuffersHook = savedHook;
        zv::Texture::setCompressionEnabled(true);
        std::filesystem::current_path(previous);
    }

    // Declared first and so destroyed last, after the references below have let go of what may
    // hold GL objects.
    zv::test::GLTestContext context{64, 64};
    std::filesystem::path previous;
    void (*savedHook)() = nullptr;
    Ref<zv::Material> material;
    Ref<zv::MeshInstance> instance;
    Ref<zv::Light> light;
    Ref<zv::Level> level;
    std::int32_t savedFrameCount = 0;
};

TEST_F(GameStateRenderTest, DrawsTheWorldOrBlackAndPresents) {
    zv::GameState state;
    zv::renderOptions.post = false;
    state.render();
    glFinish();
    std::uint8_t centre[4] = {0, 0, 0, 0};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    // The sum can reach 765, so more than 60 asks only for a visibly lit cube against the black,
    // not for an exact shade.
    EXPECT_GT(centre[0] + centre[1] + centre[2], 60);
    EXPECT_EQ(presented, 1);
    ASSERT_NE(zv::getWorldRenderer(), nullptr);

    zv::ConsoleVariableBase* render = zv::findConsoleVariable("render");
    ASSERT_NE(render, nullptr);
    render->setFromString("0");
    state.render();
    glFinish();
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    // The first frame left a lit cube at this pixel and its colour in the array, so 0 needs both a
    // black second frame and a read that worked.
    EXPECT_EQ(centre[0] + centre[1] + centre[2], 0);
    EXPECT_EQ(presented, 2);
    // Both settings are global, so the values changed here are put back for later tests.
    render->reset();
    zv::renderOptions.post = true;
}

} // namespace
