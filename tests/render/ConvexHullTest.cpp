// Hulls, frustums and the plane helpers.

#include "render/ConvexHull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using zv::Matrix4;
using zv::Vector4;

constexpr float inf = std::numeric_limits<float>::infinity();

void expectPlane(const Vector4& p, float a, float b, float c, float d, float tolerance, const char* what) {
    EXPECT_NEAR(p.x, a, tolerance) << what;
    EXPECT_NEAR(p.y, b, tolerance) << what;
    EXPECT_NEAR(p.z, c, tolerance) << what;
    EXPECT_NEAR(p.w, d, tolerance) << what;
}

float distance(const Vector4& plane, const Vector4& p) {
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// The unit cube's slab on x: 0 <= x <= 1.
zv::convexHull slabX() {
    zv::convexHull hull;
    hull.addPlane({1, 0, 0, 0});
    hull.addPlane({-1, 0, 0, 1});
    return hull;
}

TEST(ConvexHullTest, EmptyHullContainsEverything) {
    zv::convexHull hull;
    EXPECT_EQ(hull.planeCount(), 0);
    EXPECT_TRUE(hull.containsPoint({1e30f, -5, 3, 1}));
    EXPECT_TRUE(hull.intersectsSphere({-1e30f, 0, 0, 1}, 0.0f));
    EXPECT_EQ(hull.classifySphere({3, 4, 5, 1}, 1.0f), zv::sphereInside);
}

// Distances exactly on the boundaries: on a plane is inside, touching from
// outside still intersects, and |s| = r is inside rather than crossing.
TEST(ConvexHullTest, BoundaryRules) {
    const zv::convexHull hull = slabX();
    struct Case {
        float x, radius;
        bool contains, intersects;
        int classified;
    } cases[] = {
        {0.5f, 0.25f, true, true, zv::sphereInside},
        {0.0f, 0.0f, true, true, zv::sphereInside}, // on the plane, s = r = 0
        {1.0f, 0.0f, true, true, zv::sphereInside}, // on the far plane
        // Touching from outside: s = -r is neither outside nor crossing.
        {-0.5f, 0.5f, false, true, zv::sphereInside},
        {-0.5f, 0.25f, false, false, zv::sphereOutside}, // wholly outside
        {0.5f, 0.5f, true, true, zv::sphereInside},      // |s| = r on both planes
        {0.25f, 0.5f, true, true, zv::sphereCrossing},
        {2.0f, 0.75f, false, false, zv::sphereOutside}, // beyond the second plane
        {5.0f, inf, false, true, zv::sphereInside},     // an infinite sphere is inside
    };
    for (const Case& c : cases) {
        const Vector4 p(c.x, 7, -3, 1);
        EXPECT_EQ(hull.containsPoint(p), c.contains) << c.x << " r " << c.radius;
        EXPECT_EQ(hull.intersectsSphere(p, c.radius), c.intersects) << c.x << " r " << c.radius;
        EXPECT_EQ(hull.classifySphere(p, c.radius), c.classified) << c.x << " r " << c.radius;
    }
}

TEST(ConvexHullTest, PlanesGrowInFoursAndCopyDeeply) {
    zv::convexHull hull;
    for (int i = 0; i < 9; ++i) {
        const Vector4& stored = hull.addPlane({1, 0, 0, static_cast<float>(i)});
        EXPECT_EQ(stored.w, static_cast<float>(i));
    }
    ASSERT_EQ(hull.planeCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(hull.getPlane(i).w, static_cast<float>(i)) << i;

    EXPECT_EQ(hull.setPlane(3, {0, 1, 0, 2}).y, 1.0f);
    EXPECT_EQ(hull.getPlane(3).y, 1.0f);
    // Out of range: nothing written, a plane that rejects nothing read.
    hull.setPlane(9, {0, 0, 1, -100});
    hull.setPlane(-1, {0, 0, 1, -100});
    EXPECT_EQ(hull.planeCount(), 9);
    expectPlane(hull.getPlane(9), 0, 0, 0, 0, 0, "past the end");
    expectPlane(hull.getPlane(-1), 0, 0, 0, 0, 0, "before the start");

    zv::convexHull copy(hull);
    zv::convexHull assigned = slabX();
    assigned = hull;
    hull.setPlane(0, {-1, 0, 0, -50});
    for (const zv::convexHull* h : {&copy, &assigned}) {
        ASSERT_EQ(h->planeCount(), 9);
        EXPECT_EQ(h->getPlane(0).x, 1.0f);
        EXPECT_EQ(h->getPlane(8).w, 8.0f);
    }
}

TEST(ConvexHullTest, PlaneFromPointsIsUnitAndPassesThroughThem) {
    const Vector4 a(1, 2, 3, 1), b(4, 2, 3, 1), c(4, 2, -5, 1);
    const Vector4 plane = zv::planeFromPoints(a, b, c);
    // (b - a) x (c - b) = (3, 0, 0) x (0, 0, -8) = (0, 24, 0).
    expectPlane(plane, 0, 1, 0, -2, 1e-6f, "y = 2 facing up");
    for (const Vector4& p : {a, b, c})
        EXPECT_NEAR(distance(plane, p), 0.0f, 1e-6f);

    const Vector4 flat = zv::planeFromPoints(a, a, b);
    expectPlane(flat, 0, 0, 0, 0, 0, "collinear points: zero plane");

    Vector4 p(0, 3, 4, 10);
    zv::normalizePlane(p);
    expectPlane(p, 0, 0.6f, 0.8f, 2.0f, 1e-6f, "normalised");
    Vector4 zero(0, 0, 0, 5);
    zv::normalizePlane(zero);
    expectPlane(zero, 0, 0, 0, 5, 0, "zero normal left alone");
}

TEST(ConvexHullTest, TransformMovesPlanesRigidly) {
    zv::convexHull hull = slabX();
    Matrix4 m;
    m.rotate(90.0f, 0, 0, 1); // x axis onto y
    m.M[12] = 10.0f;
    m.M[13] = 20.0f;
    hull.transform(m);
    // The slab 0 <= x <= 1 becomes 20 <= y <= 21.
    expectPlane(hull.getPlane(0), 0, 1, 0, -20, 1e-5f, "first");
    expectPlane(hull.getPlane(1), 0, -1, 0, 21, 1e-5f, "second");
    EXPECT_TRUE(hull.containsPoint({-3, 20.5f, 9, 1}));
    EXPECT_FALSE(hull.containsPoint({0.5f, 0.5f, 0, 1}));
}

// ---- Frustums ----

TEST(FrustumTest, FreshFrustumHoldsTheHalfSpaceZNotNegative) {
    zv::frustum f;
    ASSERT_EQ(f.planeCount(), 4);
    for (int i = 0; i < 4; ++i)
        expectPlane(f.getPlane(i), 0, 0, 1, 0, 0, "initial");
    EXPECT_TRUE(f.containsPoint({100, -100, 0, 1}));
    EXPECT_FALSE(f.containsPoint({0, 0, -1e-6f, 1}));
    expectPlane(f.getEye(), 0, 0, 0, 0, 0, "eye");
}

TEST(FrustumTest, PlanesFromTheIdentityMatrix) {
    zv::frustum f;
    f.setFromMatrix(Matrix4());
    // The normals come out unit length already, so normalising keeps them.
    expectPlane(f.getPlane(zv::frustum::leftPlane), 1, 0, 0, 1, 0, "left");
    expectPlane(f.getPlane(zv::frustum::rightPlane), -1, 0, 0, 1, 0, "right");
    expectPlane(f.getPlane(zv::frustum::topPlane), 0, -1, 0, 1, 0, "top");
    expectPlane(f.getPlane(zv::frustum::bottomPlane), 0, 1, 0, 1, 0, "bottom");
    // Edges: crosses of the unit normals, in the order tl, bl, tr, br.
    for (int corner = 0; corner < 4; ++corner)
        expectPlane(f.getEdge(corner), 0, 0, -1, 0, 0, "edge");

    // A scaled matrix gives the same planes, normalised.
    Matrix4 scaled;
    scaled.scale(2.0f, 2.0f, 2.0f);
    scaled.M[15] = 2.0f;
    f.setFromMatrix(scaled);
    expectPlane(f.getPlane(zv::frustum::leftPlane), 1, 0, 0, 1, 0, "scaled left");
    expectPlane(f.getPlane(zv::frustum::bottomPlane), 0, 1, 0, 1, 0, "scaled bottom");
}

// A camera at (2, 3, 4) looking down -z with a 90 degree square view.
class ViewFrustumTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::buildPerspectiveMatrix(projection, 90.0, 1.0, 0.5, 100.0);
        camera.setTranslation({2, 3, 4});
        view = camera;
        ASSERT_TRUE(view.inverse());
        f.setFromView(projection, view, &camera);
    }
    Matrix4 projection, camera, view;
    zv::frustum f;
};

TEST_F(ViewFrustumTest, PlanesBoundTheViewPyramid) {
    expectPlane(f.getEye(), 2, 3, 4, 1, 0, "eye from the camera's translation");
    struct Case {
        Vector4 point;
        bool inside;
    } cases[] = {
        {{2, 3, -6, 1}, true},          // straight ahead
        {{2 - 9.9f, 3, -6, 1}, true},   // just inside the left side (45 degrees)
        {{2 - 10.1f, 3, -6, 1}, false}, // just outside it
        {{2 + 9.9f, 3 + 9.9f, -6, 1}, true},
        {{2, 3 + 10.1f, -6, 1}, false}, // above the top
        {{2, 3 - 10.1f, -6, 1}, false}, // below the bottom
        {{2, 3, 14, 1}, false},         // behind the eye
        {{2, 3, -5000, 1}, true},       // no far plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.containsPoint(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
    // Edges point into the view through the pyramid's corners.
    const float sx[4] = {-1, -1, 1, 1}, sy[4] = {1, -1, 1, -1};
    for (int corner = 0; corner < 4; ++corner) {
        const Vector4& e = f.getEdge(corner);
        EXPECT_EQ(e.w, 0.0f);
        ASSERT_LT(e.z, 0.0f) << corner;
        EXPECT_NEAR(e.x / -e.z, sx[corner], 1e-5f) << corner;
        EXPECT_NEAR(e.y / -e.z, sy[corner], 1e-5f) << corner;
    }
}

// The unrolled classification answers as the hull's over the same planes.
TEST_F(ViewFrustumTest, UnrolledClassificationMatchesTheHull) {
    zv::convexHull hull;
    for (int i = 0; i < 4; ++i)
        hull.addPlane(f.getPlane(i));
    const float radii[] = {0.0f, 0.5f, 3.0f, 50.0f, inf};
    int seen[3] = {};
    for (float r : radii)
        for (int x = -20; x <= 20; x += 2)
            for (int z = -30; z <= 10; z += 4) {
                const Vector4 c(2.0f + static_cast<float>(x), 3.5f, static_cast<float>(z), 1.0f);
                const int expected = hull.classifySphere(c, r);
                ASSERT_EQ(f.classifySphere(c, r), expected) << x << " " << z << " r " << r;
                ASSERT_EQ(f.convexHull::classifySphere(c, r), expected);
                ++seen[expected];
            }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

TEST_F(ViewFrustumTest, CopiesAreIndependentValues) {
    zv::frustum copy;
    copy = f;
    zv::frustum constructed(f);
    f.setFromMatrix(Matrix4());
    for (const zv::frustum* g : {&copy, &constructed}) {
        ASSERT_EQ(g->planeCount(), 4);
        EXPECT_TRUE(g->containsPoint({2, 3, -6, 1}));
        EXPECT_FALSE(g->containsPoint({2, 3, 14, 1}));
        expectPlane(g->getEye(), 2, 3, 4, 1, 0, "eye");
        EXPECT_LT(g->getEdge(0).z, 0.0f);
    }
}

// A frustum put through a mirror keeps its inner sides on the mirrored
// view: a point is inside the mirrored frustum exactly when its mirror image
// is inside the original.
TEST_F(ViewFrustumTest, MirrorTransformKeepsInnerSides) {
    // Camera turned 30 degrees to the side and tilted down, over a water
    // plane at y = 1.
    camera.setIdentity();
    camera.rotate(30.0f, 0, 1, 0);
    camera.rotate(-20.0f, 1, 0, 0);
    camera.setTranslation({2, 3, 4});
    view = camera;
    ASSERT_TRUE(view.inverse());
    f.setFromView(projection, view, &camera);

    Matrix4 mirror; // reflection through y = 1
    mirror.M[5] = -1.0f;
    mirror.M[13] = 2.0f;
    zv::frustum mirrored = f;
    mirrored.transform(mirror);

    expectPlane(mirrored.getEye(), 2, -1, 4, 1, 1e-5f, "mirrored eye");
    for (int corner = 0; corner < 4; ++corner) {
        const Vector4& e = f.getEdge(corner);
        expectPlane(mirrored.getEdge(corner), e.x, -e.y, e.z, 0, 1e-6f, "mirrored edge");
    }
    int inside = 0, outside = 0;
    for (int x = -12; x <= 12; x += 3)
        for (int y = -9; y <= 9; y += 3)
            for (int z = -12; z <= 12; z += 3) {
                const Vector4 p(2.0f + static_cast<float>(x) + 0.25f, static_cast<float>(y) + 0.4f,
                                4.0f + static_cast<float>(z) + 0.3f, 1.0f);
                const Vector4 image(p.x, 2.0f - p.y, p.z, 1.0f);
                const bool in = f.containsPoint(p);
                EXPECT_EQ(mirrored.containsPoint(image), in) << p.x << " " << p.y << " " << p.z;
                (in ? inside : outside)++;
            }
    EXPECT_GT(inside, 10);
    EXPECT_GT(outside, 10);
}

TEST_F(ViewFrustumTest, NoSilhouettePlanesAlongTheViewAxis) {
    const Vector4 untouched(9, 9, 9, 9);
    // Along the view axis, against it, and facing only the left plane
    // differently from the other three.
    const Vector4 directions[] = {{0, 0, -1, 0}, {0, 0, 1, 0}, {-1, 0, -0.2f, 0}};
    for (const Vector4& d : directions) {
        Vector4 first = untouched, second = untouched;
        EXPECT_FALSE(f.getSilhouettePlanes(d, first, second)) << d.x << " " << d.z;
        expectPlane(first, 9, 9, 9, 9, 0, "first untouched");
        expectPlane(second, 9, 9, 9, 9, 0, "second untouched");
    }
    // The one-plane split: left differs, so only the two left corners are
    // silhouette corners.
    const Vector4 d(-1, 0, -0.2f, 0);
    EXPECT_TRUE(f.isSilhouetteCorner(zv::frustum::topLeftCorner, d));
    EXPECT_TRUE(f.isSilhouetteCorner(zv::frustum::bottomLeftCorner, d));
    EXPECT_FALSE(f.isSilhouetteCorner(zv::frustum::topRightCorner, d));
    EXPECT_FALSE(f.isSilhouetteCorner(zv::frustum::bottomRightCorner, d));
}

// Across the view axis the two planes pass through the eye, contain the
// direction and hold the whole pyramid on their inner sides.
TEST_F(ViewFrustumTest, SilhouettePlanesAcrossTheView) {
    const Vector4 directions[] = {
        {1, 0, 0, 0},  // both splits possible: top and bottom face it edge-on
        {0, -1, 0, 0}, // sun from above
        {0.6f, -0.8f, 0, 0},
        {0.3f, -0.9f, 0.3f, 0},
        {-0.5f, 0.4f, 0.2f, 0},
        // Exactly edge-on to one side plane: the facing is read from its
        // neighbour.
        {-1, 0, 0, 0},
        {0.3f, -0.9f, 0.3f, 0},
        {0.4f, 0.5f, 0.4f, 0},
    };
    for (const Vector4& d : directions) {
        Vector4 first, second;
        ASSERT_TRUE(f.getSilhouettePlanes(d, first, second)) << d.x << " " << d.y << " " << d.z;
        for (const Vector4* plane : {&first, &second}) {
            EXPECT_NEAR(plane->x * plane->x + plane->y * plane->y + plane->z * plane->z, 1.0f, 1e-5f);
            EXPECT_NEAR(distance(*plane, f.getEye()), 0.0f, 1e-5f);
            EXPECT_NEAR(plane->x * d.x + plane->y * d.y + plane->z * d.z, 0.0f, 1e-5f);
            EXPECT_GT(distance(*plane, {2, 3, -20, 1}), 0.0f)
                << "the view axis is inside, direction " << d.x << " " << d.y << " " << d.z;
            for (int corner = 0; corner < 4; ++corner)
                EXPECT_GE(distance(*plane, f.getEye() + f.getEdge(corner) * 10.0f), -1e-4f)
                    << "corner " << corner << " direction " << d.x << " " << d.y << " " << d.z;
        }
    }
}

} // namespace
