// One explosive going off among 500 level objects (the blast's damage and
// push for every object in reach, 40 shrapnel traces, the rattle and noise
// steps), beside its parts without the explosive: the same 40 bullet traces
// plus one distance pass over the same 500 objects, on the same scene; and
// the blast alone, which shows where the difference lies. The
// objects are 1-unit crates on a floor in a 25 x 20 grid two units apart,
// the explosive in the middle with radius 30. Run both interleaved:
//
//     bench_ExplosionBench --benchmark_enable_random_interleaving=true --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "anim/Mesh.h"
#include "bench/support/BenchSmoke.h"
#include "character/DamageInfo.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "effects/ExplosionBlast.h"
#include "physics/PhysicsNodeDesc.h"
#include "physics/PhysicsWorld.h"
#include "render/RenderGlobals.h"
#include "tools/NoWindow.h"
#include "weapon/BulletTrace.h"
#include "weapon/ExplosiveObject.h"
#include "world/Level.h"
#include "world/MeshObject.h"
#include "world/World.h"

namespace {

constexpr float blastRadius = 30.0f;

// A closed cube of half size h, one chunk.
bool writeCube(const std::string& path, float h) {
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::MeshChunk& chunk = mesh->chunk(0);
    chunk.name = "box";
    static const std::uint32_t faces[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                          2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    chunk.vertexCount = 8;
    chunk.positions = new float[24];
    for (int i = 0; i < 8; ++i) {
        chunk.positions[3 * i] = i & 1 ? h : -h;
        chunk.positions[3 * i + 1] = i & 2 ? h : -h;
        chunk.positions[3 * i + 2] = i & 4 ? h : -h;
    }
    chunk.indexCount = 36;
    chunk.indices = new std::uint32_t[36];
    std::copy(std::begin(faces), std::end(faces), chunk.indices);
    mesh->computeBounds();
    zv::FileWriteStream out(path);
    return out.isOpen() && mesh->write(out) && out.close() == 0;
}

struct Scene {
    // No window: meshes stay on the CPU and materials are plain.
    tools::NoWindow noWindow;

    Scene() {
        folder = std::filesystem::temp_directory_path() / "cindervale-explosion-bench";
        std::filesystem::create_directories(folder);
        const std::string crateMesh = (folder / "crate.mesh").string();
        const std::string bombMesh = (folder / "bomb.mesh").string();
        writeCube(crateMesh, 0.5f);
        writeCube(bombMesh, 0.1f);
        zv::physxOptions.threaded = false;
        zv::initPhysics();
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        zv::setCameraPosition(zv::Vector4(0, 2, 0, 1));
        // The floor under everything.
        NxBoxShapeDesc floor;
        floor.dimensions = NxVec3(100.0f, 0.5f, 100.0f);
        floor.group = 3;
        NxActorDesc floorActor;
        floorActor.shapes.push_back(&floor);
        floorActor.globalPose.t = NxVec3(0.0f, -0.5f, 0.0f);
        zv::createActor(floorActor);
        const int across = benchsmoke::size(25, 5), deep = benchsmoke::size(20, 4);
        for (int i = 0; i < across; ++i)
            for (int j = 0; j < deep; ++j) {
                zv::PhysicsNodeDesc desc(1);
                desc.setDensity(100.0f);
                zv::Matrix4 at;
                at.M[12] = 2.0f * static_cast<float>(i - across / 2);
                at.M[13] = 0.5f;
                at.M[14] = 2.0f * static_cast<float>(j - deep / 2) + 1.0f;
                desc.setGlobalPose(at);
                zv::Ref<zv::MeshObject> crate = zv::MeshObject::create(crateMesh, zv::meshShapeBox, desc);
                if (crate.isValid()) {
                    crate->addToLevel();
                    crates.push_back(crate);
                }
            }
        zv::GrenadeDesc bombDesc;
        bombDesc.mesh = bombMesh;
        bombDesc.shape = zv::meshShapeBox;
        bombDesc.radius = blastRadius;
        bombDesc.damage = 200.0f;
        bomb = zv::ExplosiveObject::create(bombDesc, zv::Vector4());
        bomb->addToLevel();
        bomb->setPosition(zv::Vector4(0.0f, 0.5f, 0.0f, 1.0f));
    }
    ~Scene() {
        bomb.deleteObject();
        for (zv::Ref<zv::MeshObject>& crate : crates)
            crate.deleteObject();
        zv::unloadLevel(false);
        zv::shutdownPhysics();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    zv::Ref<zv::Level> level;
    std::vector<zv::Ref<zv::MeshObject>> crates;
    zv::Ref<zv::ExplosiveObject> bomb;
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_Explosion(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        s.bomb->getDamageRecord().amount = 200.0f;
        s.bomb->explode();
    }
    state.counters["objects"] = static_cast<double>(s.crates.size());
}
BENCHMARK(BM_Explosion)->Unit(benchmark::kMicrosecond)->Apply(benchsmoke::minTime<500>);

// The shrapnel's traces and a distance test of every level object, as the
// blast makes it, without the explosive.
void BM_TracesAndDistancePass(benchmark::State& state) {
    Scene& s = scene();
    const zv::Vector4 centre = s.bomb->getPosition();
    const zv::Vector4 origin = centre + zv::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    for (auto _ : state) {
        zv::DamageInfo splinter;
        splinter.direction = zv::Vector4(0.0f, 0.0f, 100.0f, 0.0f);
        splinter.shrapnelFlag = 1;
        for (int i = 0; i < zv::shrapnelCount; ++i) {
            splinter.amount = 50.0f + 100.0f * zv::globalRandom.nextFloat();
            const zv::Vector4 direction =
                zv::Random::pointInBox(zv::Vector4(-1, 0, -1, 0), zv::Vector4(1, 0.5f, 1, 0)).normalized();
            zv::traceBullet(zv::Ray(origin, direction), splinter, zv::shrapnelRange, zv::shrapnelExcludedGroups, true);
        }
        int inReach = 0;
        for (std::uint32_t i = 0; i < s.level->allObjects.count; ++i) {
            const zv::Object* object = s.level->allObjects[i].get();
            if (object && (object->centre - centre).length() - object->radius < blastRadius)
                ++inReach;
        }
        benchmark::DoNotOptimize(inReach);
    }
}
BENCHMARK(BM_TracesAndDistancePass)->Unit(benchmark::kMicrosecond)->Apply(benchsmoke::minTime<500>);

// The blast's damage and push of every object in reach, nothing else.
void BM_BlastAlone(benchmark::State& state) {
    Scene& s = scene();
    const zv::Vector4 centre = s.bomb->getPosition();
    for (auto _ : state) {
        zv::DamageInfo damage;
        damage.amount = 200.0f;
        zv::ExplosionBlast(centre, blastRadius, damage, false, 0.5f, false);
    }
}
BENCHMARK(BM_BlastAlone)->Unit(benchmark::kMicrosecond)->Apply(benchsmoke::minTime<500>);

} // namespace
