// The shadow maps' matrix builders, without GL.

#include "render/ShadowMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using zv::Matrix4;
using zv::Vector4;

Vector4 times(const Vector4& p, const Matrix4& m) {
    Vector4 r(p);
    r.transform(m);
    return r;
}

void expectNear(const Vector4& v, float x, float y, float z, const std::string& what, float tolerance = 1e-4f) {
    EXPECT_NEAR(v.x, x, tolerance) << what;
    EXPECT_NEAR(v.y, y, tolerance) << what;
    EXPECT_NEAR(v.z, z, tolerance) << what;
}

bool allFinite(const Matrix4& m) {
    for (float e : m.M)
        if (!std::isfinite(e))
            return false;
    return true;
}

TEST(ShadowMatrixTest, FrustumCornersInOrder) {
    // A camera at (1, 2, 3) looking down -z, 90 degrees, twice as wide as high.
    Matrix4 camera;
    camera.setTranslation({1, 2, 3});
    Vector4 c[8];
    zv::frustumCorners(camera, 1.0f, 10.0f, 3.1415927f / 2.0f, 2.0f, c);
    // Far: height 20, width 40 around (1, 2, -7).
    expectNear(c[0], 1 - 20, 2 + 10, -7, "far top-left");
    expectNear(c[1], 1 + 20, 2 + 10, -7, "far top-right");
    expectNear(c[2], 1 - 20, 2 - 10, -7, "far bottom-left");
    expectNear(c[3], 1 + 20, 2 - 10, -7, "far bottom-right");
    expectNear(c[4], 1 - 2, 2 + 1, 2, "near top-left");
    expectNear(c[7], 1 + 2, 2 - 1, 2, "near bottom-right");
    for (const Vector4& p : c)
        EXPECT_FLOAT_EQ(p.w, 1.0f);
}

TEST(ShadowMatrixTest, LookAtFrameAndOrtho) {
    // The fixed frame of the dynamic map.
    const Matrix4 f = zv::lookAtFrame({0, 0, 300, 1}, {0, 0, 0, 1}, {0, 1, 0, 0});
    const float expected[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 300, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(f.M[i], expected[i]) << i;

    const Matrix4 o = zv::orthoMatrix(-2, 6, -1, 3, 1, 11);
    expectNear(times({-2, -1, -1, 1}, o), -1, -1, -1, "near bottom-left");
    expectNear(times({6, 3, -11, 1}, o), 1, 1, 1, "far top-right");

    // The bias maps clip space onto texture space.
    expectNear(times({-1, -1, -1, 1}, zv::shadowBiasMatrix()), 0, 0, 0, "low corner");
    expectNear(times({1, 1, 1, 1}, zv::shadowBiasMatrix()), 1, 1, 1, "high corner");
}

// The baked map's light view: finite for every direction, the light looking
// along its direction at the centre of the bounds from 7000 units back.
TEST(ShadowMatrixTest, BakedViewIsFiniteForEveryLight) {
    const Vector4 a(-100, 0, -200, 1), b(300, 40, 200, 1);
    const Vector4 centre(100, 20, 0, 1);
    struct Case {
        const char* what;
        Vector4 light;
    } cases[] = {
        {"sun straight up (LightDirection 0 -2 0)", {0, -2, 0, 0}},
        {"shining straight up", {0, 2, 0, 0}},
        {"within 0.001 of down", {0.03f, -1, 0, 0}},
        {"slanting", {1, -2, 0.5f, 0}},
        {"level", {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        const Matrix4 view = zv::bakedShadowViewMatrix(a, b, c.light);
        ASSERT_TRUE(allFinite(view)) << c.what;
        const Vector4 ln = c.light.normalized();
        // The centre lies 7000 ahead, on the axis.
        expectNear(times(centre, view), 0, 0, -7000, c.what, 0.05f);
        // A step along the light goes straight away from the eye.
        const Vector4 ahead(centre.x + ln.x * 10, centre.y + ln.y * 10, centre.z + ln.z * 10, 1);
        expectNear(times(ahead, view), 0, 0, -7010, c.what, 0.05f);
        // The frame is a rotation: a right-handed one keeps the winding.
        const Vector4 x(view.M[0], view.M[4], view.M[8], 0), y(view.M[1], view.M[5], view.M[9], 0),
            z(view.M[2], view.M[6], view.M[10], 0);
        const Vector4 xy = Vector4::cross(x, y);
        EXPECT_NEAR(xy.x * z.x + xy.y * z.y + xy.z * z.z, 1.0f, 1e-4f) << c.what;
    }
    // Shining straight up keeps the fixed frame: x along world x, y along
    // world z.
    const Matrix4 up = zv::bakedShadowViewMatrix(a, b, {0, 1, 0, 0});
    expectNear(times({1, 0, 0, 0}, up), 1, 0, 0, "x axis");
    expectNear(times({0, 0, 1, 0}, up), 0, 1, 0, "y axis");
}

// Which casters the dynamic map draws: a caster counts when its shadow, cast
// along the light, can reach the view volume (the eye at the origin looking
// down -z, 90 degrees, square, from 1 to 100). Spheres of radius 1.
TEST(ShadowMatrixTest, CasterHullKeepsWhatCanShadowTheViewAndNothingElse) {
    Matrix4 camera;
    camera.setIdentity();
    Vector4 corners[8];
    zv::frustumCorners(camera, 1.0f, 100.0f, 3.1415927f / 2.0f, 1.0f, corners);
    const Vector4 down(0, -1, 0, 0), forwards(0, 0, -1, 0), backwards(0, 0, 1, 0), slanting(0.6f, -0.8f, 0, 0);
    struct Case {
        const char* what;
        Vector4 light;
        Vector4 centre;
        bool casts;
    } cases[] = {
        {"inside the view", down, {0, 0, -50, 1}, true},
        {"high above the view: its shadow falls into it", down, {0, 500, -50, 1}, true},
        {"below the view: its shadow falls further down", down, {0, -200, -50, 1}, false},
        {"behind the eye under a sun overhead", down, {0, 0, 20, 1}, false},
        {"behind the eye, the sun behind too: the shadow falls forwards into the view", forwards, {0, 0, 20, 1}, true},
        {"ahead, the sun ahead: the shadow falls back towards the eye", backwards, {0, 0, -300, 1}, true},
        {"beyond the range under a sun overhead", down, {0, 0, -300, 1}, false},
        {"far off to the side", down, {400, 0, -50, 1}, false},
        {"off to the side towards the sun: the shadow slants into the view", slanting, {-300, 400, -60, 1}, true},
        {"off to the side away from the sun", slanting, {300, 0, -60, 1}, false},
        {"touching the view from outside", down, {-51, 0, -50, 1}, true},
        {"outside by less than the margin", down, {-52.5f, 0, -50, 1}, true},
        {"outside by more than the margin", down, {-55, 0, -50, 1}, false},
    };
    for (const Case& c : cases) {
        const zv::convexHull hull = zv::shadowCasterHull(corners, c.light, 2.0f);
        EXPECT_EQ(hull.intersectsSphere(c.centre, 1.0f), c.casts) << c.what;
    }
    // Without a margin a sphere just outside a side plane is left out.
    EXPECT_FALSE(zv::shadowCasterHull(corners, down, 0.0f).intersectsSphere({-52.5f, 0, -50, 1}, 1.0f));
}

} // namespace
