// Writes the sample meshes with the engine's own mesh writer:
//
//     mesh_fixtures <base folder>      (normally data/base)
//
// into <base>/meshes/samples/: crate.mesh (a one-unit box standing on the
// origin), floor.mesh (a 16 x 16 floor tile at height 0, its texture
// repeated 8 times) and sphere.mesh (radius 0.5, centred one half above the
// origin), each with a .rig sidecar giving it a sample material from
// base/texturelib/samples/. Every chunk has positions, normals, one set of
// texture coordinates and a tangent frame for the normal-mapped materials.
//
// Units are metres, y is up.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "core/Stream.h"
#include "tools/ChunkArrays.h"

namespace {

constexpr float pi = 3.14159265f;

using Vertex = tools::MeshVertex;

struct Geometry {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;

    // A quad from the corner o along the edges u and v (counter-clockwise
    // seen from the side the normal points to), its texture repeated.
    void quad(const float o[3], const float u[3], const float v[3], const float n[3], float repeat) {
        const auto first = static_cast<std::uint32_t>(vertices.size());
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            Vertex x{};
            for (int a = 0; a < 3; ++a) {
                x.p[a] = o[a] + c[0] * u[a] + c[1] * v[a];
                x.n[a] = n[a];
            }
            const float lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            const float lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            for (int a = 0; a < 3; ++a) {
                x.t[a] = u[a] / lu;
                x.b[a] = v[a] / lv;
            }
            x.uv[0] = c[0] * repeat;
            x.uv[1] = c[1] * repeat;
            vertices.push_back(x);
        }
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            indices.push_back(first + i);
    }
};

Geometry crate() {
    Geometry g;
    // Each face: corner, u edge, v edge, normal; u x v = normal.
    const float faces[6][4][3] = {
        {{0.5f, 0, 0.5f}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {{-0.5f, 0, -0.5f}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {{-0.5f, 0, 0.5f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0.5f, 0, -0.5f}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{-0.5f, 1, 0.5f}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{-0.5f, 0, -0.5f}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    };
    for (const auto& f : faces)
        g.quad(f[0], f[1], f[2], f[3], 1.0f);
    return g;
}

Geometry floorTile() {
    Geometry g;
    const float o[3] = {-8, 0, 8}, u[3] = {16, 0, 0}, v[3] = {0, 0, -16}, n[3] = {0, 1, 0};
    g.quad(o, u, v, n, 8.0f);
    return g;
}

Geometry sphere() {
    Geometry g;
    constexpr int slices = 32, stacks = 16;
    constexpr float radius = 0.5f;
    for (int j = 0; j <= stacks; ++j) {
        const float theta = pi * float(j) / stacks; // from the top
        for (int i = 0; i <= slices; ++i) {
            const float phi = 2 * pi * float(i) / slices;
            Vertex x{};
            x.n[0] = std::sin(theta) * std::cos(phi);
            x.n[1] = std::cos(theta);
            x.n[2] = -std::sin(theta) * std::sin(phi);
            for (int a = 0; a < 3; ++a)
                x.p[a] = radius * x.n[a];
            x.p[1] += radius;
            // u runs around the equator, v from the bottom up.
            x.uv[0] = 2.0f * float(i) / slices;
            x.uv[1] = 1.0f - float(j) / stacks;
            x.t[0] = -std::sin(phi);
            x.t[1] = 0;
            x.t[2] = -std::cos(phi);
            // b = n x t points up the sphere.
            x.b[0] = x.n[1] * x.t[2] - x.n[2] * x.t[1];
            x.b[1] = x.n[2] * x.t[0] - x.n[0] * x.t[2];
            x.b[2] = x.n[0] * x.t[1] - x.n[1] * x.t[0];
            g.vertices.push_back(x);
        }
    }
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            const std::uint32_t a = j * (slices + 1) + i, b = a + slices + 1;
            for (std::uint32_t k : {a, b, a + 1, a + 1, b, b + 1})
                g.indices.push_back(k);
        }
    return g;
}

bool writeMesh(const std::filesystem::path& folder, const std::string& name, const std::string& chunkName,
               const Geometry& g, const std::string& material) {
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::MeshChunk& c = mesh->chunk(0);
    c.name = chunkName;
    tools::fillChunkArrays(c, g.vertices, g.indices);

    const std::string path = (folder / (name + ".mesh")).string();
    zv::FileWriteStream out(path);
    if (!out.isOpen() || !mesh->write(out) || out.close() != 0) {
        std::fprintf(stderr, "mesh_fixtures: cannot write %s\n", path.c_str());
        return false;
    }
    std::ofstream rig(folder / (name + ".rig"));
    rig << "MChunk " << chunkName << " " << material << "\n";
    if (!rig) {
        std::fprintf(stderr, "mesh_fixtures: cannot write the sidecar of %s\n", path.c_str());
        return false;
    }
    std::printf("%s: %u vertices, %u triangles\n", path.c_str(), c.vertexCount, c.indexCount / 3);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mesh_fixtures <base folder>\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "meshes" / "samples";
    std::filesystem::create_directories(folder);
    bool ok = writeMesh(folder, "crate", "crate", crate(), "base/texturelib/samples/crate.mat");
    ok = writeMesh(folder, "floor", "floor", floorTile(), "base/texturelib/samples/metal_plate.mat") && ok;
    ok = writeMesh(folder, "sphere", "sphere", sphere(), "base/texturelib/samples/glass.mat") && ok;
    return ok ? 0 : 1;
}
