// Building every projected decal of a generated level once it has loaded:
// four rooms of rolling ground (50,000 triangles in all), 300 decals and
// three road chains of five nodes. Beside it the bare loop the build is made
// of: every decal's room triangles taken into its box's frame and tested
// against the box (zv::triangleBoxOverlap), with nothing kept; and the
// tangent step alone over the built buffers (its weld by position is the
// build's one ordered map). Run interleaved:
//
//     bench_DecalBench --benchmark_enable_random_interleaving=true --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "core/Random.h"
#include "effects/DecalGeometry.h"
#include "effects/ProjectionDecalObject.h"
#include "support/BenchSmoke.h"
#include "world/Level.h"
#include "world/RoomObject.h"

namespace {

float groundHeight(float x, float z) {
    return 1.5f * std::sin(x * 0.21f) * std::cos(z * 0.17f) + 0.4f * std::sin(x * 0.9f + z * 0.7f);
}

// A room of ground from (x0, z0), n x n quads of the given size.
zv::Ref<zv::Mesh> groundMesh(float x0, float z0, int n, float size) {
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::MeshChunk& chunk = mesh->chunk(0);
    const auto side = static_cast<std::uint32_t>(n + 1);
    chunk.vertexCount = side * side;
    chunk.positions = new float[3 * chunk.vertexCount];
    chunk.normals = new float[3 * chunk.vertexCount];
    for (std::uint32_t j = 0; j < side; ++j)
        for (std::uint32_t i = 0; i < side; ++i) {
            const std::uint32_t v = j * side + i;
            const float x = x0 + static_cast<float>(i) * size, z = z0 + static_cast<float>(j) * size;
            chunk.positions[3 * v] = x, chunk.positions[3 * v + 1] = groundHeight(x, z), chunk.positions[3 * v + 2] = z;
            chunk.normals[3 * v] = 0, chunk.normals[3 * v + 1] = 1, chunk.normals[3 * v + 2] = 0;
        }
    chunk.indexCount = static_cast<std::uint32_t>(6 * n * n);
    chunk.indices = new std::uint32_t[chunk.indexCount];
    std::uint32_t k = 0;
    for (std::uint32_t j = 0; j + 1 < side; ++j)
        for (std::uint32_t i = 0; i + 1 < side; ++i) {
            const std::uint32_t a = j * side + i, b = a + side;
            for (std::uint32_t c : {a, b, a + 1, a + 1, b, b + 1})
                chunk.indices[k++] = c;
        }
    mesh->computeBounds();
    return mesh;
}

struct Scene {
    Scene() {
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        const float roomSize = 40.0f;
        // 4 x 2 x 79^2 = 49,928 triangles.
        const int quads = benchsmoke::size(79, 8);
        for (int r = 0; r < 4; ++r) {
            zv::Ref<zv::Mesh> mesh = groundMesh(float(r % 2) * roomSize, float(r / 2) * roomSize, quads,
                                                roomSize / static_cast<float>(quads));
            zv::Ref<zv::Room> record(new zv::Room);
            record->meshInstance = zv::MeshInstance::create(mesh, {});
            zv::Ref<zv::RoomObject> room(new zv::RoomObject);
            room->setHandle(room);
            room->setRoom(record);
            room->boundsMin = mesh->getBoundsMin();
            room->boundsMax = mesh->getBoundsMax();
            room->addToLevel();
        }
        zv::RandomGenerator random;
        random.state = 4242;
        const int decalCount = benchsmoke::size(300, 6);
        for (int i = 0; i < decalCount; ++i) {
            const float x = random.range(2.0f, 78.0f), z = random.range(2.0f, 78.0f);
            decals.push_back(place("decal" + std::to_string(i), x, z, {4, 10, 4}));
        }
        for (int c = 0; c < 3; ++c)
            for (int n = 0; n < 5; ++n) {
                const std::string name = "road" + std::to_string(c) + "_" + std::to_string(n);
                zv::ProjectionDecalObject* node =
                    place(name, 10.0f + 14.0f * float(n), 15.0f + 25.0f * float(c) + 4.0f * std::sin(float(n)), {3, 10, 3});
                node->mChain = true;
                if (n < 4)
                    node->setNext("road" + std::to_string(c) + "_" + std::to_string(n + 1));
                if (n > 0)
                    node->setPrev("road" + std::to_string(c) + "_" + std::to_string(n - 1));
                decals.push_back(node);
            }
    }
    ~Scene() {
        zv::unloadLevel(false);
        level.release();
    }
    zv::ProjectionDecalObject* place(const std::string& name, float x, float z, const zv::Vector3& scale) {
        zv::Ref<zv::ProjectionDecalObject> decal(new zv::ProjectionDecalObject);
        // No material: the build loads none, so no file is asked for.
        decal->load("");
        decal->setName(name);
        decal->setPosition(zv::Vector4(x, groundHeight(x, z), z, 1.0f));
        decal->setScale(scale);
        decal->setHandle(decal);
        decal->addToLevel();
        return decal.get();
    }

    zv::Ref<zv::Level> level;
    std::vector<zv::ProjectionDecalObject*> decals;
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_BuildEveryDecal(benchmark::State& state) {
    Scene& s = scene();
    std::size_t vertices = 0;
    for (auto _ : state) {
        for (zv::ProjectionDecalObject* decal : s.decals) {
            zv::DecalGeometry buffer;
            decal->buildGeometry(buffer);
            decal->buildMesh(buffer);
            vertices += buffer.vertexCount();
        }
    }
    state.counters["vertices"] = benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BuildEveryDecal)->Unit(benchmark::kMillisecond)->Apply(benchsmoke::minTime<2000>);

// The build's gathering without anything kept: the same rooms, the same
// boxes, every vertex into the box's frame and every triangle tested.
void BM_BareOverlapLoop(benchmark::State& state) {
    Scene& s = scene();
    std::size_t hits = 0;
    std::vector<zv::Vector4> local;
    for (auto _ : state) {
        for (zv::ProjectionDecalObject* decal : s.decals) {
            if (decal->mChain)
                continue;
            const zv::Vector3 sc = decal->getScale();
            const zv::Vector3 hi(sc.x / 2, sc.y / 2, sc.z / 2), lo(-hi.x, -hi.y, -hi.z);
            const float reach = std::sqrt(sc.x * sc.x + sc.y * sc.y + sc.z * sc.z) / 2;
            zv::Matrix4 toLocal = decal->getTransform();
            toLocal.inverse();
            const zv::Vector4 p = decal->getPosition();
            for (const zv::Ref<zv::RoomObject>& room : s.level->rooms) {
                if (p.x < room->boundsMin.x - reach || p.y < room->boundsMin.y - reach ||
                    p.z < room->boundsMin.z - reach || p.x > room->boundsMax.x + reach ||
                    p.y > room->boundsMax.y + reach || p.z > room->boundsMax.z + reach)
                    continue;
                const zv::MeshChunk& chunk = room->getRoom()->meshInstance->getHighMesh()->chunk(0);
                local.resize(chunk.vertexCount);
                for (std::uint32_t i = 0; i < chunk.vertexCount; ++i)
                    local[i] = zv::Vector4::transformed(
                        toLocal, zv::Vector4(chunk.positions[3 * i], chunk.positions[3 * i + 1], chunk.positions[3 * i + 2], 1));
                for (std::uint32_t t = 0; t + 2 < chunk.indexCount; t += 3) {
                    const zv::Vector4 &a = local[chunk.indices[t]], &b = local[chunk.indices[t + 1]],
                                      &c = local[chunk.indices[t + 2]];
                    hits += zv::triangleBoxOverlap(lo, hi, {a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z});
                }
            }
        }
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_BareOverlapLoop)->Unit(benchmark::kMillisecond)->Apply(benchsmoke::minTime<2000>);

// The tangent step (the weld by position and the frames) alone, over copies
// of every decal's buffer as the build has it just before that step.
void BM_TangentStepOfTheBuild(benchmark::State& state) {
    Scene& s = scene();
    static std::vector<zv::DecalGeometry> built;
    if (built.empty())
        for (zv::ProjectionDecalObject* decal : s.decals) {
            built.emplace_back();
            decal->buildGeometry(built.back());
        }
    std::vector<zv::DecalGeometry> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = built;
        state.ResumeTiming();
        for (zv::DecalGeometry& buffer : work)
            zv::ProjectionDecalObject::computeTangents(buffer);
    }
}
BENCHMARK(BM_TangentStepOfTheBuild)->Unit(benchmark::kMillisecond)->Apply(benchsmoke::minTime<2000>);

} // namespace
