// Collision mesh cooking against its cache file.
//
// A 70,000-vertex mesh (a 264 x 264 grid of gently rolling terrain in four
// chunks whose seams repeat their vertices, as chunks in mesh files do) is
// cooked: welded, described, cooked into bytes and written to its cache
// file. Reading the cache back (file, size check, bytes) is shown for
// reference, but the game never stops there: the "Made" pair times the
// whole path the game takes to a usable shape, cookTriangleMesh against a
// loadTriangleMesh that finds the cache, both ending with the physics layer
// building its collision tree from the bytes. That pair is the figure that
// says what the cache saves.
//
// Welding compares each vertex only with those in the neighbouring weld-
// sized cells, so its time per vertex stays flat from 10k to 160k vertices;
// the pairwise weld the rule describes is shown at 10k for scale.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "anim/Mesh.h"
#include "bench/support/BenchSmoke.h"
#include "core/Stream.h"
#include "physics/MeshCooking.h"

namespace {

const std::uint32_t gridCells = benchsmoke::size<std::uint32_t>(264, 32);
constexpr std::uint32_t chunkCount = 4;

float height(float x, float z) {
    return 2.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f);
}

// Rows of the grid split into chunks; each chunk repeats the row of vertices
// it shares with the previous one.
zv::Ref<zv::Mesh> terrainMesh(const std::string& name) {
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    mesh->setName(name);
    std::uint32_t rowsPerChunk = gridCells / chunkCount;
    for (std::uint32_t c = 0; c < chunkCount; ++c) {
        zv::MeshChunk& chunk = c == 0 ? mesh->chunk(0) : mesh->chunk(mesh->addChunk());
        std::uint32_t firstRow = c * rowsPerChunk;
        std::uint32_t rows = c + 1 == chunkCount ? gridCells - firstRow : rowsPerChunk;
        std::uint32_t columns = gridCells + 1;
        chunk.vertexCount = (rows + 1) * columns;
        chunk.positions = new float[3 * static_cast<std::size_t>(chunk.vertexCount)];
        for (std::uint32_t r = 0; r <= rows; ++r)
            for (std::uint32_t x = 0; x < columns; ++x) {
                float* p = chunk.positions + 3 * static_cast<std::size_t>(r * columns + x);
                p[0] = static_cast<float>(x) * 0.5f;
                p[2] = static_cast<float>(firstRow + r) * 0.5f;
                p[1] = height(p[0], p[2]);
            }
        chunk.indexCount = 6 * rows * gridCells;
        chunk.indices = new std::uint32_t[chunk.indexCount];
        std::uint32_t* out = chunk.indices;
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t x = 0; x < gridCells; ++x) {
                std::uint32_t a = r * columns + x, b = a + 1, d = a + columns, e = d + 1;
                for (std::uint32_t i : {a, d, b, b, d, e})
                    *out++ = i;
            }
    }
    return mesh;
}

struct Scratch {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "cindervale-cooking-bench";
    Scratch() { std::filesystem::create_directories(folder); }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string mesh() const { return (folder / "terrain.mesh").string(); }
    std::string cache() const { return (folder / "terrain.pmsh").string(); }
};

NxPhysicsSDK& sdk() {
    static NxPhysicsSDK* made = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr);
    return *made;
}

// Weld, describe, cook to bytes, write the cache file.
void BM_CookTriangleMesh70k(benchmark::State& state) {
    Scratch scratch;
    zv::Ref<zv::Mesh> mesh = terrainMesh(scratch.mesh());
    state.counters["vertices"] = static_cast<double>(mesh->vertexCount());
    std::size_t bytes = 0;
    for (auto _ : state) {
        zv::TriangleMeshCooking cooking;
        zv::describeTriangleMesh(*mesh, false, cooking);
        std::vector<std::uint8_t> cooked;
        NxCookTriangleMesh(cooking.soup, cooked);
        zv::NvxMemoryWriteBuffer buffer;
        buffer.storeBuffer(cooked.data(), cooked.size());
        buffer.writeToFile(scratch.cache());
        bytes = buffer.size();
        state.counters["welded"] = static_cast<double>(cooking.soup.points.size() / 3);
    }
    state.counters["cacheBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CookTriangleMesh70k)->Unit(benchmark::kMillisecond);

// The weld and description alone (the first part of the cook).
void BM_DescribeTriangleMesh70k(benchmark::State& state) {
    Scratch scratch;
    zv::Ref<zv::Mesh> mesh = terrainMesh(scratch.mesh());
    for (auto _ : state) {
        zv::TriangleMeshCooking cooking;
        zv::describeTriangleMesh(*mesh, false, cooking);
        benchmark::DoNotOptimize(cooking.soup.points.data());
    }
}
BENCHMARK(BM_DescribeTriangleMesh70k)->Unit(benchmark::kMillisecond);

// Open the cache, check its size, read its bytes.
void BM_ReadTriangleMeshCache70k(benchmark::State& state) {
    Scratch scratch;
    zv::Ref<zv::Mesh> mesh = terrainMesh(scratch.mesh());
    NxTriangleMeshShapeDesc desc;
    zv::cookTriangleMesh(desc, *mesh, sdk(), false);
    sdk().releaseTriangleMesh(*desc.meshData);
    for (auto _ : state) {
        zv::FileReadStream file;
        file.open(scratch.cache());
        zv::NvxFileReadBuffer cached(file);
        benchmark::DoNotOptimize(cached.remaining());
        if (!cached.isValid())
            state.SkipWithError("cache not valid");
    }
}
BENCHMARK(BM_ReadTriangleMeshCache70k)->Unit(benchmark::kMillisecond);

// The whole paths, collision tree included: cookTriangleMesh against a
// loadTriangleMesh that finds the cache.
void BM_CookTriangleMeshMade70k(benchmark::State& state) {
    Scratch scratch;
    zv::Ref<zv::Mesh> mesh = terrainMesh(scratch.mesh());
    for (auto _ : state) {
        NxTriangleMeshShapeDesc desc;
        zv::cookTriangleMesh(desc, *mesh, sdk(), false);
        sdk().releaseTriangleMesh(*desc.meshData);
    }
}
BENCHMARK(BM_CookTriangleMeshMade70k)->Unit(benchmark::kMillisecond);

void BM_LoadTriangleMeshMade70k(benchmark::State& state) {
    Scratch scratch;
    zv::Ref<zv::Mesh> mesh = terrainMesh(scratch.mesh());
    NxTriangleMeshShapeDesc first;
    zv::cookTriangleMesh(first, *mesh, sdk(), false);
    sdk().releaseTriangleMesh(*first.meshData);
    // A load that missed the cache would cook and write it again.
    std::string cache;
    std::error_code unread;
    const auto written = zv::physicsMeshCachePath(mesh->getFileName(), cache)
                             ? std::filesystem::last_write_time(cache, unread)
                             : std::filesystem::file_time_type();
    for (auto _ : state) {
        NxTriangleMeshShapeDesc desc;
        if (!zv::loadTriangleMesh(desc, *mesh, sdk(), false) || !desc.meshData) {
            state.SkipWithError("no shape was made");
            break;
        }
        sdk().releaseTriangleMesh(*desc.meshData);
    }
    if (cache.empty() || std::filesystem::last_write_time(cache, unread) != written)
        state.SkipWithError("the load did not come from the cache");
}
BENCHMARK(BM_LoadTriangleMeshMade70k)->Unit(benchmark::kMillisecond);

// Points of a jittered grid, every one repeated once nearby (within the
// weld distance), shuffled: half of them weld.
std::vector<float> weldCloud(std::uint32_t count) {
    std::mt19937 random(26);
    std::uniform_real_distribution<float> jitter(-0.002f, 0.002f);
    std::uint32_t side = static_cast<std::uint32_t>(std::ceil(std::sqrt(count / 2.0)));
    std::vector<float> points;
    points.reserve(3 * static_cast<std::size_t>(count));
    for (std::uint32_t i = 0; points.size() < 3 * static_cast<std::size_t>(count); ++i) {
        float x = static_cast<float>(i % side) * 0.1f, z = static_cast<float>(i / side) * 0.1f;
        float y = height(x, z);
        points.insert(points.end(), {x, y, z});
        if (points.size() < 3 * static_cast<std::size_t>(count))
            points.insert(points.end(), {x + jitter(random), y + jitter(random), z + jitter(random)});
    }
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::vector<float> shuffled(points.size());
    for (std::uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            shuffled[3 * i + k] = points[3 * order[i] + k];
    return shuffled;
}

void BM_Weld(benchmark::State& state) {
    std::uint32_t count = static_cast<std::uint32_t>(state.range(0));
    std::vector<float> points = weldCloud(count);
    zv::WeldedVertices welded;
    for (auto _ : state)
        zv::weldVertices(points.data(), count, welded);
    state.counters["welded"] = welded.count();
    state.counters["nsPerVertex"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_Weld)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

// Every unclaimed vertex against every later one.
void BM_WeldPairwise(benchmark::State& state) {
    std::uint32_t count = static_cast<std::uint32_t>(state.range(0));
    std::vector<float> p = weldCloud(count);
    std::vector<std::uint32_t> remap;
    for (auto _ : state) {
        remap.assign(count, ~0u);
        std::uint32_t next = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (remap[i] != ~0u)
                continue;
            remap[i] = next;
            for (std::uint32_t j = i + 1; j < count; ++j) {
                float dx = p[3 * j] - p[3 * i], dy = p[3 * j + 1] - p[3 * i + 1], dz = p[3 * j + 2] - p[3 * i + 2];
                if (dx * dx + dy * dy + dz * dz < 0.0001f)
                    remap[j] = next;
            }
            ++next;
        }
        benchmark::DoNotOptimize(remap.data());
    }
}
BENCHMARK(BM_WeldPairwise)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
