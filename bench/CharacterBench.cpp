// 100 characters walking for 600 frames at 60 Hz on a generated room mesh (a
// 40 x 40 grid with gentle waves and raised 0.3 steps): the box controller
// moves, timed per frame, beside an equal-work baseline made directly with
// Bullet against the same mesh: per character and frame the same box swept
// the controller's three passes (up by the step offset, sideways by the
// wanted motion, down by the fall plus the lift), each probed one skin
// further and stopped a skin short of a hit, so that every sweep starts out
// of contact as the controller's do. The ratio says what the controller's
// sliding, reporting and bookkeeping cost over the bare sweeps; the
// "moved" counters (average distance a character moves per frame) show that
// both do the same walk.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/support/BenchSmoke.h"
#include "platform/PhysicsSdk.h"

namespace {

constexpr int characters = 100;
constexpr int frames = 600;
constexpr float dt = 1.0f / 60.0f;
constexpr int cells = 40;
constexpr float half = 40.0f;
constexpr float skin = 0.25f;
constexpr float stepOffset = 0.5f;

float heightAt(int x, int z) {
    float h = 0.4f * std::sin(x * 0.3f) * std::cos(z * 0.25f);
    if ((x / 4 + z / 4) % 3 == 0)
        h += 0.3f;
    return h;
}

void roomMesh(std::vector<float>& points, std::vector<std::uint32_t>& triangles) {
    const float cell = 2.0f * half / cells;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            points.insert(points.end(), {-half + x * cell, heightAt(x, z), -half + z * cell});
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            std::uint32_t a = static_cast<std::uint32_t>(z * (cells + 1) + x);
            std::uint32_t b = a + 1, c = a + cells + 1, d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
}

NxVec3 walkVelocity(int i, int frame) {
    const float a = 0.01f * frame + i;
    return NxVec3(4.0f * std::cos(a), -32.15f * dt, 4.0f * std::sin(a));
}

void BM_ControllerMoves(benchmark::State& state) {
    std::vector<float> points;
    std::vector<std::uint32_t> triangles;
    roomMesh(points, triangles);
    NxTriangleMeshDesc soup;
    soup.points = points;
    soup.triangles = triangles;
    std::vector<std::uint8_t> cooked;
    NxCookTriangleMesh(soup, cooked);
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr);
    NxSceneDesc sceneDesc;
    NxScene* scene = sdk->createScene(sceneDesc);
    NxTriangleMesh* mesh = sdk->createTriangleMesh(cooked.data(), cooked.size());
    NxTriangleMeshShapeDesc floorShape;
    floorShape.meshData = mesh;
    NxActorDesc floorDesc;
    floorDesc.shapes.push_back(&floorShape);
    scene->createActor(floorDesc);
    NxControllerManager* manager = NxCreateControllerManager(nullptr);
    std::vector<NxBoxController*> walkers;
    for (int i = 0; i < characters; ++i) {
        NxBoxControllerDesc desc;
        desc.position = {-30.0 + 6.0 * (i % 10), 3.0, -30.0 + 6.0 * (i / 10)};
        desc.extents = NxVec3(0.5f, 1.0f, 0.5f);
        desc.slopeLimit = 0.5f;
        desc.skinWidth = skin;
        desc.stepOffset = stepOffset;
        walkers.push_back(manager->createController(scene, desc));
    }
    int frame = 0;
    double moved = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < characters; ++i) {
            const NxVec3 v = walkVelocity(i, frame);
            const NxExtendedVec3 before = walkers[i]->getPosition();
            std::uint32_t flags = 0;
            walkers[i]->move(NxVec3(v.x * dt, v.y, v.z * dt), 0xFFFFFFFFu, 0.25f * dt, flags, 0.25f);
            const NxExtendedVec3& after = walkers[i]->getPosition();
            moved += std::sqrt((after.x - before.x) * (after.x - before.x) + (after.y - before.y) * (after.y - before.y) +
                               (after.z - before.z) * (after.z - before.z));
        }
        if (++frame == frames)
            frame = 0;
    }
    state.counters["moved"] = moved / (static_cast<double>(state.iterations()) * characters);
    state.counters["ms_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                        benchmark::Counter::kInvert);
    NxReleaseControllerManager(manager);
    sdk->release();
}
BENCHMARK(BM_ControllerMoves)->Apply(benchsmoke::iterations<frames>)->Unit(benchmark::kMillisecond);

void BM_DirectBulletSweeps(benchmark::State& state) {
    std::vector<float> points;
    std::vector<std::uint32_t> triangles;
    roomMesh(points, triangles);
    std::vector<int> indices(triangles.begin(), triangles.end());
    btTriangleIndexVertexArray array(static_cast<int>(triangles.size() / 3), indices.data(), 3 * sizeof(int),
                                     static_cast<int>(points.size() / 3), points.data(), 3 * sizeof(float));
    btBvhTriangleMeshShape meshShape(&array, true);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btCollisionObject floor;
    floor.setCollisionShape(&meshShape);
    world.addCollisionObject(&floor);
    btBoxShape box(btVector3(0.5f, 1.0f, 0.5f));
    box.setMargin(0.0f);
    std::vector<btVector3> positions;
    for (int i = 0; i < characters; ++i)
        positions.emplace_back(-30.0f + 6.0f * (i % 10), 3.0f, -30.0f + 6.0f * (i / 10));
    // One pass: probed a skin further than the motion, stopped a skin short
    // of what it hits.
    auto sweep = [&](btVector3& p, const btVector3& motion) {
        const float len = motion.length();
        if (len <= 1e-6f)
            return;
        const btVector3 dir = motion / len;
        const btVector3 to = p + dir * (len + skin);
        btCollisionWorld::ClosestConvexResultCallback result(p, to);
        world.convexSweepTest(&box, btTransform(btMatrix3x3::getIdentity(), p),
                              btTransform(btMatrix3x3::getIdentity(), to), result, 0.0f);
        const float travel = result.hasHit() ? std::max(0.0f, result.m_closestHitFraction * (len + skin) - skin) : len;
        p += dir * travel;
    };
    int frame = 0;
    double moved = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < characters; ++i) {
            const NxVec3 v = walkVelocity(i, frame);
            btVector3& p = positions[i];
            const btVector3 start = p;
            sweep(p, btVector3(0.0f, stepOffset, 0.0f));
            const float lifted = p.y() - start.y();
            sweep(p, btVector3(v.x * dt, 0.0f, v.z * dt));
            sweep(p, btVector3(0.0f, v.y - lifted, 0.0f));
            moved += (p - start).length();
        }
        if (++frame == frames)
            frame = 0;
    }
    benchmark::DoNotOptimize(positions.data());
    state.counters["moved"] = moved / (static_cast<double>(state.iterations()) * characters);
}
BENCHMARK(BM_DirectBulletSweeps)->Apply(benchsmoke::iterations<frames>)->Unit(benchmark::kMillisecond);

} // namespace
