#include "tools/content/Geometry.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "core/Stream.h"
#include "tools/ChunkArrays.h"
#include "tools/content/ContentWriters.h"

namespace content {

void wall(Geometry& g, float x0, float z0, float x1, float z1, float height, std::vector<Opening> openings,
          float scale) {
    const float length = std::hypot(x1 - x0, z1 - z0);
    const float dir[2] = {(x1 - x0) / length, (z1 - z0) / length};
    std::sort(openings.begin(), openings.end(),
              [](const Opening& a, const Opening& b) { return a.from < b.from; });
    auto piece = [&](float s0, float s1, float y0, float y1) {
        if (s1 - s0 <= 0.0f || y1 - y0 <= 0.0f)
            return;
        const float o[3] = {x0 + dir[0] * s0, y0, z0 + dir[1] * s0};
        const float u[3] = {dir[0] * (s1 - s0), 0, dir[1] * (s1 - s0)};
        const float v[3] = {0, y1 - y0, 0};
        g.quad(o, u, v, scale, s0, y0);
    };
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
    const Geometry& g = part.geometry;
    c.name = part.chunk;
    tools::fillChunkArrays(c, g.vertices, g.indices);
}

} // namespace

// Writes the mesh and its .rig sidecar naming each chunk's material; the
// mesh carries the name the level stores for it.
zv::Ref<zv::Mesh> writeMesh(const std::string& path, const std::vector<Part>& parts) {
    makeParent(path);
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    bool first = true;
    for (const Part& part : parts) {
        if (part.geometry.indices.empty())
            continue;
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
    const std::string rigPath = path.substr(0, path.size() - 5) + ".rig";
    std::ofstream rig(rigPath);
    for (const Part& part : parts)
        if (!part.geometry.indices.empty())
            rig << "MChunk " << part.chunk << " " << part.material << "\n";
    report(static_cast<bool>(rig), rigPath);
    return mesh;
}

} // namespace content
