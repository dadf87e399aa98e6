// Grass drawn in a GL window through the renderer's grass pass: the blades
// cover part of the frame, the low-detail switch draws a quarter of them,
// a field whose patches are out of view draws nothing, the pass leaves no
// program or blend state behind, and blades cut to where their picture
// shows draw the picture of whole blades.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "nature/Grass.h"
#include "core/Random.h"
#include "nature/Nature.h"
#include "render/ConvexHull.h"
#include "render/FrameBuffer.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "scene/Renderer.h"
#include "scene/VisibleSet.h"
#include "tests/support/GLTestContext.h"

namespace {

constexpr int side = 64;

class GrassDraw : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(std::string(CINDERVALE_TEST_DATA) + "/../../data");
        zv::installNaturePasses();
        zv::loadGrassShaders();
        colour = zv::createTexture(side, side, GL_RGBA, true, 2);
        ASSERT_TRUE(colour->contextUpload(false));
        target = zv::createFrameBuffer(side, side);
        ASSERT_TRUE(target->attachTexture(colour, GL_COLOR_ATTACHMENT0_EXT));
        target->attachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT);
        target->bind();
        glViewport(0, 0, side, side);
        // Blades over no ground stand 1000 above their field: the eye looks
        // down at them from a little higher.
        eye = zv::Vector4(0.0f, 1004.0f, 0.0f, 1.0f);
        zv::setCameraPosition(eye);
        field = zv::Grass::fromText("draw.grass", "VisibleDistance 40 MaxDensity 0.2");
        field->build(-100.0f, 100.0f, -100.0f, 100.0f);
        field->update(everything);
        set.grass.append(field.get());
        renderer.currentSet = &set;
    }
    void TearDown() override {
        if (target.isValid())
            target->unbind();
        zv::ShaderProgram::unbind();
        field = zv::Ref<zv::Grass>();
        zv::clearGrassCaches();
        zv::clearTextureCache();
        zv::clearShaderCaches();
        zv::forgetBoundTextures();
        zv::setCameraPosition(zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
        std::filesystem::current_path(previous);
    }
    // The frame the pass draws over white.
    std::vector<unsigned char> picture(const zv::RenderOptions& options) {
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 200.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(35.0f, 1.0f, 0.0f, 0.0f);
        glTranslatef(-eye.x, -eye.y, -eye.z);
        renderer.drawGrass(2, options, nullptr);
        std::vector<unsigned char> pixels(side * side * 4);
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // Pixels the pass changed from the white it cleared to.
    int drawnPixels(const zv::RenderOptions& options) {
        const std::vector<unsigned char> pixels = picture(options);
        int changed = 0;
        for (int i = 0; i < side * side; ++i)
            changed += pixels[4 * i] != 255 || pixels[4 * i + 1] != 255 || pixels[4 * i + 2] != 255;
        return changed;
    }

    zv::test::GLTestContext context{side, side};
    std::filesystem::path previous;
    zv::Ref<zv::Texture> colour;
    zv::Ref<zv::FrameBuffer> target;
    zv::convexHull everything;
    zv::Vector4 eye;
    zv::Ref<zv::Grass> field;
    zv::VisibleSet set;
    zv::Renderer renderer;
};

TEST_F(GrassDraw, TheGrassPassDrawsTheFieldAndLowDetailDrawsLess) {
    zv::RenderOptions options;
    const int full = drawnPixels(options);
    EXPECT_GT(full, side * side / 20) << "the blades cover almost nothing";
    options.sparseGrass = true;
    const int sparse = drawnPixels(options);
    EXPECT_GT(sparse, 0);
    EXPECT_LT(sparse, full);
    // The pass leaves no program bound and blending as it found it.
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
}

TEST_F(GrassDraw, PatchesOutOfViewAndEmptySetsDrawNothing) {
    zv::RenderOptions options;
    // A view plane with every patch behind it.
    zv::convexHull nothing;
    nothing.addPlane(zv::Vector4(0.0f, 1.0f, 0.0f, -5000.0f));
    field->cullPatches(nothing);
    EXPECT_EQ(drawnPixels(options), 0);
    set.grass.clear();
    field->cullPatches(everything);
    EXPECT_EQ(drawnPixels(options), 0);
}

// Two blade pictures, each a narrow green blade in the middle of a clear
// cell: the cut blades are a third as wide as the whole ones, and the frame
// drawn with them is the frame drawn with whole blades of the same field.
TEST_F(GrassDraw, BladesCutToTheirPicturesDrawTheSameFrame) {
    const std::uint32_t width = 64, height = 16;
    zv::Ref<zv::ImageResource> image =
        zv::ImageResource::create(width, height, 4, zv::ImageResource::typeUnsignedByte, true);
    std::uint8_t* texels = image->getData();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* t = texels + (y * width + x) * 4;
            // A blade narrowing to its tip: columns 12 ... 20 of each cell at
            // the bottom, 15 ... 17 at the top.
            const std::uint32_t inCell = x % 32, inset = 3 * y / height;
            const bool blade = inCell >= 12 + inset && inCell <= 20 - inset;
            t[0] = 40;
            t[1] = static_cast<std::uint8_t>(120 + 8 * y);
            t[2] = 30;
            t[3] = blade ? 255 : 0;
        }
    zv::createTextureFromImage(image, "cut/blades.tga", true);
    const std::string text = "Texture cut/blades.tga TextureImages 2 VisibleDistance 40 MaxDensity 0.2";
    const std::uint32_t seed = zv::globalRandom.state;
    // The same field twice from the same draws: once with whole blades.
    field = zv::Grass::fromText("whole.grass", text);
    ASSERT_EQ(field->bladeSpans.size(), 2u);
    EXPECT_LT(field->bladeSpans[0].to - field->bladeSpans[0].from, 0.5f);
    field->bladeSpans.clear();
    field->build(-100.0f, 100.0f, -100.0f, 100.0f);
    field->update(everything);
    set.grass.clear();
    set.grass.append(field.get());
    zv::RenderOptions options;
    const std::vector<unsigned char> whole = picture(options);

    zv::globalRandom.state = seed;
    zv::Ref<zv::Grass> cut = zv::Grass::fromText("cut.grass", text);
    ASSERT_EQ(cut->bladeSpans.size(), 2u) << "a second field with the picture measures it too";
    cut->build(-100.0f, 100.0f, -100.0f, 100.0f);
    cut->update(everything);
    set.grass.clear();
    set.grass.append(cut.get());
    const std::vector<unsigned char> cutFrame = picture(options);
    set.grass.clear();
    set.grass.append(field.get());

    int drawn = 0, differing = 0;
    for (int i = 0; i < side * side; ++i) {
        drawn += whole[4 * i] != 255 || whole[4 * i + 1] != 255 || whole[4 * i + 2] != 255;
        differing += !std::equal(whole.begin() + 4 * i, whole.begin() + 4 * i + 3, cutFrame.begin() + 4 * i);
    }
    EXPECT_GT(drawn, side * side / 20) << "the blades cover almost nothing";
    EXPECT_LE(differing, drawn / 100) << drawn << " pixels drawn";
}

// The patch the eye stands in is drawn nearest the eye first: its standing
// blades in order of distance, and the frame the same as when they are
// drawn farthest first, with fewer pixels through the depth test.
TEST_F(GrassDraw, TheEyesPatchDrawsNearestFirstWithTheSameFrame) {
    // The eye near the far edge of its cell (x and z 0 ... 20), looking over
    // its own patch.
    eye = zv::Vector4(10.0f, 1004.0f, 19.5f, 1.0f);
    zv::setCameraPosition(eye);
    field = zv::Grass::fromText("dense.grass", "VisibleDistance 40 MaxDensity 1.5");
    field->build(-100.0f, 100.0f, -100.0f, 100.0f);
    field->update(everything);
    set.grass.clear();
    set.grass.append(field.get());
    const zv::GrassPatch* own = field->slots[2 + zv::Grass::window * 2];
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->standing.size(), own->bladeCount()) << "without a mask every blade stands";
    std::vector<std::uint32_t> quads;
    own->nearestFirst(eye, quads);
    ASSERT_EQ(quads.size(), 4 * own->standing.size());
    float last = -1.0f;
    for (std::size_t q = 0; q < quads.size(); q += 4) {
        const std::uint32_t blade = quads[q] / 4;
        for (std::uint32_t corner = 0; corner < 4; ++corner)
            EXPECT_EQ(quads[q + corner], 4 * blade + corner);
        const auto standing =
            std::find_if(own->standing.begin(), own->standing.end(),
                         [blade](const zv::GrassPatch::StandingBlade& b) { return b.blade == blade; });
        ASSERT_NE(standing, own->standing.end());
        const float dx = standing->x - eye.x, dy = standing->y - eye.y, dz = standing->z - eye.z;
        const float distance = dx * dx + dy * dy + dz * dz;
        EXPECT_GE(distance, last);
        last = distance;
    }

    // The same view, its patch sorted from the eye and then from a point far
    // behind the patch (the camera position the pass sorts by moves; the view
    // does not), counting the pixels that pass the depth test.
    GLuint query = 0;
    glGenQueriesARB(1, &query);
    const auto frame = [&](const zv::Vector4& sortFrom, GLuint& passed) {
        zv::setCameraPosition(sortFrom);
        glBeginQueryARB(GL_SAMPLES_PASSED_ARB, query);
        std::vector<unsigned char> pixels = picture(zv::RenderOptions());
        glEndQueryARB(GL_SAMPLES_PASSED_ARB);
        glGetQueryObjectuivARB(query, GL_QUERY_RESULT_ARB, &passed);
        zv::setCameraPosition(eye);
        return pixels;
    };
    GLuint nearPassed = 0, farPassed = 0;
    const std::vector<unsigned char> nearFirst = frame(eye, nearPassed);
    const std::vector<unsigned char> farFirst =
        frame(zv::Vector4(eye.x, eye.y - 1000.0f, eye.z - 5000.0f, 1.0f), farPassed);
    glDeleteQueriesARB(1, &query);
    int drawn = 0;
    for (int i = 0; i < side * side; ++i)
        drawn += nearFirst[4 * i] != 255 || nearFirst[4 * i + 1] != 255 || nearFirst[4 * i + 2] != 255;
    EXPECT_GT(drawn, side * side / 20) << "the blades cover almost nothing";
    EXPECT_EQ(nearFirst, farFirst);
    EXPECT_LT(nearPassed, farPassed);
}

// A density mask's hidden blades have no height and are not among the
// patch's standing blades: the nearest-first draw leaves them out.
TEST_F(GrassDraw, BladesTheMaskHidesAreNotStanding) {
    // One mask column a unit across the field's 200: the eye's patch is
    // hidden left of its middle.
    const float middle = field->slots[2 + zv::Grass::window * 2]->center.x;
    zv::Ref<zv::ImageResource> mask =
        zv::ImageResource::create(201, 1, 1, zv::ImageResource::typeUnsignedByte, true);
    for (int column = 0; column <= 200; ++column)
        mask->getData()[column] = static_cast<float>(column - 100) >= middle ? 255 : 0;
    field->densityMask = mask;
    field->reset();
    field->update(everything);
    const zv::GrassPatch* own = field->slots[2 + zv::Grass::window * 2];
    ASSERT_NE(own, nullptr);
    std::size_t hidden = 0;
    for (std::uint32_t b = 0; b < own->bladeCount(); ++b) {
        const bool stands = std::any_of(own->standing.begin(), own->standing.end(),
                                        [b](const zv::GrassPatch::StandingBlade& s) { return s.blade == b; });
        if (!stands)
            ++hidden;
    }
    EXPECT_GT(hidden, 0u);
    EXPECT_LT(hidden, own->bladeCount());
    for (const zv::GrassPatch::StandingBlade& blade : own->standing)
        EXPECT_GE(blade.x, middle - 0.01f) << "a blade on the mask's hidden half stands";
}

} // namespace
