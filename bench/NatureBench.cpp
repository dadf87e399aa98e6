// Grass fills against the ray casts they are made of. A field's fill drops
// every blade of a patch onto the ground with one ray cast against the room's
// ground mesh, then generates and colours it; the baseline casts the same
// number of rays at the same ground mesh and nothing else. Run interleaved
// in one run, at the default density (750 blades a patch) and at a far view
// distance (12,000): the fill should take at most 1.5 times its casts. A
// refill of all 25 patches at the defaults (after a jump) should fit in one
// 60 Hz frame, 16.7 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/Random.h"
#include "nature/Grass.h"
#include "render/ConvexHull.h"
#include "render/RenderGlobals.h"
#include "bench/support/GroundLevel.h"

namespace {

using bench::groundHalf;
using bench::GroundLevel;

GroundLevel& groundLevel() {
    static GroundLevel level;
    return level;
}

zv::Ref<zv::Grass> field(bool far) {
    zv::Ref<zv::Grass> grass = zv::Grass::fromText("bench.grass", far ? "VisibleDistance 400" : "");
    grass->build(-groundHalf, groundHalf, -groundHalf, groundHalf);
    return grass;
}

void BM_GrassFill(benchmark::State& state) {
    GroundLevel& ground = groundLevel();
    (void)ground;
    zv::Ref<zv::Grass> grass = field(state.range(0) == 12000);
    zv::GrassPatch& patch = *grass->pool[0];
    for (auto _ : state) {
        grass->fillPatch(patch, zv::Vector4(100.0f, 0.0f, -50.0f, 0.0f));
        benchmark::DoNotOptimize(patch.center);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * patch.bladeCount());
    // The blades stand on the ground (within its 3 units of relief), not
    // 1000 above it.
    state.counters["height"] = patch.center.y;
}

void BM_GroundRayCasts(benchmark::State& state) {
    GroundLevel& ground = groundLevel();
    const auto count = static_cast<std::uint32_t>(state.range(0));
    const float half = count == 12000 ? 100.0f : 25.0f;
    zv::RandomGenerator random(7);
    for (auto _ : state) {
        float sum = 0.0f;
        for (std::uint32_t i = 0; i < count; ++i) {
            const float x = 100.0f + random.range(-half, half), z = -50.0f + random.range(-half, half);
            NxRay ray{{x, 1000.0f, z}, {0.0f, -1.0f, 0.0f}};
            NxRaycastHit hit;
            if (ground.ground->raycast(ray, 3.4028235e38f, NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL, hit, true))
                sum += hit.worldImpact.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}

// Every patch returned and refilled in one update, as after a jump.
void BM_GrassRefill25(benchmark::State& state) {
    groundLevel();
    zv::Ref<zv::Grass> grass = field(false);
    const zv::convexHull everything;
    float x = 0.0f;
    for (auto _ : state) {
        x = x > 500.0f ? -500.0f : x + 200.0f;
        zv::setCameraPosition(zv::Vector4(x, 0.0f, 0.0f, 1.0f));
        grass->update(everything);
    }
    state.counters["patches"] = static_cast<double>(grass->placedCount());
}

BENCHMARK(BM_GrassFill)->Arg(750)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroundRayCasts)->Arg(750)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrassFill)->Arg(12000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroundRayCasts)->Arg(12000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrassRefill25)->Unit(benchmark::kMillisecond);

} // namespace
