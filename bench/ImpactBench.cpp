// One bullet hit on a body standing in a room: the impact table's lookup,
// the 13-unit ray for the wall behind, the triangle query about the point
// it found and the blood splat laid there (zv::pmaterial::handleBulletHit),
// beside the same ray and triangle query alone on the same scene. The room
// is a static triangle mesh 40 x 10 x 40 in cells of 2 x 2 (2,400
// triangles), as level rooms are cooked; the shots cycle through the cell
// centres of one wall, so every query finds the two triangles of one cell
// and the splat is laid. Run both interleaved:
//
//     bench_ImpactBench --benchmark_enable_random_interleaving=true --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <vector>

#include "character/DamageInfo.h"
#include "core/Settings.h"
#include "effects/Impacts.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "effects/Squib.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycast.h"
#include "render/RenderGlobals.h"

namespace pm = zv::pmaterial;

namespace {

constexpr float roomHalf = 20.0f;
constexpr float roomHeight = 10.0f;
constexpr float cell = 2.0f;

// A box room seen from inside: floor, ceiling and four walls in 2 x 2 cells.
void roomMesh(NxTriangleMeshDesc& room) {
    auto quadGrid = [&room](zv::Vector4 origin, zv::Vector4 u, zv::Vector4 v, int nu, int nv) {
        const auto base = static_cast<std::uint32_t>(room.points.size() / 3);
        for (int j = 0; j <= nv; ++j)
            for (int i = 0; i <= nu; ++i) {
                const zv::Vector4 p = origin + u * (cell * static_cast<float>(i)) + v * (cell * static_cast<float>(j));
                room.points.insert(room.points.end(), {p.x, p.y, p.z});
            }
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                const std::uint32_t a = base + static_cast<std::uint32_t>(j * (nu + 1) + i), b = a + 1,
                                    c = a + static_cast<std::uint32_t>(nu + 1), d = c + 1;
                room.triangles.insert(room.triangles.end(), {a, b, d, a, d, c});
            }
    };
    const int across = static_cast<int>(2.0f * roomHalf / cell), up = static_cast<int>(roomHeight / cell);
    const zv::Vector4 x(1, 0, 0, 0), y(0, 1, 0, 0), z(0, 0, 1, 0);
    quadGrid(zv::Vector4(-roomHalf, 0, -roomHalf, 1), x, z, across, across);
    quadGrid(zv::Vector4(-roomHalf, roomHeight, -roomHalf, 1), x, z, across, across);
    quadGrid(zv::Vector4(-roomHalf, 0, -roomHalf, 1), x, y, across, up);
    quadGrid(zv::Vector4(-roomHalf, 0, roomHalf, 1), x, y, across, up);
    quadGrid(zv::Vector4(-roomHalf, 0, -roomHalf, 1), z, y, across, up);
    quadGrid(zv::Vector4(roomHalf, 0, -roomHalf, 1), z, y, across, up);
}

struct Scene {
    Scene() {
        zv::physxOptions.threaded = false;
        zv::initPhysics();
        NxTriangleMeshDesc room;
        roomMesh(room);
        std::vector<std::uint8_t> bytes;
        NxCookTriangleMesh(room, bytes);
        NxTriangleMeshShapeDesc shape;
        shape.meshData = zv::physicsSdk()->createTriangleMesh(bytes.data(), bytes.size());
        shape.group = 1;
        NxActorDesc actor;
        actor.shapes = {&shape};
        zv::physicsScene()->createActor(actor);
        // A squib with neither effect nor sound: the hit's cost is the table,
        // the ray, the query and the splat.
        pm::impactTable[pm::Flesh][0][0] = zv::Squib::create(zv::Ref<zv::PEffect>(), zv::Ref<zv::SoundPool>());
        blood = zv::PSystem::parse("Count 64 FlatSprite Size 1 GenerationRate -1", "bloodsplat.part", false);
        blood->activate();
        pm::decalSystems[pm::decalBlood] = blood;
        zv::setCameraPosition(zv::Vector4(0, 2, 0, 1));
        // Cell centres of the +z wall, away from the floor and ceiling.
        for (float wx = -roomHalf + 3.0f; wx < roomHalf - 2.0f; wx += cell)
            for (float wy = 3.0f; wy < roomHeight - 2.0f; wy += cell)
                targets.emplace_back(wx, wy, roomHalf - 10.0f, 1.0f);
    }
    ~Scene() {
        pm::freeImpacts();
        zv::shutdownPhysics();
    }
    // The next shot: from a body 10 units before the wall, straight at it.
    const zv::Vector4& next() {
        next_ = (next_ + 1) % targets.size();
        if (blood->alive == blood->Count)
            blood->reset();
        return targets[next_];
    }

    zv::Ref<zv::PSystem> blood;
    std::vector<zv::Vector4> targets;
    std::size_t next_ = 0;
};

Scene& scene() {
    static Scene s;
    return s;
}

const zv::Vector4 along(0, 0, 1, 0);

void BM_BulletHitWithSplat(benchmark::State& state) {
    Scene& s = scene();
    zv::DamageInfo damage;
    std::uint32_t laid = 0;
    for (auto _ : state) {
        const zv::Vector4& at = s.next();
        const std::uint32_t before = s.blood->alive;
        pm::handleBulletHit(damage, zv::Ref<zv::Object>(), pm::Flesh, along, at, zv::Vector4(0, 0, -1, 0), false);
        laid += s.blood->alive > before ? 1 : 0;
    }
    state.counters["laid"] = benchmark::Counter(laid, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BulletHitWithSplat)->Unit(benchmark::kMicrosecond);

void BM_RayAndTriangleQueryAlone(benchmark::State& state) {
    Scene& s = scene();
    std::uint32_t found = 0;
    for (auto _ : state) {
        const zv::Vector4& at = s.next();
        NxRaycastHit hit;
        if (zv::raycastClosestShapeWithin(hit, zv::Ray(at, along), 13.0f, 0x8A,
                                          NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL,
                                          NX_STATIC_SHAPES) &&
            hit.shape) {
            NxBounds3 box;
            box.min = NxVec3(hit.worldImpact.x - 0.5f, hit.worldImpact.y - 0.5f, hit.worldImpact.z - 0.5f);
            box.max = NxVec3(hit.worldImpact.x + 0.5f, hit.worldImpact.y + 0.5f, hit.worldImpact.z + 0.5f);
            pm::NvxIndexReporter reporter;
            hit.shape->overlapAABBTriangles(box, reporter);
            found += reporter.count;
            benchmark::DoNotOptimize(reporter.count);
        }
    }
    state.counters["triangles"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RayAndTriangleQueryAlone)->Unit(benchmark::kMicrosecond);

} // namespace
