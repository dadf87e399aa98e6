// Convex hulls: point clean-up, the incremental hull, output forms, the
// skin-width growth and refused requests.

#include "physics/ConvexHull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using P = std::array<float, 3>;

// The request only points into the vector, so points must outlive it and must not grow while it is
// in use. One vertex is sizeof(P) = 12 bytes, and a maxVertices of 0 sets no limit: the random
// cloud below gets more than 30 vertices that way.
zv::HullRequest requestFor(const std::vector<P>& points, std::uint32_t flags = zv::hullTriangles) {
    zv::HullRequest r;
    r.flags = flags;
    r.vertexCount = static_cast<std::uint32_t>(points.size());
    r.vertices = points.empty() ? nullptr : points[0].data();
    r.vertexStride = sizeof(P);
    r.maxVertices = 0;
    return r;
}

P vertex(const zv::HullOutput& h, std::uint32_t i) {
    return {h.outputVertices[3 * i], h.outputVertices[3 * i + 1], h.outputVertices[3 * i + 2]};
}

// Sorting by x, then y, then z frees the checks from the builder's vertex order and puts the
// largest x at back().
std::vector<P> sortedVertices(const zv::HullOutput& h) {
    std::vector<P> v;
    for (std::uint32_t i = 0; i < h.outputVertexCount; ++i)
        v.push_back(vertex(h, i));
    std::sort(v.begin(), v.end());
    return v;
}

// Every point lies on the inner side of every triangle's plane (normal
// (b - a) x (c - b) points out), within tolerance; the hull is closed
// (each directed edge has exactly one partner).
void expectConvexAndContaining(const zv::HullOutput& h, const std::vector<P>& points, float tolerance) {
    ASSERT_FALSE(h.polygonOutput);
    ASSERT_EQ(h.indices.size(), h.indexCount);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (std::uint32_t t = 0; t < h.faceCount; ++t) {
        P a = vertex(h, h.indices[3 * t]), b = vertex(h, h.indices[3 * t + 1]), c = vertex(h, h.indices[3 * t + 2]);
        float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        float e2[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // Dividing by the normal's length turns the plane value into a distance in the points' own
        // units, so tolerance is a length. A triangle of zero area has no normal and would divide
        // by zero, hence the assert.
        float m = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        ASSERT_GT(m, 0.0f);
        for (const P& p : points) {
            // d is positive outside the plane. A negative tolerance turns the check into a margin:
            // -0.009 asks that each point lie at least 0.009 behind each face.
            float d = (n[0] * (p[0] - a[0]) + n[1] * (p[1] - a[1]) + n[2] * (p[2] - a[2])) / m;
            EXPECT_LE(d, tolerance) << "triangle " << t;
        }
        for (int k = 0; k < 3; ++k)
            edges.push_back({h.indices[3 * t + k], h.indices[3 * t + (k + 1) % 3]});
    }
    // An edge (2, 5) needs (5, 2) exactly once. A count of 0 means a hole or a neighbour wound the
    // other way, and 2 or more means several faces share the edge.
    for (const auto& e : edges)
        EXPECT_EQ(std::count(edges.begin(), edges.end(), std::make_pair(e.second, e.first)), 1);
}

std::vector<P> cubeWithInside(float half) {
    std::vector<P> points;
    // The low three bits of i pick the signs of x, y and z, so i = 5 gives (half, -half, half) and
    // the last corner, i = 7, is all positive. The two points added after the loop lie inside and
    // must not reach the hull.
    for (int i = 0; i < 8; ++i)
        points.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
    points.push_back({0.0f, 0.0f, 0.0f});
    points.push_back({half * 0.5f, -half * 0.2f, half * 0.1f});
    return points;
}

} // namespace

TEST(ConvexHull, CubeCloudGivesItsEightCornersAndTwelveTriangles) {
    std::vector<P> points = cubeWithInside(1.0f);
    zv::HullOutput hull;
    ASSERT_EQ(zv::buildConvexHull(requestFor(points), hull), zv::hullOk);
    EXPECT_EQ(hull.outputVertexCount, 8u);
    // A closed triangle hull with V vertices has 2V - 4 faces: 2 * 8 - 4 = 12, with 12 * 3 = 36
    // indices.
    EXPECT_EQ(hull.faceCount, 12u);
    EXPECT_EQ(hull.indexCount, 36u);
    for (const P& v : sortedVertices(hull))
        for (float c : v)
            EXPECT_FLOAT_EQ(std::fabs(c), 1.0f);
    expectConvexAndContaining(hull, points, 1e-4f);
}

TEST(ConvexHull, RandomCloudHullIsClosedConvexAndHonoursTheVertexLimit) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<P> points;
    for (int i = 0; i < 400; ++i) {
        P p{u(random), u(random), u(random)};
        float m = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        float r = i % 2 ? 1.0f : 0.5f;
        points.push_back({p[0] / m * r * 3.0f, p[1] / m * r, p[2] / m * r + 10.0f});
    }
    zv::HullOutput full;
    ASSERT_EQ(zv::buildConvexHull(requestFor(points), full), zv::hullOk);
    expectConvexAndContaining(full, points, 0.02f);
    // The largest limit tried below is 30, so the full hull must have more vertices than that or
    // the limit would cut nothing.
    EXPECT_GT(full.outputVertexCount, 30u);

    for (std::uint32_t limit : {4u, 5u, 12u, 30u}) {
        SCOPED_TRACE(limit);
        zv::HullRequest r = requestFor(points);
        r.maxVertices = limit;
        zv::HullOutput hull;
        ASSERT_EQ(zv::buildConvexHull(r, hull), zv::hullOk);
        EXPECT_LE(hull.outputVertexCount, limit);
        if (limit == 4) {
            EXPECT_EQ(hull.faceCount, 4u);
        }
        // A reduced hull is still closed and every used index is in range.
        for (std::uint32_t i : hull.indices)
            EXPECT_LT(i, hull.outputVertexCount);
        // With no points the containment loop is empty and the tolerance goes unused; only
        // triangle area and edge pairing are checked. A hull cut to a few vertices may leave some
        // of the cloud outside.
        expectConvexAndContaining(hull, {}, 0.0f);
    }
}

TEST(ConvexHull, DegenerateCloudsBecomeBoxes) {
    struct Case {
        const char* name;
        std::vector<P> points;
        P centre, half;
    };
    // half is the distance from the centre to a side, and the expected value is the cloud's whole
    // extent, so the box is twice as wide as the points. A flat axis gets 5% of the extent along
    // the others: 0.05 * 2 = 0.1 for the square, 0.05 * 4 = 0.2 for the line. With no extent at
    // all, each half size is 0.01.
    const Case cases[] = {
        {"one repeated point", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {1, 2, 3}, {0.01f, 0.01f, 0.01f}},
        {"flat square of side 2", {{0, 0, 5}, {2, 0, 5}, {2, 2, 5}, {0, 2, 5}, {1, 1, 5}}, {1, 1, 5}, {2, 2, 0.1f}},
        {"two points", {{0, 0, 0}, {1, 2, 4}}, {0.5f, 1, 2}, {1, 2, 4}},
        {"a line along x", {{0, 0, 0}, {1, 0, 0}, {4, 0, 0}}, {2, 0, 0}, {4, 0.2f, 0.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zv::HullOutput hull;
        ASSERT_EQ(zv::buildConvexHull(requestFor(c.points), hull), zv::hullOk);
        ASSERT_EQ(hull.outputVertexCount, 8u);
        EXPECT_EQ(hull.faceCount, 12u);
        for (const P& v : sortedVertices(hull))
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(std::fabs(v[k] - c.centre[k]), c.half[k], 1e-5f) << "axis " << k;
    }
}

TEST(ConvexHull, NearbyPointsMergeAndTheOuterOneSurvives) {
    // The cloud spans 2 on every axis, so 0.001 apart is 0.0005 in the
    // unit box: the corner and the point just outside it merge.
    std::vector<P> points = cubeWithInside(1.0f);
    // The inner point comes first and the outer one last, with the corner (1, 1, 1) between them,
    // so a merge that simply kept the first point seen would leave 0.999. The two ends are 0.002
    // apart, or 0.002 / 2.001 = 0.0009995 after scaling, still just under the epsilon of 0.001.
    points.insert(points.begin(), {0.999f, 0.999f, 0.999f});
    points.push_back({1.001f, 1.001f, 1.001f});
    zv::HullRequest r = requestFor(points);
    r.mergeEpsilon = 0.001f;
    zv::HullOutput hull;
    ASSERT_EQ(zv::buildConvexHull(r, hull), zv::hullOk);
    EXPECT_EQ(hull.outputVertexCount, 8u);
    std::vector<P> v = sortedVertices(hull);
    EXPECT_FLOAT_EQ(v.back()[0], 1.001f);
    EXPECT_FLOAT_EQ(v.back()[2], 1.001f);
}

TEST(ConvexHull, ReverseOrderAndPolygonOutput) {
    std::vector<P> points = cubeWithInside(1.0f);
    zv::HullOutput plain, reversed, polygons, reversedPolygons;
    ASSERT_EQ(zv::buildConvexHull(requestFor(points), plain), zv::hullOk);
    ASSERT_EQ(zv::buildConvexHull(requestFor(points, zv::hullTriangles | zv::hullReverseOrder), reversed), zv::hullOk);
    ASSERT_EQ(zv::buildConvexHull(requestFor(points, 0), polygons), zv::hullOk);
    ASSERT_EQ(zv::buildConvexHull(requestFor(points, zv::hullReverseOrder), reversedPolygons), zv::hullOk);
    ASSERT_EQ(reversed.indices.size(), plain.indices.size());
    EXPECT_TRUE(polygons.polygonOutput);
    EXPECT_EQ(polygons.faceCount, plain.faceCount);
    // Without hullTriangles each face is stored as its vertex count and then its indices, so a
    // triangle {0, 1, 2} takes four entries, {3, 0, 1, 2}.
    EXPECT_EQ(polygons.indexCount, plain.faceCount * 4);
    ASSERT_EQ(polygons.indices.size(), polygons.indexCount);
    // Faces are compared by position, so the four builds must emit them in the same order from the
    // same points. Reversing swaps the first and last index and keeps the middle one: {0, 1, 2}
    // becomes {2, 1, 0}, which flips the normal.
    for (std::uint32_t t = 0; t < plain.faceCount; ++t) {
        const std::uint32_t* p = &plain.indices[3 * t];
        const std::uint32_t* r = &reversed.indices[3 * t];
        EXPECT_EQ(r[0], p[2]);
        EXPECT_EQ(r[1], p[1]);
        EXPECT_EQ(r[2], p[0]);
        const std::uint32_t* f = &polygons.indices[4 * t];
        EXPECT_EQ(f[0], 3u);
        EXPECT_EQ(f[1], p[0]);
        EXPECT_EQ(f[3], p[2]);
        const std::uint32_t* rf = &reversedPolygons.indices[4 * t];
        EXPECT_EQ(rf[0], 3u);
        EXPECT_EQ(rf[1], p[2]);
        EXPECT_EQ(rf[3], p[0]);
    }
    EXPECT_EQ(plain.outputVertices, polygons.outputVertices);
}

TEST(ConvexHull, SkinWidthGrowsEveryFace) {
    struct Case {
        const char* name;
        std::vector<P> points;
        // Cuts stop once no plane clips more than 2.5% of the diameter.
        float slack;
        // Points at least this far inside: the skin, less the tolerance
        // (0.1% of the diameter) within which cut vertices count as on a plane.
        float inside;
    };
    std::vector<P> octahedron = {{2, 0, 0}, {-2, 0, 0}, {0, 2, 0}, {0, -2, 0}, {0, 0, 2}, {0, 0, -2}, {0.1f, 0, 0}};
    const Case cases[] = {{"cube", cubeWithInside(1.0f), 0.0f, 0.009f}, {"octahedron", octahedron, 0.18f, 0.004f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zv::HullRequest r = requestFor(c.points, zv::hullTriangles | zv::hullUseSkinWidth);
        r.skinWidth = 0.01f;
        zv::HullOutput grown, bare;
        ASSERT_EQ(zv::buildConvexHull(r, grown), zv::hullOk);
        ASSERT_EQ(zv::buildConvexHull(requestFor(c.points), bare), zv::hullOk);
        // Grown hull holds the points with room to spare, and every vertex
        // lies within the skin (plus the cut tolerance) of the bare hull.
        expectConvexAndContaining(grown, c.points, -c.inside);
        // For the second check the roles swap: the grown hull's vertices are the points and the
        // bare hull is the container. The 0.011 allows the skin of 0.01 plus 0.001, and the case's
        // slack is added on top.
        std::vector<P> grownVertices;
        for (std::uint32_t i = 0; i < grown.outputVertexCount; ++i)
            grownVertices.push_back(vertex(grown, i));
        expectConvexAndContaining(bare, grownVertices, 0.011f + c.slack);
    }
}

TEST(ConvexHull, RequestsThatCannotBeReadOrBuiltFail) {
    std::vector<P> cube = cubeWithInside(1.0f);
    zv::HullOutput hull;
    EXPECT_EQ(zv::buildConvexHull(requestFor({}), hull), zv::hullFail);
    zv::HullRequest nullPoints = requestFor(cube);
    nullPoints.vertices = nullptr;
    EXPECT_EQ(zv::buildConvexHull(nullPoints, hull), zv::hullFail);
    zv::HullRequest shortStride = requestFor(cube);
    shortStride.vertexStride = 8;
    EXPECT_EQ(zv::buildConvexHull(shortStride, hull), zv::hullFail);
    std::vector<P> notANumber = cube;
    notANumber[3][1] = std::nanf("");
    EXPECT_EQ(zv::buildConvexHull(requestFor(notANumber), hull), zv::hullFail);
    EXPECT_EQ(hull.outputVertexCount, 0u);

    std::vector<float> vertices;
    std::vector<std::uint32_t> triangles;
    // Starting both counts at 9 shows that a failed call writes its result: triangleCount must
    // come back as 0 rather than keep its old value.
    std::uint32_t vertexCount = 9, triangleCount = 9;
    float three[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Three points are one short of a tetrahedron. Unlike buildConvexHull, which turns a flat
    // square into a box, hullFromPoints reports failure for flat input.
    EXPECT_FALSE(zv::hullFromPoints(three, 3, 0, 0.0f, vertices, vertexCount, triangles, triangleCount));
    EXPECT_EQ(triangleCount, 0u);
    // Four points in one plane span no volume.
    float flat[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    EXPECT_FALSE(zv::hullFromPoints(flat, 4, 0, 0.0f, vertices, vertexCount, triangles, triangleCount));
}

TEST(ConvexHull, StrideSkipsTrailingData) {
    // Points with a normal and a texture coordinate after the position.
    std::vector<float> interleaved;
    // Each vertex is 8 floats, or 32 bytes, and the filler values 9 and -7 lie outside the cube,
    // so reading any of them as a position would show up as a coordinate other than 2 or -2.
    for (const P& p : cubeWithInside(2.0f))
        interleaved.insert(interleaved.end(), {p[0], p[1], p[2], 9, 9, 9, -7, -7});
    zv::HullRequest r;
    r.vertexCount = 10;
    r.vertices = interleaved.data();
    r.vertexStride = 8 * sizeof(float);
    r.maxVertices = 0;
    zv::HullOutput hull;
    ASSERT_EQ(zv::buildConvexHull(r, hull), zv::hullOk);
    EXPECT_EQ(hull.outputVertexCount, 8u);
    for (float c : hull.outputVertices)
        EXPECT_FLOAT_EQ(std::fabs(c), 2.0f);
}

TEST(ConvexHull, AwkwardCloudsGiveClosedHullsWithinTheLimit) {
    // One generator feeds all the clouds, so each depends on the draws before it: a new kind or a
    // different count changes the points of the cases that follow.
    std::mt19937 random(204);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    struct Kind {
        const char* name;
        P scale;
        P offset;
        int count;
        int repeats; // copies of each point
        // A needle has no stable extreme point across its thin axes: the
        // builder reports failure (and cooking then uses the points as they
        // are), never a broken hull.
        bool mayFail = false;
    };
    // The far away cloud brings in rounding: near 1e5 neighbouring floats are 1/128 apart, so
    // points spread over only a few units snap to a coarse grid.
    const Kind kinds[] = {
        {"box", {1, 1, 1}, {0, 0, 0}, 60, 1},
        {"thin slab", {1, 1, 1e-5f}, {0, 0, 0}, 60, 1},
        {"needle", {1, 1e-4f, 1e-4f}, {0, 0, 0}, 40, 1, true},
        {"far away", {1, 2, 3}, {1e5f, -2e5f, 3e4f}, 80, 1},
        {"four points", {1, 1, 1}, {0, 0, 0}, 4, 1},
        {"repeated", {1, 1, 1}, {0, 0, 0}, 12, 5},
        {"tiny", {1e-4f, 1e-4f, 1e-4f}, {0, 0, 0}, 50, 1},
    };
    for (const Kind& kind : kinds)
        for (std::uint32_t limit : {0u, 4u, 8u, 33u})
            for (int round = 0; round < 20; ++round) {
                SCOPED_TRACE(std::string(kind.name) + " limit " + std::to_string(limit) + " round " +
                             std::to_string(round));
                std::vector<P> points;
                for (int i = 0; i < kind.count; ++i) {
                    P p{u(random) * kind.scale[0] + kind.offset[0], u(random) * kind.scale[1] + kind.offset[1],
                        u(random) * kind.scale[2] + kind.offset[2]};
                    for (int r = 0; r < kind.repeats; ++r)
                        points.push_back(p);
                }
                zv::HullRequest r = requestFor(points);
                r.maxVertices = limit;
                zv::HullOutput hull;
                if (zv::buildConvexHull(r, hull) != zv::hullOk) {
                    EXPECT_TRUE(kind.mayFail);
                    continue;
                }
                ASSERT_GE(hull.outputVertexCount, 4u);
                if (limit) {
                    // The bound never drops below 8, since a cloud that becomes a box has eight
                    // corners: a limit of 4 allows up to 8 here, while 33 stays 33.
                    EXPECT_LE(hull.outputVertexCount, std::max(limit, 8u));
                }
                for (std::uint32_t i : hull.indices)
                    ASSERT_LT(i, hull.outputVertexCount);
                for (float c : hull.outputVertices)
                    ASSERT_TRUE(std::isfinite(c));
                // Only closure is checked, not convexity, containment or triangle area, so slivers
                // in the slab and needle hulls are accepted.
                std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
                for (std::uint32_t t = 0; t < hull.faceCount; ++t)
                    for (int k = 0; k < 3; ++k)
                        edges.push_back({hull.indices[3 * t + k], hull.indices[3 * t + (k + 1) % 3]});
                for (const auto& e : edges)
                    ASSERT_EQ(std::count(edges.begin(), edges.end(), std::make_pair(e.second, e.first)), 1);
            }
}

TEST(ConvexHull, MergeEpsilonDecidesWhetherCloseNeighboursBecomeOne) {
    // Three points: a merge leaves two, which become the box around them
    // (the survivor sets the box's x size); without a merge three points
    // span no volume and no hull is built.
    struct Case {
        const char* name;
        // The cloud is about 1 wide on each axis, so the gap hardly changes when scaled to the
        // unit box: 0.0005 is under the epsilon of 0.001 and 0.003 / 1.003 = 0.00299 is over it.
        float gap;
        bool outerFirst;
        std::uint32_t result;
    };
    const Case cases[] = {
        {"0.0005 apart, inner first", 0.0005f, false, zv::hullOk},
        {"0.0005 apart, outer first", 0.0005f, true, zv::hullOk},
        {"0.003 apart", 0.003f, false, zv::hullFail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P inner{1, 1, 1}, outer{1 + c.gap, 1, 1};
        std::vector<P> points = {{0, 0, 0}, c.outerFirst ? outer : inner, c.outerFirst ? inner : outer};
        zv::HullRequest r = requestFor(points);
        r.mergeEpsilon = 0.001f;
        zv::HullOutput hull;
        ASSERT_EQ(zv::buildConvexHull(r, hull), c.result);
        if (c.result != zv::hullOk)
            continue;
        ASSERT_EQ(hull.outputVertexCount, 8u);
        // If the inner point had survived, the width would be 2.0 instead of 2 * 1.0005 = 2.001, a
        // difference a hundred times the tolerance, so both input orders must keep the outer one.
        std::vector<P> v = sortedVertices(hull);
        // Half size = the kept points' extent: the outer point's x.
        EXPECT_NEAR(v.back()[0] - v.front()[0], 2.0f * (1 + c.gap), 1e-5f);
    }
}
