// One bullet traced through a level-sized scene (zv::traceBullet: groups,
// the elevation factor, the solid and the water cast, the record filled and
// the notice to the brains), beside the same two casts made raw through the
// physics layer. The scene: a static room mesh of 2,000 triangles (a floor
// and four walls in cells), a pond in the water group, and 200 boxes
// standing on the floor. The shots fan out from the middle at several
// heights, so some hit boxes, some the walls and some cross the water.
// Unlimited range, no drop: both forms make exactly a solid and a water cast.
// Run both interleaved:
//
//     bench_BulletTraceBench --benchmark_enable_random_interleaving=true --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/TraceRoom.h"
#include "character/DamageInfo.h"
#include "core/Settings.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycast.h"
#include "weapon/BulletTrace.h"

namespace {

constexpr float roomHalf = 50.0f;
constexpr float wallHeight = 10.0f;

struct Scene {
    Scene() {
        zv::physxOptions.threaded = false;
        zv::initPhysics();
        benchroom::addTraceRoom(roomHalf, wallHeight);

        NxBoxShapeDesc pond;
        pond.dimensions = NxVec3(15.0f, 0.5f, 15.0f);
        pond.group = 6;
        pond.materialIndex = 5;
        NxActorDesc pondActor;
        pondActor.shapes = {&pond};
        pondActor.globalPose.t = NxVec3(20.0f, 0.5f, 20.0f);
        zv::createActor(pondActor);

        // 200 boxes on a ring of rings around the middle.
        benchroom::addCrateRings();
        for (int i = 0; i < 64; ++i) {
            const float angle = static_cast<float>(i) * 0.39f;
            const float drop = -0.02f * static_cast<float>(i % 5);
            zv::Vector4 d(std::cos(angle), drop, std::sin(angle), 0.0f);
            d.normalize();
            rays.emplace_back(zv::Vector4(0.0f, 0.6f + 0.5f * static_cast<float>(i % 3), 0.0f, 1.0f), d);
        }
    }
    ~Scene() { zv::shutdownPhysics(); }
    const zv::Ray& next() {
        at = (at + 1) % rays.size();
        return rays[at];
    }
    std::vector<zv::Ray> rays;
    std::size_t at = 0;
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_TraceBullet(benchmark::State& state) {
    Scene& s = scene();
    zv::DamageInfo damage;
    damage.direction = zv::Vector4(0, 0, 10, 0);
    std::uint32_t hits = 0;
    for (auto _ : state) {
        damage.hitShape = nullptr;
        zv::traceBullet(s.next(), damage, 0.0f, 0, false);
        hits += damage.hitShape ? 1 : 0;
    }
    state.counters["hits"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TraceBullet)->Unit(benchmark::kMicrosecond);

void BM_RawSolidAndWaterCasts(benchmark::State& state) {
    Scene& s = scene();
    std::uint32_t hits = 0;
    for (auto _ : state) {
        const zv::Ray& ray = s.next();
        NxRaycastHit solid, water;
        const bool hit = zv::raycastClosestShapeWithin(solid, ray, zv::unlimitedBulletRange, zv::bulletGroups, 211u,
                                                       NX_ALL_SHAPES);
        zv::raycastClosestShapeWithin(water, ray, zv::unlimitedBulletRange, zv::waterGroups, 83u, NX_STATIC_SHAPES);
        hits += hit ? 1 : 0;
        benchmark::DoNotOptimize(water.distance);
    }
    state.counters["hits"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RawSolidAndWaterCasts)->Unit(benchmark::kMicrosecond);

} // namespace
