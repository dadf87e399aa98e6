// Whole frames through the renderer, read back from the frame buffer: a cube
// lit by a dynamic light, the option defines, a minimised window.

#include "core/Random.h"
#include "render/Light.h"
#include "render/scene/Renderer.h"
#include "render/scene/VisibleSet.h"
#include "tests/scene/gl/RendererFixture.h"
#include "tests/scene/gl/SceneFixtures.h"
#include "tests/support/LogCapture.h"

namespace {

using zv::Ref;
using zv::Renderer;
using zv::test::readPixel;
using zv::test::Rgb;

class RendererFrameTest : public zv::test::RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        material = Ref<zv::Material>(new zv::Material);
        ASSERT_TRUE(material->parse("PhongLight { DiffuseMap " + std::string(CINDERVALE_TEST_DATA) +
                                        "/materials/orange.tga }",
                                    "cube.mat"));
        cube = zv::test::makeCube(material);
        instance = zv::MeshInstance::create(cube, {});
        // Turned 45 degrees about y: two faces look towards the camera.
        instance->world.setIdentity();
        instance->world.rotate(45.0f, 0, 1, 0);
        light = Ref<zv::Light>(new zv::Light);
        light->setPosition(zv::Vector4(0, 0, 3, 1));
        light->setRadius(20.0f);
        set.meshes.append(instance.get());
        // The material-sorted chunks, as sorting the set makes them.
        set.meshChunks.push_back({instance.get(), &cube->chunk(0)});
        set.lights.append(light);
        renderer.visibleSet = &set;
        renderer.init();
        zv::test::placeCamera(4.0f);
    }
    void TearDown() override {
        set.clear();
        instance.release();
        cube.release();
        material.release();
        RendererFixture::TearDown();
    }

    Ref<zv::Material> material;
    Ref<zv::Mesh> cube;
    Ref<zv::MeshInstance> instance;
    Ref<zv::Light> light;
    zv::VisibleSet set;
    Renderer renderer;
};

TEST_F(RendererFrameTest, LitCubeShowsInTheCentreWithAndWithoutPostEffects) {
    for (bool post : {false, true}) {
        zv::RenderOptions options;
        options.post = post;
        renderer.render(options);
        glFinish();
        const Rgb centre = readPixel(32, 32), corner = readPixel(1, 1);
        // The orange texture (200, 120, 40) lit by a white light.
        EXPECT_GT(centre[0], 60) << "post " << post;
        EXPECT_GT(centre[1], 30) << "post " << post;
        EXPECT_GT(centre[0], centre[2]) << "post " << post;
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(corner[c], 8) << "post " << post;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // The frame leaves GL as the next frame expects it.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
}

TEST_F(RendererFrameTest, WithoutLightsOrMeshesTheCubeStaysDark) {
    zv::RenderOptions options;
    options.post = false;
    options.dynamicLights = false;
    renderer.render(options);
    glFinish();
    // The cube's material has no environment channel: without its light it
    // only lays down depth.
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(readPixel(32, 32)[c], 8);
    options.dynamicLights = true;
    options.meshes = false;
    renderer.render(options);
    glFinish();
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(readPixel(32, 32)[c], 8);
}

TEST_F(RendererFrameTest, ColourBufferKeptWhenNotCleared) {
    zv::RenderOptions options;
    options.post = false;
    options.dynamicLights = false;
    options.clearColorBuffer = false;
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.render(options);
    glFinish();
    EXPECT_EQ(readPixel(1, 1), (Rgb{0, 0, 255}));
    options.clearColorBuffer = true;
    options.clearColor[0] = 1.0f;
    renderer.render(options);
    glFinish();
    EXPECT_EQ(readPixel(1, 1), (Rgb{255, 0, 0}));
}

TEST_F(RendererFrameTest, ShadowToggleRebuildsProgramsOnceAndASteadyFrameNone) {
    zv::RenderOptions options;
    options.post = false;
    struct Step {
        bool shadows;
        std::uint32_t rebuilds;
    };
    const Step steps[] = {{true, 0}, {true, 0}, {false, 1}, {false, 0}, {true, 1}, {true, 0}};
    for (const Step& s : steps) {
        options.shadows = s.shadows;
        const std::uint32_t before = zv::getShaderRebuildCount();
        renderer.render(options);
        EXPECT_EQ(zv::getShaderRebuildCount() - before, s.rebuilds) << "shadows " << s.shadows;
        // The cube still draws with the rebuilt programs.
        glFinish();
        EXPECT_GT(readPixel(32, 32)[0], 60);
    }
}

TEST_F(RendererFrameTest, MinimisedWindowDrawsNothing) {
    zv::RenderOptions options;
    renderer.render(options);
    const Ref<zv::Texture> refraction = renderer.refractionTarget;
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    zv::setViewportSize(0, 0);
    renderer.render(options);
    glFinish();
    EXPECT_EQ(readPixel(32, 32), (Rgb{0, 255, 0}));
    EXPECT_EQ(renderer.refractionTarget, refraction);
    EXPECT_EQ(renderer.targetWidth, 64u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererFrameTest, OffscreenFrameKeepsTheTargets) {
    zv::RenderOptions options;
    options.post = false;
    renderer.render(options);
    const Ref<zv::Texture> refraction = renderer.refractionTarget;
    zv::setViewportSize(32, 32);
    options.offscreen = true;
    renderer.render(options);
    EXPECT_EQ(renderer.refractionTarget, refraction);
    EXPECT_EQ(renderer.targetWidth, 64u);
    options.offscreen = false;
    renderer.render(options);
    EXPECT_EQ(renderer.targetWidth, 32u);
}

} // namespace
