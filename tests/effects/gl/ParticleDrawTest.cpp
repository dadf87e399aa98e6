// Particle drawing in a GL window: every program variant puts the particle
// into a frame buffer, systems without live particles draw nothing (their
// child systems neither), the renderer's particle pass leaves the depth
// mask as it found it, and large soft sprites drawn at reduced size look as
// they do drawn whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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
#include "tests/support/FirstDraw.h"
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
        // The particles are drawn in the form the game's frames feed the
        // driver, whatever this context drew before.
        zv::test::sendEmptyBatches();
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
            renderer.drawParticles(zv::RenderOptions());
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(mask, GL_TRUE);
        EXPECT_GT(drawnPixels(), 0);
    }
    renderer.currentSet = nullptr;
}

} // namespace

// Large soft sprites (smoke blended over, fire added) drawn into the reduced
// target and laid over the frame look as they do drawn whole: behind a near
// wall they stay hidden, and in the open they change each pixel by what
// blending them one by one does, give or take the filtering. A small sprite
// stays on the frame.
TEST_F(ParticleDraw, LargeSoftSpritesDrawnAtReducedSizeLookAsTheyDoWhole) {
    // Light grey with an alpha falling from the middle to nothing at the
    // edge; for the added sprite the colour falls with it.
    const auto softTexture = [](bool fadingColour) {
        const Ref<zv::Texture> texture = zv::createTexture(32, 32, GL_RGBA, true, 2);
        std::uint8_t* texels = texture->getImage()->getData();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const float dx = (x + 0.5f) / 16.0f - 1.0f, dy = (y + 0.5f) / 16.0f - 1.0f;
                const float a = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
                const float c = fadingColour ? a * 0.5f : 1.0f;
                std::uint8_t* t = texels + 4 * (32 * y + x);
                t[0] = static_cast<std::uint8_t>(230.0f * c), t[1] = static_cast<std::uint8_t>(225.0f * c);
                t[2] = static_cast<std::uint8_t>(220.0f * c), t[3] = static_cast<std::uint8_t>(220.0f * a);
            }
        EXPECT_TRUE(texture->contextUpload(false));
        return texture;
    };
    const Ref<PSystem> smoke = ready("Count 1 Size 3 BlendAlpha");
    const Ref<PSystem> fire = ready("Count 1 Size 2 BlendAdd");
    const Ref<PSystem> spark = ready("Count 1 Size 0.2 BlendAdd");
    smoke->texture = softTexture(false);
    fire->texture = softTexture(true);
    zv::VisibleSet set;
    for (const Ref<PSystem>& s : {smoke, fire, spark})
        set.addParticleSystem(s.get());
    zv::Renderer renderer;
    renderer.particleCompositeProgram =
        zv::getShaderProgram("base/shaders/passthrough.vert", "base/shaders/passthrough.frag", 0);
    ASSERT_TRUE(renderer.particleCompositeProgram.isValid());
    renderer.currentSet = &set;

    // A grey-blue frame with a red wall 3 units ahead over its left part
    // (to 0.4 of the width), in front of the sprites 5 units ahead.
    const auto drawFrame = [&](bool whole) {
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        zv::Material::unbindAll();
        zv::ShaderProgram::unbind();
        glColor4f(0.8f, 0.1f, 0.1f, 1.0f);
        glBegin(GL_QUADS);
        glVertex3f(-3.0f, -3.0f, -3.0f);
        glVertex3f(-0.6f, -3.0f, -3.0f);
        glVertex3f(-0.6f, 3.0f, -3.0f);
        glVertex3f(-3.0f, 3.0f, -3.0f);
        glEnd();
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        zv::RenderOptions options;
        options.fullPasses = whole;
        renderer.drawParticles(options);
        std::vector<std::uint8_t> pixels(side * side * 4);
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glDisable(GL_DEPTH_TEST);
        return pixels;
    };
    const std::vector<std::uint8_t> whole = drawFrame(true);
    EXPECT_EQ(renderer.reducedParticleSystems, 0u);
    const std::vector<std::uint8_t> reduced = drawFrame(false);
    EXPECT_EQ(renderer.reducedParticleSystems, 2u) << "the smoke and the fire are not drawn at reduced size";

    // The mean and largest change per channel over a block of pixels, and
    // the mean change the sprites make to the grey-blue frame there.
    struct Change {
        double mean = 0.0, sprites = 0.0;
        int largest = 0;
    };
    const auto compare = [&](int x0, int x1, int y0, int y1) {
        Change c;
        const int background[3] = {51, 77, 102};
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int k = 0; k < 3; ++k, ++n) {
                    const int i = 4 * (side * y + x) + k;
                    const int d = std::abs(int(whole[i]) - int(reduced[i]));
                    c.mean += d;
                    c.largest = std::max(c.largest, d);
                    c.sprites += std::abs(int(whole[i]) - background[k]);
                }
        c.mean /= n;
        c.sprites /= n;
        return c;
    };
    // The wall ends at 0.4 x 64 = 25.6 pixels; the sprites span 10 ... 54.
    // Eight pixels on either side of the wall's edge are left out: the
    // reduced sprites may soften it by that much.
    const Change behindWall = compare(10, 17, 12, 52);
    EXPECT_LE(behindWall.largest, 1) << "the reduced sprites show through the wall";
    const Change open = compare(34, 54, 12, 52);
    EXPECT_GT(open.sprites, 5.0) << "the sprites hardly change the frame: nothing to compare";
    EXPECT_LT(open.mean, 3.0) << "the reduced sprites do not blend as the whole ones do";
    EXPECT_LT(open.largest, 32);
    renderer.currentSet = nullptr;
}

// The level's first unseen start frame draws every system the reduced
// target can take through it, however small its sprites, and the second
// draws each as the frames after it will: so a large sprite's first showing
// does not wait for the target's first clear, depth copy and laying over.
// The frames on screen draw a small sprite on the frame itself.
TEST_F(ParticleDraw, TheFirstUnseenStartFrameDrawsEverySoftSystemAtReducedSize) {
    const Ref<PSystem> spark = ready("Count 1 Size 0.2 BlendAdd");
    zv::VisibleSet set, shadowSet;
    set.addParticleSystem(spark.get());
    zv::Renderer renderer;
    renderer.visibleSet = &set;
    renderer.shadowSet = &shadowSet;
    renderer.init();
    ASSERT_TRUE(renderer.particleCompositeProgram.isValid());
    // Each draw of the system: whether it went into a target other than the
    // frame's.
    static std::vector<bool> intoReduced;
    static GLint frameBuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frameBuffer);
    const auto keptDraw = zv::particlePassHooks.drawSystem;
    zv::particlePassHooks.drawSystem = [](PSystem& system) {
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        intoReduced.push_back(bound != frameBuffer);
        system.draw();
    };
    zv::RenderOptions options;
    options.post = false;
    renderer.warmShadowSwitch();
    std::vector<std::vector<bool>> frames;
    for (int frame = 0; frame < 3; ++frame) {
        intoReduced.clear();
        renderer.render(options);
        frames.push_back(intoReduced);
    }
    zv::particlePassHooks.drawSystem = keptDraw;
    EXPECT_FALSE(renderer.shadowWarmUpPending());
    EXPECT_EQ(frames[0], std::vector<bool>{false});
    EXPECT_EQ(frames[1], (std::vector<bool>{true, false, false})) << "two unseen frames, then the frame asked for";
    EXPECT_EQ(frames[2], std::vector<bool>{false});
}
