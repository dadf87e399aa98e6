// The renderer's set-up against the driver: every program of the passes
// builds, the targets follow the viewport, the noise texture holds unit
// vectors and the option defines rebuild the programs only when they change.

#include <cmath>

#include "scene/Renderer.h"
#include "tests/scene/gl/RendererFixture.h"
#include "tests/support/LogCapture.h"

namespace {

using zv::Ref;
using zv::Renderer;
using zv::ShaderProgram;
using zv::test::LogCapture;

// Checks how a Renderer prepares itself on a live GL context, without drawing a frame. The program
// tests call init() and then push RenderOptions through applyOptions(), which works on shader
// defines and a rebuild count read through free functions. The target tests skip init(): they set
// the viewport size, call createRenderTargets() and inspect the textures and frame buffers it
// leaves in the renderer's members. Viewport size and defines live outside the Renderer, so a test
// must set the size before creating targets, and a new Renderer starts from whatever the last call
// left there.
class RendererSetupTest : public zv::test::RendererFixture {};

// The pointers are borrowed from the renderer's handles, so they serve only while it keeps those
// programs. A handle that was not filled yields a null entry rather than being skipped, which lets
// the caller notice it. The named members are listed by hand: a program added to the renderer is
// not covered until it is added here.
std::vector<ShaderProgram*> allPrograms(Renderer& r) {
    std::vector<ShaderProgram*> programs = {
        r.barkProgram.get(),          r.barkDirectProgram.get(),         r.barkShadowPrograms[0].get(),
        r.barkShadowPrograms[1].get(), r.leavesPrograms[0].get(),        r.leavesPrograms[1].get(),
        r.leavesDirectProgram.get(),
        r.leavesShadowProgram.get(),  r.treeBillboardProgram.get(),      r.passthroughSkinnedProgram.get(),
        r.passthroughProgram.get(),   r.bloodProgram.get(),              r.godRaysProgram.get(),
        r.shieldProgram.get(),        r.bloom1Programs[0].get(),         r.bloom1Programs[1].get(),
        r.bloom2Program.get(),
        r.velocityProgram.get(),      r.velocitySkinnedProgram.get(),    r.ambientOcclusionProgram.get(),
        r.ambientOcclusionFilterProgram.get()};
    // The post programs are walked rather than indexed, so this part follows the container's size
    // by itself.
    for (auto& p : r.postRenderPrograms)
        programs.push_back(p.get());
    return programs;
}

TEST_F(RendererSetupTest, EveryProgramBuildsWithAndWithoutTheOptionDefines) {
    // The capture has to stand before init() so that messages from the first build land in it, and
    // it stays in place for the second build below.
    LogCapture errors(zv::errorLog);
    Renderer renderer;
    renderer.init();
    for (ShaderProgram* program : allPrograms(renderer)) {
        // An assertion rather than an expectation, since the next line dereferences the pointer.
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->isLinked());
    }
    EXPECT_FALSE(errors.contains("GLSL:")) << errors.text();
    // The passes find the uniforms they set.
    EXPECT_NE(renderer.postRenderPrograms[7]->getUniform("sharp_kernel")->location, -1);
    // GL gives location -1 for a uniform that is absent or that the linker dropped as unused, and
    // ignores values set there without an error. A misspelt or optimised-away name would therefore
    // show only as a wrong picture, so the locations are checked here.
    EXPECT_NE(renderer.postRenderPrograms[4]->getUniform("bloomMap")->location, -1);
    EXPECT_NE(renderer.postRenderPrograms[1]->getUniform("blurMap")->location, -1);
    EXPECT_NE(renderer.godRaysProgram->getUniform("sunpos")->location, -1);
    EXPECT_NE(renderer.ambientOcclusionFilterProgram->getUniform("offsets")->location, -1);
    EXPECT_NE(renderer.barkProgram->getUniform("windMatrices")->location, -1);
    EXPECT_NE(renderer.leavesPrograms[0]->getUniform("leafMatrices")->location, -1);
    // The card program reads the occlusion map at its vertex stage.
    EXPECT_NE(renderer.leavesPrograms[1]->getUniform("occlusionMap")->location, -1);
    EXPECT_TRUE(renderer.shieldTexture.isValid());

    // Without SHADOWS and with LOWDETAIL every variant builds again.
    zv::RenderOptions options;
    options.shadows = false;
    options.lowDetail = true;
    renderer.applyOptions(options);
    // The list is gathered afresh, so the check holds whether the rebuild relinks the programs in
    // place or puts new ones in the handles.
    for (ShaderProgram* program : allPrograms(renderer))
        EXPECT_TRUE(program->isLinked());
    EXPECT_FALSE(errors.contains("GLSL:")) << errors.text();
    // Back to default options, because the defines are shared beyond this renderer.
    options = zv::RenderOptions();
    renderer.applyOptions(options);
}

TEST_F(RendererSetupTest, TargetSizesFollowTheViewport) {
    struct Case {
        int width, height;
        std::uint32_t target[2], reflection[2];
    };
    // The target takes the viewport's size but no less than 2 a side, and the reflection is half
    // the target, rounded down: 801 by 600 gives 400 by 300, and 33 high gives 16. A viewport of 1
    // by 1 is raised to 2 by 2, so that its half is still 1 and not 0.
    const Case cases[] = {
        {1, 1, {2, 2}, {1, 1}},
        {801, 600, {801, 600}, {400, 300}},
        {64, 33, {64, 33}, {32, 16}},
    };
    for (const Case& c : cases) {
        zv::setViewportSize(c.width, c.height);
        // A new renderer for each case, so no target of the previous size can be kept or compared
        // against.
        Renderer renderer;
        renderer.createRenderTargets();
        EXPECT_EQ(renderer.targetWidth, c.target[0]) << c.width;
        EXPECT_EQ(renderer.targetHeight, c.target[1]) << c.width;
        ASSERT_TRUE(renderer.reflectionTarget.isValid());
        EXPECT_EQ(renderer.reflectionTarget->getWidth(), c.reflection[0]) << c.width;
        EXPECT_EQ(renderer.reflectionTarget->getHeight(), c.reflection[1]) << c.width;
        EXPECT_EQ(renderer.reflectionFrameBuffer->getWidth(), std::int32_t(c.reflection[0]));
        EXPECT_EQ(renderer.refractionTarget->getWidth(), c.target[0]);
        EXPECT_EQ(renderer.refractionTarget->getHeight(), c.target[1]);
        EXPECT_EQ(renderer.depthTexture->getWidth(), c.target[0]);
        EXPECT_NE(renderer.depthTexture->getTextureID(), 0u);
        // The bloom targets are 256 a side whatever the viewport, even in the 1 by 1 case.
        EXPECT_EQ(renderer.bloomTarget0->getWidth(), 256u);
        EXPECT_EQ(renderer.bloomTarget1->getHeight(), 256u);
        EXPECT_EQ(renderer.bloomFrameBuffer->getWidth(), 256);
        EXPECT_EQ(renderer.vectorNoise->getWidth(), 4u);
    }
}

TEST_F(RendererSetupTest, SameSizeKeepsTargetsAndResizeRemakesAllButBloom) {
    Renderer renderer;
    renderer.createRenderTargets();
    // Handles, so that a new object cannot take an old one's address.
    const Ref<zv::Texture> reflection = renderer.reflectionTarget, refraction = renderer.refractionTarget,
                           depth = renderer.depthTexture, noise = renderer.vectorNoise,
                           bloom = renderer.bloomTarget0;
    const Ref<zv::FrameBuffer> reflectionBuffer = renderer.reflectionFrameBuffer,
                               refractionBuffer = renderer.refractionFrameBuffer,
                               bloomBuffer = renderer.bloomFrameBuffer;
    // The GL name is noted apart from the handle: equal handles alone would not show a texture
    // object that kept its address but had its GL storage made anew.
    const std::uint32_t reflectionName = reflection->getTextureID();

    renderer.createRenderTargets();
    EXPECT_EQ(renderer.reflectionTarget, reflection);
    EXPECT_EQ(renderer.reflectionTarget->getTextureID(), reflectionName);
    EXPECT_EQ(renderer.refractionTarget, refraction);
    EXPECT_EQ(renderer.depthTexture, depth);
    EXPECT_EQ(renderer.vectorNoise, noise);
    EXPECT_EQ(renderer.reflectionFrameBuffer, reflectionBuffer);
    EXPECT_EQ(renderer.refractionFrameBuffer, refractionBuffer);

    zv::setViewportSize(100, 50);
    renderer.createRenderTargets();
    EXPECT_NE(renderer.reflectionTarget, reflection);
    EXPECT_NE(renderer.refractionTarget, refraction);
    EXPECT_NE(renderer.depthTexture, depth);
    EXPECT_NE(renderer.vectorNoise, noise);
    EXPECT_NE(renderer.reflectionFrameBuffer, reflectionBuffer);
    EXPECT_NE(renderer.refractionFrameBuffer, refractionBuffer);
    // Half of the new width of 100.
    EXPECT_EQ(renderer.reflectionTarget->getWidth(), 50u);
    // The old reflection target's GL object went with the resize.
    EXPECT_EQ(reflection->getTextureID(), 0u);
    // Bloom does not depend on the viewport size, so a resize has no reason to remake it.
    EXPECT_EQ(renderer.bloomTarget0, bloom);
    EXPECT_EQ(renderer.bloomFrameBuffer, bloomBuffer);
}

TEST_F(RendererSetupTest, MinimisedWindowMakesNoTargetsAndKeepsThoseItHas) {
    zv::setViewportSize(0, 0);
    Renderer fresh;
    fresh.createRenderTargets();
    // The width stays 0, so the empty size was not rounded up to the minimum of 2 that a 1 by 1
    // viewport gets.
    EXPECT_EQ(fresh.targetWidth, 0u);
    EXPECT_TRUE(fresh.reflectionTarget.isNull());
    EXPECT_TRUE(fresh.refractionTarget.isNull());
    EXPECT_TRUE(fresh.depthTexture.isNull());

    zv::setViewportSize(64, 64);
    Renderer renderer;
    renderer.createRenderTargets();
    const zv::Texture* refraction = renderer.refractionTarget.get();
    // One zero side is enough to count as minimised: the width of 640 is not taken over and the
    // targets stay at 64.
    zv::setViewportSize(640, 0);
    renderer.createRenderTargets();
    EXPECT_EQ(renderer.refractionTarget.get(), refraction);
    EXPECT_EQ(renderer.targetWidth, 64u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererSetupTest, NoiseTexelsDecodeToUnitVectors) {
    // With 7 texels a row takes 21 bytes, which is not a multiple of GL's default row alignment of
    // 4. The indexing below assumes rows without padding, so this size shows a mistake that 4
    // texels, at 12 bytes a row, would hide.
    for (int size : {4, 7}) {
        Ref<zv::Texture> noise;
        zv::createVectorNoiseTexture(noise, size);
        ASSERT_TRUE(noise.isValid());
        EXPECT_EQ(noise->getName(), "VectorNoise");
        EXPECT_EQ(noise->getMinFilter(), GLenum(GL_NEAREST));
        // What the card holds, not the image it came from.
        Ref<zv::ImageResource> image = noise->contextDownload(GL_RGB, 2, 0);
        ASSERT_TRUE(image.isValid());
        const std::uint8_t* texels = image->getData();
        int distinct = 0;
        for (int i = 0; i < size * size; ++i) {
            double sum = 0;
            for (int c = 0; c < 3; ++c) {
                // Maps a byte to the range -1 to 1: 0 gives -1 and 255 gives 1. An error of 2/255
                // in all three components shifts the length by at most about 0.014, inside the
                // tolerance below.
                const double v = texels[3 * i + c] / 255.0 * 2.0 - 1.0;
                sum += v * v;
            }
            // Truncation to a byte loses up to 2/255 per component.
            EXPECT_NEAR(std::sqrt(sum), 1.0, 0.025) << "texel " << i;
            // Counts texels that differ from the first one, since a texture filled with one single
            // unit vector would pass the length check.
            if (i > 0 && std::memcmp(texels + 3 * i, texels, 3) != 0)
                ++distinct;
        }
        EXPECT_GT(distinct, 0);
    }
}

TEST_F(RendererSetupTest, ShadowAndDetailOptionsRebuildOnlyOnChange) {
    Renderer renderer;
    renderer.init();
    zv::RenderOptions options;
    struct Step {
        bool shadows, lowDetail;
        std::uint32_t rebuilds;
        bool shadowsDefined, lowDetailDefined;
    };
    // The order matters, as each rebuild count is relative to the state the step before left.
    // Repeating {false, false} costs 0, while going from {true, true} to {false, false} changes
    // two defines for 1 rebuild. The last step returns to the starting state.
    const Step steps[] = {
        {true, false, 0, true, false},  // as the shader system starts
        {false, false, 1, false, false}, {false, false, 0, false, false},
        {true, false, 1, true, false},  {true, true, 1, true, true},
        {false, false, 1, false, false}, // both at once: one rebuild
        {true, false, 1, true, false},
    };
    // Reads the shared define list at each call, so it sees the state after the latest
    // applyOptions().
    auto defined = [](const char* name) {
        const auto& defines = zv::getShaderDefines();
        for (std::uint32_t i = 0; i < defines.count; ++i)
            if (defines[i]->name == name)
                return true;
        return false;
    };
    for (const Step& s : steps) {
        options.shadows = s.shadows;
        options.lowDetail = s.lowDetail;
        // The counter runs on across steps, so only its growth over this one call is compared.
        const std::uint32_t before = zv::getShaderRebuildCount();
        renderer.applyOptions(options);
        EXPECT_EQ(zv::getShaderRebuildCount() - before, s.rebuilds) << s.shadows << s.lowDetail;
        EXPECT_EQ(defined("SHADOWS"), s.shadowsDefined);
        EXPECT_EQ(defined("LOWDETAIL"), s.lowDetailDefined);
    }
}

} // namespace
