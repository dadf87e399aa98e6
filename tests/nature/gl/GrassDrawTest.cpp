// Grass drawn in a GL window through the renderer's grass pass: the blades
// cover part of the frame, the low-detail switch draws a quarter of them,
// a field whose patches are out of view draws nothing, the pass leaves no
// program or blend state behind, blades cut to where their picture shows
// draw the picture of whole blades, the blades drawn nearest first and
// only where they can show draw the frame of all of them, and the colour
// mask tints each blade where it stands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Matrix.h"
#include "core/Random.h"
#include "nature/Grass.h"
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

// The pixels of a frame the pass changed from the white it cleared to.
int drawnIn(const std::vector<unsigned char>& frame) {
    int drawn = 0;
    for (std::size_t i = 0; i + 3 < frame.size(); i += 4)
        drawn += frame[i] != 255 || frame[i + 1] != 255 || frame[i + 2] != 255;
    return drawn;
}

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
    // The view from the eye, looking down ahead.
    void setView() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 200.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(35.0f, 1.0f, 0.0f, 0.0f);
        glTranslatef(-eye.x, -eye.y, -eye.z);
    }
    // The side planes of that view, as the world hands them to the update.
    zv::frustum viewPlanes() {
        setView();
        zv::Matrix4 projection, view, clip;
        glGetFloatv(GL_PROJECTION_MATRIX, projection.M);
        glGetFloatv(GL_MODELVIEW_MATRIX, view.M);
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += projection.M[4 * k + row] * view.M[4 * column + k];
                clip.M[4 * column + row] = sum;
            }
        zv::frustum planes;
        planes.setFromMatrix(clip);
        return planes;
    }
    // The frame the pass draws over white.
    std::vector<unsigned char> picture(const zv::RenderOptions& options) {
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setView();
        renderer.drawGrass(2, options, nullptr);
        std::vector<unsigned char> pixels(side * side * 4);
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    int drawnPixels(const zv::RenderOptions& options) { return drawnIn(picture(options)); }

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

float distanceSquared(const zv::GrassPatch::StandingBlade& blade, const zv::Vector4& eye) {
    const float dx = blade.x - eye.x, dy = blade.y - eye.y, dz = blade.z - eye.z;
    return dx * dx + dy * dy + dz * dz;
}

// Patches and their blades are drawn nearest the eye first: every patch's
// blades in view in order of distance, the patches by the nearest their
// ground comes, the eye's own first; and the frame is the same as when
// everything is drawn farthest first, with fewer pixels through the depth
// test.
TEST_F(GrassDraw, PatchesAndBladesDrawNearestFirstWithTheSameFrame) {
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
    ASSERT_GT(field->drawOrder.size(), 1u);
    EXPECT_EQ(field->drawOrder.front(), own);
    float lastPatch = -1.0e9f;
    for (const zv::GrassPatch* patch : field->drawOrder) {
        const float dx = patch->center.x - eye.x, dy = patch->center.y - eye.y, dz = patch->center.z - eye.z;
        const float nearest = std::sqrt(dx * dx + dy * dy + dz * dz) - patch->radius;
        EXPECT_GE(nearest, lastPatch);
        lastPatch = nearest;
        ASSERT_EQ(patch->inView.size() % 4, 0u);
        ASSERT_FALSE(patch->inView.empty()) << "a patch with nothing in view is not drawn";
        float last = -1.0f;
        std::vector<bool> seen(patch->bladeCount(), false);
        for (std::size_t q = 0; q < patch->inView.size(); q += 4) {
            const std::uint32_t blade = patch->inView[q] / 4;
            for (std::uint32_t corner = 0; corner < 4; ++corner)
                EXPECT_EQ(patch->inView[q + corner], 4 * blade + corner);
            ASSERT_LT(blade, seen.size());
            EXPECT_FALSE(seen[blade]) << "blade " << blade << " twice";
            seen[blade] = true;
            const auto standing =
                std::find_if(patch->standing.begin(), patch->standing.end(),
                             [blade](const zv::GrassPatch::StandingBlade& b) { return b.blade == blade; });
            ASSERT_NE(standing, patch->standing.end());
            const float distance = distanceSquared(*standing, eye);
            EXPECT_GE(distance, last);
            last = distance;
        }
    }

    // The same view drawn in the update's order and then with the patches
    // and each patch's blades reversed, counting the pixels that pass the
    // depth test.
    GLuint query = 0;
    glGenQueriesARB(1, &query);
    const auto frame = [&](GLuint& passed) {
        glBeginQueryARB(GL_SAMPLES_PASSED_ARB, query);
        std::vector<unsigned char> pixels = picture(zv::RenderOptions());
        glEndQueryARB(GL_SAMPLES_PASSED_ARB);
        glGetQueryObjectuivARB(query, GL_QUERY_RESULT_ARB, &passed);
        return pixels;
    };
    GLuint nearPassed = 0, farPassed = 0;
    const std::vector<unsigned char> nearFirst = frame(nearPassed);
    std::reverse(field->drawOrder.begin(), field->drawOrder.end());
    for (zv::GrassPatch* patch : field->drawOrder) {
        std::vector<std::uint32_t>& quads = patch->inView;
        std::reverse(quads.begin(), quads.end());
        for (std::size_t q = 0; q < quads.size(); q += 4)
            std::reverse(quads.begin() + static_cast<std::ptrdiff_t>(q),
                         quads.begin() + static_cast<std::ptrdiff_t>(q) + 4);
    }
    const std::vector<unsigned char> farFirst = frame(farPassed);
    glDeleteQueriesARB(1, &query);
    EXPECT_GT(drawnIn(nearFirst), side * side / 20) << "the blades cover almost nothing";
    EXPECT_EQ(nearFirst, farFirst);
    EXPECT_LT(nearPassed, farPassed);
}

// The update leaves out the blades that cannot show a pixel: those out of
// the view, even bent far over by a gust, and those faded out by their
// distance. The frame is the one every standing blade gives, with far
// fewer blades sent.
TEST_F(GrassDraw, BladesOutOfViewOrFadedOutAreLeftOutWithTheSameFrame) {
    // Above the blades' tops with a long view, so that the far blades that
    // fade out lie in it, not hidden behind the near ones; a gust bends the
    // blades' tops over several times their height.
    eye = zv::Vector4(10.0f, 1006.0f, 10.0f, 1.0f);
    zv::setCameraPosition(eye);
    field = zv::Grass::fromText("bent.grass", "VisibleDistance 40 MaxDensity 0.4");
    field->build(-100.0f, 100.0f, -100.0f, 100.0f);
    zv::setGrassGust(60.0f);
    zv::updateGrassWind(0.0f);
    const zv::frustum planes = viewPlanes();
    field->update(planes);
    set.grass.clear();
    set.grass.append(field.get());
    const std::vector<unsigned char> culled = picture(zv::RenderOptions());

    std::size_t sent = 0, standing = 0;
    field->drawOrder.clear();
    for (zv::GrassPatch* patch : field->slots) {
        ASSERT_NE(patch, nullptr);
        sent += patch->inView.size() / 4;
        standing += patch->standing.size();
        patch->inView.clear();
        for (const zv::GrassPatch::StandingBlade& blade : patch->standing)
            for (std::uint32_t corner = 0; corner < 4; ++corner)
                patch->inView.push_back(4 * blade.blade + corner);
        field->drawOrder.push_back(patch);
    }
    const std::vector<unsigned char> whole = picture(zv::RenderOptions());
    zv::setGrassGust(0.0f);
    zv::updateGrassWind(0.0f);
    EXPECT_GT(drawnIn(whole), side * side / 20) << "the blades cover almost nothing";
    EXPECT_EQ(culled, whole);
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent * 4, standing) << sent << " of " << standing << " blades sent";
}

// An RGB picture of one colour, or of `left` left of its middle column and
// `right` from it on.
zv::Ref<zv::ImageResource> splitImage(std::uint32_t width, std::uint32_t height, const std::uint8_t left[3],
                                      const std::uint8_t right[3]) {
    zv::Ref<zv::ImageResource> image =
        zv::ImageResource::create(width, height, 3, zv::ImageResource::typeUnsignedByte, true);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            std::copy(x < width / 2 ? left : right, (x < width / 2 ? left : right) + 3,
                      image->getData() + (y * width + x) * 3);
    return image;
}

// The colour mask over the level tints each blade by the mask where the
// blade stands: with a mask white over the level's west half and
// (0.5, 1, 0.25) over its east half, the blades in the west of the view
// keep the colours a white mask gives and those in the east lose half
// their red and three quarters of their blue.
TEST_F(GrassDraw, TheColourMaskTintsEachBladeWhereItStands) {
    const std::uint8_t white[3] = {255, 255, 255}, grey[3] = {128, 128, 128}, tint[3] = {128, 255, 64};
    // Grey light from every side and a wholly opaque white blade picture.
    zv::setLightIrradianceMap(zv::createTextureFromImage(splitImage(4, 24, grey, grey), "tint/light", false));
    zv::Ref<zv::ImageResource> blade =
        zv::ImageResource::create(8, 8, 4, zv::ImageResource::typeUnsignedByte, true);
    std::fill(blade->getData(), blade->getData() + 8 * 8 * 4, std::uint8_t{255});
    zv::createTextureFromImage(blade, "tint/blade.tga", true);
    zv::setLevelMapBounds(-100.0f, 100.0f, -100.0f, 100.0f);
    field = zv::Grass::fromText("tint.grass", "Texture tint/blade.tga VisibleDistance 40 MaxDensity 0.2");
    field->build(-100.0f, 100.0f, -100.0f, 100.0f);
    field->update(everything);
    set.grass.clear();
    set.grass.append(field.get());
    const auto maskOf = [](const zv::Ref<zv::ImageResource>& image, const char* name) {
        zv::Ref<zv::Texture> mask = zv::createTextureFromImage(image, name, false);
        EXPECT_TRUE(mask->contextUpload(false));
        return mask;
    };
    field->colorMask = maskOf(splitImage(64, 4, white, white), "tint/white");
    const std::vector<unsigned char> plain = picture(zv::RenderOptions());
    field->colorMask = maskOf(splitImage(64, 4, white, tint), "tint/split");
    const std::vector<unsigned char> tinted = picture(zv::RenderOptions());
    // A field without a mask draws as under a white one, whatever mask the
    // unit still holds from the draw before.
    field->colorMask = {};
    EXPECT_TRUE(picture(zv::RenderOptions()) == plain) << "the blades took the last mask's tint";
    zv::setLightIrradianceMap(zv::Ref<zv::Texture>());
    zv::setLevelMapBounds(0.0f, 1.0f, 0.0f, 1.0f);

    // Per quarter of the frame's width (west, east): each channel's sum over
    // the pixels drawn in both frames.
    double sums[2][2][3] = {};
    int drawn[2] = {};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int quarter = x < side / 4 ? 0 : x >= side - side / 4 ? 1 : -1;
            const std::size_t at = 4 * static_cast<std::size_t>(y * side + x);
            if (quarter < 0 || plain[at + 1] == 255)
                continue;
            ++drawn[quarter];
            for (int c = 0; c < 3; ++c) {
                sums[quarter][0][c] += plain[at + c];
                sums[quarter][1][c] += tinted[at + c];
            }
        }
    ASSERT_GT(drawn[0], side * side / 40);
    ASSERT_GT(drawn[1], side * side / 40);
    ASSERT_GT(sums[0][0][2], 0.0) << "the blades are black: the tint shows nowhere";
    const double expected[2][3] = {{1.0, 1.0, 1.0}, {0.5, 1.0, 0.25}};
    for (int quarter = 0; quarter < 2; ++quarter)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(sums[quarter][1][c] / sums[quarter][0][c], expected[quarter][c], 0.08)
                << (quarter ? "east" : "west") << ", channel " << c;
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
