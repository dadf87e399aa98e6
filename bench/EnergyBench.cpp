// The face melting gun's blast (its aiming ray, then 500 burning traces of
// 20 around the hit point) beside 500 plain zv::traceBullet calls on the same
// rays, in the same scene: a static room of 2,000 triangles with 200 boxes on
// its floor, the gun in the middle looking at one of them. Both forms start
// from the same seed, so the traces fly the same ways. Also the beam's
// vertices: the three tubes of a frame and the motion-blur pass's one,
// 1,200 vertices each, made into a sink that only sums them (the GL calls
// are left out). Run interleaved:
//
//     bench_EnergyBench --benchmark_enable_random_interleaving=true --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "bench/TraceRoom.h"
#include "character/DamageInfo.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycast.h"
#include "support/BenchSmoke.h"
#include "weapon/BulletTrace.h"
#include "weapon/FaceMeltingGun.h"
#include "world/Level.h"

namespace {

constexpr float roomHalf = 40.0f;
constexpr float wallHeight = 10.0f;
constexpr std::uint32_t seed = 1919u;

struct Scene {
    Scene() {
        zv::physxOptions.threaded = false;
        zv::initPhysics();
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        benchroom::addTraceRoom(roomHalf, wallHeight);
        benchroom::addCrateRings(benchsmoke::size(200, 10), 6.0f, 3.0f);
        // The gun at the middle, at eye height, looking down at the floor
        // 12 ahead. There is no GL here: the gun is made away from the
        // game's files (no model, pictures or sounds), which the blast does
        // not use.
        const std::filesystem::path home = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        gun.reset(new zv::FaceMeltingGun);
        std::filesystem::current_path(home);
        gun->bloom = 0.0f;
        zv::Matrix4 placement;
        placement.rotateAboutAxis(-8.0f, 0);
        placement.M[13] = 1.7f;
        gun->setTransform(placement);
        // The blast's centre and rays, as the blast makes them.
        NxRaycastHit hit;
        const zv::Matrix4 m = gun->getFireTransform();
        zv::raycastClosestShapeNormalizing(hit, zv::Ray(zv::Vector4(m.M[12], m.M[13], m.M[14], 1.0f),
                                                        zv::Vector4(-m.M[8], -m.M[9], -m.M[10], 0.0f)),
                                           0x816BAu, 0x17u, NX_ALL_SHAPES);
        centre = zv::Vector4(hit.worldImpact.x, hit.worldImpact.y + 2.0f, hit.worldImpact.z, 0.0f);
        zv::globalRandom.state = seed;
        for (int i = 0; i < 500; ++i) {
            zv::Vector4 d = zv::globalRandom.rangeVector(zv::Vector4(-1.0f, -0.25f, -1.0f, 0.0f),
                                                         zv::Vector4(1.0f, 0.25f, 1.0f, 0.0f));
            d.w = 0.0f;
            d.normalize();
            directions.push_back(d);
        }
    }
    ~Scene() {
        gun.reset();
        zv::setCurrentLevel(zv::Ref<zv::Level>());
        zv::shutdownPhysics();
    }
    zv::Ref<zv::Level> level;
    zv::Ref<zv::FaceMeltingGun> gun;
    zv::Vector4 centre;
    std::vector<zv::Vector4> directions;
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_InfernoBlast(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        zv::globalRandom.state = seed;
        benchmark::DoNotOptimize(s.gun->infernoBlast());
    }
}
BENCHMARK(BM_InfernoBlast)->Unit(benchmark::kMicrosecond)->Apply(benchsmoke::minTime<200>);

void BM_FiveHundredTraces(benchmark::State& state) {
    Scene& s = scene();
    zv::DamageInfo damage;
    for (auto _ : state) {
        damage.amount = 40.0f;
        damage.fromPlayer = 1;
        for (const zv::Vector4& d : s.directions) {
            damage.type = 11;
            zv::traceBullet(zv::Ray(s.centre, d), damage, 20.0f, 0, false);
        }
    }
    benchmark::DoNotOptimize(damage.hitPoint);
}
BENCHMARK(BM_FiveHundredTraces)->Unit(benchmark::kMicrosecond)->Apply(benchsmoke::minTime<200>);

struct SumSink : zv::NodeVertexSink {
    void vertex(const zv::Vector4& colour, float u, float v, const zv::Vector4& position) override {
        sum += colour.w + u + v + position.x + position.z;
    }
    float sum = 0.0f;
};

void BM_BeamVertices(benchmark::State& state) {
    zv::MeltingBeamNode node;
    node.intensity = 1.0f;
    node.aimAmount = 0.3f;
    SumSink sink;
    for (auto _ : state) {
        zv::MeltingBeamNode::Tube tubes[3];
        node.beamTubes(tubes);
        for (const auto& tube : tubes)
            zv::MeltingBeamNode::emitTube(sink, tube);
        zv::MeltingBeamNode::emitTube(sink, node.velocityTube());
    }
    benchmark::DoNotOptimize(sink.sum);
}
BENCHMARK(BM_BeamVertices)->Unit(benchmark::kMicrosecond)->Apply(benchsmoke::minTime<200>);

} // namespace
