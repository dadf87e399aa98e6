// One frame of the DNGr sniper with ten guided bullets in flight at dt 0.2
// (seventeen sub-steps: the curve, the trail and one trace per bullet and
// step, the aim correction) beside the same sub-step traces made with plain
// zv::traceBullet calls, in the same scene: a static room of 2,000
// triangles, 200 boxes on its floor and 20 characters without bodies. Run
// both interleaved:
//
//     bench_SniperBench --benchmark_enable_random_interleaving=true --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/TraceRoom.h"
#include "character/Character.h"
#include "character/DamageInfo.h"
#include "core/Settings.h"
#include "physics/PhysicsWorld.h"
#include "weapon/BulletTrace.h"
#include "weapon/DNGrSniper.h"
#include "weapon/SniperBullet.h"
#include "world/Level.h"

namespace {

constexpr float roomHalf = 50.0f;
constexpr float wallHeight = 10.0f;
constexpr int bulletCount = 10;
constexpr float frame = 0.2f;

class Standing : public zv::Character {
public:
    zv::ObjectKind getKind() const override { return zv::npcKind; }
    zv::Vector4 getPosition() const override { return at; }
    zv::Vector4 at{0, 0, 0, 1};
};

// A bullet's path as the shot left it.
struct Path {
    zv::Vector4 start, control1, control2, end;
    float rate;
};

// One trace of a sub-step: from, direction, range.
struct Trace {
    zv::Ray ray;
    float range;
};

struct Scene {
    Scene() {
        zv::physxOptions.threaded = false;
        zv::initPhysics();
        benchroom::addTraceRoom(roomHalf, wallHeight);
        benchroom::addCrateRings();
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        for (int i = 0; i < 20; ++i) {
            zv::Ref<Standing> npc(new Standing);
            const float angle = static_cast<float>(i) * 0.31f;
            npc->at = zv::Vector4(30.0f * std::sin(angle), 1.0f, -30.0f * std::cos(angle), 1.0f);
            level->characters.append(npc);
        }

        // The rifle at the middle; each shot looks a little further round,
        // so the ten bullets fly ten curves.
        rifle.reset(new zv::DNGrSniper);
        rifle->infiniteAmmo = true;
        rifle->loadedAmmo = 100;
        rifle->loadedRounds = 100;
        for (int i = 0; i < bulletCount; ++i) {
            zv::Matrix4 placement;
            placement.rotateAboutAxis(static_cast<float>(i) * 7.0f - 30.0f, 1);
            placement.rotateAboutAxis(-2.0f, 0);
            placement.M[13] = 1.6f;
            rifle->setTransform(placement);
            rifle->fireShot();
        }
        for (const zv::Ref<zv::SniperBullet>& b : rifle->bullets) {
            paths.push_back({b->start, b->control1, b->control2, b->end, b->rate});
            bullets.push_back(b);
        }
        // The traces one frame makes, worked out along the same curves.
        for (const Path& p : paths) {
            float progress = 0.0f;
            zv::Vector4 position = p.start;
            for (const float h : zv::sniperSubSteps(frame)) {
                bool arrived = false;
                if (p.rate >= (1.0f - progress) / h) {
                    progress = 1.0f;
                    arrived = true;
                } else {
                    progress += p.rate * h;
                }
                const zv::Vector4 old = position;
                const zv::Vector4 next = zv::bezierPoint4(p.start, p.control1, p.control2, p.end, progress);
                position = zv::Vector4(next.x, next.y, next.z, position.w);
                const zv::Vector4 m = position - old;
                const float length = m.length();
                if (length > 0.0001f)
                    traces.push_back({zv::Ray(old, arrived ? m : m / length), arrived ? -1.0f : length});
                if (arrived)
                    break;
            }
        }
    }
    ~Scene() {
        bullets.clear();
        rifle.reset();
        zv::setCurrentLevel(zv::Ref<zv::Level>());
        level->characters.clear();
        zv::shutdownPhysics();
    }

    // Every bullet back at the start of its path, all ten in flight.
    void rewind() {
        rifle->bullets = bullets;
        for (std::size_t i = 0; i < bullets.size(); ++i) {
            zv::SniperBullet& b = *bullets[i];
            b.position = paths[i].start;
            b.progress = 0.0f;
            b.inFlight = true;
        }
    }

    zv::Ref<zv::Level> level;
    zv::Ref<zv::DNGrSniper> rifle;
    std::vector<zv::Ref<zv::SniperBullet>> bullets;
    std::vector<Path> paths;
    std::vector<Trace> traces;
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_SniperFrame(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        s.rewind();
        s.rifle->update(frame, true);
    }
    state.counters["traces"] = static_cast<double>(s.traces.size());
}
BENCHMARK(BM_SniperFrame)->Unit(benchmark::kMicrosecond);

void BM_SubStepTraces(benchmark::State& state) {
    Scene& s = scene();
    zv::DamageInfo damage;
    damage.killAtOnce = 1;
    damage.fromPlayer = 1;
    for (auto _ : state) {
        for (const Trace& t : s.traces) {
            damage.direction = zv::Vector4(0, 0, 1000, 0);
            zv::traceBullet(t.ray, damage, t.range, 0, false);
        }
    }
    benchmark::DoNotOptimize(damage.hitPoint);
}
BENCHMARK(BM_SubStepTraces)->Unit(benchmark::kMicrosecond);

} // namespace
