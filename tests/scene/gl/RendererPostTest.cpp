// The post-processing passes against the driver: the velocity image of a
// still and of a moving scene, the combine's variant from the console
// switches and its program for the grading, the frame copy, the camera
// blur's memory, god rays and ambient occlusion.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/ConsoleVariable.h"
#include "render/LevelOfDetail.h"
#include "scene/Renderer.h"
#include "scene/VisibleSet.h"
#include "tests/support/WindowFrame.h"
#include "tests/scene/gl/RendererFixture.h"
#include "tests/scene/gl/SceneFixtures.h"

namespace {

using zv::Ref;
using zv::Renderer;
using zv::test::readPixel;
using zv::test::Rgb;

// A 64-pixel frame of the given grey with a white 16-pixel square in its
// middle (x and y from 24 to 39), as RGB bytes.
std::vector<std::uint8_t> whiteSquareOnGrey(std::uint8_t grey) {
    std::vector<std::uint8_t> frame(64 * 64 * 3, grey);
    for (int y = 24; y < 40; ++y)
        for (int x = 24; x < 40; ++x)
            for (int k = 0; k < 3; ++k)
                frame[std::size_t((y * 64 + x) * 3 + k)] = 255;
    return frame;
}

class RendererPostTest : public zv::test::RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        renderer.visibleSet = renderer.currentSet = &set;
        renderer.init();
        renderer.setFrameTime(1.0f / 30.0f, 1.0f);
        // A camera standing still: last frame's camera and view are this
        // frame's (a still camera's first repeat keeps the older matrix
        // once).
        for (int frame = 0; frame < 3; ++frame)
            zv::test::placeCamera(4.0f, true);
    }
    void TearDown() override {
        set.clear();
        zv::setGodRayBrightness(0.0f);
        RendererFixture::TearDown();
    }

    // The velocity image as bytes, RGB.
    std::vector<Rgb> velocityImage() {
        Ref<zv::ImageResource> image = renderer.reflectionTarget->contextDownload(GL_RGB, 2, 0);
        std::vector<Rgb> pixels;
        if (image.isNull())
            return pixels;
        for (std::uint32_t i = 0; i < image->getWidth() * image->getHeight(); ++i)
            pixels.push_back({image->getData()[3 * i], image->getData()[3 * i + 1], image->getData()[3 * i + 2]});
        return pixels;
    }

    // The post chain drawn over a 64-pixel noise frame, as RGB bytes.
    std::vector<std::uint8_t> chainOverNoise(const std::vector<std::uint8_t>& noise,
                                             const zv::RenderOptions& options) {
        zv::test::putFrame(64, 64, noise);
        renderer.drawPostEffects(options);
        glFinish();
        std::vector<std::uint8_t> pixels(64 * 64 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 64, 64, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return pixels;
    }

    zv::VisibleSet set;
    Renderer renderer;
};

TEST_F(RendererPostTest, StillCameraLeavesTheVelocityImageAtRestAndSelectsTheBlurVariant) {
    zv::RenderOptions options;
    // Nothing moves and nothing is drawn into the image: the trimmed frame
    // neither draws it nor blurs; the full one draws it at rest.
    EXPECT_FALSE(renderer.drawMotionBlur(options));
    options.fullPasses = true;
    ASSERT_TRUE(renderer.drawMotionBlur(options));
    const std::vector<Rgb> pixels = velocityImage();
    ASSERT_EQ(pixels.size(), 32u * 32u);
    for (const Rgb& p : pixels) {
        EXPECT_NEAR(p[0], 128, 1);
        EXPECT_NEAR(p[1], 128, 1);
        EXPECT_EQ(p[2], 255);
    }
    EXPECT_EQ(Renderer::postRenderVariant(options, true) & 1, 1);
    // The window's frame buffer is bound again.
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(RendererPostTest, MovingCubeWritesVelocityAndIsRememberedStill) {
    Ref<zv::Material> material(new zv::Material);
    ASSERT_TRUE(material->parse("PhongEnvironment { DiffuseMap " + std::string(CINDERVALE_TEST_DATA) +
                                    "/materials/orange.tga }",
                                "moving.mat"));
    ASSERT_NE(material->getChannel(zv::channelEnvironment), nullptr);
    Ref<zv::MeshInstance> cube = zv::MeshInstance::create(zv::test::makeCube(material, 1.0f), {});
    cube->world.setIdentity();
    cube->previousWorld.setIdentity();
    cube->previousWorld.M[12] = -0.5f; // it moved right since the last frame
    set.meshes.append(cube.get());
    // Near enough for its own blur: within half its radius times the factor.
    const float savedFactor = zv::levelOfDetail.meshCullFactor;
    zv::levelOfDetail.meshCullFactor = 10.0f;
    ASSERT_EQ(std::memcmp(zv::getPreviousViewMatrix()->M, zv::getViewMatrix()->M, 64), 0);

    zv::RenderOptions options;
    ASSERT_TRUE(renderer.drawMotionBlur(options));
    std::vector<Rgb> pixels = velocityImage();
    ASSERT_EQ(pixels.size(), 32u * 32u);
    // The cube's middle moves right on the screen: red above 0.5; the
    // corner stays at rest.
    const Rgb middle = pixels[16 * 32 + 16], corner = pixels[0];
    EXPECT_GT(middle[0], 140);
    EXPECT_NEAR(middle[1], 128, 2);
    EXPECT_NEAR(corner[0], 128, 1);
    EXPECT_EQ(std::memcmp(cube->previousWorld.M, cube->world.M, sizeof cube->world.M), 0);

    // Still now: nothing is drawn for it, so the trimmed frame does not blur
    // and the full one's image is at rest.
    EXPECT_FALSE(renderer.drawMotionBlur(options));
    options.fullPasses = true;
    ASSERT_TRUE(renderer.drawMotionBlur(options));
    pixels = velocityImage();
    EXPECT_NEAR(pixels[16 * 32 + 16][0], 128, 1);

    zv::levelOfDetail.meshCullFactor = savedFactor;
    set.clear();
}

TEST_F(RendererPostTest, CombineVariantFollowsTheConsoleSwitches) {
    const zv::RenderOptions saved = zv::renderOptions;
    zv::bindRenderOptionVariables(zv::renderOptions);
    // The still, empty scene's velocity image is drawn only in the full frame.
    zv::findConsoleVariable("render.fullpasses")->setFromString("1");
    struct Case {
        const char *blur, *motionBlur, *sharpen, *bloom;
        bool velocityDrawn;
        int variant;
    };
    const Case cases[] = {
        {"1", "1", "1", "1", true, 7},  {"1", "1", "0", "0", true, 1},  {"0", "1", "1", "1", false, 6},
        {"0", "0", "0", "1", false, 4}, {"1", "0", "1", "0", false, 2}, {"0", "0", "0", "0", false, 0},
    };
    for (const Case& c : cases) {
        zv::findConsoleVariable("render.post.blur")->setFromString(c.blur);
        zv::findConsoleVariable("render.post.motionblur")->setFromString(c.motionBlur);
        zv::findConsoleVariable("render.post.sharpen")->setFromString(c.sharpen);
        zv::findConsoleVariable("render.post.bloom")->setFromString(c.bloom);
        const bool drawn = renderer.drawMotionBlur(zv::renderOptions);
        EXPECT_EQ(drawn, c.velocityDrawn) << c.blur << c.motionBlur;
        EXPECT_EQ(Renderer::postRenderVariant(zv::renderOptions, drawn), c.variant)
            << c.blur << c.motionBlur << c.sharpen << c.bloom;
    }
    zv::renderOptions = saved;
}

// The combine leaves the grading's arithmetic out only where it would keep
// every colour, and never in the frame drawn whole.
TEST_F(RendererPostTest, CombineLeavesOutOnlyAGradingThatKeepsColours) {
    struct Case {
        bool fullPasses;
        int changed; // 0 none; 1 saturation; 2 brightness; 3 contrast; 4 bias alone
        bool sharpen, bloom, blurDrawn;
        int program;
    };
    const Case cases[] = {
        {false, 0, true, true, false, 14}, {false, 0, true, false, true, 11}, {false, 0, false, false, false, 8},
        {true, 0, true, true, false, 6},   {false, 1, true, true, false, 6},  {false, 2, false, true, false, 4},
        {false, 3, true, false, true, 3},  {false, 4, false, false, false, 8},
    };
    for (const Case& c : cases) {
        zv::RenderOptions options;
        options.fullPasses = c.fullPasses;
        options.sharpen = c.sharpen;
        options.bloom = c.bloom;
        zv::PostEffectSettings& settings = options.postEffects;
        if (c.changed == 1)
            settings.saturation[1] = 0.8f;
        else if (c.changed == 2)
            settings.brightness[3] = 1.2f;
        else if (c.changed == 3)
            settings.contrast[0] = 1.1f;
        else if (c.changed == 4)
            settings.bias[2] = 0.2f; // the bias moves colours only with a contrast
        EXPECT_EQ(Renderer::combineProgram(options, c.blurDrawn), c.program) << c.fullPasses << " " << c.changed;
        // The variant is the program less its grading bit.
        EXPECT_EQ(Renderer::postRenderVariant(options, c.blurDrawn), c.program & 7);
    }
}

// The program without the grading shows the picture the grading program
// shows when the grading keeps colours: a noisy frame through the trimmed
// combine and through the full one (which grades) differs by well under a
// grey level, sharpened alone and with the bloom.
TEST_F(RendererPostTest, CombineWithoutTheGradingShowsTheGradedPicture) {
    const std::vector<std::uint8_t> noise = zv::test::noiseFrame(64, 64);
    auto drawnFrame = [&](const zv::RenderOptions& options) { return chainOverNoise(noise, options); };
    struct Case {
        bool sharpen, bloom;
    };
    for (const Case& c : {Case{true, false}, Case{true, true}}) {
        zv::RenderOptions options;
        options.blur = options.godRays = false;
        options.sharpen = c.sharpen;
        options.bloom = c.bloom;
        const std::vector<std::uint8_t> trimmed = drawnFrame(options);
        options.fullPasses = true;
        const std::vector<std::uint8_t> full = drawnFrame(options);
        double sum = 0.0;
        int largest = 0, changed = 0;
        for (std::size_t i = 0; i < full.size(); ++i) {
            const int d = std::abs(int(full[i]) - int(trimmed[i]));
            sum += d;
            largest = std::max(largest, d);
            changed += full[i] != noise[i];
        }
        EXPECT_LT(sum / double(full.size()), 0.05) << c.sharpen << c.bloom;
        EXPECT_LE(largest, 1) << c.sharpen << c.bloom;
        // The effects did change the frame: the comparison is not of copies.
        EXPECT_GT(changed, int(full.size()) / 4) << c.sharpen << c.bloom;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The bloom spreads the frame's bright parts (raised to the bloom gamma) and
// screens them over the frame, tinted: a white square on grey stays white in
// its middle (never a hole), glows onto the grey around it, and the grey far
// from it brightens only by its own square.
TEST_F(RendererPostTest, BloomKeepsWhiteWhiteAndGlowsAroundIt) {
    const std::uint8_t grey = 64;
    const std::vector<std::uint8_t> frame = whiteSquareOnGrey(grey);
    auto drawnFrame = [&](bool bloom) {
        zv::test::putFrame(64, 64, frame);
        zv::RenderOptions options;
        options.blur = options.godRays = options.sharpen = false;
        options.bloom = bloom;
        renderer.drawPostEffects(options);
        glFinish();
        std::vector<Rgb> pixels;
        for (const auto& [x, y] : {std::pair{32, 32}, std::pair{41, 32}, std::pair{32, 22}, std::pair{4, 4}})
            pixels.push_back(readPixel(x, y));
        return pixels;
    };
    const std::vector<Rgb> plain = drawnFrame(false);
    EXPECT_EQ(plain[0][0], 255);
    EXPECT_EQ(plain[3][0], grey);

    const std::vector<Rgb> bloomed = drawnFrame(true);
    EXPECT_EQ(bloomed[0][0], 255);
    EXPECT_EQ(bloomed[0][1], 255);
    // Far from it: grey squared (the default gamma 2 and colour 1) screened
    // over grey.
    const float g = grey / 255.0f;
    const int far = grey + int(255.0f * g * g * (1.0f - g));
    EXPECT_NEAR(bloomed[3][2], far, 3);
    // Beside the square (right of it; below it, where the spread is shorter)
    // the square's glow adds to that.
    EXPECT_GT(bloomed[1][0], far + 20);
    EXPECT_GT(bloomed[2][1], far + 4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The default bloom gamma of 2 has a program of its own that squares the
// frame: over a noisy frame it shows the picture the general program shows
// for a gamma a hair above 2, to within a grey level. The general program
// does read its gamma: at 3 the glow is plainly darker.
TEST_F(RendererPostTest, BloomSquaresForGammaTwoAsThePowerDoes) {
    const std::vector<std::uint8_t> noise = zv::test::noiseFrame(64, 64);
    auto bloomed = [&](float gamma) {
        zv::RenderOptions options;
        options.blur = options.godRays = options.sharpen = false;
        options.postEffects.bloomGamma = gamma;
        return chainOverNoise(noise, options);
    };
    auto meanDifference = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                             int* largest) {
        double sum = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const int d = std::abs(int(a[i]) - int(b[i]));
            sum += d;
            *largest = std::max(*largest, d);
        }
        return sum / double(a.size());
    };
    const std::vector<std::uint8_t> squared = bloomed(2.0f);
    int largest = 0;
    EXPECT_LT(meanDifference(squared, bloomed(2.0001f), &largest), 0.05);
    EXPECT_LE(largest, 1);
    EXPECT_GT(meanDifference(squared, noise, &largest), 4.0);
    EXPECT_GT(meanDifference(squared, bloomed(3.0f), &largest), 2.0);

    // Inside the glow's own box round a white square on grey (the square
    // left out), where the bloom alone changes the picture: the squaring
    // program glows there as the general one does, and a larger gamma
    // glows less.
    const std::uint8_t grey = 64;
    const std::vector<std::uint8_t> square = whiteSquareOnGrey(grey);
    auto glowInBox = [&](float gamma) {
        zv::RenderOptions options;
        options.blur = options.godRays = options.sharpen = false;
        options.postEffects.bloomGamma = gamma;
        const std::vector<std::uint8_t> frame = chainOverNoise(square, options);
        std::vector<int> glow;
        for (int y = 16; y < 48; ++y)
            for (int x = 16; x < 48; ++x)
                if (x < 24 || x >= 40 || y < 24 || y >= 40)
                    glow.push_back(frame[std::size_t((y * 64 + x) * 3)]);
        return glow;
    };
    const std::vector<int> boxSquared = glowInBox(2.0f), boxPower = glowInBox(2.0001f),
                           boxCubed = glowInBox(3.0f);
    int brighter = 0, darkerAtThree = 0, apart = 0;
    for (std::size_t i = 0; i < boxSquared.size(); ++i) {
        apart = std::max(apart, std::abs(boxSquared[i] - boxPower[i]));
        brighter += boxSquared[i] > grey + 4;
        darkerAtThree += boxCubed[i] < boxSquared[i];
    }
    EXPECT_LE(apart, 1);
    EXPECT_GT(brighter, int(boxSquared.size()) / 2);
    EXPECT_GT(darkerAtThree, int(boxSquared.size()) / 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The frame copy holds the frame's own texels whether the GL copies it or
// it goes through main memory: into the RGBA refraction target, an RGB
// target of odd size, with the caller's pixel-store state left as it was;
// a depth texture always gets the depth, not colours.
TEST_F(RendererPostTest, FrameCopyHoldsTheFramesOwnTexels) {
    const std::vector<std::uint8_t> noise = zv::test::noiseFrame(64, 64);
    Ref<zv::Texture> rgbTarget = zv::createTexture(33, 17, GL_RGB, false, 2);
    ASSERT_TRUE(rgbTarget.isValid());
    rgbTarget->contextUpload(true);
    struct Case {
        const char* name;
        Ref<zv::Texture> target;
        bool throughMemory;
    };
    const Case cases[] = {
        {"refraction by GL", renderer.refractionTarget, false},
        {"refraction through memory", renderer.refractionTarget, true},
        {"odd RGB by GL", rgbTarget, false},
        {"odd RGB through memory", rgbTarget, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.target.isValid()) << c.name;
        renderer.copyThroughMemory = c.throughMemory;
        // Yesterday's copy in the texture first: black.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.copyScreenToTexture(c.target);
        zv::test::putFrame(64, 64, noise);
        // A caller's pixel store that would shear or shift rows.
        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        glPixelStorei(GL_PACK_ROW_LENGTH, 70);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);
        renderer.copyScreenToTexture(c.target);
        GLint packAlignment = 0, packRowLength = 0, unpackAlignment = 0, unpackSkipRows = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
        glGetIntegerv(GL_UNPACK_SKIP_ROWS, &unpackSkipRows);
        EXPECT_EQ((std::vector<GLint>{packAlignment, packRowLength, unpackAlignment, unpackSkipRows}),
                  (std::vector<GLint>{8, 70, 1, 3}))
            << c.name;
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);

        Ref<zv::ImageResource> image = c.target->contextDownload(GL_RGB, 2, 0);
        ASSERT_TRUE(image.isValid()) << c.name;
        const std::uint32_t width = c.target->getWidth(), height = c.target->getHeight();
        ASSERT_EQ(image->getWidth(), width);
        int wrong = 0;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width * 3; ++x)
                wrong += image->getData()[y * width * 3 + x] != noise[y * 64 * 3 + x];
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.name;
    }

    // The depth copy keeps depth values through either setting.
    for (const bool throughMemory : {false, true}) {
        renderer.copyThroughMemory = throughMemory;
        glClearDepth(0.25);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        renderer.copyScreenToTexture(renderer.depthTexture);
        std::vector<float> depth(64 * 64, -1.0f);
        glBindTexture(GL_TEXTURE_2D, renderer.depthTexture->getTextureID());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        zv::forgetBoundTextures();
        EXPECT_NEAR(depth[0], 0.25f, 1e-4f) << throughMemory;
        EXPECT_NEAR(depth[64 * 64 - 1], 0.25f, 1e-4f) << throughMemory;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << throughMemory;
    }
}

// The post chain draws the same bytes whichever way the frame is copied.
TEST_F(RendererPostTest, ChainDrawsTheSamePictureWhicheverWayItCopies) {
    const std::vector<std::uint8_t> noise = zv::test::noiseFrame(64, 64);
    auto drawnFrame = [&](bool throughMemory, const zv::RenderOptions& options) {
        renderer.copyThroughMemory = throughMemory;
        return chainOverNoise(noise, options);
    };
    zv::RenderOptions options;
    options.blur = options.godRays = false;
    options.postEffects.saturation[3] = 0.7f;
    const std::vector<std::uint8_t> byGL = drawnFrame(false, options);
    const std::vector<std::uint8_t> throughMemory = drawnFrame(true, options);
    EXPECT_TRUE(byGL == throughMemory);
    // The chain did change the frame: the comparison is not of untouched
    // frames.
    EXPECT_NE(byGL, noise);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererPostTest, SlowTurnKeepsTheBlurDirectionWhileTheSpeedDecays) {
    auto turnTo = [](float radians) {
        zv::Matrix4 camera;
        camera.setIdentity();
        camera.rotate(radians * 180.0f / 3.14159265f, 0, 1, 0);
        zv::Matrix4 view = camera;
        view.invertAffine();
        zv::setCameraMatrix(camera, true);
        zv::setViewMatrix(view, true);
    };
    zv::RenderOptions options;
    turnTo(0.0f);
    turnTo(0.1f); // fast: 3 radians a second
    renderer.drawMotionBlur(options);
    const zv::Vector4 direction = renderer.blurDirection;
    EXPECT_NEAR(std::fabs(direction.x), 1.0f, 1e-3f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-3f);
    EXPECT_NEAR(renderer.blurSpeed, 0.1f, 2e-3f);

    turnTo(0.101f); // slow: 0.03 radians a second
    renderer.drawMotionBlur(options);
    EXPECT_EQ(renderer.blurDirection.x, direction.x);
    EXPECT_EQ(renderer.blurDirection.y, direction.y);
    // Half-life of 0.0475 s over a thirtieth of a second.
    const float decay = std::exp(-0.6931472f / 0.0475f / 30.0f);
    EXPECT_NEAR(renderer.blurSpeed, 0.1f * decay, 2e-3f);
}

TEST_F(RendererPostTest, GodRaysAddLightOnlyTowardsAVisibleSun) {
    // A bright frame copied as the rays' image, then a black screen to see
    // what the rays add.
    glClearColor(0.95f, 0.95f, 0.95f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.copyScreenToTexture(renderer.refractionTarget);
    struct Case {
        float brightness;
        float lightZ; // the sun's light travels along z: -1 towards the camera's back
        bool added;
    };
    const Case cases[] = {{0.0f, 1.0f, false}, {1.0f, 1.0f, true}, {1.0f, -1.0f, false}};
    zv::RenderOptions options;
    for (const Case& c : cases) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        zv::setGodRayBrightness(c.brightness);
        zv::setGodRayLength(0.5f);
        zv::setLightDirection(zv::Vector4(0, 0, c.lightZ, 0));
        renderer.drawGodRays(renderer.refractionTarget, options);
        glFinish();
        const Rgb centre = readPixel(32, 32);
        if (c.added)
            EXPECT_GT(centre[0], 20) << c.brightness << " " << c.lightZ;
        else
            EXPECT_EQ(centre, (Rgb{0, 0, 0})) << c.brightness << " " << c.lightZ;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The chain copies the frame only for work that changes it: with every
// effect off and a grading that keeps colours, the copy and the combine are
// left out; a grading that changes colours, or the full frame, copies.
TEST_F(RendererPostTest, ChainWithNothingToChangeCopiesNothing) {
    auto copiedRed = [&] {
        Ref<zv::ImageResource> image = renderer.refractionTarget->contextDownload(GL_RGB, 2, 0);
        return image.isNull() ? -1 : int(image->getData()[0]);
    };
    struct Case {
        bool fullPasses;
        float saturation;
        bool copied;
    };
    const Case cases[] = {{false, 1.0f, false}, {false, 0.5f, true}, {true, 1.0f, true}};
    for (const Case& c : cases) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.copyScreenToTexture(renderer.refractionTarget);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        zv::RenderOptions options;
        options.blur = options.motionBlur = options.sharpen = options.bloom = options.godRays = false;
        options.fullPasses = c.fullPasses;
        options.postEffects.saturation[3] = c.saturation;
        renderer.drawPostEffects(options);
        glFinish();
        EXPECT_EQ(copiedRed() > 200, c.copied) << c.fullPasses << " " << c.saturation;
        // A kept grading leaves the frame red either way.
        if (c.saturation == 1.0f)
            EXPECT_EQ(readPixel(32, 32), (Rgb{255, 0, 0}));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererPostTest, AmbientOcclusionOnlyDarkensWhenBlended) {
    // A grey frame over a flat depth: nothing occludes, so the blended
    // result keeps the frame, while without blending the filtered shading
    // (white where nothing occludes) replaces it.
    for (bool blend : {true, false}) {
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClearDepth(0.5);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        renderer.copyScreenToTexture(renderer.depthTexture);
        zv::RenderOptions options;
        options.ambientOcclusion = true;
        renderer.drawAmbientOcclusion(options);
        // The first call bound the console variable.
        zv::ConsoleVariableBase* aoBlend = zv::findConsoleVariable("render.ao.blend");
        ASSERT_NE(aoBlend, nullptr);
        aoBlend->setFromString(blend ? "1" : "0");
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.drawAmbientOcclusion(options);
        glFinish();
        const Rgb centre = readPixel(32, 32);
        if (blend)
            EXPECT_NEAR(centre[0], 128, 3);
        else
            EXPECT_GT(centre[0], 240);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        aoBlend->reset();
    }
}

} // namespace
