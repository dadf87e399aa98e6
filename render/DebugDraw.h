#pragma once
// Debug drawing: small immediate-mode shapes with which level objects,
// characters, AI agents and effects show themselves while the game is being
// debugged.
//
// Every shape is drawn in the current model-view space, centred on the
// origin: load the object's transform first. Circles, spheres and cylinders
// take their sines and cosines from two shared 200-entry tables, filled on
// first use, so no shape calls a trigonometric function per vertex. Nothing
// here allocates. A GL context must be current.
//
// The tables' entries lie a turn / 199 apart (entry 0 is angle 0 and entry
// 199 a full turn) while a lookup divides the turn into 200 steps, so table
// values are a little off the true ones; the shapes are for looking at, not
// for measuring.

#include <array>

#include "core/Matrix.h"

namespace zv {

class frustum;

constexpr int sinCosTableSize = 200;
using SinCosTable = std::array<float, sinCosTableSize>;
// Entry i: cos and sin of (i / 199) x 2 pi.
extern SinCosTable cosineTable;
extern SinCosTable sineTable;

// Fills both tables on the first call; later calls do nothing.
void initSinCosTables();
// One table's value for an angle in radians (a turn and more wraps round;
// a negative angle counts back from a full turn).
float tableLookup(float angle, const SinCosTable& table);
void tableSinCos(float angle, float& sine, float& cosine);

// Red x, green y and blue z lines from the origin; the current colour is
// left blue.
void drawAxes(float length);
// The six faces of a box of that size, as quads wound counter-clockwise seen
// from outside.
void drawBox(float sizeX, float sizeY, float sizeZ);
// A line loop around axis 0 (x), 1 (y) or 2 (z) through the origin; another
// axis, or fewer than one segment, draws nothing.
void drawCircle(float radius, int segments, int axis);
// Quads in segments around the y axis and slices from the bottom pole to the
// top; with normals each vertex gets its direction from the centre.
void drawSphere(float radius, int segments, int slices, bool normals);
// The side of a cone section around the y axis from y = -height / 2 (bottom
// radius) to +height / 2 (top radius); no caps.
void drawCylinder(float bottomRadius, float topRadius, float height, int segments);
// A point marker at the transform's translation: a black point under a
// coloured one, optionally a line 4 units down and a line 5 units along the
// transform's z axis that fades out. smooth rounds the points.
void drawMarker(const Matrix4& transform, const Vector3& colour, bool dropLine, bool directionLine,
                bool smooth);
// A 2 x 2 quad through point across the normal, with short lines from its
// corners along the normal.
void drawPlane(const Vector4& normal, const Vector4& point);
// A view frustum seen from outside: white lines from the eye along its four
// edges to length, a light-blue loop joining their ends, and each side plane
// as a quad through the eye, washed in orange and then outlined. The GL
// enable, depth and blend state is restored afterwards.
void drawFrustum(const frustum& f, float length);

} // namespace zv
