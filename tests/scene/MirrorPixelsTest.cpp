// Where a water's mirror is drawn: mirrorPixels against the surface's own
// pixels, found by stepping over the surface and projecting each point, for
// surfaces ahead of the eye, across the near plane, half off the view, off
// it and behind the eye, with and without the lookups' reach; and the hull
// of what a view shows inside such a rectangle against the points' pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/Matrix.h"
#include "render/ConvexHull.h"
#include "scene/Renderer.h"

namespace {

using zv::Matrix4;
using zv::PixelRect;
using zv::Vector4;

constexpr int width = 320, height = 180;

// An eye at the origin looking down -z, 90 degrees high, near plane at 1.
Matrix4 viewProjection() {
    Matrix4 projection;
    zv::buildPerspectiveMatrix(projection, 90.0, double(width) / height, 1.0, 1000.0);
    return projection;
}

// The level water quad x0 ... x1, z0 ... z1 at height y.
struct Quad {
    float x0, x1, z0, z1, y;
    Vector4 at(float s, float t) const { return {x0 + (x1 - x0) * s, y, z0 + (z1 - z0) * t, 1.0f}; }
};

// The bounds of the pixels the quad's points land on (beyond the near
// plane, inside the picture); empty when none do.
PixelRect pixelsOf(const Quad& quad, const Matrix4& m) {
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    constexpr int steps = 1500;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j) {
            Vector4 p = quad.at(float(i) / steps, float(j) / steps);
            p.transform(m);
            if (p.z < -p.w || p.w <= 0.0f)
                continue;
            const int x = int(std::floor((p.x / p.w * 0.5f + 0.5f) * width));
            const int y = int(std::floor((p.y / p.w * 0.5f + 0.5f) * height));
            if (x < 0 || y < 0 || x >= width || y >= height)
                continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (x1 < 0)
        return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

TEST(MirrorPixelsTest, TheMirrorCoversTheSurfacesPixelsAndLittleMore) {
    struct Case {
        const char* name;
        Quad quad;
        float reach[2];
    };
    const Case cases[] = {
        {"ahead, below the eye", {-5.0f, 5.0f, -25.0f, -15.0f, -10.0f}, {0.0f, 0.0f}},
        {"ahead, with the lookups' reach", {-5.0f, 5.0f, -25.0f, -15.0f, -10.0f}, {0.08f, 0.104f}},
        {"under the eye and behind it", {-40.0f, 40.0f, -60.0f, 30.0f, -2.0f}, {0.0f, 0.0f}},
        {"half off the view's right", {10.0f, 80.0f, -40.0f, -20.0f, -3.0f}, {0.0f, 0.0f}},
        {"far off", {-3.0f, 3.0f, -900.0f, -800.0f, -1.0f}, {0.0f, 0.0f}},
    };
    const Matrix4 m = viewProjection();
    for (const Case& c : cases) {
        const Quad& quad = c.quad;
        const Vector4 corners[4] = {quad.at(0, 0), quad.at(1, 0), quad.at(1, 1), quad.at(0, 1)};
        const PixelRect rect = zv::mirrorPixels(m, corners, c.reach, width, height);
        const PixelRect seen = pixelsOf(quad, m);
        ASSERT_FALSE(seen.empty()) << c.name;
        // Every pixel of the surface, and its lookups' reach, is inside.
        const int rx = int(std::ceil(c.reach[0] * width)), ry = int(std::ceil(c.reach[1] * height));
        const int x0 = std::max(seen.x - rx, 0), y0 = std::max(seen.y - ry, 0);
        const int x1 = std::min(seen.x + seen.width + rx, width),
                  y1 = std::min(seen.y + seen.height + ry, height);
        EXPECT_LE(rect.x, x0) << c.name;
        EXPECT_LE(rect.y, y0) << c.name;
        EXPECT_GE(rect.x + rect.width, x1) << c.name;
        EXPECT_GE(rect.y + rect.height, y1) << c.name;
        // And little else: the filtering's pixel and rounding either side.
        EXPECT_GE(rect.x, x0 - 3) << c.name;
        EXPECT_GE(rect.y, y0 - 3) << c.name;
        EXPECT_LE(rect.x + rect.width, x1 + 3) << c.name;
        EXPECT_LE(rect.y + rect.height, y1 + 3) << c.name;
    }
}

TEST(MirrorPixelsTest, ASurfaceOutOfTheViewNeedsNoMirror) {
    const Quad cases[] = {
        {-5.0f, 5.0f, 15.0f, 25.0f, -10.0f},     // behind the eye
        {200.0f, 260.0f, -40.0f, -20.0f, -3.0f}, // off to the right
        {-5.0f, 5.0f, -25.0f, -15.0f, 40.0f},    // above the view
    };
    const float reach[2] = {0.0f, 0.0f};
    const Matrix4 m = viewProjection();
    for (const Quad& quad : cases) {
        const Vector4 corners[4] = {quad.at(0, 0), quad.at(1, 0), quad.at(1, 1), quad.at(0, 1)};
        EXPECT_TRUE(pixelsOf(quad, m).empty());
        EXPECT_TRUE(zv::mirrorPixels(m, corners, reach, width, height).empty()) << quad.x0 << " " << quad.z0;
    }
    // A reach wider than the view mirrors the whole of it.
    const Quad ahead{-5.0f, 5.0f, -25.0f, -15.0f, -10.0f};
    const Vector4 corners[4] = {ahead.at(0, 0), ahead.at(1, 0), ahead.at(1, 1), ahead.at(0, 1)};
    const float wide[2] = {1.6f, 2.08f};
    const PixelRect all = zv::mirrorPixels(m, corners, wide, width, height);
    EXPECT_EQ(all.x, 0);
    EXPECT_EQ(all.y, 0);
    EXPECT_EQ(all.width, width);
    EXPECT_EQ(all.height, height);
}

TEST(MirrorPixelsTest, TheHullHoldsWhatTheViewShowsInsideTheRectangle) {
    // The eye turned and moved, and a mirror as the reflection draws it.
    Matrix4 view;
    view.setIdentity();
    view.M[0] = view.M[10] = 0.8f;
    view.M[2] = 0.6f, view.M[8] = -0.6f;
    view.M[12] = 3.0f, view.M[13] = -2.0f, view.M[14] = 1.0f;
    Matrix4 mirror;
    mirror.setIdentity();
    mirror.M[5] = -1.0f;
    mirror.M[13] = -4.0f;
    Matrix4 m = viewProjection();
    Matrix4::multiply(m, m, view);
    Matrix4::multiply(m, m, mirror);
    const PixelRect rects[] = {{40, 30, 100, 60}, {0, 0, width, height}, {250, 120, 70, 60}};
    for (const PixelRect& rect : rects) {
        zv::convexHull hull;
        zv::pixelHull(hull, m, rect, width, height);
        ASSERT_EQ(hull.planeCount(), 4);
        int inside = 0, outside = 0;
        for (int i = 0; i < 20000; ++i) {
            // Points on a spiral through the space round the eye.
            const float t = float(i) * 0.37f;
            const Vector4 point(40.0f * std::sin(t) * std::cos(t * 0.13f), 30.0f * std::cos(t * 0.71f),
                                40.0f * std::cos(t) * std::sin(t * 0.29f), 1.0f);
            Vector4 p = point;
            p.transform(m);
            bool shown = false;
            if (p.w > 0.0f) {
                const float x = (p.x / p.w * 0.5f + 0.5f) * width, y = (p.y / p.w * 0.5f + 0.5f) * height;
                // Too near an edge to call either way.
                const auto near = [](float v, int edge) { return std::fabs(v - float(edge)) < 0.01f; };
                if (near(x, rect.x) || near(x, rect.x + rect.width) || near(y, rect.y) ||
                    near(y, rect.y + rect.height))
                    continue;
                shown = x > rect.x && x < rect.x + rect.width && y > rect.y && y < rect.y + rect.height;
            }
            EXPECT_EQ(hull.containsPoint(point), shown) << rect.x << " " << i;
            (shown ? inside : outside) += 1;
        }
        EXPECT_GT(inside, 50) << rect.x;
        EXPECT_GT(outside, 50) << rect.x;
    }
}

} // namespace
