#pragma once
// Convex hulls of point clouds.
//
// Convex collision meshes are cooked from a simplified hull of a mesh's
// points: few vertices keep the collision tests cheap. The builder needs
// nothing of the engine; it works on plain float triples:
//
//     zv::HullRequest request;
//     request.flags = zv::hullTriangles;
//     request.vertexCount = count;
//     request.vertices = points;            // x, y, z at the start of each
//     request.vertexStride = sizeof(float) * 3;
//     request.maxVertices = 64;
//     zv::HullOutput hull;
//     if (zv::buildConvexHull(request, hull) == zv::hullOk) ...
//
// Points closer than mergeEpsilon (on every axis, with the cloud scaled to
// the unit box) are merged first. A cloud that is flat, or has fewer than
// three points, gives the box around it instead. The optional skin width
// grows the hull outward on every face.
//
// The builder keeps process-wide working lists: one hull at a time, on one
// thread.

#include <cstdint>
#include <vector>

namespace zv {

// HullRequest::flags
constexpr std::uint32_t hullTriangles = 1;      // triangles, else polygons
constexpr std::uint32_t hullReverseOrder = 2;   // reverse the winding
constexpr std::uint32_t hullUseSkinWidth = 4;   // grow by skinWidth

constexpr std::uint32_t hullOk = 0;
constexpr std::uint32_t hullFail = 1;

struct HullRequest {
    std::uint32_t flags = hullTriangles;
    std::uint32_t vertexCount = 0;
    const float* vertices = nullptr;
    // Bytes from one point to the next; at least three floats.
    std::uint32_t vertexStride = sizeof(float) * 3;
    float mergeEpsilon = 0.001f;
    float skinWidth = 0.01f;
    // 0: no limit.
    std::uint32_t maxVertices = 4096;
    // Carried for the cooking settings; the builder does not read it.
    std::uint32_t maxFaces = 4096;
};

struct HullOutput {
    // False for triangle output.
    bool polygonOutput = false;
    std::uint32_t outputVertexCount = 0;
    std::vector<float> outputVertices;   // x, y, z
    std::uint32_t faceCount = 0;
    std::uint32_t indexCount = 0;
    // Triangles: three indices each. Polygons: a vertex count, then that
    // many indices, for each face.
    std::vector<std::uint32_t> indices;
};

// hullOk or hullFail (no points, a cloud no hull can be built from, or a
// request that does not describe its points).
std::uint32_t buildConvexHull(const HullRequest& request, HullOutput& out);

// The hull of count points (x, y, z each) with at most vertexLimit vertices
// (0: no limit). Skin width 0 gives a hull through the points themselves,
// whose triangles index the input points; any other width gives a hull grown
// outward by that width, with vertices of its own. False when no hull can be
// built (fewer than four points, all of them in one plane, ...).
bool hullFromPoints(const float* points, std::uint32_t count, std::uint32_t vertexLimit, float skinWidth,
                    std::vector<float>& vertices, std::uint32_t& vertexCount,
                    std::vector<std::uint32_t>& triangles, std::uint32_t& triangleCount);

} // namespace zv
