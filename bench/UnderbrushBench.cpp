// Underbrush updates against the tests they are made of. A field's update
// visits every patch with a distance and a sphere test (and relaxes nothing
// while no plant bends); the baseline loop makes the same tests over the
// same patches and nothing else. Run interleaved in one run for a finite
// field of 576 cells and an infinite field standing still: the update
// should take at most 1.3 times the loop. An infinite field whose viewer
// steps one cell diagonally re-places 9 patches, each plant dropped by one
// ray cast; the baseline casts as many bare rays at the same ground: at
// most 1.5 times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "anim/Mesh.h"
#include "bench/support/BenchSmoke.h"
#include "bench/support/GroundLevel.h"
#include "core/Random.h"
#include "nature/Underbrush.h"
#include "physics/Raycast.h"
#include "render/ConvexHull.h"

namespace {

bench::GroundLevel& groundLevel() {
    // The rooms' collision group, which the plants look for.
    static bench::GroundLevel level(3);
    return level;
}

// The plant mesh: one triangle, in the mesh cache under its name.
const std::string& plantMesh() {
    static const std::string name = [] {
        zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
        zv::MeshChunk& chunk = mesh->chunk(0);
        chunk.vertexCount = 3;
        chunk.positions = new float[9]{-0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
        chunk.indexCount = 3;
        chunk.indices = new std::uint32_t[3]{0, 1, 2};
        const std::string path = "/tmp/cindervale_bench_plant.mesh";
        zv::FileWriteStream out(path);
        mesh->write(out);
        out.close();
        return path;
    }();
    return name;
}

zv::Ref<zv::Underbrush> finiteField() {
    const float side = benchsmoke::size(400.0f, 40.0f);
    return zv::Underbrush::fromText("bench.ub", "ClumpSize 17 Mesh " + plantMesh() + " { Density 0.05 }",
                                    zv::Matrix4(), side, side);
}

zv::Ref<zv::Underbrush> infiniteField() {
    return zv::Underbrush::fromText("bench.ub", "Infinite Near 40 Far 80 Mesh " + plantMesh() + " { Density 0.05 }",
                                    zv::Matrix4(), 100.0f, 100.0f);
}

zv::frustum viewFrom(float x, float z) {
    zv::Matrix4 projection;
    projection.M[0] = 1.0f, projection.M[5] = 1.0f, projection.M[10] = -1.0f, projection.M[11] = -1.0f;
    projection.M[14] = -0.2f, projection.M[15] = 0.0f;
    zv::Matrix4 view, camera;
    view.M[12] = -x, view.M[14] = -z;
    camera.M[12] = x, camera.M[14] = z;
    zv::frustum planes;
    planes.setFromView(projection, view, &camera);
    return planes;
}

// The update's own tests, alone: each patch's distance from the eye against
// the near and far distances, and its sphere against the view.
void BM_DistanceAndSphereLoop(benchmark::State& state, bool infinite) {
    groundLevel();
    zv::Ref<zv::Underbrush> field = infinite ? infiniteField() : finiteField();
    const zv::frustum view = viewFrom(3.0f, 4.0f);
    field->updateGrid(0.02f, view, false);
    const float nearSq = field->near * field->near, farSq = field->far * field->far;
    const std::vector<zv::Ref<zv::UnderbrushPatch>>& patches = field->patches;
    for (auto _ : state) {
        std::uint32_t shown = 0;
        const zv::Vector4& eye = view.getEye();
        for (const zv::Ref<zv::UnderbrushPatch>& ref : patches) {
            zv::UnderbrushPatch* patch = ref.get();
            const float dx = patch->center.x - eye.x, dz = patch->center.z - eye.z;
            const float k = (dx * dx + dz * dz) * patch->fillFactor;
            patch->lod = farSq <= k ? 2 : k >= nearSq ? 1 : 0;
            patch->visible = patch->lod < 2 && view.intersectsSphere(patch->center, patch->radius);
            shown += patch->visible ? 1 : 0;
        }
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(patches.size()));
}

void BM_UnderbrushUpdate(benchmark::State& state, bool infinite) {
    groundLevel();
    zv::Ref<zv::Underbrush> field = infinite ? infiniteField() : finiteField();
    const zv::frustum view = viewFrom(3.0f, 4.0f);
    field->updateGrid(0.02f, view, false);
    for (auto _ : state) {
        field->updateGrid(0.02f, view, false);
        benchmark::DoNotOptimize(field->anyNearVisible);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(field->patches.size()));
}

// One diagonal step of the viewer each time, back and forth: 9 patches of
// the infinite field re-placed.
void BM_UnderbrushReplace9(benchmark::State& state) {
    groundLevel();
    zv::Ref<zv::Underbrush> field = infiniteField();
    const zv::frustum here = viewFrom(5.0f, 5.0f), there = viewFrom(25.0f, 25.0f);
    field->updateGrid(0.02f, here, false);
    bool away = false;
    for (auto _ : state) {
        away = !away;
        field->updateGrid(0.02f, away ? there : here, false);
        benchmark::DoNotOptimize(field->patches.front()->center);
    }
    state.counters["plants"] = static_cast<double>(9 * field->patches.front()->count);
    state.counters["height"] = field->patches[12]->center.y;
}

// As many bare ray casts down at the ground as the 9 patches hold plants.
void BM_GroundRayCasts(benchmark::State& state) {
    groundLevel();
    zv::Ref<zv::Underbrush> field = infiniteField();
    const std::uint32_t rays = 9 * field->patches.front()->count;
    zv::RandomGenerator random(11);
    for (auto _ : state) {
        float sum = 0.0f;
        for (std::uint32_t i = 0; i < rays; ++i) {
            NxRaycastHit hit;
            const zv::Ray down(zv::Vector4(random.range(-20.0f, 40.0f), 10000.0f, random.range(-20.0f, 40.0f), 1.0f),
                               zv::Vector4(0.0f, -1.0f, 0.0f, 0.0f));
            if (zv::raycastClosestShape(hit, down, 8u, NX_RAYCAST_IMPACT, NX_STATIC_SHAPES))
                sum += hit.worldImpact.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rays"] = rays;
}

BENCHMARK_CAPTURE(BM_UnderbrushUpdate, finite, false)->Apply(benchsmoke::minTime<200>);
BENCHMARK_CAPTURE(BM_DistanceAndSphereLoop, finite, false)->Apply(benchsmoke::minTime<200>);
BENCHMARK_CAPTURE(BM_UnderbrushUpdate, infinite, true)->Apply(benchsmoke::minTime<200>);
BENCHMARK_CAPTURE(BM_DistanceAndSphereLoop, infinite, true)->Apply(benchsmoke::minTime<200>);
BENCHMARK(BM_UnderbrushReplace9)->Apply(benchsmoke::minTime<200>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroundRayCasts)->Apply(benchsmoke::minTime<200>)->Unit(benchmark::kMicrosecond);

} // namespace
