// Chain ribbons: the flat ribbon through the nodes (joints, texture
// running along it, the flip), which decals build nothing, broken and
// cyclic links, the draping over rooms and the plane geometry behind it.

#include <gtest/gtest.h>

#include <cmath>

#include "DecalFixture.h"
#include "effects/DecalGeometry.h"

namespace {

using decaltest::DecalLevel;
using decaltest::floorQuad;
using zv::DecalGeometry;
using zv::ProjectionDecalObject;
using zv::Ref;
using zv::Vector4;

class DecalChainTest : public DecalLevel {
protected:
    void SetUp() override {
        DecalLevel::SetUp();
        folder->write("base/decals/plain.mat", "MadeOf Wood\n");
    }
    // Chain decals through the points, named n0, n1, ...
    std::vector<Ref<ProjectionDecalObject>> chain(const std::vector<Vector4>& points, float width) {
        std::vector<Ref<ProjectionDecalObject>> nodes;
        for (std::size_t i = 0; i < points.size(); ++i) {
            nodes.push_back(addDecal("n" + std::to_string(i), points[i], {width, 10, width}));
            nodes.back()->mChain = true;
        }
        for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
            nodes[i]->setNext("n" + std::to_string(i + 1));
            nodes[i + 1]->setPrev("n" + std::to_string(i));
        }
        return nodes;
    }
};

// The x of vertices that have u (0 left, 1 right) at z of that side.
bool hasVertexAt(const DecalGeometry& g, float x, float z, float u) {
    for (std::uint32_t i = 0; i < g.vertexCount(); ++i)
        if (std::fabs(g.position(i).x - x) < 1e-4f && std::fabs(g.position(i).z - z) < 1e-4f &&
            std::fabs(g.texCoords[2 * i] - u) < 1e-5f)
            return true;
    return false;
}

TEST_F(DecalChainTest, AStraightJointPullsBackAndPushesOnByAFifthOfTheWidth) {
    auto nodes = chain({{0, 0, 0, 1}, {10, 0, 0, 1}, {20, 0, 0, 1}}, 2.0f);
    DecalGeometry g;
    ASSERT_TRUE(nodes[0]->layRibbon(g));
    // Along +x the left side lies at z = +1 (u 0), the right at z = -1.
    EXPECT_TRUE(hasVertexAt(g, 0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(hasVertexAt(g, 0.0f, -1.0f, 1.0f));
    EXPECT_TRUE(hasVertexAt(g, 9.8f, 1.0f, 0.0f)) << "the first segment ends 0.2 before the node";
    EXPECT_TRUE(hasVertexAt(g, 9.8f, -1.0f, 1.0f));
    EXPECT_TRUE(hasVertexAt(g, 10.2f, 1.0f, 0.0f) || hasVertexAt(g, 10.2f, -1.0f, 1.0f))
        << "the second starts 0.2 after it";
    EXPECT_TRUE(hasVertexAt(g, 20.0f, 1.0f, 0.0f));
    // Head segment 4 vertices, the joint five steps of three, the second
    // segment three.
    EXPECT_EQ(g.vertexCount(), 4u + 15u + 3u);
    EXPECT_EQ(g.triangleCount(), 2u + 15u + 3u);
    for (std::uint32_t i : g.indices)
        EXPECT_LT(i, g.vertexCount());
}

TEST_F(DecalChainTest, ARightAngleCutsBackSixTenthsOfTheWidth) {
    auto nodes = chain({{0, 0, 0, 1}, {10, 0, 0, 1}, {10, 0, 10, 1}}, 2.0f);
    DecalGeometry g;
    ASSERT_TRUE(nodes[0]->layRibbon(g));
    EXPECT_TRUE(hasVertexAt(g, 8.8f, 1.0f, 0.0f));
    EXPECT_TRUE(hasVertexAt(g, 8.8f, -1.0f, 1.0f));
    // The second segment runs along +z and starts 1.2 on from the node.
    bool started = false;
    for (std::uint32_t i = 0; i < g.vertexCount(); ++i)
        started = started || (std::fabs(g.position(i).z - 1.2f) < 1e-4f && std::fabs(std::fabs(g.position(i).x - 10) - 1) < 1e-4f);
    EXPECT_TRUE(started);
}

TEST_F(DecalChainTest, TheTextureRunsAlongTheRibbonAndTheFlipTurnsIt) {
    for (const bool flip : {false, true}) {
        auto nodes = chain({{0, 0, 0, 1}, {10, 0, 0, 1}}, 2.0f);
        nodes[0]->mTexFlip = flip;
        DecalGeometry g;
        ASSERT_TRUE(nodes[0]->layRibbon(g));
        ASSERT_EQ(g.vertexCount(), 4u);
        // With a square texture and width 2, v grows 0.5 a unit.
        const float end[2] = {flip ? -5.0f : 0.0f, flip ? 0.0f : 5.0f};
        EXPECT_NEAR(g.texCoords[4], end[0], 1e-5f) << flip;
        EXPECT_NEAR(g.texCoords[5], end[1], 1e-5f) << flip;
        EXPECT_NEAR(g.texCoords[7], flip ? 1.0f : 5.0f, 1e-5f) << flip;
        for (auto& node : nodes)
            node.deleteObject();
    }
}

TEST_F(DecalChainTest, OnlyAHeadWithASuccessorBuilds) {
    auto nodes = chain({{0, 0, 0, 1}, {10, 0, 0, 1}}, 2.0f);
    auto lone = addDecal("lone", {0, 0, 5, 1}, {2, 10, 2});
    lone->mChain = true;
    DecalGeometry g;
    EXPECT_FALSE(lone->layRibbon(g));
    EXPECT_FALSE(nodes[1]->layRibbon(g));
    EXPECT_EQ(g.vertexCount(), 0u);
    // A link to another kind of object is no chain link.
    auto thing = worldtest::TestObject::make();
    thing->setName("thing");
    thing->addToLevel();
    lone->setNext("thing");
    EXPECT_FALSE(lone->layRibbon(g));
}

TEST_F(DecalChainTest, LinksToMissingObjectsAreCleared) {
    auto nodes = chain({{0, 0, 0, 1}, {10, 0, 0, 1}}, 2.0f);
    nodes[1]->setNext("gone");
    auto orphan = addDecal("orphan", {0, 0, 9, 1}, {2, 10, 2});
    orphan->mChain = true;
    orphan->setPrev("also gone");
    DecalGeometry g;
    EXPECT_TRUE(nodes[0]->layRibbon(g));
    EXPECT_EQ(nodes[1]->nextName(), "");
    EXPECT_FALSE(orphan->layRibbon(g));
    EXPECT_EQ(orphan->prevName(), "");
}

TEST_F(DecalChainTest, ACycleThatMissesTheHeadEnds) {
    auto nodes = chain({{0, 0, 0, 1}, {10, 0, 0, 1}, {20, 0, 0, 1}}, 2.0f);
    nodes[2]->setNext("n1");
    worldtest::ErrorListener errors;
    DecalGeometry g;
    EXPECT_TRUE(nodes[0]->layRibbon(g));
    EXPECT_EQ(g.vertexCount(), 4u + 15u + 3u);
    EXPECT_NE(errors.text().find("comes back to \"n1\""), std::string::npos) << errors.text();
}

TEST_F(DecalChainTest, TheDrapedRibbonFollowsTheFloorAndItsStep) {
    // A floor at height 0 for x < 5 and 1 beyond.
    auto low = floorQuad(-10, -10, 5, 10, 0), high = floorQuad(5, -10, 20, 10, 1);
    low.insert(low.end(), high.begin(), high.end());
    addRoom(low);
    auto nodes = chain({{0, 3, 0, 1}, {10, 3, 0, 1}}, 2.0f);
    DecalGeometry g;
    nodes[0]->buildChain(g);
    ASSERT_GT(g.triangleCount(), 2u);
    bool onLow = false, onHigh = false;
    for (std::uint32_t i = 0; i < g.vertexCount(); ++i) {
        const Vector4 p = g.position(i);
        EXPECT_NEAR(p.y, p.x < 5.0f - 1e-4f ? 0.0f : (p.x > 5.0f + 1e-4f ? 1.0f : p.y), 1e-4f);
        EXPECT_NEAR(g.normal(i).y, 1.0f, 1e-5f);
        onLow = onLow || p.x < 4.0f;
        onHigh = onHigh || p.x > 6.0f;
        // The texture is carried over from the flat ribbon.
        EXPECT_NEAR(g.texCoords[2 * i + 1], p.x / 2.0f, 1e-3f);
    }
    EXPECT_TRUE(onLow && onHigh);
}

TEST(DecalPlaneGeometry, SegmentsCrossOnlyWhereTheyMeet) {
    struct Case {
        Vector4 a0, a1, b0, b1;
        bool crosses;
    };
    const Case cases[] = {
        {{0, 0, 0, 1}, {2, 2, 0, 1}, {1, 0, -1, 1}, {1, 0, 1, 1}, true},
        {{0, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, -1, 1}, {3, 0, 1, 1}, false},
        {{0, 0, 0, 1}, {2, 0, 0, 1}, {2, 0, 0, 1}, {2, 0, 1, 1}, true}, // ends count
        // Collinear and overlapping: no single point, no crossing.
        {{0, 0, 0, 1}, {2, 0, 0, 1}, {1, 0, 0, 1}, {3, 0, 0, 1}, false},
        {{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 5, 1, 1}, {2, 5, 1, 1}, false},
    };
    for (const Case& c : cases) {
        Vector4 out(7, 7, 7, 7);
        EXPECT_EQ(zv::segmentsIntersectXZ(c.a0, c.a1, c.b0, c.b1, out), c.crosses);
        if (c.crosses) {
            EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z));
        }
    }
    Vector4 out;
    ASSERT_TRUE(zv::segmentsIntersectXZ({0, 0, 0, 1}, {2, 2, 0, 1}, {1, 0, -1, 1}, {1, 0, 1, 1}, out));
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 1.0f) << "the height is the first segment's there";
}

TEST(DecalPlaneGeometry, InsideTestsAndWeights) {
    const Vector4 a(0, 0, 0, 1), b(4, 0, 0, 1), c(0, 2, 4, 1);
    EXPECT_TRUE(zv::pointInTriangle({1, 50, 1, 1}, a, b, c)) << "heights are not compared";
    EXPECT_TRUE(zv::pointInTriangle({2, 0, 0, 1}, a, b, c)) << "an edge counts as inside";
    EXPECT_FALSE(zv::pointInTriangle({3, 0, 3, 1}, a, b, c));
    const Vector4 w = zv::barycentric({1, 0.5f, 1, 1}, a, b, c);
    EXPECT_NEAR(w.x, 0.5f, 1e-5f);
    EXPECT_NEAR(w.y, 0.25f, 1e-5f);
    EXPECT_NEAR(w.z, 0.25f, 1e-5f);
    Vector4 hit(9, 9, 9, 9);
    const Vector4 hitCopy = hit;
    // A segment along the plane leaves the output alone.
    EXPECT_FALSE(zv::segmentHitsTriangle({0, 0, -1, 1}, {4, 0, -1, 1}, a, b, {0, 0, 4, 1}, hit));
    EXPECT_EQ(hit.x, hitCopy.x);
    EXPECT_TRUE(zv::segmentHitsTriangle({1, 10, 1, 1}, {1, -10, 1, 1}, a, b, c, hit));
    EXPECT_NEAR(hit.y, 0.5f, 1e-5f);
}

} // namespace
