#pragma once
// The debug shapes' vertices, written once for any vertex sink: DebugDraw.cpp
// hands them to GL's immediate mode, tests record them. A sink has
//     begin(DebugPrimitive), end(), vertex(x, y, z), normal(x, y, z),
//     colour(r, g, b, a), pointSize(size).

#include <algorithm>
#include <cmath>

#include "render/ConvexHull.h"
#include "render/DebugDraw.h"

namespace zv::debugdraw {

enum class DebugPrimitive { Points, Lines, LineLoop, Quads };

// The turn as the tables and the shapes' angle steps use it.
constexpr float twoPi = 6.2831855f;

template <class Sink> void axes(Sink& sink, float length) {
    sink.begin(DebugPrimitive::Lines);
    sink.colour(1.0f, 0.0f, 0.0f, 1.0f);
    sink.vertex(0.0f, 0.0f, 0.0f);
    sink.vertex(length, 0.0f, 0.0f);
    sink.colour(0.0f, 1.0f, 0.0f, 1.0f);
    sink.vertex(0.0f, 0.0f, 0.0f);
    sink.vertex(0.0f, length, 0.0f);
    sink.colour(0.0f, 0.0f, 1.0f, 1.0f);
    sink.vertex(0.0f, 0.0f, 0.0f);
    sink.vertex(0.0f, 0.0f, length);
    sink.end();
}

// Faces in the order top (+y), bottom (-y), -x, +x, +z, -z.
template <class Sink> void box(Sink& sink, float sizeX, float sizeY, float sizeZ) {
    const float x = sizeX * 0.5f, y = sizeY * 0.5f, z = sizeZ * 0.5f;
    const float corners[24][3] = {
        {-x, y, z},   {x, y, z},    {x, y, -z},  {-x, y, -z}, // top
        {-x, -y, -z}, {x, -y, -z},  {x, -y, z},  {-x, -y, z}, // bottom
        {-x, -y, -z}, {-x, -y, z},  {-x, y, z},  {-x, y, -z}, // -x
        {x, -y, z},   {x, -y, -z},  {x, y, -z},  {x, y, z},   // +x
        {-x, -y, z},  {x, -y, z},   {x, y, z},   {-x, y, z},  // +z
        {x, -y, -z},  {-x, -y, -z}, {-x, y, -z}, {x, y, -z},  // -z
    };
    sink.begin(DebugPrimitive::Quads);
    for (const auto& c : corners)
        sink.vertex(c[0], c[1], c[2]);
    sink.end();
}

// The angle is stepped in single precision while it is below a turn, so for
// some segment counts rounding leaves room for one more vertex just short of
// the turn, next to the first (8 segments give 9 vertices, 16 give 16).
template <class Sink> void circle(Sink& sink, float radius, int segments, int axis) {
    if (axis < 0 || axis > 2 || segments < 1)
        return;
    const float step = twoPi / static_cast<float>(segments);
    sink.begin(DebugPrimitive::LineLoop);
    for (float angle = 0.0f; angle < twoPi; angle += step) {
        float s, c;
        tableSinCos(angle, s, c);
        c *= radius;
        s *= radius;
        switch (axis) {
        case 0:
            sink.vertex(0.0f, s, c);
            break;
        case 1:
            sink.vertex(c, 0.0f, s);
            break;
        default:
            sink.vertex(s, c, 0.0f);
            break;
        }
    }
    sink.end();
}

template <class Sink> void sphere(Sink& sink, float radius, int segments, int slices, bool normals) {
    if (segments < 1 || slices < 1)
        return;
    const float step = twoPi / static_cast<float>(segments);
    auto emit = [&](float x, float y, float z) {
        if (normals) {
            const float length = std::sqrt(x * x + y * y + z * z);
            const float k = length > 0.0f ? 1.0f / length : 0.0f;
            sink.normal(x * k, y * k, z * k);
        }
        sink.vertex(x, y, z);
    };
    // The ring radius at a height; rounding may put a pole a hair beyond
    // the radius.
    auto ring = [radius](float y) { return std::sqrt(std::max(0.0f, radius * radius - y * y)); };
    sink.begin(DebugPrimitive::Quads);
    for (int n = 0; n < segments; ++n) {
        const float theta0 = static_cast<float>(n) * step, theta1 = theta0 + step;
        float s0, c0, s1, c1;
        tableSinCos(theta0, s0, c0);
        tableSinCos(theta1, s1, c1);
        for (int i = 0; i < slices; ++i) {
            const float y0 = 2.0f * radius * static_cast<float>(i) / static_cast<float>(slices) - radius;
            const float y1 = 2.0f * radius * static_cast<float>(i + 1) / static_cast<float>(slices) - radius;
            const float r0 = ring(y0), r1 = ring(y1);
            emit(c0 * r0, y0, s0 * r0);
            emit(c1 * r0, y0, s1 * r0);
            emit(c1 * r1, y1, s1 * r1);
            emit(c0 * r1, y1, s0 * r1);
        }
    }
    sink.end();
}

template <class Sink>
void cylinder(Sink& sink, float bottomRadius, float topRadius, float height, int segments) {
    if (segments < 1)
        return;
    const float step = twoPi / static_cast<float>(segments);
    const float h = height * 0.5f;
    sink.begin(DebugPrimitive::Quads);
    for (int n = 0; n < segments; ++n) {
        const float theta0 = static_cast<float>(n) * step, theta1 = theta0 + step;
        float s0, c0, s1, c1;
        tableSinCos(theta0, s0, c0);
        tableSinCos(theta1, s1, c1);
        sink.vertex(bottomRadius * c0, -h, bottomRadius * s0);
        sink.vertex(bottomRadius * c1, -h, bottomRadius * s1);
        sink.vertex(topRadius * c1, h, topRadius * s1);
        sink.vertex(topRadius * c0, h, topRadius * s0);
    }
    sink.end();
}

template <class Sink>
void marker(Sink& sink, const Matrix4& transform, const Vector3& colour, bool dropLine, bool directionLine) {
    const float x = transform.M[12], y = transform.M[13], z = transform.M[14];
    sink.pointSize(12.0f);
    sink.colour(0.0f, 0.0f, 0.0f, 1.0f);
    sink.begin(DebugPrimitive::Points);
    sink.vertex(x, y, z);
    sink.end();
    if (dropLine) {
        sink.begin(DebugPrimitive::Lines);
        sink.vertex(x, y, z);
        sink.vertex(x, y - 4.0f, z);
        sink.end();
    }
    sink.pointSize(10.0f);
    sink.colour(colour.x, colour.y, colour.z, 1.0f);
    sink.begin(DebugPrimitive::Points);
    sink.vertex(x, y, z);
    sink.end();
    if (directionLine) {
        const float r = (colour.x + 1.0f) * 0.5f, g = (colour.y + 1.0f) * 0.5f, b = (colour.z + 1.0f) * 0.5f;
        sink.begin(DebugPrimitive::Lines);
        sink.colour(r, g, b, 1.0f);
        sink.vertex(x, y, z);
        sink.colour(r, g, b, 0.0f);
        sink.vertex(x + 5.0f * transform.M[8], y + 5.0f * transform.M[9], z + 5.0f * transform.M[10]);
        sink.end();
    }
    sink.pointSize(1.0f);
    sink.colour(1.0f, 1.0f, 1.0f, 1.0f);
}

template <class Sink> void plane(Sink& sink, const Vector4& normal, const Vector4& point) {
    const Vector4 u = Vector4::cross(normal, point).normalized();
    const Vector4 v = Vector4::cross(normal, u).normalized();
    const Vector4 corners[4] = {point + u - v, point - u - v, point - u + v, point + u + v};
    sink.begin(DebugPrimitive::Quads);
    sink.normal(normal.x, normal.y, normal.z);
    for (const Vector4& c : corners)
        sink.vertex(c.x, c.y, c.z);
    sink.end();
    const Vector4 along = normal * 0.2f;
    sink.begin(DebugPrimitive::Lines);
    for (const Vector4& c : corners) {
        sink.vertex(c.x, c.y, c.z);
        sink.vertex(c.x + along.x, c.y + along.y, c.z + along.z);
    }
    sink.end();
}

// A frustum's edges: white lines from the eye, then a light-blue loop
// through their far ends (bottom-left, bottom-right, top-right, top-left).
template <class Sink> void frustumEdges(Sink& sink, const frustum& f, float length) {
    const Vector4& eye = f.getEye();
    const int order[4] = {frustum::bottomLeftCorner, frustum::bottomRightCorner, frustum::topLeftCorner,
                          frustum::topRightCorner};
    sink.colour(1.0f, 1.0f, 1.0f, 1.0f);
    sink.begin(DebugPrimitive::Lines);
    for (int corner : order) {
        const Vector4& e = f.getEdge(corner);
        sink.vertex(eye.x, eye.y, eye.z);
        sink.vertex(eye.x + length * e.x, eye.y + length * e.y, eye.z + length * e.z);
    }
    sink.end();
    const int loop[4] = {frustum::bottomLeftCorner, frustum::bottomRightCorner, frustum::topRightCorner,
                         frustum::topLeftCorner};
    sink.colour(0.5f, 0.8f, 1.0f, 1.0f);
    sink.begin(DebugPrimitive::LineLoop);
    for (int corner : loop) {
        const Vector4& e = f.getEdge(corner);
        sink.vertex(eye.x + length * e.x, eye.y + length * e.y, eye.z + length * e.z);
    }
    sink.end();
}

// The four side planes, each through the eye.
template <class Sink> void frustumPlanes(Sink& sink, const frustum& f) {
    for (int i = 0; i < 4; ++i) {
        const Vector4& p = f.getPlane(i);
        plane(sink, Vector4(p.x, p.y, p.z, 0.0f), f.getEye());
    }
}

} // namespace zv::debugdraw
