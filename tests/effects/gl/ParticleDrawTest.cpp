// Particle drawing in a GL window: every program variant puts the particle
// into a frame buffer, systems without live particles draw nothing (their
// child systems neither), and the renderer's particle pass leaves the depth
// mask as it found it.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/Random.h"
#include "effects/PSystem.h"
#include "render/FrameBuffer.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "scene/Renderer.h"
#include "scene/VisibleSet.h"
#include "tests/support/GLTestContext.h"

namespace {

using zv::PSystem;
using zv::Ref;

constexpr int side = 64;

class ParticleDraw : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(std::string(CINDERVALE_TEST_DATA) + "/../../data");
        zv::Texture::setCompressionEnabled(false);
        zv::globalRandom.state = 7;
        zv::initParticleShaders();
        zv::setFogDensity(0.0f);

        colour = zv::createTexture(side, side, GL_RGBA, true, 2);
        ASSERT_TRUE(colour->contextUpload(false));
        target = zv::createFrameBuffer(side, side);
        ASSERT_TRUE(target->attachTexture(colour, GL_COLOR_ATTACHMENT0_EXT));
        target->attachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT);
        target->bind();
        glViewport(0, 0, side, side);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        zv::Matrix4 camera;
        camera.setIdentity();
        zv::setCameraMatrix(camera, false);

        white = zv::createTexture(4, 4, GL_RGBA, true, 2);
        std::memset(white->getImage()->getData(), 255, white->getImage()->getDataSize());
        ASSERT_TRUE(white->contextUpload(false));
    }
    void TearDown() override {
        if (target.isValid())
            target->unbind();
        zv::Material::unbindAll();
        zv::ShaderProgram::unbind();
        zv::clearParticleCache();
        zv::clearMaterialCache();
        zv::clearTextureCache();
        zv::clearShaderCaches();
        zv::forgetBoundTextures();
        zv::releaseRenderGlobals();
        zv::Texture::setCompressionEnabled(true);
        std::filesystem::current_path(previous);
    }

    // A system of the text 5 units ahead of the camera, its particles born.
    Ref<PSystem> ready(const std::string& text) {
        const Ref<PSystem> s = PSystem::parse(text, "draw.part", false);
        s->texture = white;
        zv::Matrix4 ahead;
        ahead.setIdentity();
        ahead.M[14] = -5.0f;
        s->setTransform(ahead);
        s->reset();
        s->activate();
        s->update(0.0f, true);
        return s;
    }

    // How many pixels differ from the cleared background.
    int drawnPixels() {
        std::uint8_t pixels[side * side * 4];
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        int drawn = 0;
        for (int i = 0; i < side * side; ++i)
            drawn += (pixels[4 * i] | pixels[4 * i + 1] | pixels[4 * i + 2]) != 0 ? 1 : 0;
        return drawn;
    }
    void clear() {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    zv::test::GLTestContext context;
    std::filesystem::path previous;
    Ref<zv::Texture> colour;
    Ref<zv::Texture> white;
    Ref<zv::FrameBuffer> target;
};

TEST_F(ParticleDraw, EachProgramVariantDrawsItsParticle) {
    struct Case {
        const char* text;
        std::uint32_t variant;
    } cases[] = {{"Count 1 Size 6", 0},
                 {"Count 1 Size 6 CrossSprite BlendAdd HabitMove { }", 1},
                 {"Count 1 Size 6 BlendAlpha RotationVariation 0.3", 2},
                 {"Count 1 FlatSprite BlendAlpha", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Ref<zv::ShaderProgram> program =
            zv::getShaderProgram("base/shaders/particle.vert", "base/shaders/particle.frag", c.variant);
        ASSERT_TRUE(program.isValid());
        EXPECT_TRUE(program->isLinked());
        const Ref<PSystem> s = ready(c.text);
        ASSERT_EQ(s->alive, 1u);
        if (s->velocities.exists())
            s->velocities[0] = zv::Vector3(1.0f, 0.0f, 0.0f);
        if (s->corners.exists()) {
            const float square[4][2] = {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}};
            for (int k = 0; k < 4; ++k)
                s->corners[0].corner[k] = zv::Vector3(square[k][0], square[k][1], -5.0f);
        }
        clear();
        s->draw();
        zv::Material::unbindAll();
        EXPECT_GT(drawnPixels(), side * side / 8);
    }
}

TEST_F(ParticleDraw, ASystemWithoutLiveParticlesDrawsNothingNotEvenItsChildren) {
    const Ref<PSystem> child = PSystem::parse("Count 1 Size 6", "child.part", false);
    const Ref<PSystem> parent = PSystem::parse("Count 1 Size 6 OneShot", "parent.part", false);
    parent->childSystems.push_back(child);
    parent->layout(parent->Count, parent->attributeFlags);
    PSystem& running = *parent->children[0][0];
    running.texture = white;
    zv::Matrix4 ahead;
    ahead.setIdentity();
    ahead.M[14] = -5.0f;
    running.setTransform(ahead);
    running.reset();
    running.activate();
    running.update(0.0f, false);
    ASSERT_EQ(running.alive, 1u);
    ASSERT_EQ(parent->alive, 0u);
    clear();
    parent->draw();
    EXPECT_EQ(drawnPixels(), 0);
    // The child alone draws.
    running.draw();
    EXPECT_GT(drawnPixels(), 0);
}

TEST_F(ParticleDraw, TheRenderersParticlePassPutsTheDepthMaskBack) {
    const Ref<PSystem> opaque = ready("Count 1 Size 6");
    const Ref<PSystem> blurred = ready("Count 1 Size 6 Blur BlendAdd");
    zv::VisibleSet set;
    set.addParticleSystem(opaque.get());
    set.addParticleSystem(blurred.get());
    ASSERT_EQ(set.particleSystems.size(), 1u);
    ASSERT_EQ(set.blurParticleSystems.size(), 1u);
    zv::Renderer renderer;
    renderer.currentSet = &set;

    clear();
    glDepthMask(GL_TRUE);
    opaque->draw();
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE); // a system drawn without blending leaves it off

    for (const bool blur : {false, true}) {
        SCOPED_TRACE(blur);
        clear();
        glDepthMask(GL_TRUE);
        if (blur)
            renderer.drawBlurParticles();
        else
            renderer.drawParticles();
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(mask, GL_TRUE);
        EXPECT_GT(drawnPixels(), 0);
    }
    renderer.currentSet = nullptr;
}

} // namespace
