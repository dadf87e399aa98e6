/*
 * Lays out walls and hilly ground as vertex and index lists in metres, then turns such lists into
 * mesh files. The hill room builds its floor as a grid and borrows the wall builder for its edges,
 * bending the flat walls to the ground afterwards. Parts then go to the mesh writer, which
 * converts a copy to world units while filling chunks, so callers keep working in metres
 * throughout.
 */
#include "tools/content/Geometry.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "core/Stream.h"
#include "tools/ChunkArrays.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Units.h"

namespace content {

void wall(Geometry& g, float x0, float z0, float x1, float z1, float height, std::vector<Opening> openings,
          float scale) {
    const float length = std::hypot(x1 - x0, z1 - z0);
    // The two ends must differ, since a zero length would divide by zero here.
    const float dir[2] = {(x1 - x0) / length, (z1 - z0) / length};
    std::sort(openings.begin(), openings.end(),
              [](const Opening& a, const Opening& b) { return a.from < b.from; });
    // Passing s0 and y0 as texture offsets lets the picture run on unbroken from piece to piece.
    auto piece = [&](float s0, float s1, float y0, float y1) {
        if (s1 - s0 <= 0.0f || y1 - y0 <= 0.0f)
            return;
        const float o[3] = {x0 + dir[0] * s0, y0, z0 + dir[1] * s0};
        const float u[3] = {dir[0] * (s1 - s0), 0, dir[1] * (s1 - s0)};
        const float v[3] = {0, y1 - y0, 0};
        g.quad(o, u, v, scale, s0, y0);
    };
    // For a 10 m wall with an opening {4, 6, 2}, this gives full pieces 0-4 and 6-10, and a lintel
    // over 4-6 from 2 m up.
    float at = 0;
    for (const Opening& opening : openings) {
        piece(at, opening.from, 0, height);
        piece(opening.from, opening.to, opening.top, height);
        at = opening.to;
    }
    piece(at, length, 0, height);
}

namespace {

void fillChunk(zv::MeshChunk& c, const Part& part) {
    c.name = part.chunk;
    fillChunkInUnits(c, part.geometry.vertices, part.geometry.indices);
}

} // namespace

void fillChunkInUnits(zv::MeshChunk& c, const std::vector<Vertex>& vertices, const std::vector<std::uint32_t>& indices) {
    std::vector<Vertex> scaled = vertices;
    for (Vertex& v : scaled)
        for (float& p : v.p)
            p = units(p);
    tools::fillChunkArrays(c, scaled, indices);
}

// Writes the mesh and its .rig sidecar naming each chunk's material; the
// mesh carries the name the level stores for it.
zv::Ref<zv::Mesh> writeMesh(const std::string& path, const std::vector<Part>& parts) {
    makeParent(path);
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    bool first = true;
    for (const Part& part : parts) {
        if (part.geometry.indices.empty())
            continue;
        // A new mesh already has one chunk, so the first part that isn't empty fills it and only
        // later ones add more.
        const std::uint32_t index = first ? 0 : mesh->addChunk();
        first = false;
        fillChunk(mesh->chunk(index), part);
    }
    zv::FileWriteStream out(path);
    if (!out.isOpen() || !mesh->write(out) || out.close() != 0) {
        report(false, path);
        return {};
    }
    mesh->setName(path);
    // Cuts five characters, so the path must end in ".mesh".
    const std::string rigPath = path.substr(0, path.size() - 5) + ".rig";
    std::ofstream rig(rigPath);
    for (const Part& part : parts)
        if (!part.geometry.indices.empty())
            rig << "MChunk " << part.chunk << " " << part.material << "\n";
    // A failed sidecar is only reported; the mesh is still returned.
    report(static_cast<bool>(rig), rigPath);
    return mesh;
}

std::vector<Part> hillRoom(int column, int row, float cell, int steps, float (*height)(float, float),
                           const std::string& groundMaterial, const std::string& rockMaterial, int columns,
                           int rows) {
    const float x0 = column * cell, z0 = row * cell;
    Part floor{"ground", groundMaterial, {}};
    Geometry& g = floor.geometry;
    const float step = cell / steps;
    for (int j = 0; j <= steps; ++j)
        for (int i = 0; i <= steps; ++i) {
            const float x = x0 + i * step, z = z0 + j * step;
            Vertex v{};
            v.p[0] = x, v.p[1] = height(x, z), v.p[2] = z;
            // Slopes come from heights 0.25 m to either side, even past the cell's edge, so
            // neighbouring rooms get matching normals along their shared border.
            const float d = 0.25f;
            const float gx = (height(x + d, z) - height(x - d, z)) / (2 * d);
            const float gz = (height(x, z + d) - height(x, z - d)) / (2 * d);
            const float length = std::sqrt(gx * gx + 1 + gz * gz);
            v.n[0] = -gx / length, v.n[1] = 1 / length, v.n[2] = -gz / length;
            const float tl = std::sqrt(1 + gx * gx), bl = std::sqrt(1 + gz * gz);
            v.t[0] = 1 / tl, v.t[1] = gx / tl, v.t[2] = 0;
            v.b[0] = 0, v.b[1] = -gz / bl, v.b[2] = -1 / bl;
            v.uv[0] = x / 4.0f, v.uv[1] = -z / 4.0f;
            g.vertices.push_back(v);
        }
    for (int j = 0; j < steps; ++j)
        for (int i = 0; i < steps; ++i) {
            // b lies one row further in z: with 4 steps, j = 1 and i = 2 give a = 7, b = 12 and
            // triangles 7, 12, 8 and 8, 12, 13, both facing up.
            const auto a = static_cast<std::uint32_t>(j * (steps + 1) + i), b = a + steps + 1;
            for (std::uint32_t k : {a, b, a + 1, a + 1, b, b + 1})
                g.indices.push_back(k);
        }
    Part rocks{"rocks", rockMaterial, {}};
    const float x1 = x0 + cell, z1 = z0 + cell;
    // Each edge is walked in the direction that turns its wall's face into the field.
    if (column == 0)
        wall(rocks.geometry, x0, z1, x0, z0, 6.0f, {}, 4.0f);
    if (column == columns - 1)
        wall(rocks.geometry, x1, z0, x1, z1, 6.0f, {}, 4.0f);
    if (row == 0)
        wall(rocks.geometry, x0, z0, x1, z0, 6.0f, {}, 4.0f);
    if (row == rows - 1)
        wall(rocks.geometry, x1, z1, x0, z1, 6.0f, {}, 4.0f);
    // Top corners end 6 m above the ground; bottom ones sink 1 m below it.
    for (Vertex& v : rocks.geometry.vertices)
        v.p[1] += v.p[1] > 0.5f ? height(v.p[0], v.p[2]) : height(v.p[0], v.p[2]) - 1.0f;
    return {floor, rocks};
}

} // namespace content
