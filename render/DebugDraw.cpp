// Debug shapes through GL's immediate mode, and the shared sine and cosine
// tables.

#include "render/DebugDraw.h"

#include <cmath>

#include "render/DebugDraw_shapes.h"
#include "render/GL.h"

namespace zv {

// Both tables hold zeros until initSinCosTables has run. tableLookup sees to that itself; code
// that indexes them directly must call it first.
SinCosTable cosineTable{};
SinCosTable sineTable{};

namespace {

bool tablesFilled = false;

using debugdraw::DebugPrimitive;

// The output end of the shape templates: each call goes straight to GL and nothing is stored, so
// every draw function can make its own. GL rejects a point size change between begin and end.
struct GLSink {
    void begin(DebugPrimitive primitive) {
        switch (primitive) {
        case DebugPrimitive::Points:
            glBegin(GL_POINTS);
            break;
        case DebugPrimitive::Lines:
            glBegin(GL_LINES);
            break;
        case DebugPrimitive::LineLoop:
            glBegin(GL_LINE_LOOP);
            break;
        case DebugPrimitive::Quads:
            glBegin(GL_QUADS);
            break;
        }
    }
    void end() { glEnd(); }
    void vertex(float x, float y, float z) { glVertex3f(x, y, z); }
    void normal(float x, float y, float z) { glNormal3f(x, y, z); }
    void colour(float r, float g, float b, float a) { glColor4f(r, g, b, a); }
    void pointSize(float size) { glPointSize(size); }
};

} // namespace

void initSinCosTables() {
    if (tablesFilled)
        return;
    for (int i = 0; i < sinCosTableSize; ++i) {
        // Dividing by the size less one makes the last entry a full turn, equal to the first up to
        // rounding.
        const float angle =
            static_cast<float>(i) / static_cast<float>(sinCosTableSize - 1) * debugdraw::twoPi;
        cosineTable[i] = std::cos(angle);
        sineTable[i] = std::sin(angle);
    }
    tablesFilled = true;
}

float tableLookup(float angle, const SinCosTable& table) {
    initSinCosTables();
    float f = fract(angle / debugdraw::twoPi);
    // Moves a negative fraction up one turn: a quarter turn backwards, -0.25, reads the entry for
    // 0.75.
    if (f < 0.0f)
        f += 1.0f;
    const int index = static_cast<int>(f * static_cast<float>(sinCosTableSize));
    // A tiny negative fraction plus 1 can round to exactly 1.0, which gives an index one past the
    // end; the last entry, the full turn, answers for it. There is no interpolation between
    // entries.
    return table[static_cast<std::size_t>(index < sinCosTableSize ? index : sinCosTableSize - 1)];
}

void tableSinCos(float angle, float& sine, float& cosine) {
    sine = tableLookup(angle, sineTable);
    cosine = tableLookup(angle, cosineTable);
}

// Like the other plain shape functions, this saves and sets no state here: the shape is drawn
// under the caller's matrices, blending and depth test.
void drawAxes(float length) {
    GLSink sink;
    debugdraw::axes(sink, length);
}

void drawBox(float sizeX, float sizeY, float sizeZ) {
    GLSink sink;
    debugdraw::box(sink, sizeX, sizeY, sizeZ);
}

void drawCircle(float radius, int segments, int axis) {
    GLSink sink;
    debugdraw::circle(sink, radius, segments, axis);
}

void drawSphere(float radius, int segments, int slices, bool normals) {
    GLSink sink;
    debugdraw::sphere(sink, radius, segments, slices, normals);
}

void drawCylinder(float bottomRadius, float topRadius, float height, int segments) {
    GLSink sink;
    debugdraw::cylinder(sink, bottomRadius, topRadius, height, segments);
}

void drawMarker(const Matrix4& transform, const Vector3& colour, bool dropLine, bool directionLine,
                bool smooth) {
    // Saves the enable switches, so the pop brings back the caller's blending and point smoothing.
    glPushAttrib(GL_ENABLE_BIT);
    if (smooth)
        glEnable(GL_POINT_SMOOTH);
    else
        glDisable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLSink sink;
    debugdraw::marker(sink, transform, colour, dropLine, directionLine);
    glPopAttrib();
}

void drawPlane(const Vector4& normal, const Vector4& point) {
    GLSink sink;
    debugdraw::plane(sink, normal, point);
}

void drawFrustum(const frustum& f, float length) {
    // These groups cover the blend switch and function and the depth mask. Polygon mode and
    // current colour are outside them, hence the resets by hand before the pop.
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
    GLSink sink;
    debugdraw::frustumEdges(sink, f, length);
    // A faint additive wash that leaves the depth buffer alone, then the
    // outlines on top.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    // With additive blending the alpha scales what is added: untextured and unlit, each layer adds
    // 0.1 red, 0.06 green and 0.01 blue.
    glColor4f(1.0f, 0.6f, 0.1f, 0.1f);
    debugdraw::frustumPlanes(sink, f);
    // The colour stays set, but without blending its alpha of 0.1 no longer dims it, so the same
    // planes come out as full-strength outlines.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    debugdraw::frustumPlanes(sink, f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Leaves white as the current colour, whatever the caller had set.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
}

} // namespace zv
