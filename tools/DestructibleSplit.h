#pragma once
// Cuts a convex mesh into grid cells for the destruction layer's asset files
// (platform/Apex.h): each chunk is the part of the mesh's hull inside one
// cell, found as the corners where three of the bounding planes (the hull's
// faces and the cell's six sides) meet inside all of them, and wrapped in its
// own hull. Cells the hull does not reach, or touches only in a face, give
// no chunk.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Apex.h"

namespace tools {

struct SplitPlane {
    float nx, ny, nz, d; // inside where nx x + ny y + nz z <= d
};

inline std::vector<SplitPlane> hullPlanes(const std::vector<float>& points) {
    std::vector<float> hullPoints;
    std::vector<std::uint32_t> triangles;
    std::vector<SplitPlane> planes;
    if (!NxComputeConvexHull(points.data(), static_cast<std::uint32_t>(points.size() / 3), hullPoints, triangles))
        return planes;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const float* a = &hullPoints[triangles[t] * 3];
        const float* b = &hullPoints[triangles[t + 1] * 3];
        const float* c = &hullPoints[triangles[t + 2] * 3];
        const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
        const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len <= 0.0f)
            continue;
        nx /= len, ny /= len, nz /= len;
        planes.push_back({nx, ny, nz, nx * a[0] + ny * a[1] + nz * a[2]});
    }
    return planes;
}

// The corners of the convex region inside every plane.
inline std::vector<float> regionCorners(const std::vector<SplitPlane>& planes) {
    std::vector<float> corners;
    const std::size_t n = planes.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            for (std::size_t k = j + 1; k < n; ++k) {
                const SplitPlane &a = planes[i], &b = planes[j], &c = planes[k];
                // Cramer's rule on the three planes.
                const double det = a.nx * (b.ny * c.nz - b.nz * c.ny) - a.ny * (b.nx * c.nz - b.nz * c.nx) +
                                   a.nz * (b.nx * c.ny - b.ny * c.nx);
                if (std::fabs(det) < 1e-9)
                    continue;
                const double x = (a.d * (b.ny * c.nz - b.nz * c.ny) - a.ny * (b.d * c.nz - b.nz * c.d) +
                                  a.nz * (b.d * c.ny - b.ny * c.d)) / det;
                const double y = (a.nx * (b.d * c.nz - b.nz * c.d) - a.d * (b.nx * c.nz - b.nz * c.nx) +
                                  a.nz * (b.nx * c.d - b.d * c.nx)) / det;
                const double z = (a.nx * (b.ny * c.d - b.d * c.ny) - a.ny * (b.nx * c.d - b.d * c.nx) +
                                  a.d * (b.nx * c.ny - b.ny * c.nx)) / det;
                bool inside = true;
                for (const SplitPlane& p : planes)
                    if (p.nx * x + p.ny * y + p.nz * z > p.d + 1e-4) {
                        inside = false;
                        break;
                    }
                if (!inside)
                    continue;
                bool known = false;
                for (std::size_t q = 0; q + 2 < corners.size() && !known; q += 3)
                    known = std::fabs(corners[q] - x) < 1e-4 && std::fabs(corners[q + 1] - y) < 1e-4 &&
                            std::fabs(corners[q + 2] - z) < 1e-4;
                if (!known)
                    corners.insert(corners.end(), {float(x), float(y), float(z)});
            }
    return corners;
}

// Splits the points' hull into cells x cells y cells z chunks over its box.
inline NxChunkedMeshData splitIntoGrid(const std::vector<float>& points, int cellsX, int cellsY, int cellsZ,
                                       float damageLimit, const std::string& material) {
    NxChunkedMeshData data;
    data.damageLimit = damageLimit;
    data.materialName = material;
    const std::vector<SplitPlane> hull = hullPlanes(points);
    if (hull.empty())
        return data;
    std::array<float, 3> lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i + 2 < points.size(); i += 3)
        for (int a = 0; a < 3; ++a)
            lo[a] = std::fmin(lo[a], points[i + a]), hi[a] = std::fmax(hi[a], points[i + a]);
    const int cells[3] = {cellsX, cellsY, cellsZ};
    for (int ix = 0; ix < cellsX; ++ix)
        for (int iy = 0; iy < cellsY; ++iy)
            for (int iz = 0; iz < cellsZ; ++iz) {
                const int index[3] = {ix, iy, iz};
                std::vector<SplitPlane> planes = hull;
                for (int a = 0; a < 3; ++a) {
                    const float step = (hi[a] - lo[a]) / cells[a];
                    const float from = lo[a] + step * index[a], to = from + step;
                    SplitPlane low{0, 0, 0, -from}, high{0, 0, 0, to};
                    (&low.nx)[a] = -1.0f;
                    (&high.nx)[a] = 1.0f;
                    planes.push_back(low);
                    planes.push_back(high);
                }
                const std::vector<float> corners = regionCorners(planes);
                std::vector<float> hullPoints;
                std::vector<std::uint32_t> triangles;
                if (corners.size() < 12 ||
                    !NxComputeConvexHull(corners.data(), static_cast<std::uint32_t>(corners.size() / 3), hullPoints,
                                         triangles))
                    continue;
                NxChunkMesh chunk;
                chunk.points = hullPoints;
                for (std::uint32_t t : triangles)
                    chunk.triangles.push_back(static_cast<std::uint16_t>(t));
                data.chunks.push_back(std::move(chunk));
            }
    return data;
}

} // namespace tools
