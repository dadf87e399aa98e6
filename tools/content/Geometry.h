#pragma once
// Level geometry: rooms, props and other static meshes built from quads and
// boxes, written as a mesh with its .rig sidecar naming each chunk's
// material.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "tools/ChunkArrays.h"

namespace content {

using Vertex = tools::MeshVertex;

struct Geometry {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;

    // A quad from corner o along edges u and v (counter-clockwise seen from
    // the side the normal u x v points to); texture coordinates are the
    // corner's distance along the edges divided by scale.
    void quad(const float o[3], const float u[3], const float v[3], float scale, float uOffset = 0,
              float vOffset = 0) {
        const float lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        const float lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (lu <= 0.0f || lv <= 0.0f)
            return;
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const auto first = static_cast<std::uint32_t>(vertices.size());
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            Vertex x{};
            for (int a = 0; a < 3; ++a) {
                x.p[a] = o[a] + c[0] * u[a] + c[1] * v[a];
                x.n[a] = n[a] / ln;
                x.t[a] = u[a] / lu;
                x.b[a] = v[a] / lv;
            }
            x.uv[0] = (uOffset + c[0] * lu) / scale;
            x.uv[1] = (vOffset + c[1] * lv) / scale;
            vertices.push_back(x);
        }
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            indices.push_back(first + i);
    }

    // An axis-aligned box seen from outside, standing on y0.
    void box(float x0, float y0, float z0, float x1, float y1, float z1, float scale) {
        const float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
        const float faces[6][3][3] = {
            {{x1, y0, z1}, {0, 0, -dz}, {0, dy, 0}}, {{x0, y0, z0}, {0, 0, dz}, {0, dy, 0}},
            {{x0, y0, z1}, {dx, 0, 0}, {0, dy, 0}},  {{x1, y0, z0}, {-dx, 0, 0}, {0, dy, 0}},
            {{x0, y1, z1}, {dx, 0, 0}, {0, 0, -dz}}, {{x0, y0, z0}, {dx, 0, 0}, {0, 0, dz}},
        };
        for (const auto& f : faces)
            quad(f[0], f[1], f[2], scale);
    }
};

// A wall seen from inside a room: from (x0, z0) to (x1, z1) on the floor, up
// to height, facing to the right of the walking direction seen from above
// (walking +x it faces +z). Openings are [from, to] along the wall (metres
// from its start) up to their top.
struct Opening {
    float from, to, top;
};

void wall(Geometry& g, float x0, float z0, float x1, float z1, float height, std::vector<Opening> openings,
          float scale);

struct Part {
    std::string chunk;
    std::string material;
    Geometry geometry;
};

// One square room of rolling ground, cell units on a side at (column, row)
// of a field of columns by rows squares (two by two unless told), its floor
// cut into steps squares a side and lifted to height(x, z); the field's
// outer edges get rock walls following the ground. The parts are the floor
// ("ground") and the walls ("rocks").
std::vector<Part> hillRoom(int column, int row, float cell, int steps, float (*height)(float, float),
                           const std::string& groundMaterial, const std::string& rockMaterial, int columns = 2,
                           int rows = 2);

// Fills a mesh chunk's arrays from vertices laid out in metres, the
// positions in world units (texture coordinates as the metres laid them).
void fillChunkInUnits(zv::MeshChunk& c, const std::vector<Vertex>& vertices, const std::vector<std::uint32_t>& indices);

// Writes the mesh and its .rig sidecar naming each chunk's material; the
// mesh carries the name the level stores for it.
zv::Ref<zv::Mesh> writeMesh(const std::string& path, const std::vector<Part>& parts);

} // namespace content
