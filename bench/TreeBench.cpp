// Trees against the arithmetic they are made of, registered interleaved.
// The per-frame step of 1,000 trees (level of detail and billboard slot by
// the distance to a moving camera), as the game takes it (one pass over the
// model's stand, every tree asking for its step in view), against a loop
// with the same distance and square root per tree: at most 2 times. Leaf openness at a point against
// as many bare sphere tests (point outside, centre ahead, ray within the
// radius): at most 1.3 times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/Random.h"
#include "nature/TreeModel.h"
#include "nature/TreeObject.h"
#include "nature/TreeStand.h"
#include "nature/TreeWind.h"
#include "support/BenchSmoke.h"

namespace {

// 1,000 trees of one model scattered over 600 x 600, the model's distances
// those of a 20-unit trunk.
struct Stand {
    Stand() {
        model = zv::Ref<zv::TreeModel>(new zv::TreeModel);
        model->setLodCounts(3, 2, 3);
        model->setLodDistances(75.0f, 220.0f);
        float views[64] = {}, corners[12] = {5, 30, 0, -5, 30, 0, -5, 0, 0, 5, 0, 0};
        model->setBillboardViews(views, corners);
        zv::RandomGenerator random(11);
        for (int i = 0; i < benchsmoke::size(1000, 10); ++i) {
            zv::Ref<zv::KitTreeInstance> tree(new zv::KitTreeInstance);
            tree->setModel(model);
            zv::Matrix4 at;
            at.setIdentity();
            at.M[12] = random.range(-300.0f, 300.0f);
            at.M[14] = random.range(-300.0f, 300.0f);
            tree->setTransform(at);
            // In view from now on, as a tree object that keeps its view asks.
            tree->requestStep(true);
            trees.push_back(tree);
        }
    }
    zv::Ref<zv::TreeModel> model;
    std::vector<zv::Ref<zv::KitTreeInstance>> trees;
};

Stand& stand() {
    static Stand s;
    return s;
}

// The camera walks back and forth along x.
zv::Matrix4 cameraAt(int frame) {
    zv::Matrix4 camera;
    camera.setIdentity();
    camera.M[12] = static_cast<float>(frame % 200) - 100.0f;
    return camera;
}

// As the game steps its trees: one pass over the model's stand.
void BM_TreeUpdate(benchmark::State& state) {
    Stand& s = stand();
    int frame = 0;
    for (auto _ : state) {
        zv::setTreeCameraPosition(cameraAt(frame++));
        zv::stepTreeStands(false);
        benchmark::DoNotOptimize(s.model->activeBillboards());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.trees.size()));
}

// Each tree stepped on its own, for comparison.
void BM_TreeUpdateOneByOne(benchmark::State& state) {
    Stand& s = stand();
    int frame = 0;
    for (auto _ : state) {
        zv::setTreeCameraPosition(cameraAt(frame++));
        for (const zv::Ref<zv::KitTreeInstance>& tree : s.trees)
            tree->update(true, false);
        benchmark::DoNotOptimize(s.model->activeBillboards());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.trees.size()));
}

void BM_TreeDistances(benchmark::State& state) {
    Stand& s = stand();
    int frame = 0;
    for (auto _ : state) {
        const zv::Matrix4 camera = cameraAt(frame++);
        float sum = 0.0f;
        for (const zv::Ref<zv::KitTreeInstance>& tree : s.trees) {
            const float* m = tree->matrix.M;
            const float dx = m[12] - camera.M[12], dy = m[13] - camera.M[13], dz = m[14] - camera.M[14];
            sum += std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.trees.size()));
}

std::vector<zv::LeafSphere> crown() {
    std::vector<zv::LeafSphere> spheres;
    zv::RandomGenerator random(5);
    for (int i = 0; i < 100; ++i)
        spheres.push_back({{random.range(-5.0f, 5.0f), random.range(5.0f, 15.0f), random.range(-5.0f, 5.0f)}, 1.0f,
                           random.range(0.5f, 1.2f)});
    return spheres;
}

const zv::Vector4 samplePoint(0.5f, 9.0f, -0.5f, 1.0f);

void BM_LeafOpenness(benchmark::State& state) {
    const std::vector<zv::LeafSphere> spheres = crown();
    for (auto _ : state)
        benchmark::DoNotOptimize(zv::sampleLeafOpenness(spheres.data(), spheres.size(), samplePoint));
}

// The sphere tests as written out for each direction and sphere, stopping at
// the first that blocks, over the same directions.
void BM_BareSphereTests(benchmark::State& state) {
    const std::vector<zv::LeafSphere> spheres = crown();
    std::vector<float> directions;
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j)
            for (int k = 0; k < 11; ++k) {
                const float x = -1.0f + 0.2f * i, y = -1.0f + 0.2f * j, z = -1.0f + 0.2f * k;
                const float length = std::sqrt(x * x + y * y + z * z);
                const float inverse = length > 1e-6f ? 1.0f / length : 0.0f;
                directions.insert(directions.end(), {x * inverse, y * inverse, z * inverse});
            }
    const zv::Vector4 p = samplePoint;
    for (auto _ : state) {
        int open = 0;
        for (std::size_t d = 0; d < directions.size(); d += 3) {
            bool blocked = false;
            for (const zv::LeafSphere& s : spheres) {
                const float cx = s.centre[0] - p.x, cy = s.centre[1] - p.y, cz = s.centre[2] - p.z;
                const float r2 = s.radius * s.radius;
                if (cx * cx + cy * cy + cz * cz < r2)
                    continue;
                const float t = cx * directions[d] + cy * directions[d + 1] + cz * directions[d + 2];
                if (t < 0.0f)
                    continue;
                const float ex = cx - t * directions[d], ey = cy - t * directions[d + 1],
                            ez = cz - t * directions[d + 2];
                if (ex * ex + ey * ey + ez * ez <= r2) {
                    blocked = true;
                    break;
                }
            }
            open += blocked ? 0 : 1;
        }
        benchmark::DoNotOptimize(open);
    }
}

BENCHMARK(BM_TreeUpdate)->Apply(benchsmoke::minTime<300>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeUpdateOneByOne)->Apply(benchsmoke::minTime<300>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeDistances)->Apply(benchsmoke::minTime<300>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeafOpenness)->Apply(benchsmoke::minTime<300>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSphereTests)->Apply(benchsmoke::minTime<300>)->Unit(benchmark::kMicrosecond);

} // namespace
