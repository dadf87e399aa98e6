// 100 characters walking for 600 frames at 60 Hz on a generated room mesh (a
// 40 x 40 grid with gentle waves and raised 0.3 steps): the box controller
// moves, timed per frame, beside the same number of convex sweeps per frame
// (one per character) made directly with Bullet against the same mesh. The
// ratio says what the controller's three passes and sliding cost over a
// single sweep.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <vector>

#include "platform/PhysicsSdk.h"

namespace {

constexpr int characters = 100;
constexpr int frames = 600;
constexpr float dt = 1.0f / 60.0f;
constexpr int cells = 40;
constexpr float half = 40.0f;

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
        desc.skinWidth = 0.25f;
        desc.stepOffset = 0.5f;
        walkers.push_back(manager->createController(scene, desc));
    }
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < characters; ++i) {
            const NxVec3 v = walkVelocity(i, frame);
            std::uint32_t flags = 0;
            walkers[i]->move(NxVec3(v.x * dt, v.y, v.z * dt), 0xFFFFFFFFu, 0.25f * dt, flags, 0.25f);
        }
        if (++frame == frames)
            frame = 0;
    }
    state.counters["ms_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                        benchmark::Counter::kInvert);
    NxReleaseControllerManager(manager);
    sdk->release();
}
BENCHMARK(BM_ControllerMoves)->Iterations(frames)->Unit(benchmark::kMillisecond);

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
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < characters; ++i) {
            const NxVec3 v = walkVelocity(i, frame);
            btVector3 motion(v.x * dt, v.y, v.z * dt);
            btCollisionWorld::ClosestConvexResultCallback result(positions[i], positions[i] + motion);
            world.convexSweepTest(&box, btTransform(btMatrix3x3::getIdentity(), positions[i]),
                                  btTransform(btMatrix3x3::getIdentity(), positions[i] + motion), result, 0.0f);
            positions[i] += motion * (result.hasHit() ? result.m_closestHitFraction : 1.0f);
        }
        if (++frame == frames)
            frame = 0;
    }
    benchmark::DoNotOptimize(positions.data());
}
BENCHMARK(BM_DirectBulletSweeps)->Iterations(frames)->Unit(benchmark::kMillisecond);

} // namespace
