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
