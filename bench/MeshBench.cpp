// Mesh loading and chunk drawing beside their bare floors:
// - loading a 100k-triangle mesh file (index check, bounds, no cache) without
//   and with GPU buffers, beside one fread of the same bytes into freshly
//   mapped memory of the same size: the load puts its arrays in new memory,
//   and every first touch of a page is a fault, so the floor must pay those
//   faults too. The fread into a block the C library has already paged in
//   is kept as a reference only (it pays no faults);
// - loading a small mesh without a rig sidecar, the common case of props;
// - 10,000 buffer draws of a 12-triangle chunk per frame through
//   zv::drawVertexArrays in a batch, beside a bare loop of the same
//   glDrawElements calls on the same buffers. Each frame ends with glFinish.
//   The GL half runs in a hidden SDL2 window (the offscreen driver without a
//   display) and is skipped when no context can be made.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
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
#include "scene/VertexArrays.h"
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

// Page faults taken so far by the process: each benchmark reports its faults
// per iteration, the memory condition it ran in.
long pageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

struct FaultCounter {
    benchmark::State& state;
    long start = pageFaults();
    ~FaultCounter() {
        state.counters["faults"] = double(pageFaults() - start) / double(std::max<std::int64_t>(1, state.iterations()));
    }
};

// Gives the memory the C library holds free back to the system (outside the
// timing), so that the next load's arrays are fresh pages as in a game's
// first load of a mesh.
void freshHeap(benchmark::State& state) {
    state.PauseTiming();
    ::malloc_trim(0);
    state.ResumeTiming();
}

void BM_LoadMeshFile(benchmark::State& state) {
    const std::string& path = grid().path;
    FaultCounter faults{state};
    for (auto _ : state) {
        freshHeap(state);
        zv::Ref<zv::Mesh> mesh = zv::Mesh::load(path, false, false);
        benchmark::DoNotOptimize(mesh.get());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadMeshFile)->Unit(benchmark::kMillisecond);

// The same load into memory the C library kept from the previous load (no
// page faults once warm); to compare with the warm-block fread.
void BM_LoadMeshFileWarmHeap(benchmark::State& state) {
    const std::string& path = grid().path;
    zv::Mesh::load(path, false, false);
    FaultCounter faults{state};
    for (auto _ : state) {
        zv::Ref<zv::Mesh> mesh = zv::Mesh::load(path, false, false);
        benchmark::DoNotOptimize(mesh.get());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadMeshFileWarmHeap)->Unit(benchmark::kMillisecond);

// The floor: the same bytes read with fread into memory mapped fresh for each
// load (and unmapped after, as the mesh's arrays are freed).
void BM_FreadMeshFileFreshMemory(benchmark::State& state) {
    const std::string& path = grid().path;
    const std::size_t size = std::filesystem::file_size(path);
    FaultCounter faults{state};
    for (auto _ : state) {
        void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            return;
        }
        std::FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(block, 1, size, f));
        std::fclose(f);
        benchmark::DoNotOptimize(block);
        ::munmap(block, size);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(size));
}
BENCHMARK(BM_FreadMeshFileFreshMemory)->Unit(benchmark::kMillisecond);

// Reference only, not a floor: fread into a block the C library has already
// paged in (no page faults at all).
void BM_FreadMeshFileWarmBlock(benchmark::State& state) {
    const std::string& path = grid().path;
    const std::size_t size = std::filesystem::file_size(path);
    FaultCounter faults{state};
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes(size);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, size, f));
        std::fclose(f);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(size));
}
BENCHMARK(BM_FreadMeshFileWarmBlock)->Unit(benchmark::kMillisecond);

// A small prop: a 24-vertex box in a model folder, with no rig sidecar beside
// it, loaded the way the game does (through the cache, emptied each time).
struct SmallMeshFile {
    std::string path;
    SmallMeshFile() {
        const std::filesystem::path folder = grid().folder / "base/models/props/crates";
        std::filesystem::create_directories(folder);
        zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
        zv::MeshChunk& c = mesh->chunk(0);
        c.name = "box";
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
        path = "base/models/props/crates/box.mesh";
        zv::FileWriteStream stream(path);
        mesh->write(stream);
    }
};

void BM_LoadSmallMeshNoSidecar(benchmark::State& state) {
    static SmallMeshFile file;
    for (auto _ : state) {
        zv::Ref<zv::Mesh> mesh = zv::Mesh::load(file.path, false, true);
        benchmark::DoNotOptimize(mesh.get());
        zv::Mesh::clearCache();
    }
}
BENCHMARK(BM_LoadSmallMeshNoSidecar)->Unit(benchmark::kMicrosecond);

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

// The load as the game does it: through the cache (emptied each time) and
// with the GPU buffers made.
void BM_LoadMeshFileWithBuffers(benchmark::State& state) {
    DrawScene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL context with vertex buffer objects");
        return;
    }
    const std::string& path = grid().path;
    FaultCounter faults{state};
    for (auto _ : state) {
        freshHeap(state);
        zv::Ref<zv::Mesh> mesh = zv::Mesh::load(path, true, true);
        benchmark::DoNotOptimize(mesh.get());
        zv::Mesh::clearCache();
        mesh = zv::Ref<zv::Mesh>();
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadMeshFileWithBuffers)->Unit(benchmark::kMillisecond);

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
