// Grass fields: the file's values and their faults, the derived sizes and
// the size warning, blade pictures, the window of patches as the viewer
// moves, the fill budget, the density mask, the RGBM encoding and the grass
// wind.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "core/LogChannel.h"
#include "core/Settings.h"
#include "nature/Grass.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "scene/Room.h"
#include "world/Level.h"
#include "world/RoomObject.h"
#include "render/ConvexHull.h"
#include "render/RenderGlobals.h"
#include "render/TextureCache.h"
#include "tests/support/LogCapture.h"

namespace {

using zv::Grass;

// No planes: every patch is in view.
const zv::convexHull everything;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(GrassFileTest, CommentsOnlyGiveTheDefaultsAndNoWarning) {
    zv::test::LogCapture warnings(zv::warningLog);
    zv::Ref<Grass> g = Grass::fromText("quiet.grass", "// nothing here\n/* nor\n here */\n");
    EXPECT_FLOAT_EQ(g->patchSize, 50.0f);
    EXPECT_FLOAT_EQ(g->fadeStart, 20.0f);
    EXPECT_EQ(g->textureImages, 1u);
    g->build(0.0f, 200.0f, 0.0f, 200.0f);
    EXPECT_EQ(g->bladesPerPatch(), 750u);
    ASSERT_EQ(g->poolSize(), 25u);
    EXPECT_EQ(g->pool[0]->byteSize, 72000u);
    EXPECT_EQ(g->pool[0]->vertexCount, 3000u);
    EXPECT_EQ(warnings.text(), "");
}

TEST(GrassFileTest, AFarViewDistanceBuildsAndWarnsOfItsSize) {
    zv::test::LogCapture warnings(zv::warningLog);
    zv::Ref<Grass> g = Grass::fromText("far.grass", "VisibleDistance 400 MaxDensity 0.3");
    EXPECT_FLOAT_EQ(g->patchSize, 200.0f);
    EXPECT_FLOAT_EQ(g->fadeStart, 80.0f);
    g->build(0.0f, 1000.0f, 0.0f, 1000.0f);
    EXPECT_EQ(g->bladesPerPatch(), 12000u);
    EXPECT_EQ(g->totalBytes(), 28800000u);
    const std::vector<std::string> said = lines(warnings.text());
    ASSERT_EQ(said.size(), 6u) << warnings.text();
    EXPECT_EQ(said[0], "----------------");
    EXPECT_EQ(said[1], "Grass file \"far.grass\"");
    EXPECT_EQ(said[2], "is using 27.4658MB!");
    EXPECT_EQ(said[3], "Advisable limit is 8 MB.");
    EXPECT_EQ(said[4], "Please consider a shorter view distance, or a lower density.");
    EXPECT_EQ(said[5], "----------------");
}

TEST(GrassFileTest, ValuesThatWouldBreakTheFieldAreRefusedByName) {
    struct Case {
        const char* text;
        std::uint32_t images;
        float patch;
        const char* warning;
    } cases[] = {
        {"TextureImages 0", 1, 50.0f, "Grass file \"bad.grass\": TextureImages 0 is below 1; 1 is used\n"},
        {"VisibleDistance 0", 1, 50.0f, "Grass file \"bad.grass\": VisibleDistance 0 is not above 0; it stays 100\n"},
        {"VisibleDistance -5", 1, 50.0f,
         "Grass file \"bad.grass\": VisibleDistance -5 is not above 0; it stays 100\n"},
        {"TextureImages 4 VisibleDistance 30", 4, 15.0f, ""},
        // A later value wins; unknown words are skipped one at a time.
        {"TextureImages 2 Colour TextureImages 3", 3, 50.0f, ""},
    };
    for (const Case& c : cases) {
        zv::test::LogCapture warnings(zv::warningLog);
        zv::Ref<Grass> g = Grass::fromText("bad.grass", c.text);
        EXPECT_EQ(g->textureImages, c.images) << c.text;
        EXPECT_FLOAT_EQ(g->patchSize, c.patch) << c.text;
        EXPECT_EQ(warnings.text(), c.warning) << c.text;
    }
}

TEST(GrassFileTest, HeightAndWidthBytesAreClampedAndTheMinimumHolds) {
    struct Case {
        const char* text;
        int low, high, minimum;
    } cases[] = {
        {"", 65, 87, 5},
        {"BladeHeight 0.2 BladeHeightDelta 1", 0, 30, 5},
        {"BladeHeight 12 BladeHeightDelta 1", 255, 255, 5},
        {"MinBladeHeight 9 BladeHeight 1 BladeHeightDelta 0.1", 22, 28, 229},
    };
    for (const Case& c : cases) {
        zv::Ref<Grass> g = Grass::fromText("h.grass", std::string(c.text) + " MaxDensity 0.01");
        g->build(0.0f, 100.0f, 0.0f, 100.0f);
        EXPECT_EQ(g->heightLow, c.low) << c.text;
        EXPECT_EQ(g->heightHigh, c.high) << c.text;
        EXPECT_EQ(g->heightMin, c.minimum) << c.text;
    }
    // Above the tallest blade the minimum is every blade's height.
    zv::Ref<Grass> g = Grass::fromText("h.grass", "MinBladeHeight 9 BladeHeight 1 BladeHeightDelta 0.1");
    g->build(0.0f, 100.0f, 0.0f, 100.0f);
    const zv::GrassPatch& p = *g->pool[0];
    for (std::uint32_t b = 0; b < p.bladeCount(); ++b) {
        EXPECT_EQ(p.colors[16 * b + 3], 0);
        EXPECT_EQ(p.colors[16 * b + 11], 229);
        EXPECT_EQ(p.colors[16 * b + 15], 229);
        const std::uint8_t w = p.secondColors[16 * b + 7];
        EXPECT_EQ(p.secondColors[16 * b + 3], 255 - w);
        EXPECT_EQ(p.secondColors[16 * b + 11], w);
        EXPECT_EQ(p.secondColors[16 * b + 15], 255 - w);
    }
}

TEST(GrassFileTest, ThreePicturesSplitTheTextureInSteps) {
    zv::Ref<Grass> g = Grass::fromText("three.grass", "TextureImages 3 MaxDensity 0.05");
    g->build(0.0f, 100.0f, 0.0f, 100.0f);
    const zv::GrassPatch& p = *g->pool[0];
    std::set<std::pair<int, int>> spans;
    for (std::uint32_t b = 0; b < p.bladeCount(); ++b) {
        int a = p.texcoords[8 * b], c = p.texcoords[8 * b + 2];
        EXPECT_EQ(p.texcoords[8 * b + 4], c);
        EXPECT_EQ(p.texcoords[8 * b + 6], a);
        EXPECT_EQ(p.texcoords[8 * b + 5], 32767);
        spans.insert({std::min(a, c), std::max(a, c)});
    }
    EXPECT_EQ(spans, (std::set<std::pair<int, int>>{{0, 10922}, {10922, 21844}, {21844, 32766}}));
}

// A picture of width x 2 RGBA texels, clear but for the columns given the
// alpha given (both rows).
zv::Ref<zv::ImageResource> columnsPicture(std::uint32_t width, const std::vector<std::uint32_t>& columns,
                                          std::uint8_t alpha) {
    zv::Ref<zv::ImageResource> image = zv::ImageResource::create(width, 2, 4, zv::ImageResource::typeUnsignedByte, true);
    std::fill(image->getData(), image->getData() + image->getDataSize(), std::uint8_t(0));
    for (std::uint32_t column : columns)
        for (std::uint32_t row = 0; row < 2; ++row)
            image->getData()[(row * width + column) * 4 + 3] = alpha;
    return image;
}

TEST(GrassBladeSpanTest, EachPictureShowsWhereABilinearSampleCanReachATexelThatPasses) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> columns;
        std::uint8_t alpha;
        bool mipmaps;
        // Per picture of two (8 texels each), as fractions of its width.
        zv::BladeSpan first, second;
    } cases[] = {
        {"one column: half a texel before it to half past", {3}, 255, false, {2.5f / 8, 4.5f / 8}, {0, 1}},
        {"alpha that even compression cannot lift to the test counts for nothing", {3}, 105, false, {0, 1}, {0, 1}},
        {"alpha compression may lift counts", {3}, 106, false, {2.5f / 8, 4.5f / 8}, {0, 1}},
        {"a column at a picture's edge reaches into the next", {7}, 255, false, {6.5f / 8, 1}, {0, 0.5f / 8}},
        {"two columns in two pictures", {1, 2, 12}, 255, false, {0.5f / 8, 3.5f / 8}, {3.5f / 8, 5.5f / 8}},
        // Level 1 averages columns 2 and 3 to half: its texel 1 passes and
        // reaches a level-1 texel further each way.
        {"the mip levels the blades sample widen it", {3}, 255, true, {1.0f / 8, 5.0f / 8}, {0, 1}},
    };
    for (const Case& c : cases) {
        zv::Ref<zv::ImageResource> image = columnsPicture(16, c.columns, c.alpha);
        if (c.mipmaps)
            ASSERT_TRUE(image->generateMipmaps());
        const std::vector<zv::BladeSpan> spans = zv::measureBladeSpans(*image, 2);
        ASSERT_EQ(spans.size(), 2u) << c.what;
        // The pictures' edges fall on whole steps of 32767 / 2.
        EXPECT_NEAR(spans[0].from, c.first.from, 1e-3f) << c.what;
        EXPECT_NEAR(spans[0].to, c.first.to, 1e-3f) << c.what;
        EXPECT_NEAR(spans[1].from, c.second.from, 1e-3f) << c.what;
        EXPECT_NEAR(spans[1].to, c.second.to, 1e-3f) << c.what;
    }
    // A picture without alpha cuts nothing.
    zv::Ref<zv::ImageResource> grey = zv::ImageResource::create(16, 2, 1, zv::ImageResource::typeUnsignedByte, true);
    EXPECT_TRUE(zv::measureBladeSpans(*grey, 2).empty());
}

// Blades of a field whose picture shows only in part are cut to that part:
// the sides are whole side bytes and the picture coordinates run with the
// sides as on the whole blade, mirrored blades included.
TEST(GrassBladeSpanTest, BladesAreCutToTheirPicturesSpanWithTheirPictureInPlace) {
    const std::uint32_t width = 64;
    std::vector<std::uint32_t> columns;
    for (std::uint32_t c = 12; c < 20; ++c)
        columns.push_back(c); // picture 0: 12 ... 19 of 32
    for (std::uint32_t c = 44; c < 46; ++c)
        columns.push_back(c); // picture 1: 12 ... 13 of 32
    zv::clearTextureCache();
    zv::createTextureFromImage(columnsPicture(width, columns, 255), "cut/blades.tga", true);
    zv::Ref<Grass> g = Grass::fromText("cut.grass", "Texture cut/blades.tga TextureImages 2 MaxDensity 0.02");
    ASSERT_EQ(g->bladeSpans.size(), 2u);
    g->build(0.0f, 100.0f, 0.0f, 100.0f);
    const zv::GrassPatch& p = *g->pool[0];
    const int step = 32767 / 2;
    int mirrored = 0, cut = 0;
    for (std::uint32_t b = 0; b < p.bladeCount(); ++b) {
        const int first = p.secondColors[16 * b + 3], second = p.secondColors[16 * b + 7];
        EXPECT_EQ(p.secondColors[16 * b + 11], second);
        EXPECT_EQ(p.secondColors[16 * b + 15], first);
        const int uFirst = p.texcoords[8 * b], uSecond = p.texcoords[8 * b + 2];
        EXPECT_EQ(p.texcoords[8 * b + 4], uSecond);
        EXPECT_EQ(p.texcoords[8 * b + 6], uFirst);
        const int picture = std::min(uFirst, uSecond) / step;
        ASSERT_LT(picture, 2);
        const zv::BladeSpan& span = g->bladeSpans[picture];
        // What the picture shows lies within the cut blade.
        const float a = float(std::min(uFirst, uSecond) - picture * step) / step;
        const float c = float(std::max(uFirst, uSecond) - picture * step) / step;
        EXPECT_LE(a, span.from + 1e-4f);
        EXPECT_GE(c, span.to - 1e-4f);
        mirrored += uFirst > uSecond;
        cut += second - first < g->widthLow * 2 - 255;
        // The whole blade ran from side 255 - w at one edge of its picture to
        // w at the other: some w of the field's range puts both cut corners on
        // that line.
        bool onTheLine = false;
        for (int w = g->widthLow; w <= g->widthHigh && !onTheLine; ++w) {
            const int left = 255 - w, full = 2 * w - 255;
            const int uA = uFirst < uSecond ? picture * step : (picture + 1) * step;
            const int uB = uFirst < uSecond ? (picture + 1) * step : picture * step;
            const auto at = [&](int side) { return std::lround(uA + (uB - uA) * float(side - left) / float(full)); };
            onTheLine = first >= left && second <= w && std::abs(at(first) - uFirst) <= 1 && std::abs(at(second) - uSecond) <= 1;
        }
        EXPECT_TRUE(onTheLine) << "blade " << b << ": sides " << first << ", " << second << " at " << uFirst << ", "
                               << uSecond;
    }
    EXPECT_GT(mirrored, 0);
    EXPECT_EQ(cut, int(p.bladeCount()));
    g = zv::Ref<Grass>();
    zv::clearTextureCache();
}

class GrassWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        field = Grass::fromText("window.grass", "VisibleDistance 20 MaxDensity 0.05");
        field->build(0.0f, 100.0f, 0.0f, 100.0f);
        zv::grassInterleaveSkipFrames = 2;
        moveTo(25.0f, 25.0f);
    }
    void TearDown() override { zv::setCameraPosition(zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f)); }
    void moveTo(float x, float z) {
        zv::setCameraPosition(zv::Vector4(x, 1.0f, z, 1.0f));
        field->update(everything);
    }
    zv::Ref<Grass> field;
};

TEST_F(GrassWindowTest, TheFirstUpdateFillsEveryCellAroundTheViewer) {
    EXPECT_EQ(field->cellX, 2);
    EXPECT_EQ(field->cellZ, 2);
    EXPECT_EQ(field->placedCount(), 25u);
    EXPECT_EQ(field->poolSize(), 0u);
    // Row i, column j: the cell at x offset i - 2 and z offset 2 - j.
    EXPECT_FLOAT_EQ(field->slots[0]->center.x, 5.0f);
    EXPECT_FLOAT_EQ(field->slots[0]->center.z, 45.0f);
    EXPECT_FLOAT_EQ(field->slots[24]->center.x, 45.0f);
    EXPECT_FLOAT_EQ(field->slots[24]->center.z, 5.0f);
}

// Blades fade below the alpha test before the visible distance (at 20 - 0.489
// x the 16 of fading, about 12.2 from the eye): the patches two cells from
// the middle of the centre cell lie wholly beyond that and are not drawn.
TEST_F(GrassWindowTest, PatchesBeyondTheBladesReachAreNotDrawn) {
    // Blades over no ground stand at 1000: the eye at their height.
    zv::setCameraPosition(zv::Vector4(25.0f, 1000.0f, 25.0f, 1.0f));
    field->cullPatches(everything);
    for (int row = 0; row < Grass::window; ++row)
        for (int column = 0; column < Grass::window; ++column) {
            const zv::GrassPatch* patch = field->slots[column + Grass::window * row];
            ASSERT_NE(patch, nullptr);
            const bool near = row >= 1 && row <= 3 && column >= 1 && column <= 3;
            EXPECT_EQ(patch->visible, near) << row << ", " << column;
            if (!near)
                EXPECT_TRUE(patch->inView.empty()) << row << ", " << column;
        }
    // From far above the field nothing is within reach.
    zv::setCameraPosition(zv::Vector4(25.0f, 1100.0f, 25.0f, 1.0f));
    field->cullPatches(everything);
    for (const zv::GrassPatch* patch : field->slots) {
        EXPECT_FALSE(patch->visible);
        EXPECT_TRUE(patch->inView.empty());
    }
    EXPECT_TRUE(field->drawOrder.empty());
}

TEST_F(GrassWindowTest, StepsFreeTheCellsThatLeaveTheWindow) {
    // One cell diagonally: nine patches free, one refilled in this frame
    // (counter 2 is no multiple of 3).
    moveTo(35.0f, 35.0f);
    EXPECT_EQ(field->poolSize(), 8u);
    EXPECT_EQ(field->placedCount(), 17u);
    // The camera exactly on a border belongs to the higher cell.
    moveTo(40.0f, 35.0f);
    EXPECT_EQ(field->cellX, 4);
    // Two cells along x: every patch comes back and all 25 refill at once.
    moveTo(65.0f, 35.0f);
    EXPECT_EQ(field->placedCount(), 25u);
    EXPECT_FLOAT_EQ(field->slots[12]->center.x, 65.0f);
    // reset: the next update refills everything.
    field->reset();
    EXPECT_EQ(field->poolSize(), 25u);
    moveTo(65.0f, 35.0f);
    EXPECT_EQ(field->placedCount(), 25u);
}

TEST_F(GrassWindowTest, FewWaitingPatchesFillOneAtATimeBetweenSkippedFrames) {
    const std::uint32_t expected[6] = {0, 1, 1, 0, 1, 1};
    for (std::uint8_t counter = 0; counter < 6; ++counter) {
        field->frameCounter = counter;
        EXPECT_EQ(field->fillBudget(5), expected[counter]) << int(counter);
        EXPECT_EQ(field->fillBudget(11), 11u);
        EXPECT_EQ(field->fillBudget(0), 0u);
    }
}

TEST(GrassMaskTest, TheDensityMaskHidesBladesAndShortensTheRest) {
    for (std::uint8_t value : {35, 36, 255}) {
        zv::Ref<Grass> g = Grass::fromText("mask.grass", "BladeHeight 5 BladeHeightDelta 0 MinBladeHeight 0 MaxDensity 0.01");
        g->build(0.0f, 100.0f, 0.0f, 100.0f);
        g->densityMask = zv::ImageResource::create(1, 1, 1, zv::ImageResource::typeUnsignedByte, true);
        g->densityMask->getData()[0] = value;
        zv::GrassPatch& p = *g->pool[0];
        g->fillPatch(p, zv::Vector4(50.0f, 0.0f, 50.0f, 0.0f));
        const int height = value == 35 ? 0 : 127 * value / 255;
        EXPECT_EQ(p.empty, value == 35) << int(value);
        for (std::uint32_t b = 0; b < p.bladeCount(); ++b) {
            EXPECT_EQ(p.colors[16 * b + 11], height) << int(value);
            EXPECT_EQ(p.colors[16 * b + 15], height) << int(value);
        }
    }
}

TEST(GrassMaskTest, BladesOverNoGroundStayAboveTheirPatch) {
    zv::Ref<Grass> g = Grass::fromText("air.grass", "MaxDensity 0.01");
    g->build(0.0f, 100.0f, 0.0f, 100.0f);
    zv::GrassPatch& p = *g->pool[0];
    g->fillPatch(p, zv::Vector4(25.0f, 0.0f, 25.0f, 0.0f));
    EXPECT_FLOAT_EQ(p.positions[1], 1000.0f);
    EXPECT_FLOAT_EQ(p.center.y, 1000.0f);
    EXPECT_NEAR(p.radius, 50.0f * 0.7071f, 1e-3f);
    EXPECT_EQ(p.colors[0], 0);
}

// Blades drop onto the ground of the room under them: a level of four rooms
// (two rows, two columns) sharing a ground box whose top lies at y 2.
TEST(GrassGroundTest, BladesStandOnTheRoomUnderThem) {
    zv::shutdownPhysics();
    zv::physxOptions.threaded = false;
    ASSERT_TRUE(zv::initPhysics());
    {
        zv::Ref<zv::Level> level = zv::createLevel();
        zv::setCurrentLevel(level);
        zv::PhysicsNodeDesc desc(0);
        desc.addBox(50.0f, 1.0f, 50.0f, zv::Matrix4(), 1, false);
        desc.setPosition(zv::Vector4(50.0f, 1.0f, 50.0f, 1.0f));
        desc.createActor = true;
        const zv::Ref<zv::PhysicsNode> ground = zv::PhysicsNode::create(desc);
        for (int i = 0; i < 4; ++i) {
            zv::Ref<zv::RoomObject> room(new zv::RoomObject);
            const float x = i < 2 ? 0.0f : 50.0f, z = i % 2 ? 50.0f : 0.0f;
            room->boundsMin = zv::Vector4(x, -1.0f, z, 0.0f);
            room->boundsMax = zv::Vector4(x + 50.0f, 3.0f, z + 50.0f, 0.0f);
            room->setRoom(zv::Ref<zv::Room>(new zv::Room));
            room->setPhysicsNode(ground);
            room->setHandle(room);
            room->addToLevel();
        }
        level->buildRoomGrid();
        zv::Ref<Grass> g = Grass::fromText("ground.grass", "MaxDensity 0.01 VisibleDistance 40");
        g->build(0.0f, 100.0f, 0.0f, 100.0f);
        zv::GrassPatch& p = *g->pool[0];
        g->fillPatch(p, zv::Vector4(30.0f, 0.0f, 60.0f, 0.0f));
        for (std::uint32_t v = 0; v < p.vertexCount; ++v)
            EXPECT_NEAR(p.positions[3 * v + 1], 2.0f, 1e-3f) << v;
        EXPECT_NEAR(p.center.y, 2.0f, 1e-3f);
        EXPECT_NEAR(p.radius, 20.0f * 0.7071f, 1e-3f);
        zv::unloadLevel(false);
    }
    zv::shutdownPhysics();
}

TEST(GrassColourTest, RGBMKeepsTheRangeInEighths) {
    struct Case {
        float r, g, b;
        std::uint8_t out[4];
    } cases[] = {
        {0.0f, 0.0f, 0.0f, {0, 0, 0, 0}},
        {1.0f, 0.5f, 0.0f, {255, 127, 0, 8}},
        {2.0f, 0.0f, 1.0f, {255, 0, 127, 16}},
        {0.1f, 0.05f, 0.0f, {204, 102, 0, 1}},
        {100.0f, 0.0f, 0.0f, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        std::uint8_t out[4];
        zv::encodeRGBM(c.r, c.g, c.b, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.out[i]) << c.r << " " << c.g << " " << c.b << " byte " << i;
    }
}

TEST(GrassWindTest, TheWindFollowsTheDirectionTheBobCirclesAndGustsDie) {
    zv::setGrassWindDirection(zv::Vector4(3.0f, 0.0f, 4.0f, 0.5f));
    const float before = zv::getGrassWind().time;
    zv::setGrassGust(1.0f);
    zv::updateGrassWind(2.0f);
    const zv::GrassWind& w = zv::getGrassWind();
    EXPECT_FLOAT_EQ(w.time, before + 2.0f);
    // No tree wind yet in this program: strength 0.2.
    EXPECT_NEAR(w.wind.x, 0.2f * 0.6f, 1e-6f);
    EXPECT_NEAR(w.wind.z, 0.2f * 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(w.wind.w, 0.5f);
    EXPECT_NEAR(std::hypot(w.bob[0], w.bob[1]), 0.6f * 0.15f, 1e-6f);
    EXPECT_NEAR(w.gust, std::exp(-1.0f), 1e-6f);
}

} // namespace
