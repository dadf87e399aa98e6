// One shot of the player's eight-pellet gun with auto-aim (the fire matrix,
// the aim over the level's 200 characters, eight bullets with their spread
// and damage, the discharge) beside eight plain zv::traceBullet calls on the
// same rays, in the same scene: a static room of 2,000 triangles, a pond and
// 200 boxes standing on the floor, with 200 enemy NPCs around the middle for
// the aim to weigh (one of them inside its cone). Both forms start each shot
// from the same seed, so the pellets fly the same ways. Run both
// interleaved:
//
//     bench_HitscanBench --benchmark_enable_random_interleaving=true --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/TraceRoom.h"
#include "ai/AiEntity.h"
#include "character/Character.h"
#include "character/DamageInfo.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "physics/PhysicsWorld.h"
#include "weapon/BulletAim.h"
#include "weapon/BulletTrace.h"
#include "weapon/RaycastWeapon.h"
#include "world/Level.h"

namespace {

constexpr float roomHalf = 50.0f;
constexpr float wallHeight = 10.0f;
constexpr std::uint32_t pellets = 8;
constexpr float spread = 3.0f;
constexpr std::uint32_t seed = 4242u;

// An enemy standing where it is put; it has no body, the aim only weighs
// where it stands.
class Enemy : public zv::Character {
public:
    zv::ObjectKind getKind() const override { return zv::npcKind; }
    zv::Vector4 getPosition() const override { return at; }
    zv::Vector4 at{0, 0, 0, 1};
};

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

        benchroom::addCrateRings();

        level = zv::createLevel();
        zv::setCurrentLevel(level);
        for (int i = 0; i < 200; ++i) {
            zv::Ref<Enemy> enemy(new Enemy);
            enemy->setHandle(enemy);
            const float angle = static_cast<float>(i) * 0.53f;
            const float radius = 6.0f + static_cast<float>(i % 7) * 4.0f;
            enemy->at = zv::Vector4(radius * std::cos(angle), 1.0f, radius * std::sin(angle), 1.0f);
            enemy->description.maxHealth = 100.0f;
            enemy->description.health = 100.0f;
            zv::Ref<zv::AiEntity> agent = zv::createAiEntity();
            agent->addTeam(4);
            enemy->setAiEntity(agent);
            level->characters.append(enemy);
        }
        // The gun at the middle, looking along the first enemy's line, a
        // little off it.
        gun.reset(new zv::RaycastWeapon(zv::weaponShotgun));
        gun->bulletsPerShot = pellets;
        gun->bulletSpread = spread;
        gun->infiniteAmmo = true;
        gun->damage[0] = 10.0f;
        gun->damage[1] = 20.0f;
        const zv::Vector4 first = static_cast<Enemy&>(*level->characters[0]).at;
        zv::Matrix4 placement;
        placement.rotateAboutAxis(std::atan2(-first.x, -first.z) * 180.0f / 3.1415927f + 0.3f, 1);
        placement.M[13] = 1.2f;
        gun->setTransform(placement);

        // The shot's rays, as the gun makes them from the seed.
        zv::globalRandom.state = seed;
        zv::Matrix4 m = placement;
        zv::applyAutoAim(m, gun->autoAimAngle);
        zv::spreadFireMatrix(m, gun->bloom, false, 0.0f, 0.0f);
        for (std::uint32_t i = 0; i < pellets; ++i) {
            rays.push_back(gun->getBulletRay(m));
            zv::globalRandom.nextFloat();
        }
    }
    ~Scene() {
        zv::setCurrentLevel(zv::Ref<zv::Level>());
        // Each enemy holds its own handle: dropped, the enemy goes.
        for (const zv::Ref<zv::Object>& enemy : level->characters)
            if (enemy.isValid())
                enemy->setHandle(zv::Ref<zv::Object>());
        level->characters.clear();
        gun.reset();
        zv::shutdownPhysics();
    }
    zv::Ref<zv::Level> level;
    zv::Ref<zv::RaycastWeapon> gun;
    std::vector<zv::Ray> rays;
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_AutoAimedShot(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        zv::globalRandom.state = seed;
        s.gun->bloom = 0.1f;
        s.gun->fireShot();
    }
}
BENCHMARK(BM_AutoAimedShot)->Unit(benchmark::kMicrosecond);

void BM_EightTraces(benchmark::State& state) {
    Scene& s = scene();
    zv::DamageInfo damage;
    for (auto _ : state) {
        for (const zv::Ray& ray : s.rays) {
            damage.direction = zv::Vector4(0, 0, 800, 0);
            zv::traceBullet(ray, damage, -1.0f, 0, true);
        }
    }
    benchmark::DoNotOptimize(damage.hitPoint);
}
BENCHMARK(BM_EightTraces)->Unit(benchmark::kMicrosecond);

} // namespace
