#pragma once
// The build buffer of a projected decal's geometry, and the plane geometry
// the chain ribbons are draped with.
//
// The buffer's lists always describe the same vertex set: two texture
// coordinates, three position floats and three normal floats per vertex,
// then (after the tangent step) one tangent and one binormal per vertex.
// Every gathered triangle gets three vertices of its own; a triangle whose
// three indices are all 0 is removed and draws as nothing. Indices are 32
// bits wide, so large decals build whole.
//
// The draping helpers look at the world from above: x and z only, heights
// carried along.

#include <cstdint>
#include <vector>

#include "core/Vector.h"

namespace zv {

struct DecalGeometry {
    std::vector<float> texCoords;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::uint32_t> indices;
    std::vector<Vector4> tangents;
    std::vector<Vector4> binormals;

    std::uint32_t vertexCount() const { return static_cast<std::uint32_t>(positions.size() / 3); }
    std::uint32_t triangleCount() const { return static_cast<std::uint32_t>(indices.size() / 3); }
    // Appends a vertex; its index.
    std::uint32_t addVertex(const Vector4& position, const Vector4& normal, float u, float v);
    Vector4 position(std::uint32_t i) const {
        return {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2], 1.0f};
    }
    Vector4 normal(std::uint32_t i) const {
        return {normals[3 * i], normals[3 * i + 1], normals[3 * i + 2], 0.0f};
    }
    void clear();
};

// ---- Seen from above

// Where the segments a0-a1 and b0-b1 cross (ends included), at a's height
// there; false when they do not, or when they are (nearly) parallel.
bool segmentsIntersectXZ(const Vector4& a0, const Vector4& a1, const Vector4& b0, const Vector4& b1, Vector4& out);
// Whether p lies inside the triangle (edges included), seen from the
// triangle's own side.
bool pointInTriangle(const Vector4& p, const Vector4& a, const Vector4& b, const Vector4& c);
// Where the segment p0-p1 meets the triangle's plane, when that point lies
// inside the triangle; out is left alone when the segment runs along the
// plane.
bool segmentHitsTriangle(const Vector4& p0, const Vector4& p1, const Vector4& a, const Vector4& b, const Vector4& c,
                         Vector4& out);
// The weights (wa, wb, wc) of p in the triangle, in the x, y, z of the
// result.
Vector4 barycentric(const Vector4& p, const Vector4& a, const Vector4& b, const Vector4& c);
// The overlap of the ribbon triangle r and the room triangle l seen from
// above: points of r lifted onto l's plane, corners of l inside r and the
// edge crossings, ordered by angle about their mean.
void clipTriangleXZ(const Vector4 r[3], const Vector4 l[3], std::vector<Vector4>& polygon);

} // namespace zv
