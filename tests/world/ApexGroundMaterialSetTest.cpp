/*
 * Checks how a ground material lookup picks its answer by chance from three mask images, and when
 * it answers 666, no material. The fixture sets a camera at the origin, a radius of 250 and bounds
 * reaching 100 units each way in x and z. Radius, camera position and random generator are globals
 * shared with the code under test, so a test seeds the generator before it compares draws or
 * shares. The last test works on mask files instead: it loads one, has a colour one refused and
 * clears a slot.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/LogChannel.h"
#include "core/Random.h"
#include "render/RenderGlobals.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "world/ApexGroundMaterialSet.h"

namespace zv {
namespace {

// Every byte holds the same value, so a lookup reads that value wherever it falls in the image.
// The fill goes by getDataSize(), which suits three components as well as one.
Ref<ImageResource> flatMask(std::uint8_t value, std::int32_t components = 1) {
    Ref<ImageResource> image = ImageResource::create(4, 4, components, ImageResource::typeUnsignedByte, true);
    std::memset(image->getData(), value, image->getDataSize());
    return image;
}

struct GroundSet : ::testing::Test {
    ApexGroundMaterialSet set;
    std::uint32_t savedSeed = 0;
    void SetUp() override {
        // The generator outlives the test, so its state is put back in TearDown and the seeds set
        // here do not reach other tests.
        savedSeed = globalRandom.state;
        apexGroundEmitterRadius = 250.0f;
        setCameraPosition(Vector4(0.0f, 0.0f, 0.0f, 1.0f));
        set.boundsMin = Vector4(-100.0f, 0.0f, -100.0f, 1.0f);
        set.boundsMax = Vector4(100.0f, 10.0f, 100.0f, 1.0f);
    }
    void TearDown() override {
        globalRandom.state = savedSeed;
        apexGroundEmitterRadius = 250.0f;
    }
    std::uint32_t lookup(float x, float z) {
        NxMaterialLookupRequest request;
        request.x = x, request.z = z;
        set.lookupMaterials(1, &request);
        return request.materialIndex;
    }
};

TEST_F(GroundSet, RadiusEdgeIsInsideAndBeyondIsNone) {
    for (auto& mask : set.masks)
        mask.image = flatMask(255);
    apexGroundEmitterRadius = 50.0f;
    setCameraPosition(Vector4(10.0f, 0.0f, 10.0f, 1.0f));
    globalRandom.state = 1;
    // Exactly R away in x is looked up: with three white masks some draw
    // gives a material.
    bool found = false;
    // Even a white mask gives its material only half the time, so a single lookup inside the
    // radius answers 666 about once in 8. Thirty-two such answers in a row are practically ruled
    // out.
    for (int i = 0; i < 32 && !found; ++i)
        found = lookup(60.0f, 10.0f) != 666u;
    EXPECT_TRUE(found);
    const std::uint32_t before = globalRandom.state;
    // From the camera at (10, 10), x = 60.01 is just over 50 away and z = -40.5 is 50.5 away. Both
    // points lie within the bounds, so only the radius can refuse them.
    EXPECT_EQ(lookup(60.01f, 10.0f), 666u);
    EXPECT_EQ(lookup(10.0f, -40.5f), 666u);
    // Points outside draw nothing.
    EXPECT_EQ(globalRandom.state, before);
}

TEST_F(GroundSet, ProportionsFollowTheMasks) {
    const struct {
        std::uint8_t bytes[3];
        // The shares fit a chance of value / 255 x 0.5 for each mask, with the highest index
        // winning. Three white masks give 0.5 for answer 2, half of the rest, 0.25, for 1, then
        // 0.125 for 0 and 0.125 for none. A value of 127 gives about 0.25.
        double expected[4]; // answers 0, 1, 2, 666
    } rows[] = {
        {{255, 255, 255}, {0.125, 0.25, 0.5, 0.125}},
        {{255, 0, 0}, {0.5, 0.0, 0.0, 0.5}},
        {{0, 0, 255}, {0.0, 0.0, 0.5, 0.5}},
        {{127, 0, 0}, {0.25, 0.0, 0.0, 0.75}},
    };
    for (const auto& row : rows) {
        for (int j = 0; j < 3; ++j)
            set.masks[j].image = flatMask(row.bytes[j]);
        globalRandom.state = 12345;
        constexpr int n = 40000;
        std::vector<NxMaterialLookupRequest> requests(n);
        set.lookupMaterials(n, requests.data());
        int counts[4] = {};
        // Answers 0 to 2 are their own slots; 666 is counted in slot 3.
        for (const auto& request : requests)
            ++counts[request.materialIndex == 666 ? 3 : request.materialIndex];
        // With 40000 draws the standard deviation is at most 0.0025, so 0.015 leaves six of them.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(counts[k] / double(n), row.expected[k], 0.015)
                << int(row.bytes[0]) << "," << int(row.bytes[1]) << "," << int(row.bytes[2]) << " answer " << k;
    }
}

TEST_F(GroundSet, FixedSeedGivesFixedAnswers) {
    for (auto& mask : set.masks)
        mask.image = flatMask(255);
    std::uint32_t first[8], second[8];
    globalRandom.state = 7;
    for (auto& answer : first)
        answer = lookup(1.0f, 2.0f);
    globalRandom.state = 7;
    for (auto& answer : second)
        answer = lookup(1.0f, 2.0f);
    EXPECT_TRUE(std::equal(std::begin(first), std::end(first), std::begin(second)));
    // Each passing mask takes three steps, a skipped one one.
    globalRandom.state = 7;
    lookup(1.0f, 2.0f);
    RandomGenerator expected(7);
    // Three white masks at three steps each make nine.
    for (int i = 0; i < 9; ++i)
        expected.step();
    EXPECT_EQ(globalRandom.state, expected.state);
}

TEST_F(GroundSet, ZeroBoundsAnswerNoMaterial) {
    for (auto& mask : set.masks)
        mask.image = flatMask(255);
    // Bounds without extent leave nothing to place the point in. The state still being 3
    // afterwards shows that the lookup gives up before it draws.
    set.boundsMin = set.boundsMax = Vector4(5.0f, 0.0f, 5.0f, 1.0f);
    globalRandom.state = 3;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(lookup(0.0f, 0.0f), 666u);
    EXPECT_EQ(globalRandom.state, 3u);
    // A set whose bounds were never assigned answers the same way, although its masks are white.
    ApexGroundMaterialSet fresh;
    for (auto& mask : fresh.masks)
        mask.image = flatMask(255);
    NxMaterialLookupRequest request;
    fresh.lookupMaterials(1, &request);
    EXPECT_EQ(request.materialIndex, 666u);
}

TEST(GroundSetMasks, LoadClearAndRejectColour) {
    test::TestFolder folder("ground-masks", true);
    ASSERT_TRUE(flatMask(200, 1)->write(folder.path("grey.tga")));
    ASSERT_TRUE(flatMask(200, 3)->write(folder.path("colour.tga")));
    ApexGroundMaterialSet set;
    test::LogCapture errors(errorLog);
    EXPECT_TRUE(set.loadMask(0, folder.path("grey.tga")));
    EXPECT_TRUE(set.masks[0].image.isValid());
    EXPECT_FALSE(set.loadMask(1, folder.path("colour.tga")));
    EXPECT_EQ(errors.text(), "failed to load ground material mask '" + folder.path("colour.tga") +
                                 "', make sure the file is a grayscale image!\n");
    EXPECT_TRUE(set.masks[1].image.isValid()); // kept, sampled through its first component
    EXPECT_TRUE(set.loadMask(0, ""));
    EXPECT_TRUE(set.masks[0].image.isNull());
    EXPECT_EQ(set.masks[0].name, "");
}

} // namespace
} // namespace zv
