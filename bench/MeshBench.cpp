// Mesh loading and chunk drawing beside their bare floors:
// - loading a 100k-triangle mesh file (no cache, no buffers) beside one
//   fread of the same bytes;
// - 10,000 buffer draws of a 12-triangle chunk per frame through
//   zv::drawVertexArrays in a batch, beside a bare loop of the same
//   glDrawElements calls on the same buffers. Each frame ends with glFinish.
//   The GL half runs in a hidden SDL2 window (the offscreen driver without a
//   display) and is skipped when no context can be made.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "anim/MeshBuffer.h"
#include "core/Stream.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/scene/VertexArrays.h"
#include "tests/support/GLTestContext.h"

namespace {

// A grid of 224 x 224 quads (100,352 triangles) with normals, one
// coordinate set and tangents, written once into a scratch folder that also
// holds a plain default material.
struct GridFile {
    std::filesystem::path folder;
    std::string path;
    GridFile() {
        folder = std::filesystem::temp_directory_path() / "cindervale-meshbench";
        std::filesystem::create_directories(folder / "base/texturelib");
        std::ofstream(folder / "base/texturelib/default_mtl.mat") << "MadeOf Wood\n";
        std::filesystem::current_path(folder);
        constexpr std::uint32_t n = 224, side = n + 1;
        zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
        zv::MeshChunk& c = mesh->chunk(0);
        c.name = "grid";
        c.vertexCount = side * side;
        c.positions = new float[c.vertexCount * 3];
        c.normals = new float[c.vertexCount * 3];
        c.tangents = new float[c.vertexCount * 3];
        c.tangentWidth = 3;
        c.texCoordSetCount = 1;
        c.texCoordSets = new zv::TexCoordSet[1];
        c.texCoordSets[0] = {new float[c.vertexCount * 2], 2};
        for (std::uint32_t z = 0; z < side; ++z)
            for (std::uint32_t x = 0; x < side; ++x) {
                const std::uint32_t v = z * side + x;
                const float p[3] = {float(x), 0.0f, float(z)}, up[3] = {0, 1, 0}, t[3] = {1, 0, 0};
                for (int a = 0; a < 3; ++a) {
                    c.positions[v * 3 + a] = p[a];
                    c.normals[v * 3 + a] = up[a];
                    c.tangents[v * 3 + a] = t[a];
                }
                c.texCoordSets[0].data[v * 2] = float(x) / n;
                c.texCoordSets[0].data[v * 2 + 1] = float(z) / n;
            }
        c.indexCount = n * n * 6;
        c.indices = new std::uint32_t[c.indexCount];
        std::uint32_t* out = c.indices;
        for (std::uint32_t z = 0; z < n; ++z)
            for (std::uint32_t x = 0; x < n; ++x) {
                const std::uint32_t a = z * side + x, b = a + side;
                for (std::uint32_t k : {a, b, a + 1, a + 1, b, b + 1})
                    *out++ = k;
            }
        path = (folder / "grid.mesh").string();
        zv::FileWriteStream stream(path);
        mesh->write(stream);
    }
};

GridFile& grid() {
    static GridFile file;
    return file;
}

void BM_LoadMeshFile(benchmark::State& state) {
    const std::string& path = grid().path;
    for (auto _ : state) {
        zv::Ref<zv::Mesh> mesh = zv::Mesh::load(path, false, false);
        benchmark::DoNotOptimize(mesh.get());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadMeshFile)->Unit(benchmark::kMillisecond);

void BM_FreadMeshFile(benchmark::State& state) {
    const std::string& path = grid().path;
    const std::size_t size = std::filesystem::file_size(path);
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes(size);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, size, f));
        std::fclose(f);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(size));
}
BENCHMARK(BM_FreadMeshFile)->Unit(benchmark::kMillisecond);

// ---- Drawing ----

constexpr int drawsPerFrame = 10000;

struct DrawScene {
    zv::test::GLTestContext context{64, 64};
    zv::Ref<zv::Mesh> mesh;
    bool ready = false;
    DrawScene() {
        if (!context.ok() || !zv::hasVertexBufferObjects())
            return;
        // A small box: 24 vertices, 12 triangles, positions and normals.
        mesh = zv::Mesh::createSingleChunk();
        zv::MeshChunk& c = mesh->chunk(0);
        c.vertexCount = 24;
        c.positions = new float[72];
        c.normals = new float[72];
        for (int i = 0; i < 72; ++i) {
            c.positions[i] = (i * 7 % 5) * 0.1f - 0.2f;
            c.normals[i] = i % 3 == 1 ? 1.0f : 0.0f;
        }
        c.indexCount = 36;
        c.indices = new std::uint32_t[36];
        for (std::uint32_t i = 0; i < 36; ++i)
            c.indices[i] = (i * 5) % 24;
        mesh->createBuffers(true);
        ready = c.buffer.isValid();
        glViewport(0, 0, 64, 64);
    }
};

DrawScene& scene() {
    static DrawScene s;
    return s;
}

void BM_DrawChunks(benchmark::State& state) {
    DrawScene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL context with vertex buffer objects");
        return;
    }
    const zv::MeshChunk& chunk = s.mesh->chunk(0);
    for (auto _ : state) {
        zv::beginVertexArrays();
        for (int i = 0; i < drawsPerFrame; ++i)
            zv::drawVertexArrays(chunk, zv::vertexPositions | zv::vertexNormals, GL_TRIANGLES, true);
        zv::endVertexArrays();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * drawsPerFrame);
}
BENCHMARK(BM_DrawChunks)->Unit(benchmark::kMillisecond);

void BM_BareDrawElements(benchmark::State& state) {
    DrawScene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL context with vertex buffer objects");
        return;
    }
    const zv::MeshBuffer& b = *s.mesh->chunk(0).buffer;
    for (auto _ : state) {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, b.vertexBuffer);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, b.indexBuffer);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, GLsizei(b.stride), nullptr);
        glNormalPointer(GL_FLOAT, GLsizei(b.stride),
                        reinterpret_cast<const void*>(std::intptr_t(b.normalOffset)));
        for (int i = 0; i < drawsPerFrame; ++i)
            glDrawElements(GL_TRIANGLES, GLsizei(b.indexCount), b.indexType, nullptr);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * drawsPerFrame);
}
BENCHMARK(BM_BareDrawElements)->Unit(benchmark::kMillisecond);

} // namespace
