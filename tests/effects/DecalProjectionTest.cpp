// The geometry of projected decals: gathering room triangles inside the box,
// texture coordinates from the box, the cut to the texture square, aspect
// correction, alignment to the ground, tangent frames and the mesh.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DecalFixture.h"
#include "effects/DecalGeometry.h"

namespace {

using decaltest::DecalLevel;
using decaltest::floorQuad;
using zv::DecalGeometry;
using zv::Vector4;

// The live (not removed) triangles of a buffer.
std::size_t liveTriangles(const DecalGeometry& g) {
    std::size_t n = 0;
    for (std::size_t t = 0; t + 2 < g.indices.size(); t += 3)
        n += (g.indices[t] | g.indices[t + 1] | g.indices[t + 2]) != 0;
    return n;
}

struct Range {
    float low = 1e9f, high = -1e9f;
};
// The range of u (axis 0) or v (axis 1) over the vertices live triangles use.
Range usedRange(const DecalGeometry& g, int axis) {
    Range r;
    for (std::size_t t = 0; t + 2 < g.indices.size(); t += 3) {
        if ((g.indices[t] | g.indices[t + 1] | g.indices[t + 2]) == 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            const float c = g.texCoords[2 * g.indices[t + k] + axis];
            r.low = std::min(r.low, c);
            r.high = std::max(r.high, c);
        }
    }
    return r;
}

class DecalProjectionTest : public DecalLevel {
protected:
    void SetUp() override {
        DecalLevel::SetUp();
        folder->write("base/decals/plain.mat", "MadeOf Wood\n");
    }
};

TEST_F(DecalProjectionTest, AFlatFloorGivesTheWholeTextureSquare) {
    addRoom(floorQuad(-10, -10, 10, 10, 0));
    auto decal = addDecal("mud", {1, 0.5f, 2, 1}, {4, 10, 6});
    DecalGeometry g;
    decal->buildGeometry(g);
    ASSERT_GT(liveTriangles(g), 0u);
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_NEAR(usedRange(g, axis).low, 0.0f, 1e-5f) << axis;
        EXPECT_NEAR(usedRange(g, axis).high, 1.0f, 1e-5f) << axis;
    }
    // Every used vertex lies on the floor inside the box: u along x, v
    // along z.
    for (std::uint32_t i : g.indices) {
        if (i == 0)
            continue;
        const Vector4 p = g.position(i);
        EXPECT_FLOAT_EQ(p.y, 0.0f);
        EXPECT_NEAR(g.texCoords[2 * i], (p.x - 1.0f) / 4.0f + 0.5f, 1e-5f);
        EXPECT_NEAR(g.texCoords[2 * i + 1], (p.z - 2.0f) / 6.0f + 0.5f, 1e-5f);
        EXPECT_NEAR(g.normal(i).y, 1.0f, 1e-6f);
    }
}

TEST_F(DecalProjectionTest, ClippingAtUZeroSplitsShrinksOrRemoves) {
    struct Case {
        float u[3];
        std::size_t triangles;
    };
    const Case cases[] = {
        {{-0.5f, 0.5f, 0.5f}, 2},  // one corner outside
        {{-0.5f, -0.2f, 0.5f}, 1}, // two outside
        {{-0.5f, -0.2f, -0.1f}, 0},
        {{0.0f, 0.5f, 0.5f}, 1}, // a corner on the bound stays whole
    };
    for (const Case& c : cases) {
        DecalGeometry g;
        for (int k = 0; k < 3; ++k)
            g.addVertex({c.u[k], 0, float(k), 1}, {0, 1, 0, 0}, c.u[k], 0.2f + 0.3f * float(k));
        g.indices = {0, 1, 2};
        zv::ProjectionDecalObject::clipToTextureSquare(g);
        EXPECT_EQ(liveTriangles(g), c.triangles) << c.u[0] << " " << c.u[1] << " " << c.u[2];
        if (c.triangles > 0) {
            EXPECT_GE(usedRange(g, 0).low, 0.0f);
            // The cut vertices lie where u is 0, position and all.
            for (std::uint32_t i : g.indices)
                EXPECT_NEAR(g.position(i).x, g.texCoords[2 * i], 1e-5f);
        }
    }
}

TEST_F(DecalProjectionTest, AspectCorrectionRunsVByDepthOverWidth) {
    addRoom(floorQuad(-10, -10, 10, 10, 0));
    auto decal = addDecal("long", {0, 0, 0, 1}, {2, 4, 6});
    decal->mAspectCorrect = true;
    DecalGeometry g;
    decal->buildGeometry(g);
    EXPECT_NEAR(usedRange(g, 1).low, 0.0f, 1e-5f);
    EXPECT_NEAR(usedRange(g, 1).high, 3.0f, 1e-5f);
    EXPECT_NEAR(usedRange(g, 0).high, 1.0f, 1e-5f);
}

TEST_F(DecalProjectionTest, RoomsOrObjectsAreGatheredAsTheSwitchesSay) {
    addRoom(floorQuad(-10, -10, 10, 10, 0));
    struct Case {
        bool onRooms, onObjects, rooms;
    };
    for (const Case& c : {Case{true, false, true}, Case{false, false, true}, Case{false, true, false},
                          Case{true, true, true}}) {
        auto decal = addDecal("switches", {0, 0, 0, 1}, {2, 4, 2});
        decal->mOnRooms = c.onRooms;
        decal->mOnObjects = c.onObjects;
        DecalGeometry g;
        decal->buildGeometry(g);
        EXPECT_EQ(liveTriangles(g) > 0, c.rooms) << c.onRooms << c.onObjects;
        decal.deleteObject();
    }
}

TEST_F(DecalProjectionTest, RoomTrianglesFacingAwayStillGetTheDecal) {
    // The floor seen from below: its triangles face down.
    std::vector<decaltest::Triangle> ceiling;
    for (const decaltest::Triangle& t : floorQuad(-10, -10, 10, 10, 0))
        ceiling.push_back({t.a, t.c, t.b});
    addRoom(ceiling);
    auto decal = addDecal("under", {0, 0, 0, 1}, {2, 4, 2});
    DecalGeometry g;
    decal->buildGeometry(g);
    EXPECT_GT(liveTriangles(g), 0u);
}

TEST_F(DecalProjectionTest, AlignToGroundTurnsUpAlongTheSlope) {
    // A 30-degree slope rising along +x.
    const float rise = std::tan(30.0f * 3.14159265f / 180.0f);
    const Vector4 a(-10, -10 * rise, -10, 1), b(10, 10 * rise, -10, 1), c(10, 10 * rise, 10, 1), d(-10, -10 * rise, 10, 1);
    addRoom({{a, d, c}, {a, c, b}});
    auto decal = addDecal("slope", {0, 0.5f, 0, 1}, {2, 4, 2});
    decal->alignToGround();
    const Vector4 up = decal->getTransform().column(1);
    EXPECT_NEAR(up.x, -0.5f, 1e-4f);
    EXPECT_NEAR(up.y, std::sqrt(3.0f) / 2.0f, 1e-4f);
    EXPECT_NEAR(up.z, 0.0f, 1e-5f);

    // Nothing under the decal: the transform stays.
    auto away = addDecal("away", {50, 0, 0, 1}, {2, 4, 2});
    const zv::Matrix4 before = away->getTransform();
    away->alignToGround();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(away->getTransform().M[i], before.M[i]) << i;
}

TEST_F(DecalProjectionTest, VerticesAtOnePlaceShareOneTangentFrame) {
    DecalGeometry g;
    // Two triangles sharing the edge (0,0,0)-(1,0,1) without sharing
    // vertices, and a loose vertex no triangle uses.
    g.addVertex({0, 0, 0, 1}, {0, 1, 0, 0}, 0, 0);
    g.addVertex({1, 0, 1, 1}, {0, 1, 0, 0}, 1, 1);
    g.addVertex({1, 0, 0, 1}, {0, 1, 0, 0}, 1, 0);
    g.addVertex({0, 0, 0, 1}, {0, 0, 1, 0}, 0, 0);
    g.addVertex({0, 0, 1, 1}, {0, 1, 0, 0}, 0, 1);
    g.addVertex({1, 0, 1, 1}, {0, 1, 0, 0}, 1, 1);
    g.addVertex({5, 5, 5, 1}, {0, 1, 0, 0}, 0, 0);
    g.indices = {0, 1, 2, 3, 4, 5};
    zv::ProjectionDecalObject::computeTangents(g);
    ASSERT_EQ(g.tangents.size(), 7u);
    for (const auto& [first, same] : {std::pair{0, 3}, std::pair{1, 5}}) {
        EXPECT_EQ(g.tangents[first].x, g.tangents[same].x);
        EXPECT_EQ(g.tangents[first].z, g.tangents[same].z);
        EXPECT_EQ(g.binormals[first].y, g.binormals[same].y);
    }
    // The frame follows u along x, across the first vertex's normal.
    EXPECT_NEAR(g.tangents[0].x, 1.0f, 1e-5f);
    EXPECT_NEAR(g.binormals[0].z, -1.0f, 1e-5f);
    // The loose vertex has no summed tangent: it takes one across its
    // normal, never a division by zero.
    const Vector4 loose = g.tangents[6];
    EXPECT_TRUE(std::isfinite(loose.x) && std::isfinite(loose.y) && std::isfinite(loose.z));
    EXPECT_NEAR(loose.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(loose.y, 0.0f, 1e-6f);
}

TEST_F(DecalProjectionTest, LargeDecalsKeepEveryIndex) {
    // Far more vertices than 16-bit indices reach.
    std::vector<decaltest::Triangle> tiles;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j)
            for (const decaltest::Triangle& t : floorQuad(i * 0.1f, j * 0.1f, i * 0.1f + 0.1f, j * 0.1f + 0.1f, 0))
                tiles.push_back(t);
    addRoom(tiles);
    auto decal = addDecal("wide", {5, 0, 5, 1}, {9.5f, 2, 9.5f});
    DecalGeometry g;
    decal->buildGeometry(g);
    ASSERT_GT(g.vertexCount(), 40000u);
    decal->buildMesh(g);
    const zv::MeshChunk& chunk = decal->getMesh()->chunk(0);
    ASSERT_EQ(chunk.vertexCount, g.vertexCount());
    // Removed triangles are left out.
    ASSERT_LT(chunk.indexCount, g.indices.size());
    ASSERT_EQ(chunk.indexCount, 3 * liveTriangles(g));
    EXPECT_EQ(*std::max_element(chunk.indices, chunk.indices + chunk.indexCount), chunk.vertexCount - 1);
    // The last triangle's corners are where the buffer put them.
    const std::uint32_t last = chunk.indices[chunk.indexCount - 1];
    EXPECT_EQ(chunk.positions[3 * last], g.positions[3 * last]);
    EXPECT_EQ(chunk.texCoordSetCount, 1u);
    EXPECT_EQ(chunk.tangentWidth, 3u);
    // Binormals are stored negated.
    EXPECT_EQ(chunk.binormals[3 * last + 2], -g.binormals[last].z);
    ASSERT_TRUE(chunk.material.isValid());
    EXPECT_EQ(chunk.material->getName(), "base/decals/plain.mat");
}

TEST_F(DecalProjectionTest, TheLevelsResolveStepBuildsEachDecalOnce) {
    addRoom(floorQuad(-10, -10, 10, 10, 0));
    auto decal = addDecal("built", {3, 0, 3, 1}, {2, 4, 2});
    zv::currentLevel()->resolveReferences();
    ASSERT_TRUE(decal->getMeshInstance().isValid());
    // The bounds are the projected floor's, not the box's.
    EXPECT_NEAR(decal->centre.x, 3.0f, 1e-4f);
    EXPECT_NEAR(decal->centre.y, 0.0f, 1e-4f);
    EXPECT_NEAR(decal->radius, std::sqrt(2.0f), 1e-3f);
    // Its arrays are released: a level written now stores no geometry.
    EXPECT_EQ(decal->getMesh()->vertexCount(), 0u);
    const zv::MeshInstance* first = decal->getMeshInstance().get();
    zv::currentLevel()->resolveReferences();
    EXPECT_EQ(decal->getMeshInstance().get(), first);
}

} // namespace
