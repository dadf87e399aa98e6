// The debug shapes' vertices, recorded instead of drawn, and the sine and
// cosine tables they use.

#include "render/DebugDraw.h"
#include "render/ConvexHull.h"
#include "render/DebugDraw_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using zv::debugdraw::DebugPrimitive;

struct Recorder {
    struct Vertex {
        float x, y, z;
        float colour[4];
        bool hasNormal;
        float normal[3];
        float pointSize;
    };
    struct Batch {
        DebugPrimitive primitive;
        std::vector<Vertex> vertices;
    };
    std::vector<Batch> batches;
    float currentColour[4] = {1, 1, 1, 1};
    float currentNormal[3] = {0, 0, 1};
    bool normalSet = false;
    float currentPointSize = 1.0f;
    bool open = false;

    void begin(DebugPrimitive p) {
        EXPECT_FALSE(open);
        open = true;
        batches.push_back({p, {}});
    }
    void end() {
        EXPECT_TRUE(open);
        open = false;
    }
    void vertex(float x, float y, float z) {
        EXPECT_TRUE(open);
        Vertex v{x, y, z, {}, normalSet, {}, currentPointSize};
        std::copy(currentColour, currentColour + 4, v.colour);
        std::copy(currentNormal, currentNormal + 3, v.normal);
        batches.back().vertices.push_back(v);
        normalSet = false;
    }
    void normal(float x, float y, float z) {
        currentNormal[0] = x, currentNormal[1] = y, currentNormal[2] = z;
        normalSet = true;
    }
    void colour(float r, float g, float b, float a) {
        currentColour[0] = r, currentColour[1] = g, currentColour[2] = b, currentColour[3] = a;
    }
    void pointSize(float size) { currentPointSize = size; }
};

void expectAt(const Recorder::Vertex& v, float x, float y, float z, float tolerance, const char* what) {
    EXPECT_NEAR(v.x, x, tolerance) << what;
    EXPECT_NEAR(v.y, y, tolerance) << what;
    EXPECT_NEAR(v.z, z, tolerance) << what;
}

TEST(DebugDrawTest, TablesSpanATurnIn199StepsAndLookupsIn200) {
    zv::initSinCosTables();
    EXPECT_FLOAT_EQ(zv::cosineTable[0], 1.0f);
    EXPECT_FLOAT_EQ(zv::sineTable[0], 0.0f);
    EXPECT_NEAR(zv::cosineTable[199], 1.0f, 1e-6f);
    EXPECT_NEAR(zv::sineTable[199], 0.0f, 1e-6f);
    EXPECT_NEAR(zv::cosineTable[50], std::cos(50.0f / 199.0f * 6.2831855f), 1e-6f);

    struct Case {
        float angle;
        int index;
    } cases[] = {
        {0.0f, 0},
        {1.5707964f, 50},
        {3.1415927f, 100},
        {6.2831855f, 0}, // a full turn wraps
        {6.2831855f + 1.6f, 50},
        {6.2f, 197},
        {-1.5707964f, 150}, // counts back from a full turn
    };
    for (const Case& c : cases) {
        float s = 0, co = 0;
        zv::tableSinCos(c.angle, s, co);
        EXPECT_EQ(s, zv::sineTable[c.index]) << c.angle;
        EXPECT_EQ(co, zv::cosineTable[c.index]) << c.angle;
        EXPECT_EQ(zv::tableLookup(c.angle, zv::cosineTable), zv::cosineTable[c.index]) << c.angle;
    }
}

TEST(DebugDrawTest, CircleAroundEachAxis) {
    const float r = 2.0f, tolerance = 0.05f;
    Recorder y;
    zv::debugdraw::circle(y, r, 4, 1);
    ASSERT_EQ(y.batches.size(), 1u);
    EXPECT_EQ(y.batches[0].primitive, DebugPrimitive::LineLoop);
    ASSERT_EQ(y.batches[0].vertices.size(), 4u);
    expectAt(y.batches[0].vertices[0], r, 0, 0, tolerance, "y 0");
    expectAt(y.batches[0].vertices[1], 0, 0, r, tolerance, "y 1");
    expectAt(y.batches[0].vertices[2], -r, 0, 0, tolerance, "y 2");
    expectAt(y.batches[0].vertices[3], 0, 0, -r, tolerance, "y 3");

    Recorder x;
    zv::debugdraw::circle(x, r, 4, 0);
    ASSERT_EQ(x.batches.at(0).vertices.size(), 4u);
    expectAt(x.batches[0].vertices[0], 0, 0, r, tolerance, "x 0");
    expectAt(x.batches[0].vertices[1], 0, r, 0, tolerance, "x 1");

    Recorder z;
    zv::debugdraw::circle(z, r, 4, 2);
    ASSERT_EQ(z.batches.at(0).vertices.size(), 4u);
    expectAt(z.batches[0].vertices[0], 0, r, 0, tolerance, "z 0");
    expectAt(z.batches[0].vertices[1], r, 0, 0, tolerance, "z 1");
}

// The angle grows in single precision while below a turn: some counts end
// with an extra vertex just short of the turn.
TEST(DebugDrawTest, CircleVertexCountsPerSegmentCount) {
    struct Case {
        int segments;
        std::size_t vertices;
    } cases[] = {{1, 1}, {3, 3}, {4, 4}, {8, 9}, {16, 16}, {24, 25}, {32, 32}, {64, 65}};
    for (const Case& c : cases) {
        Recorder rec;
        zv::debugdraw::circle(rec, 1.0f, c.segments, 1);
        ASSERT_EQ(rec.batches.size(), 1u) << c.segments;
        EXPECT_EQ(rec.batches[0].vertices.size(), c.vertices) << c.segments;
    }
}

TEST(DebugDrawTest, CircleWithNoAxisOrNoSegmentsDrawsNothing) {
    const int axes[] = {-1, 3, 100};
    for (int axis : axes) {
        Recorder rec;
        zv::debugdraw::circle(rec, 1.0f, 16, axis);
        EXPECT_TRUE(rec.batches.empty()) << axis;
    }
    // A negative step would never reach the turn.
    const int segmentCounts[] = {0, -8};
    for (int segments : segmentCounts) {
        Recorder rec;
        zv::debugdraw::circle(rec, 1.0f, segments, 1);
        EXPECT_TRUE(rec.batches.empty()) << segments;
    }
}

TEST(DebugDrawTest, SphereBandsRunFromPoleToPole) {
    const float r = 3.0f;
    Recorder rec;
    zv::debugdraw::sphere(rec, r, 8, 2, false);
    ASSERT_EQ(rec.batches.size(), 1u);
    EXPECT_EQ(rec.batches[0].primitive, DebugPrimitive::Quads);
    const auto& v = rec.batches[0].vertices;
    ASSERT_EQ(v.size(), 8u * 2u * 4u);
    // Segment 0, slice 0: bottom pole (ring 0) to the equator (ring r).
    expectAt(v[0], 0, -r, 0, 1e-5f, "pole");
    expectAt(v[1], 0, -r, 0, 1e-5f, "pole");
    EXPECT_FLOAT_EQ(v[2].y, 0.0f);
    EXPECT_NEAR(std::hypot(v[2].x, v[2].z), r, 1e-4f);
    expectAt(v[3], r, 0, 0, 1e-5f, "equator at angle 0");
    // Slice 1: the equator to the top pole.
    EXPECT_FLOAT_EQ(v[4].y, 0.0f);
    expectAt(v[6], 0, r, 0, 1e-5f, "top pole");
    EXPECT_FALSE(v[0].hasNormal);
}

TEST(DebugDrawTest, SphereVerticesLieOnItAndCarryTheirNormals) {
    struct Case {
        float radius;
        int segments, slices;
    } cases[] = {{1.0f, 6, 3}, {0.7f, 12, 7}, {13.3f, 9, 11}, {0.1f, 5, 13}};
    for (const Case& c : cases) {
        Recorder rec;
        zv::debugdraw::sphere(rec, c.radius, c.segments, c.slices, true);
        const auto& v = rec.batches.at(0).vertices;
        ASSERT_EQ(v.size(), static_cast<std::size_t>(c.segments * c.slices * 4));
        for (const auto& p : v) {
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.radius;
            EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), c.radius, c.radius * 1e-4f);
            ASSERT_TRUE(p.hasNormal);
            EXPECT_NEAR(p.normal[0], p.x / c.radius, 1e-4f);
            EXPECT_NEAR(p.normal[1], p.y / c.radius, 1e-4f);
            EXPECT_NEAR(p.normal[2], p.z / c.radius, 1e-4f);
        }
    }
}

TEST(DebugDrawTest, CylinderSidesSpanItsHeight) {
    Recorder rec;
    zv::debugdraw::cylinder(rec, 0.5f, 0.5f, 4.0f, 6);
    const auto& v = rec.batches.at(0).vertices;
    ASSERT_EQ(v.size(), 24u);
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_FLOAT_EQ(v[i].y, (i % 4) < 2 ? -2.0f : 2.0f) << i;
        EXPECT_NEAR(std::hypot(v[i].x, v[i].z), 0.5f, 1e-5f) << i;
    }
    expectAt(v[0], 0.5f, -2.0f, 0.0f, 1e-6f, "first bottom vertex");

    Recorder cone;
    zv::debugdraw::cylinder(cone, 1.0f, 0.0f, 2.0f, 4);
    const auto& c = cone.batches.at(0).vertices;
    EXPECT_NEAR(std::hypot(c[1].x, c[1].z), 1.0f, 1e-5f);
    expectAt(c[2], 0.0f, 1.0f, 0.0f, 1e-6f, "apex");
}

TEST(DebugDrawTest, BoxFacesInOrderAndWoundOutward) {
    Recorder rec;
    zv::debugdraw::box(rec, 2.0f, 4.0f, 6.0f);
    const auto& v = rec.batches.at(0).vertices;
    ASSERT_EQ(v.size(), 24u);
    // top, bottom, -x, +x, +z, -z
    const float outward[6][3] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    const float half[3] = {1.0f, 2.0f, 3.0f};
    for (int f = 0; f < 6; ++f) {
        const auto& a = v[4 * f];
        const auto& b = v[4 * f + 1];
        const auto& c = v[4 * f + 2];
        const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        for (int k = 0; k < 3; ++k) {
            EXPECT_GT(n[k] * outward[f][k], -1e-6f) << "face " << f;
            if (outward[f][k] != 0.0f) {
                EXPECT_GT(n[k] * outward[f][k], 0.0f) << "face " << f;
                for (int i = 0; i < 4; ++i) {
                    const float coords[3] = {v[4 * f + i].x, v[4 * f + i].y, v[4 * f + i].z};
                    EXPECT_FLOAT_EQ(coords[k], outward[f][k] * half[k]) << "face " << f;
                }
            }
        }
    }
}

TEST(DebugDrawTest, AxesAreRedGreenBlueAndLeaveBlue) {
    Recorder rec;
    zv::debugdraw::axes(rec, 3.0f);
    const auto& v = rec.batches.at(0).vertices;
    ASSERT_EQ(v.size(), 6u);
    expectAt(v[1], 3, 0, 0, 0, "x");
    EXPECT_EQ(v[1].colour[0], 1.0f);
    expectAt(v[3], 0, 3, 0, 0, "y");
    EXPECT_EQ(v[3].colour[1], 1.0f);
    expectAt(v[5], 0, 0, 3, 0, "z");
    const float blue[4] = {0, 0, 1, 1};
    EXPECT_TRUE(std::equal(rec.currentColour, rec.currentColour + 4, blue));
}

TEST(DebugDrawTest, MarkerPointsAndLines) {
    zv::Matrix4 m;
    m.setAxes({1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {5, 6, 7});
    Recorder rec;
    zv::debugdraw::marker(rec, m, {1.0f, 0.0f, 0.0f}, true, true);
    ASSERT_EQ(rec.batches.size(), 4u);
    const auto& black = rec.batches[0].vertices.at(0);
    expectAt(black, 5, 6, 7, 0, "black point");
    EXPECT_EQ(black.pointSize, 12.0f);
    EXPECT_EQ(black.colour[0], 0.0f);
    const auto& drop = rec.batches[1].vertices;
    ASSERT_EQ(drop.size(), 2u);
    expectAt(drop[1], 5, 2, 7, 0, "drop line end");
    const auto& coloured = rec.batches[2].vertices.at(0);
    EXPECT_EQ(coloured.pointSize, 10.0f);
    EXPECT_EQ(coloured.colour[0], 1.0f);
    const auto& direction = rec.batches[3].vertices;
    ASSERT_EQ(direction.size(), 2u);
    expectAt(direction[1], 5, 1, 7, 0, "along the z axis");
    EXPECT_FLOAT_EQ(direction[0].colour[0], 1.0f);
    EXPECT_FLOAT_EQ(direction[0].colour[1], 0.5f);
    EXPECT_FLOAT_EQ(direction[0].colour[3], 1.0f);
    EXPECT_FLOAT_EQ(direction[1].colour[3], 0.0f);
    EXPECT_EQ(rec.currentPointSize, 1.0f);
    EXPECT_EQ(rec.currentColour[1], 1.0f);

    Recorder plain;
    zv::debugdraw::marker(plain, m, {0.0f, 1.0f, 0.0f}, false, false);
    EXPECT_EQ(plain.batches.size(), 2u);
}

TEST(DebugDrawTest, PlaneQuadAndNormalLines) {
    Recorder rec;
    zv::debugdraw::plane(rec, {0, 1, 0, 0}, {1, 0, 0, 1});
    ASSERT_EQ(rec.batches.size(), 2u);
    const auto& quad = rec.batches[0].vertices;
    ASSERT_EQ(quad.size(), 4u);
    // u = n x p = (0, 0, -1), v = n x u = (-1, 0, 0).
    expectAt(quad[0], 2, 0, -1, 1e-6f, "p + u - v");
    expectAt(quad[1], 2, 0, 1, 1e-6f, "p - u - v");
    expectAt(quad[2], 0, 0, 1, 1e-6f, "p - u + v");
    expectAt(quad[3], 0, 0, -1, 1e-6f, "p + u + v");
    EXPECT_TRUE(quad[0].hasNormal);
    EXPECT_EQ(quad[0].normal[1], 1.0f);
    const auto& lines = rec.batches[1].vertices;
    ASSERT_EQ(lines.size(), 8u);
    for (int i = 0; i < 4; ++i)
        expectAt(lines[2 * i + 1], quad[i].x, quad[i].y + 0.2f, quad[i].z, 1e-6f, "normal line");
}

// A square 90 degree view from (1, 2, 3) looking down -z: edges run out to
// the corners of the view, then a loop joins their ends, and every side
// plane is drawn through the eye.
TEST(DebugDrawTest, FrustumEdgesLoopAndPlanes) {
    zv::Matrix4 projection, camera, view;
    zv::buildPerspectiveMatrix(projection, 90.0, 1.0, 0.1, 100.0);
    camera.setTranslation({1, 2, 3});
    view = camera;
    ASSERT_TRUE(view.inverse());
    zv::frustum f;
    f.setFromView(projection, view, &camera);

    Recorder edges;
    zv::debugdraw::frustumEdges(edges, f, 4.0f);
    ASSERT_EQ(edges.batches.size(), 2u);
    EXPECT_EQ(edges.batches[0].primitive, DebugPrimitive::Lines);
    const auto& lines = edges.batches[0].vertices;
    ASSERT_EQ(lines.size(), 8u);
    // Bottom-left, bottom-right, top-left, top-right. Each edge is the cross
    // of two unit normals such as (1, 0, -1) / sqrt 2 and (0, -1, -1) /
    // sqrt 2: (-1, 1, -1) / 2.
    const float k = 4.0f * 0.5f;
    const float ends[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        expectAt(lines[2 * i], 1, 2, 3, 0, "from the eye");
        expectAt(lines[2 * i + 1], 1 + ends[i][0] * k, 2 + ends[i][1] * k, 3 - k, 1e-5f, "edge end");
        EXPECT_EQ(lines[2 * i].colour[0], 1.0f);
        EXPECT_EQ(lines[2 * i].colour[2], 1.0f);
    }
    EXPECT_EQ(edges.batches[1].primitive, DebugPrimitive::LineLoop);
    const auto& loop = edges.batches[1].vertices;
    ASSERT_EQ(loop.size(), 4u);
    expectAt(loop[0], lines[1].x, lines[1].y, lines[1].z, 0, "bottom-left");
    expectAt(loop[1], lines[3].x, lines[3].y, lines[3].z, 0, "bottom-right");
    expectAt(loop[2], lines[7].x, lines[7].y, lines[7].z, 0, "top-right");
    expectAt(loop[3], lines[5].x, lines[5].y, lines[5].z, 0, "top-left");
    EXPECT_FLOAT_EQ(loop[0].colour[0], 0.5f);
    EXPECT_FLOAT_EQ(loop[0].colour[1], 0.8f);

    Recorder planes;
    zv::debugdraw::frustumPlanes(planes, f);
    ASSERT_EQ(planes.batches.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        const auto& quad = planes.batches[2 * i].vertices;
        ASSERT_EQ(quad.size(), 4u);
        const zv::Vector4& plane = f.getPlane(i);
        EXPECT_FLOAT_EQ(quad[0].normal[0], plane.x) << i;
        EXPECT_FLOAT_EQ(quad[0].normal[2], plane.z) << i;
        // The quad is centred on the eye.
        EXPECT_NEAR((quad[0].x + quad[2].x) * 0.5f, 1.0f, 1e-5f) << i;
        EXPECT_NEAR((quad[0].y + quad[2].y) * 0.5f, 2.0f, 1e-5f) << i;
        EXPECT_NEAR((quad[0].z + quad[2].z) * 0.5f, 3.0f, 1e-5f) << i;
        EXPECT_EQ(planes.batches[2 * i + 1].vertices.size(), 8u) << i;
    }
}

} // namespace
