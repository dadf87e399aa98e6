// Tree models without the GL context: the kit growing a tree file, the
// buffer layouts, texture names, level-of-detail distances and choice, the
// billboard table and the leaf occlusion sampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Random.h"
#include "nature/TreeKit.h"
#include "nature/TreeModel.h"
#include "nature/TreeObject.h"
#include "nature/TreeStand.h"
#include "nature/TreeWind.h"
#include "render/ImageResource.h"
#include "render/RenderGlobals.h"
#include "world/GroupObject.h"
#include "world/World.h"

namespace {

const std::string oakText = "Seed 5\nTrunkHeight 12\nTrunkRadius 0.5\nBranches 5\nLeaves 60\nClusters 4\n"
                            "MeshClusters 1\nFronds 4\nWindMatrices 16\nCollision 1 0 0 0 0.5 12 0\n";

bool grow(CSpeedTreeRT& tree, const std::string& text) {
    return tree.LoadTree(reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<std::uint32_t>(text.size())) &&
           tree.Compute(nullptr, 1, true);
}

template <class T> T at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

TEST(TreeKitTest, AFileGrowsTheSameTreeEveryTimeWithOneStripPerLevel) {
    CSpeedTreeRT first, second;
    ASSERT_TRUE(grow(first, oakText));
    ASSERT_TRUE(grow(second, oakText));
    CSpeedTreeRT::SGeometry a, b;
    first.GetGeometry(a, CSpeedTreeRT::GeometryAll);
    second.GetGeometry(b, CSpeedTreeRT::GeometryAll);
    EXPECT_EQ(a.branches.coords, b.branches.coords);
    EXPECT_EQ(a.branches.strips, b.branches.strips);
    ASSERT_EQ(a.leafLods.size(), b.leafLods.size());
    for (std::size_t level = 0; level < a.leafLods.size(); ++level)
        EXPECT_EQ(std::memcmp(a.leafLods[level].leaves.data(), b.leafLods[level].leaves.data(),
                              a.leafLods[level].leaves.size() * sizeof(CSpeedTreeRT::SLeaf)),
                  0);

    for (const CSpeedTreeRT::SIndexed* part : {&a.branches, &a.fronds}) {
        EXPECT_LT(part->vertexCount, 65536u);
        for (const auto& level : part->strips) {
            ASSERT_EQ(level.size(), 1u);
            for (std::int32_t index : level[0])
                EXPECT_LT(static_cast<std::uint32_t>(index), part->vertexCount);
        }
    }
    EXPECT_EQ(first.GetNumBranchLodLevels(), a.branches.strips.size());
    // The coarsest branch level is the bare trunk: fewer indices than the
    // finest.
    EXPECT_LT(a.branches.strips.back()[0].size(), a.branches.strips.front()[0].size());

    // Deleted leaves come back the same when asked for again.
    first.DeleteLeafGeometry();
    first.DeleteFrondGeometry();
    CSpeedTreeRT::SGeometry again;
    first.GetGeometry(again, CSpeedTreeRT::GeometryLeaves | CSpeedTreeRT::GeometryFronds);
    ASSERT_EQ(again.leafLods.size(), a.leafLods.size());
    EXPECT_EQ(again.leafLods[0].leaves.size(), a.leafLods[0].leaves.size());
    EXPECT_EQ(again.fronds.vertexCount, 0u);
    EXPECT_EQ(first.GetNumFrondLodLevels(), a.fronds.strips.size());
}

TEST(TreeKitTest, TheKitRefusesFilesItCannotGrow) {
    struct Case {
        std::string text;
        bool grows;
    } cases[] = {{"Seed 3", true},
                 {"; nothing known\nColour red", false},
                 {"Sides 2", false},
                 {"TrunkHeight nan", false},
                 {"TrunkHeight -4", false},
                 {"LeafSize 2", false},
                 {"Clusters 2\nMeshClusters 3", false},
                 {"AtlasGrid 8 4\nBillboardRow 4", false},
                 {"Collision 1 0 0 0 inf 3 0", false},
                 {"Billboards 2", false},
                 // Rings and sides within their limits always fit 16-bit indices.
                 {"Sides 32\nRings 64\nBranches 64", true}};
    for (const Case& c : cases) {
        CSpeedTreeRT tree;
        EXPECT_EQ(grow(tree, c.text), c.grows) << c.text;
        if (!c.grows)
            EXPECT_STRNE(CSpeedTreeRT::GetCurrentError(), "") << c.text;
    }
}

TEST(TreeModelTest, MapBankNamesBecomePathsInTheTreesFolder) {
    struct Case {
        const char* name;
        const char* directory;
        const char* path;
    } cases[] = {{"bark.tga.tga", "", "bark.tga"},
                 {"bark.TGA.TGA", "", "bark.TGA"},
                 {"bark", "", "bark.tga"},
                 {"bark.tga", "base/tree/oak/", "base/tree/oak/bark.tga"},
                 {"C:\\art\\bark.tga", "base/tree/oak/", "base/tree/oak/bark.tga"},
                 {"art/leaves/cluster", "base/tree/", "base/tree/cluster.tga"}};
    for (const Case& c : cases)
        EXPECT_EQ(zv::fixTreeTextureName(c.name, c.directory), c.path) << c.name;
    EXPECT_EQ(zv::treeNormalMapName("base/tree/bark.tga"), "base/tree/barkNormals.tga");
    EXPECT_EQ(zv::treeNormalMapName(".tga"), "");
}

TEST(TreeModelTest, DistancesFollowTheTrunk) {
    struct Case {
        bool trunk;
        float height, nearDistance, farDistance;
    } cases[] = {{true, 20.0f, 75.0f, 220.0f},
                 {true, 50.0f, 75.0f, 400.0f},
                 {true, 10.0f, 75.0f, 170.0f},
                 {false, 0.0f, 50.0f, 200.0f}};
    for (const Case& c : cases) {
        float nearDistance = 0.0f, farDistance = 0.0f;
        zv::treeLodDistances(c.trunk, c.height, nearDistance, farDistance);
        EXPECT_FLOAT_EQ(nearDistance, c.nearDistance) << c.height;
        EXPECT_FLOAT_EQ(farDistance, c.farDistance) << c.height;
    }
}

TEST(TreeModelTest, BranchAndFrondBlocksAndWindBytes) {
    const zv::IndexedBlocks branches = zv::indexedBlockOffsets(10, false);
    const zv::IndexedBlocks fronds = zv::indexedBlockOffsets(10, true);
    const std::uint32_t expectBranches[6] = {0, 120, 240, 360, 480, 560};
    const std::uint32_t expectFronds[6] = {0, 200, 320, 440, 120, 560};
    const std::uint32_t gotBranches[6] = {branches.position, branches.normal, branches.frame1,
                                          branches.frame2,   branches.texCoords, branches.wind};
    const std::uint32_t gotFronds[6] = {fronds.position, fronds.normal, fronds.frame1,
                                        fronds.frame2,   fronds.texCoords, fronds.wind};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(gotBranches[k], expectBranches[k]) << k;
        EXPECT_EQ(gotFronds[k], expectFronds[k]) << k;
    }

    CSpeedTreeRT::SIndexed part;
    part.vertexCount = 2;
    part.coords = {1, 2, 3, 4, 5, 6};
    part.normals = {0, 1, 0, 0, 0, 1};
    part.binormals = {7, 7, 7, 8, 8, 8};
    part.tangents = {9, 9, 9, 10, 10, 10};
    part.texCoords = {0.25f, 0.5f, 0.75f, 1.0f};
    part.windWeights1 = {1.0f, 0.5f};
    part.windWeights2 = {0.0f, 2.0f};
    part.windIndices1 = {13, 3};
    part.windIndices2 = {12, 40};
    for (bool frondLayout : {false, true}) {
        const std::vector<std::uint8_t> bytes = zv::packIndexedVertices(part, frondLayout);
        ASSERT_EQ(bytes.size(), 120u);
        const zv::IndexedBlocks blocks = zv::indexedBlockOffsets(2, frondLayout);
        EXPECT_EQ(at<float>(bytes, blocks.position + 12), 4.0f);
        EXPECT_EQ(at<float>(bytes, blocks.normal + 20), 1.0f);
        // The kit's third vector first, its second after.
        EXPECT_EQ(at<float>(bytes, blocks.frame1), 9.0f);
        EXPECT_EQ(at<float>(bytes, blocks.frame2), 7.0f);
        EXPECT_EQ(at<float>(bytes, blocks.texCoords + 8), 0.75f);
        const std::uint8_t wind[8] = {255, 0, 12, 12, 127, 255, 3, 12};
        EXPECT_EQ(std::memcmp(bytes.data() + blocks.wind, wind, 8), 0);
    }
    part.windIndices2.pop_back();
    EXPECT_TRUE(zv::packIndexedVertices(part, false).empty());
}

TEST(TreeModelTest, LeafCardsAndMeshesAreLaidOutPerLevel) {
    CSpeedTreeRT::SGeometry geometry;
    CSpeedTreeRT::SLeafCluster card;
    card.width = 4.0f;
    card.height = 2.0f;
    for (int k = 0; k < 8; ++k)
        card.texCoords[k] = 0.1f * static_cast<float>(k);
    CSpeedTreeRT::SLeafCluster mesh = card;
    mesh.meshCoords = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    mesh.meshTexCoords = {0, 0, 1, 0, 0, 1};
    mesh.meshIndices = {0, 1, 2};
    geometry.clusters = {card, mesh};
    CSpeedTreeRT::SLeaf leaf;
    leaf.centre[0] = 10.0f;
    leaf.centre[1] = 20.0f;
    leaf.centre[2] = 30.0f;
    leaf.values[0] = 1.0f;
    leaf.values[1] = 0.5f;
    leaf.bytes[0] = 7;
    leaf.bytes[1] = 9;
    // A = up, C = out, B = right.
    const float vectors[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    std::memcpy(leaf.orientation[0], vectors, sizeof(vectors));
    CSpeedTreeRT::SLeaf meshLeaf = leaf;
    meshLeaf.cluster = 1;
    geometry.leafLods.resize(2);
    geometry.leafLods[0].scalars[0] = 1.0f;
    geometry.leafLods[0].scalars[1] = 2.0f;
    geometry.leafLods[0].leaves = {leaf, meshLeaf};
    geometry.leafLods[1].leaves = {leaf, leaf};

    std::vector<zv::LeafLodArrays> lods;
    std::uint32_t meshTotal = 0;
    const std::vector<std::uint8_t> cards = zv::packLeafCards(geometry, lods, meshTotal);
    ASSERT_EQ(lods.size(), 2u);
    EXPECT_EQ(cards.size(), 3u * 4u * 32u);
    EXPECT_EQ(meshTotal, 3u);
    EXPECT_EQ(lods[0].cardCount, 4u);
    EXPECT_EQ(lods[1].cardCount, 8u);
    EXPECT_EQ(lods[1].cardPositions, 128u);
    EXPECT_EQ(lods[1].cardCorners, 148u);
    EXPECT_FLOAT_EQ(lods[0].lodScalar, 1.5f);
    // Corners (+w, +h), (-w, +h), (-w, -h), (+w, -h) at stride 32.
    const float corners[4][2] = {{2, 1}, {-2, 1}, {-2, -1}, {2, -1}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(at<float>(cards, 32 * c + 20), corners[c][0]) << c;
        EXPECT_EQ(at<float>(cards, 32 * c + 24), corners[c][1]) << c;
        EXPECT_EQ(at<float>(cards, 32 * c + 4), 20.0f);
        EXPECT_FLOAT_EQ(at<float>(cards, 32 * c + 12), 0.1f * static_cast<float>(2 * c));
    }
    const std::uint8_t cardBytes[4] = {255, 127, 7, 9};
    EXPECT_EQ(std::memcmp(cards.data() + 28, cardBytes, 4), 0);

    const std::vector<std::uint8_t> meshes = zv::packLeafMeshes(geometry, lods);
    ASSERT_EQ(meshes.size(), 3u * 24u);
    EXPECT_EQ(lods[0].meshCount, 3u);
    EXPECT_EQ(lods[1].meshPositions, 72u);
    // Vertex 0 (1, 0, 0) goes along B (x), vertex 1 (0, 1, 0) along A (y),
    // vertex 2 (0, 0, 1) along C (z).
    EXPECT_EQ(at<float>(meshes, 0), 11.0f);
    EXPECT_EQ(at<float>(meshes, 24 + 4), 21.0f);
    EXPECT_EQ(at<float>(meshes, 48 + 8), 31.0f);
    const std::uint8_t meshBytes[4] = {90, 90, 7, 9};
    EXPECT_EQ(std::memcmp(meshes.data() + 20, meshBytes, 4), 0);
}

// A 16 x 8 RGBA picture of two 8 x 8 cells side by side, clear but for the
// texels given (x, y, alpha); row 0 at t = 0.
struct Texel {
    std::uint32_t x, y;
    std::uint8_t alpha;
};
zv::Ref<zv::ImageResource> cellsPicture(const std::vector<Texel>& texels, std::int32_t components = 4) {
    zv::Ref<zv::ImageResource> image =
        zv::ImageResource::create(16, 8, components, zv::ImageResource::typeUnsignedByte, true);
    std::fill(image->getData(), image->getData() + image->getDataSize(), std::uint8_t(0));
    for (const Texel& t : texels)
        image->getData()[(t.y * 16 + t.x) * static_cast<std::uint32_t>(components) + 3] = t.alpha;
    return image;
}

// Texture coordinates of a cell's card in the kit's corner order (+w, +h),
// (-w, +h), (-w, -h), (+w, -h).
std::array<float, 8> cellCard(float sLeft, float sRight, float tBottom, float tTop) {
    return {sRight, tTop, sLeft, tTop, sLeft, tBottom, sRight, tBottom};
}

// The block of texels x 2 ... 3, y 3 ... 4 of cell 0: the second level (8 x
// 4) averages it to half in its texels x 1, y 1 ... 2, which reach a
// level-1 texel further each way: s 0.0625 ... 0.3125, t 0.125 ... 0.875.
const std::vector<Texel> block = {{2, 3, 255}, {3, 3, 255}, {2, 4, 255}, {3, 4, 255}};

TEST(LeafCardSpanTest, ACardKeepsEveryTexelALeafTestCanPassWithinABilinearReach) {
    struct Case {
        const char* what;
        std::vector<Texel> texels;
        std::array<float, 8> texCoords;
        zv::LeafCardSpan expected;
        std::int32_t components = 4;
    } cases[] = {
        {"a block, widened by both levels' reach", block, cellCard(0.0f, 0.5f, 0.0f, 1.0f),
         {0.125f, 0.625f, 0.125f, 0.875f}},
        {"a card mirrored across its width", block, cellCard(0.5f, 0.0f, 0.0f, 1.0f),
         {0.375f, 0.875f, 0.125f, 0.875f}},
        {"alpha that even compression cannot lift to the lowest test keeps the whole card",
         {{12, 0, 65}},
         cellCard(0.5f, 1.0f, 0.0f, 1.0f),
         {0.0f, 1.0f, 0.0f, 1.0f}},
        {"alpha compression may lift counts", {{12, 0, 66}}, cellCard(0.5f, 1.0f, 0.0f, 1.0f),
         {0.4375f, 0.6875f, 0.0f, 0.1875f}},
        {"a column at a cell's edge reaches into the next cell's card",
         {{7, 0, 255}, {7, 1, 255}, {7, 2, 255}, {7, 3, 255}, {7, 4, 255}, {7, 5, 255}, {7, 6, 255}, {7, 7, 255}},
         cellCard(0.5f, 1.0f, 0.0f, 1.0f),
         {0.0f, 0.125f, 0.0f, 1.0f}},
        {"texture coordinates across the card's sides keep the whole card", block,
         {0.5f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
         {0.0f, 1.0f, 0.0f, 1.0f}},
        {"a picture without alpha keeps the whole card", block, cellCard(0.0f, 0.5f, 0.0f, 1.0f),
         {0.0f, 1.0f, 0.0f, 1.0f}, 3},
    };
    for (const Case& c : cases) {
        const zv::Ref<zv::ImageResource> picture = cellsPicture(c.texels, c.components);
        const zv::LeafCardSpan span = zv::measureLeafCardSpan(*picture, c.texCoords.data());
        EXPECT_FLOAT_EQ(span.left, c.expected.left) << c.what;
        EXPECT_FLOAT_EQ(span.right, c.expected.right) << c.what;
        EXPECT_FLOAT_EQ(span.bottom, c.expected.bottom) << c.what;
        EXPECT_FLOAT_EQ(span.top, c.expected.top) << c.what;
    }
    // A stored second level is read instead of one made from the first.
    const zv::Ref<zv::ImageResource> chained = cellsPicture(block);
    ASSERT_TRUE(chained->generateMipmaps());
    const zv::LeafCardSpan span = zv::measureLeafCardSpan(*chained, cellCard(0.0f, 0.5f, 0.0f, 1.0f).data());
    EXPECT_FLOAT_EQ(span.left, 0.125f);
    EXPECT_FLOAT_EQ(span.top, 0.875f);
}

// Packed with their picture, cards shrink to their span and every point of a
// cut card keeps the texture coordinate it had on the whole card: the
// picture stays where it was, mirrored cards and leaf levels alike.
TEST(LeafCardSpanTest, CardsAreCutToTheirSpanWithTheirPictureInPlace) {
    CSpeedTreeRT::SGeometry geometry;
    CSpeedTreeRT::SLeafCluster card;
    card.width = 4.0f;
    card.height = 2.0f;
    const std::array<float, 8> straight = cellCard(0.0f, 0.5f, 0.0f, 1.0f);
    std::copy(straight.begin(), straight.end(), card.texCoords);
    CSpeedTreeRT::SLeafCluster mirrored = card;
    const std::array<float, 8> turned = cellCard(0.5f, 0.0f, 0.0f, 1.0f);
    std::copy(turned.begin(), turned.end(), mirrored.texCoords);
    CSpeedTreeRT::SLeafCluster bigger = card;
    bigger.width = 8.0f;
    bigger.height = 4.0f;
    geometry.clusters = {card, mirrored, bigger};
    CSpeedTreeRT::SLeaf leaf;
    geometry.leafLods.resize(2);
    for (std::uint32_t c = 0; c < 2; ++c) {
        leaf.cluster = c;
        geometry.leafLods[0].leaves.push_back(leaf);
    }
    leaf.cluster = 2;
    geometry.leafLods[1].leaves.push_back(leaf);

    const zv::Ref<zv::ImageResource> picture = cellsPicture(block);
    std::vector<zv::LeafLodArrays> lods;
    std::uint32_t meshTotal = 0;
    const std::vector<std::uint8_t> cut = zv::packLeafCards(geometry, lods, meshTotal, picture.get());
    const std::vector<std::uint8_t> whole = zv::packLeafCards(geometry, lods, meshTotal);
    ASSERT_EQ(cut.size(), 3u * 4u * 32u);
    ASSERT_EQ(whole.size(), cut.size());
    const zv::LeafCardSpan span = zv::measureLeafCardSpan(*picture, straight.data());
    for (std::size_t k = 0; k < 3; ++k) {
        const CSpeedTreeRT::SLeafCluster& cluster = geometry.clusters[k];
        const float w = 0.5f * cluster.width, h = 0.5f * cluster.height;
        const float* tc = cluster.texCoords;
        float area = 0.0f;
        float x0 = 0.0f, y0 = 0.0f;
        for (int corner = 0; corner < 4; ++corner) {
            const std::size_t v = 32 * (4 * k + static_cast<std::size_t>(corner));
            const float x = at<float>(cut, v + 20), y = at<float>(cut, v + 24);
            // The whole card's texture coordinate at this point of it.
            const float s = tc[2] + (x + w) / (2.0f * w) * (tc[0] - tc[2]);
            const float t = tc[5] + (y + h) / (2.0f * h) * (tc[1] - tc[5]);
            EXPECT_NEAR(at<float>(cut, v + 12), s, 1e-6f) << k << " " << corner;
            EXPECT_NEAR(at<float>(cut, v + 16), t, 1e-6f) << k << " " << corner;
            EXPECT_LE(std::fabs(x), w) << k;
            EXPECT_LE(std::fabs(y), h) << k;
            // Everything but the corner and texture coordinates as before.
            EXPECT_EQ(std::memcmp(cut.data() + v, whole.data() + v, 12), 0) << k;
            EXPECT_EQ(std::memcmp(cut.data() + v + 28, whole.data() + v + 28, 4), 0) << k;
            if (corner == 0) {
                x0 = x;
                y0 = y;
            }
            if (corner == 2)
                area = (x0 - x) * (y0 - y);
        }
        // The cut keeps the span's share of the card.
        EXPECT_NEAR(area, (span.right - span.left) * (span.top - span.bottom) * 4.0f * w * h, 1e-5f) << k;
    }
    // The straight card: -1.5 ... 0.5 across, -0.75 ... 0.75 up.
    EXPECT_FLOAT_EQ(at<float>(cut, 20), 0.5f);
    EXPECT_FLOAT_EQ(at<float>(cut, 24), 0.75f);
    EXPECT_FLOAT_EQ(at<float>(cut, 2 * 32 + 20), -1.5f);
    EXPECT_FLOAT_EQ(at<float>(cut, 2 * 32 + 24), -0.75f);
}

// The 26 sights are the cube's faces, edges and corners, each its own
// nearest; a direction between them takes the nearest, none takes none.
TEST(TreeModelTest, LeafSightsAreTheCubesDirectionsAndTheNearestIsChosen) {
    std::vector<std::array<int, 3>> seen;
    for (int sight = 0; sight < zv::leafSightCount; ++sight) {
        const zv::Vector4 d = zv::leafSightDirection(sight);
        EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-5f) << sight;
        // Each axis 0 or +-1/sqrt(k) for the k axes the direction leans on.
        const std::array<int, 3> signs = {(d.x > 0.1f) - (d.x < -0.1f), (d.y > 0.1f) - (d.y < -0.1f),
                                          (d.z > 0.1f) - (d.z < -0.1f)};
        EXPECT_NE(signs, (std::array<int, 3>{0, 0, 0}));
        EXPECT_EQ(std::count(seen.begin(), seen.end(), signs), 0) << sight;
        seen.push_back(signs);
        EXPECT_EQ(zv::nearestLeafSight(d * 3.0f), sight);
    }
    struct Case {
        zv::Vector4 along;
        zv::Vector4 nearest;
    };
    const float n = std::nanf("");
    const Case cases[] = {
        {{0.0f, 0.0f, -5.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}},
        {{0.2f, -1.0f, 0.1f, 0.0f}, {0.0f, -1.0f, 0.0f, 0.0f}},
        {{1.0f, 0.9f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f}},
        {{-1.0f, 1.1f, -0.9f, 0.0f}, {-1.0f, 1.0f, -1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const int sight = zv::nearestLeafSight(c.along);
        ASSERT_GE(sight, 0);
        const zv::Vector4 d = zv::leafSightDirection(sight), want = c.nearest.normalized();
        EXPECT_NEAR(d.x, want.x, 1e-5f);
        EXPECT_NEAR(d.y, want.y, 1e-5f);
        EXPECT_NEAR(d.z, want.z, 1e-5f);
    }
    EXPECT_EQ(zv::nearestLeafSight(zv::Vector4(0.0f, 0.0f, 0.0f, 0.0f)), -1);
    EXPECT_EQ(zv::nearestLeafSight(zv::Vector4(n, 1.0f, 0.0f, 0.0f)), -1);
}

// Every sight's order holds every card once, as the two triangles of its
// quad, nearest first along the sight.
TEST(TreeModelTest, EachSightsOrderDrawsEveryCardNearestFirstAlongIt) {
    CSpeedTreeRT::SGeometry geometry;
    CSpeedTreeRT::SLeafCluster card;
    card.width = 1.0f;
    card.height = 1.0f;
    geometry.clusters = {card};
    geometry.leafLods.resize(2);
    zv::RandomGenerator random(7);
    for (int i = 0; i < 40; ++i) {
        CSpeedTreeRT::SLeaf leaf;
        for (float& c : leaf.centre)
            c = random.nextFloat() * 20.0f - 10.0f;
        geometry.leafLods[i < 30 ? 0 : 1].leaves.push_back(leaf);
    }
    std::vector<zv::LeafLodArrays> lods;
    std::uint32_t meshTotal = 0;
    const std::vector<std::uint8_t> cards = zv::packLeafCards(geometry, lods, meshTotal);
    ASSERT_EQ(lods.size(), 2u);
    for (const zv::LeafLodArrays& level : lods) {
        const std::uint32_t count = level.cardCount / 4;
        const std::vector<std::uint16_t> orders =
            zv::leafCardOrders(cards.data() + level.cardPositions, level.cardCount);
        ASSERT_EQ(orders.size(), std::size_t(zv::leafSightCount) * 6u * count);
        for (int sight = 0; sight < zv::leafSightCount; ++sight) {
            const zv::Vector4 d = zv::leafSightDirection(sight);
            std::vector<bool> drawn(count, false);
            float last = -INFINITY;
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint16_t* quad = orders.data() + (std::size_t(sight) * count + k) * 6;
                const std::uint32_t c = quad[0] / 4u;
                ASSERT_LT(c, count);
                EXPECT_FALSE(drawn[c]) << "card " << c << " twice along sight " << sight;
                drawn[c] = true;
                const std::uint16_t corners[6] = {0, 1, 3, 1, 2, 3};
                for (int i = 0; i < 6; ++i)
                    EXPECT_EQ(quad[i], 4 * c + corners[i]);
                const std::size_t first = level.cardPositions + 128u * c;
                const float depth = at<float>(cards, first) * d.x + at<float>(cards, first + 4) * d.y +
                                    at<float>(cards, first + 8) * d.z;
                EXPECT_GE(depth, last) << "sight " << sight << ", place " << k;
                last = depth;
            }
        }
    }
    // Without cards, or with more card corners than 16-bit indices reach,
    // there are no orders (the cards draw in their stored order).
    EXPECT_TRUE(zv::leafCardOrders(cards.data(), 0).empty());
    const std::vector<std::uint8_t> many(32u * 65540u, 0);
    EXPECT_TRUE(zv::leafCardOrders(many.data(), 65540).empty());
    EXPECT_EQ(zv::leafCardOrders(many.data(), 65536).size(), std::size_t(zv::leafSightCount) * 6u * 16384u);
}

zv::TreeModel& lodModel() {
    static zv::TreeModel model;
    model.setLodCounts(3, 2, 3);
    model.setLodDistances(75.0f, 220.0f);
    return model;
}

TEST(TreeModelTest, DetailByDistance) {
    const zv::TreeModel& model = lodModel();
    zv::TreeLod lod;
    model.computeLod(221.0f * 221.0f, lod);
    EXPECT_EQ(lod.branchLod, -1);
    EXPECT_EQ(lod.frondLod, -1);
    EXPECT_EQ(lod.leafLodA, -1);
    EXPECT_EQ(lod.leafLodB, -1);
    EXPECT_FLOAT_EQ(lod.billboardThreshold, 0.333f);
    EXPECT_EQ(lod.changed, 1);
    model.computeLod(222.0f * 222.0f, lod);
    EXPECT_EQ(lod.changed, 0);

    model.computeLod(74.0f * 74.0f, lod);
    EXPECT_EQ(lod.branchLod, 0);
    EXPECT_EQ(lod.leafLodA, 0);
    EXPECT_EQ(lod.leafLodB, -1);
    EXPECT_FLOAT_EQ(lod.leafThresholdA, 0.333f);
    EXPECT_FLOAT_EQ(lod.billboardThreshold, 1.0f);

    struct Case {
        float distance;
        std::int16_t leafA, leafB;
        float thresholdA, thresholdB, billboard;
    } cases[] = {
        // t = 0.5: x = 1.5, no fade.
        {147.5f, 1, -1, 0.333f, 1.0f, 1.0f},
        // x = 1.85: half way through leaf 1 fading out and leaf 2 in.
        {75.0f + 145.0f * 1.85f / 3.0f, 1, 2, 0.5165f, 0.5165f, 1.0f},
        // x = 2.85 on the last level: the billboard fades in instead.
        {75.0f + 145.0f * 2.85f / 3.0f, 2, -1, 0.5165f, 1.0f, 0.5165f},
    };
    for (const Case& c : cases) {
        model.computeLod(c.distance * c.distance, lod);
        EXPECT_EQ(lod.leafLodA, c.leafA) << c.distance;
        EXPECT_EQ(lod.leafLodB, c.leafB) << c.distance;
        EXPECT_NEAR(lod.leafThresholdA, c.thresholdA, 1e-3f) << c.distance;
        EXPECT_NEAR(lod.leafThresholdB, c.thresholdB, 1e-3f) << c.distance;
        EXPECT_NEAR(lod.billboardThreshold, c.billboard, 1e-3f) << c.distance;
    }
}

TEST(TreeModelTest, LowestDetailHalvesEveryDistance) {
    zv::Ref<zv::TreeModel> model(new zv::TreeModel);
    model->setLodCounts(3, 2, 3);
    model->setLodDistances(75.0f, 220.0f);
    zv::KitTreeInstance tree;
    tree.setModel(model);
    zv::Matrix4 at;
    at.setIdentity();
    at.M[12] = 100.0f;
    tree.setTransform(at);
    zv::Matrix4 camera;
    camera.setIdentity();
    zv::setTreeCameraPosition(camera);
    // 100 away: the finest branches at full detail, the coarsest when the
    // distance counts double (200 of 75 ... 220).
    tree.update(true, false);
    EXPECT_EQ(tree.lod.branchLod, 0);
    tree.update(true, true);
    EXPECT_EQ(tree.lod.branchLod, static_cast<std::int16_t>(3.0f * (200.0f - 75.0f) / 145.0f));
    at.M[12] = 115.0f;
    tree.setTransform(at);
    tree.update(true, true);
    EXPECT_EQ(tree.lod.leafLodA, -1);
    tree.update(true, false);
    EXPECT_GE(tree.lod.leafLodA, 0);
}

// A stand of trees on two models, stepped frame by frame through the tree
// objects, beside a twin stand stepped by the plain rule: detail by the
// squared distance (four times it at half detail), the billboard active
// while the tree is far (threshold below 1) and in view, its record
// rewritten when the threshold changes. The camera walks, stands, jumps;
// trees drop out of view and come back, move, and the models' distances,
// level counts and billboard tables change under them. Every tree's detail
// and slot and every model's billboard table must match the plain rule's on
// every frame. A third stand is stepped as the game steps its trees: each
// asks for its step and one pass steps the stands. Most of its trees are held
// (as a far group's: an ask counts for one pass), the others' asks stand
// until replaced or withdrawn; beside the cases above its trees are now and
// then not asked, asked twice (the last ask counts), held or released after
// asking, withdrawn, leave the view in the middle of a fade, or are
// destroyed. Its twin takes the plain rule once per tree with an ask, in
// stand order.
struct PlainTree {
    zv::Matrix4 matrix;
    zv::TreeLod lod;
    bool active = false;
    zv::Ref<std::int32_t> slot;
};

// The twin gives its billboard slot back to the model it had it from.
void releaseSlot(zv::TreeModel& model, PlainTree& tree) {
    if (tree.active)
        model.deactivateBillboard(tree.slot);
    tree.active = false;
    tree.slot = zv::Ref<std::int32_t>();
}

void plainStep(zv::TreeModel& model, PlainTree& tree, bool visible, bool halfDetail) {
    const zv::Vector4 at(tree.matrix.M[12], tree.matrix.M[13], tree.matrix.M[14], 1.0f);
    if (tree.slot.isNull())
        tree.slot = model.addBillboard(at);
    const float* camera = zv::getTreeCameraPosition();
    const float dx = at.x - camera[0], dy = at.y - camera[1], dz = at.z - camera[2];
    float d2 = dx * dx + dy * dy + dz * dz;
    if (halfDetail)
        d2 *= 4.0f;
    model.computeLod(d2, tree.lod);
    if (tree.lod.billboardThreshold < 1.0f) {
        if (!tree.active && visible) {
            model.activateBillboard(tree.slot);
            tree.active = true;
        } else if (tree.active && !visible) {
            model.deactivateBillboard(tree.slot);
            tree.active = false;
        }
        if (tree.lod.changed)
            model.setBillboard(tree.slot, at, tree.lod.billboardThreshold);
    } else if (tree.active) {
        model.deactivateBillboard(tree.slot);
        tree.active = false;
    }
}

// The first difference between a tree object and its plain twin, or "".
std::string treeDifference(const zv::KitTreeInstance& tree, const PlainTree& plain) {
    const zv::TreeLod &a = tree.lod, &b = plain.lod;
    const auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof(float)) == 0; };
    if (a.branchLod != b.branchLod || a.frondLod != b.frondLod || a.leafLodA != b.leafLodA ||
        a.leafLodB != b.leafLodB)
        return "levels " + std::to_string(a.branchLod) + "/" + std::to_string(a.frondLod) + "/" +
               std::to_string(a.leafLodA) + "/" + std::to_string(a.leafLodB) + " against " +
               std::to_string(b.branchLod) + "/" + std::to_string(b.frondLod) + "/" + std::to_string(b.leafLodA) +
               "/" + std::to_string(b.leafLodB);
    if (!same(a.leafThresholdA, b.leafThresholdA) || !same(a.leafThresholdB, b.leafThresholdB))
        return "leaf fades " + std::to_string(a.leafThresholdA) + "/" + std::to_string(a.leafThresholdB) +
               " against " + std::to_string(b.leafThresholdA) + "/" + std::to_string(b.leafThresholdB);
    if (!same(a.billboardThreshold, b.billboardThreshold) || a.changed != b.changed)
        return "billboard fade " + std::to_string(a.billboardThreshold) + " changed " + std::to_string(a.changed) +
               " against " + std::to_string(b.billboardThreshold) + " changed " + std::to_string(b.changed);
    if (tree.isBillboardActive() != plain.active)
        return std::string("billboard ") + (tree.isBillboardActive() ? "active" : "inactive");
    if (tree.getBillboardSlot().isValid() != plain.slot.isValid() ||
        (plain.slot.isValid() && *tree.getBillboardSlot() != *plain.slot))
        return "slot " + (tree.getBillboardSlot().isValid() ? std::to_string(*tree.getBillboardSlot()) : "none") +
               " against " + (plain.slot.isValid() ? std::to_string(*plain.slot) : "none");
    return {};
}

std::string tableDifference(const zv::TreeModel& a, const zv::TreeModel& b) {
    if (a.activeBillboards() != b.activeBillboards() || a.billboardSlotCount() != b.billboardSlotCount())
        return "table of " + std::to_string(a.activeBillboards()) + "/" + std::to_string(a.billboardSlotCount()) +
               " against " + std::to_string(b.activeBillboards()) + "/" + std::to_string(b.billboardSlotCount());
    for (std::uint32_t i = 0; i < a.billboardSlotCount(); ++i)
        if (std::memcmp(a.billboardRecord(i), b.billboardRecord(i), 96) != 0)
            return "billboard record " + std::to_string(i);
    return {};
}

TEST(TreeModelTest, EveryFrameTheTreesMatchThePlainRule) {
    const auto twoModels = [] {
        std::vector<zv::Ref<zv::TreeModel>> models;
        float views[64], corners[12] = {5, 30, 0, -5, 30, 0, -5, 0, 0, 5, 0, 0};
        for (int k = 0; k < 64; ++k)
            views[k] = 0.01f * static_cast<float>(k);
        for (int m = 0; m < 2; ++m) {
            zv::Ref<zv::TreeModel> model(new zv::TreeModel);
            model->setBillboardViews(views, corners);
            model->setLodCounts(m == 0 ? 3 : 2, m == 0 ? 2 : 1, m == 0 ? 3 : 4);
            model->setLodDistances(m == 0 ? 75.0f : 50.0f, m == 0 ? 220.0f : 200.0f);
            models.push_back(model);
        }
        return models;
    };
    const std::vector<zv::Ref<zv::TreeModel>> models = twoModels(), plainModels = twoModels();
    const std::vector<zv::Ref<zv::TreeModel>> batchModels = twoModels(), batchPlainModels = twoModels();

    constexpr int count = 300;
    std::vector<zv::Ref<zv::KitTreeInstance>> trees;
    std::vector<PlainTree> plain(count);
    std::vector<bool> visible(count, true);
    std::vector<std::size_t> modelOf(count);
    std::vector<zv::Ref<zv::KitTreeInstance>> batch;
    std::vector<PlainTree> batchPlain(count);
    std::vector<std::size_t> batchModelOf(count);
    // This frame's ask (-1 none), the ask standing after the last pass, and
    // whether the tree is held.
    std::vector<int> askedFor(count, -1), standing(count, -1);
    std::vector<bool> held(count), heldWhenAsked(count);
    zv::RandomGenerator random(17), batchRandom(23);
    for (int i = 0; i < count; ++i) {
        modelOf[static_cast<std::size_t>(i)] = static_cast<std::size_t>(i % 2);
        zv::Matrix4 at;
        at.setIdentity();
        at.M[12] = random.range(-300.0f, 300.0f);
        at.M[13] = random.range(-5.0f, 5.0f);
        at.M[14] = random.range(-300.0f, 300.0f);
        zv::Ref<zv::KitTreeInstance> tree(new zv::KitTreeInstance);
        tree->setModel(models[static_cast<std::size_t>(i % 2)]);
        tree->setTransform(at);
        trees.push_back(tree);
        plain[static_cast<std::size_t>(i)].matrix = at;
        zv::Ref<zv::KitTreeInstance> twin(new zv::KitTreeInstance);
        twin->setModel(batchModels[static_cast<std::size_t>(i % 2)]);
        twin->setTransform(at);
        held[static_cast<std::size_t>(i)] = i % 5 != 0;
        twin->holdSteps(held[static_cast<std::size_t>(i)]);
        batch.push_back(twin);
        batchPlain[static_cast<std::size_t>(i)].matrix = at;
        batchModelOf[static_cast<std::size_t>(i)] = static_cast<std::size_t>(i % 2);
    }
    std::size_t batchFades = 0, batchRemoved = 0;

    zv::Matrix4 camera;
    camera.setIdentity();
    for (int frame = 0; frame < 420; ++frame) {
        // Walking along x and z at up to 1.5 a frame, standing still now and
        // then, and a long jump every 60 frames.
        if (frame % 60 == 59) {
            camera.M[12] = random.range(-200.0f, 200.0f);
            camera.M[14] = random.range(-200.0f, 200.0f);
        } else if (frame % 11 >= 3) {
            camera.M[12] += (frame / 40) % 2 ? -random.range(0.0f, 1.5f) : random.range(0.0f, 1.5f);
            camera.M[14] += random.range(-0.5f, 0.5f);
        }
        zv::setTreeCameraPosition(camera);
        const bool halfDetail = frame >= 100 && frame < 130;
        for (int i = 0; i < count; ++i)
            if (random.nextFloat() < 0.04f)
                visible[static_cast<std::size_t>(i)] = !visible[static_cast<std::size_t>(i)];
        if (frame % 37 == 36)
            for (int k = 0; k < 10; ++k) {
                const auto i = static_cast<std::size_t>(random.rangeInt(0, count - 1));
                zv::Matrix4 at = plain[i].matrix;
                at.M[12] += random.range(-40.0f, 40.0f);
                at.M[14] += random.range(-40.0f, 40.0f);
                trees[i]->setTransform(at);
                plain[i].matrix = at;
                if (plain[i].slot.isValid())
                    plainModels[modelOf[i]]->setBillboard(plain[i].slot,
                                                          zv::Vector4(at.M[12], at.M[13], at.M[14], 1.0f),
                                                          plain[i].lod.billboardThreshold);
                if (batch[i].isValid()) {
                    batch[i]->setTransform(at);
                    batchPlain[i].matrix = at;
                    if (batchPlain[i].slot.isValid())
                        batchPlainModels[batchModelOf[i]]->setBillboard(
                            batchPlain[i].slot, zv::Vector4(at.M[12], at.M[13], at.M[14], 1.0f),
                            batchPlain[i].lod.billboardThreshold);
                }
            }
        // Now and then a few trees change to the other model, some of them
        // mid-fade: the billboard goes from the old model's table.
        if (frame % 70 == 69)
            for (int k = 0; k < 6; ++k) {
                const auto i = static_cast<std::size_t>(random.rangeInt(0, count - 1));
                releaseSlot(*plainModels[modelOf[i]], plain[i]);
                modelOf[i] = 1 - modelOf[i];
                trees[i]->setModel(models[modelOf[i]]);
                if (batch[i].isValid()) {
                    releaseSlot(*batchPlainModels[batchModelOf[i]], batchPlain[i]);
                    batchModelOf[i] = 1 - batchModelOf[i];
                    batch[i]->setModel(batchModels[batchModelOf[i]]);
                    standing[i] = -1;
                }
            }
        // Now and then a few trees of the third stand are destroyed: the last
        // of their stand takes their place.
        if (frame % 50 == 25)
            for (int k = 0; k < 3; ++k) {
                const auto i = static_cast<std::size_t>(batchRandom.rangeInt(0, count - 1));
                if (batch[i].isNull())
                    continue;
                releaseSlot(*batchPlainModels[batchModelOf[i]], batchPlain[i]);
                batch[i] = zv::Ref<zv::KitTreeInstance>();
                ++batchRemoved;
            }
        for (std::size_t m = 0; m < 2; ++m) {
            const std::vector<zv::Ref<zv::TreeModel>>* sets[] = {&models, &plainModels, &batchModels,
                                                                 &batchPlainModels};
            for (const auto* set : sets) {
                zv::TreeModel& model = *(*set)[m];
                if (frame == 200)
                    model.scaleLodDistances(0.6f);
                if (frame == 260)
                    model.setLodDistances(30.0f, 30.0f);
                if (frame == 280)
                    model.setLodDistances(60.0f, 250.0f);
                if (frame == 320)
                    model.setLodCounts(4, 3, 2);
                if (frame == 380)
                    model.clearBillboards();
            }
        }

        // Some frames step a few trees twice, the second time with the
        // other visibility.
        const auto twice = [frame](std::size_t i) {
            return frame % 9 == 4 && i % 23 == static_cast<std::size_t>(frame % 23);
        };

        // The billboards' random views: the same draws for both stands.
        zv::globalRandom.state = 99u + static_cast<std::uint32_t>(frame);
        for (std::size_t i = 0; i < count; ++i) {
            trees[i]->update(visible[i], halfDetail);
            if (twice(i))
                trees[i]->update(!visible[i], halfDetail);
        }
        zv::globalRandom.state = 99u + static_cast<std::uint32_t>(frame);
        for (std::size_t i = 0; i < count; ++i) {
            plainStep(*plainModels[modelOf[i]], plain[i], visible[i], halfDetail);
            if (twice(i))
                plainStep(*plainModels[modelOf[i]], plain[i], !visible[i], halfDetail);
        }

        // The third stand: each live tree asks for its step with its
        // visibility, except now and then (a far group's tree is not stepped);
        // some ask twice; a tree in the middle of a fade now and then leaves
        // the view for the frame.
        for (std::size_t i = 0; i < count; ++i) {
            askedFor[i] = -1;
            if (batch[i].isNull() || (i + static_cast<std::size_t>(frame)) % 17 == 0)
                continue;
            if ((i + static_cast<std::size_t>(frame)) % 61 == 0) {
                batch[i]->stopSteps();
                standing[i] = -1;
                continue;
            }
            const zv::TreeLod& lod = batchPlain[i].lod;
            const bool fading = lod.leafLodB >= 0 || (lod.billboardThreshold < 1.0f && lod.leafLodA >= 0);
            batchFades += fading ? 1 : 0;
            bool seen = visible[i];
            if (fading && frame % 4 == 1)
                seen = false;
            if (twice(i))
                batch[i]->requestStep(!seen);
            batch[i]->requestStep(seen);
            askedFor[i] = seen ? 1 : 0;
            heldWhenAsked[i] = held[i];
        }
        // Now and then a few trees are held or released after the asks, as
        // a group that turns far or near.
        if (frame % 45 == 44)
            for (int k = 0; k < 8; ++k) {
                const auto i = static_cast<std::size_t>(batchRandom.rangeInt(0, count - 1));
                if (batch[i].isNull())
                    continue;
                held[i] = !held[i];
                batch[i]->holdSteps(held[i]);
            }
        zv::globalRandom.state = 99u + static_cast<std::uint32_t>(frame);
        zv::stepTreeStands(halfDetail);
        zv::globalRandom.state = 99u + static_cast<std::uint32_t>(frame);
        for (const zv::TreeStand* stand : zv::treeStands()) {
            const std::size_t m = stand->model == batchModels[0].get() ? 0 : stand->model == batchModels[1].get() ? 1 : 2;
            if (m == 2)
                continue;
            for (const zv::KitTreeInstance* tree : stand->trees) {
                std::size_t i = 0;
                while (batch[i].get() != tree)
                    ++i;
                const int ask = askedFor[i] >= 0 ? askedFor[i] : standing[i];
                if (ask >= 0)
                    plainStep(*batchPlainModels[m], batchPlain[i], ask == 1, halfDetail);
                // A held tree's ask (or one made while it was held) is used up.
                const bool once = held[i] || (askedFor[i] >= 0 && heldWhenAsked[i]);
                standing[i] = once ? -1 : ask;
            }
        }

        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(treeDifference(*trees[i], plain[i]), "") << "frame " << frame << ", tree " << i;
        for (std::size_t m = 0; m < 2; ++m)
            ASSERT_EQ(tableDifference(*models[m], *plainModels[m]), "") << "frame " << frame << ", model " << m;
        for (std::size_t i = 0; i < count; ++i)
            if (batch[i].isValid())
                ASSERT_EQ(treeDifference(*batch[i], batchPlain[i]), "") << "frame " << frame << ", stand tree " << i;
        for (std::size_t m = 0; m < 2; ++m)
            ASSERT_EQ(tableDifference(*batchModels[m], *batchPlainModels[m]), "")
                << "frame " << frame << ", stand model " << m;
    }
    // The third stand's run met fades and lost trees.
    EXPECT_GT(batchFades, 1000u);
    EXPECT_GT(batchRemoved, 10u);
}

// A far group hands its trees their view only when its own changes; in the
// frames between, the pass leaves them as they are even when the camera
// would change their detail. Turned near, the group's trees are stepped
// every frame again.
TEST(TreeStandTest, AFarGroupsTreesAreSteppedOnlyWhenItHandsThemTheirView) {
    zv::Ref<zv::TreeModel> model(new zv::TreeModel);
    model->setLodCounts(3, 2, 3);
    model->setLodDistances(75.0f, 220.0f);
    float views[64] = {}, corners[12] = {5, 30, 0, -5, 30, 0, -5, 0, 0, 5, 0, 0};
    model->setBillboardViews(views, corners);
    zv::Ref<zv::KitTreeInstance> instance(new zv::KitTreeInstance);
    instance->setModel(model);
    zv::Matrix4 at;
    at.setIdentity();
    at.M[12] = 300.0f;
    instance->setTransform(at);
    zv::Ref<zv::TreeObject> tree(new zv::TreeObject);
    tree->setHandle(tree);
    tree->setInstance(instance);
    zv::Ref<zv::GroupObject> group = zv::GroupObject::create();
    ASSERT_TRUE(group->addMember(tree));

    const std::int32_t frameBefore = zv::worldFrameCount;
    zv::Matrix4 treeCamera;
    treeCamera.setIdentity();
    zv::setTreeCameraPosition(treeCamera);
    // The group (at the origin) is far from the camera.
    zv::setCameraPosition(zv::Vector4(5000.0f, 0.0f, 0.0f, 1.0f));
    const auto frame = [&group](std::int32_t view) {
        ++zv::worldFrameCount;
        group->raiseVisibility(view);
        group->updateVisible(0.02f);
        zv::stepTreeStands(false);
    };
    // Near at first: the tree takes its first step out of view (its own view
    // was never raised); then the group turns far.
    frame(2);
    EXPECT_TRUE(group->isFar());
    EXPECT_TRUE(instance->getBillboardSlot().isValid());
    EXPECT_FALSE(instance->isBillboardActive());
    // The group's view changes: its tree is stepped in view, 300 away, as a
    // billboard.
    frame(1);
    EXPECT_TRUE(instance->isBillboardActive());
    EXPECT_EQ(instance->lod.branchLod, -1);
    // The view stays: however close the trees' camera comes, the tree is
    // left alone.
    treeCamera.M[12] = 270.0f;
    zv::setTreeCameraPosition(treeCamera);
    frame(1);
    frame(1);
    EXPECT_TRUE(instance->isBillboardActive());
    EXPECT_EQ(instance->lod.branchLod, -1);
    // The group turns near; from the next frame its tree is stepped every
    // frame, with its own view (none raised: out of view).
    zv::setCameraPosition(zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    frame(1);
    EXPECT_FALSE(group->isFar());
    EXPECT_EQ(instance->lod.branchLod, -1);
    frame(1);
    EXPECT_EQ(instance->lod.branchLod, 0);
    EXPECT_FALSE(instance->isBillboardActive());

    // Both hold their own handles: deleted, not just let go.
    group.deleteObject();
    tree.deleteObject();
    zv::worldFrameCount = frameBefore;
    treeCamera.setIdentity();
    zv::setTreeCameraPosition(treeCamera);
}

// A model whose billboards take view 0's corners; slots are handed out and
// moved in and out of the active front of the table.
TEST(TreeModelTest, BillboardTableActiveFront) {
    zv::TreeModel model;
    float views[64] = {}, corners[12] = {5, 30, 0, -5, 30, 0, -5, 0, 0, 5, 0, 0};
    for (int k = 0; k < 64; ++k)
        views[k] = 0.5f;
    model.setBillboardViews(views, corners);
    zv::Ref<std::int32_t> a = model.addBillboard(zv::Vector4(1, 2, 3, 1));
    zv::Ref<std::int32_t> b = model.addBillboard(zv::Vector4(4, 5, 6, 1));
    zv::Ref<std::int32_t> c = model.addBillboard(zv::Vector4(7, 8, 9, 1));
    ASSERT_TRUE(a.isValid() && b.isValid() && c.isValid());
    EXPECT_EQ(model.billboardSlotCount(), 3u);
    // Corner offsets x 32 as 16-bit values, upper corners lit.
    const std::uint8_t* record = model.billboardRecord(static_cast<std::uint32_t>(*a));
    std::int16_t offset[2];
    std::memcpy(offset, record + 12, 4);
    EXPECT_EQ(offset[0], 160);
    EXPECT_EQ(offset[1], 960);
    EXPECT_EQ(record[23], 255);

    model.activateBillboard(c);
    EXPECT_EQ(*c, 0);
    EXPECT_EQ(*a, 2);
    EXPECT_EQ(model.activeBillboards(), 1u);
    float position[3];
    std::memcpy(position, model.billboardRecord(0), 12);
    EXPECT_EQ(position[0], 7.0f);
    model.activateBillboard(c);
    EXPECT_EQ(model.activeBillboards(), 1u);
    model.activateBillboard(b);
    EXPECT_EQ(model.activeBillboards(), 2u);
    // Deactivating the last active slot only lowers the count.
    const std::int32_t before = *b;
    model.deactivateBillboard(b);
    EXPECT_EQ(*b, before);
    EXPECT_EQ(model.activeBillboards(), 1u);
    model.deactivateBillboard(a);
    EXPECT_EQ(model.activeBillboards(), 1u);

    model.setBillboard(c, zv::Vector4(1, 1, 1, 1), 0.5f);
    EXPECT_EQ(model.billboardRecord(0)[23], 127);
}

TEST(TreeModelTest, BillboardCornersBeyondSixteenBitsAreHeldAtTheEnds) {
    zv::TreeModel model;
    float views[64] = {}, corners[12] = {2000, 1500, 0, -2000, 1500, 0, -2000, 0, 0, 2000, 0, 0};
    model.setBillboardViews(views, corners);
    zv::Ref<std::int32_t> slot = model.addBillboard(zv::Vector4(0, 0, 0, 1));
    const std::uint8_t* record = model.billboardRecord(0);
    std::int16_t upper[2], lower[2];
    std::memcpy(upper, record + 12, 4);
    std::memcpy(lower, record + 24 * 2 + 12, 4);
    EXPECT_EQ(upper[0], 32767);
    EXPECT_EQ(upper[1], 32767);
    EXPECT_EQ(lower[0], -32768);
    EXPECT_EQ(lower[1], 0);
}

TEST(TreeOcclusionTest, OpennessAmongLeafSpheres) {
    const zv::LeafSphere sphere{{0.0f, 0.0f, 5.0f}, 1.0f, 1.0f};
    // Inside its own sphere a point is not blocked by it.
    EXPECT_FLOAT_EQ(zv::sampleLeafOpenness(&sphere, 1, zv::Vector4(0.0f, 0.0f, 5.5f, 1.0f)), 1.0f);
    EXPECT_FLOAT_EQ(zv::sampleLeafOpenness(&sphere, 0, zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f)), 1.0f);
    const float outside = zv::sampleLeafOpenness(&sphere, 1, zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_LT(outside, 1.0f);
    EXPECT_GT(outside, 0.9f);
    // Closer, the sphere covers more of the sky.
    EXPECT_LT(zv::sampleLeafOpenness(&sphere, 1, zv::Vector4(0.0f, 0.0f, 3.0f, 1.0f)), outside);
    // Surrounded on all six sides by large spheres, few directions stay open.
    const zv::LeafSphere around[6] = {{{3, 0, 0}, 1, 2.5f}, {{-3, 0, 0}, 1, 2.5f}, {{0, 3, 0}, 1, 2.5f},
                                      {{0, -3, 0}, 1, 2.5f}, {{0, 0, 3}, 1, 2.5f}, {{0, 0, -3}, 1, 2.5f}};
    EXPECT_LT(zv::sampleLeafOpenness(around, 6, zv::Vector4(0, 0, 0, 1)), 0.3f);
}

TEST(TreeOcclusionTest, FileNamesAndWhereTheyMayBeWritten) {
    EXPECT_EQ(zv::treeOcclusionFileName("base/tree/oak.spt"), "base/tree/oak_occ.tga");
    EXPECT_EQ(zv::treeOcclusionFileName("a.spt"), "a_occ.tga");
    EXPECT_EQ(zv::treeOcclusionFileName(".spt"), "");
    struct Case {
        const char* path;
        bool writable;
    } cases[] = {{"base/tree/oak_occ.tga", true},      {"BASE\\tree\\oak_occ.tga", true},
                 {"/etc/oak_occ.tga", false},          {"base/../../oak_occ.tga", false},
                 {"base/tree/../../x_occ.tga", false}, {"user/oak_occ.tga", false},
                 {"C:/base/oak_occ.tga", false},       {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(zv::treeOcclusionPathWritable(c.path), c.writable) << c.path;
}

TEST(TreeOcclusionTest, VolumeOfTheFirstLeafLevel) {
    CSpeedTreeRT tree;
    ASSERT_TRUE(grow(tree, oakText));
    CSpeedTreeRT::SGeometry geometry;
    tree.GetGeometry(geometry, CSpeedTreeRT::GeometryLeaves);
    zv::Vector4 minimum, size;
    const std::vector<std::uint8_t> voxels = zv::computeLeafOcclusion(geometry, minimum, size, false);
    ASSERT_EQ(voxels.size(), 16u * 256u);
    EXPECT_GT(size.x, 0.0f);
    // The crown's middle is darker than its corners.
    EXPECT_LT(voxels[(8 * 16 + 8) * 16 + 8], voxels[0]);

    CSpeedTreeRT bare;
    ASSERT_TRUE(grow(bare, "Leaves 0"));
    CSpeedTreeRT::SGeometry none;
    bare.GetGeometry(none, CSpeedTreeRT::GeometryLeaves);
    EXPECT_TRUE(zv::computeLeafOcclusion(none, minimum, size, false).empty());
}

} // namespace
