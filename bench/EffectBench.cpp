// Effects over a level: one explosion blast (zv::ExplosionBlast, radius 30)
// over a level of 2,000 objects scattered over 500 x 500 units, beside the
// same distances and fall-off computed over a plain array of spheres; and
// the placed particle objects' distance culling of that many emitters,
// beside the same squared-distance test over plain spheres. Run
// interleaved:
//
//     bench_EffectBench --benchmark_enable_random_interleaving=true --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "character/DamageInfo.h"
#include "core/Random.h"
#include "effects/ExplosionBlast.h"
#include "effects/PSystem.h"
#include "effects/ParticleObject.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "support/BenchSmoke.h"
#include "world/Level.h"

namespace {

// An object that only counts the hits it takes. Its kind is not the mesh
// objects': the blast reads an object of that kind as a mesh object.
class Crate : public zv::Object {
public:
    zv::ObjectKind getKind() const override { return 5; }
    zv::Vector4 getPosition() const override { return centre; }
    void setPosition(const zv::Vector4& p) override { centre = p; }
    // Only the translation column is kept; rotation and scale are dropped, and getTransform
    // answers with a default matrix whatever was set here.
    void setTransform(const zv::Matrix4& m) override { centre = m.column(3); }
    zv::Matrix4 getTransform() const override { return zv::Matrix4(); }
    // Damage is only summed, so no hit removes a crate and later iterations still find the full
    // set in the level.
    void applyDamage(zv::DamageInfo& damage, void*) override { taken += damage.amount; }
    float taken = 0.0f;
};

struct Scene {
    Scene() {
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        // The fixed seed repeats the same layout on each run, which keeps timings from separate
        // runs comparable.
        zv::RandomGenerator random(99);
        const int count = benchsmoke::size(2000, 50);
        for (int i = 0; i < count; ++i) {
            zv::Ref<Crate> crate(new Crate);
            crate->setHandle(crate);
            crate->setPosition(zv::Vector4(random.range(-250.0f, 250.0f), random.range(0.0f, 5.0f),
                                           random.range(-250.0f, 250.0f), 1.0f));
            crate->radius = random.range(0.3f, 2.0f);
            level->allObjects.append(zv::Ref<zv::Object>(crate));
            // Copied from the crate instead of drawn again, so the plain loops work on the very
            // positions and radii the level objects have.
            spheres.push_back({crate->centre, crate->radius});
        }
        system = zv::PSystem::parse("Count 8\nGenerationRate 4\n", "bench.part", false);
        for (int i = 0; i < count; ++i) {
            // The text is parsed once and cloned here, giving each emitter a particle system of
            // its own.
            zv::Ref<zv::ParticleObject> emitter = zv::ParticleObject::createForSystem(system->clone());
            emitter->getSystem()->activate();
            // Emitter i sits on sphere i, so both culling benchmarks test the same set of points.
            emitter->centre = spheres[static_cast<std::size_t>(i)].centre;
            emitters.push_back(emitter);
        }
        zv::setCameraPosition(zv::Vector4(0.0f, 2.0f, 0.0f, 1.0f));
    }
    // Emitters go first, then the global current level is cleared, so it no longer refers to the
    // level when that is deleted.
    ~Scene() {
        for (zv::Ref<zv::ParticleObject>& emitter : emitters)
            emitter.deleteObject();
        zv::setCurrentLevel(zv::Ref<zv::Level>());
        level.deleteObject();
    }

    struct Sphere {
        zv::Vector4 centre;
        float radius;
    };
    zv::Ref<zv::Level> level;
    std::vector<Sphere> spheres;
    zv::Ref<zv::PSystem> system;
    std::vector<zv::Ref<zv::ParticleObject>> emitters;
};

// Built on the first call and shared by all four benchmarks; each calls it before its timed loop,
// which keeps the setup out of the measurement.
Scene& scene() {
    static Scene s;
    return s;
}

const zv::Vector4 blastCentre(10.0f, 1.0f, -5.0f, 1.0f);

void BM_ExplosionBlast(benchmark::State& state) {
    // The result is dropped because the call is needed for its side effect: it makes the scene's
    // level the current one before the blast runs.
    scene();
    for (auto _ : state) {
        zv::DamageInfo damage;
        damage.amount = 200.0f;
        zv::ExplosionBlast(blastCentre, 30.0f, damage, false, 1.0f, false);
        benchmark::DoNotOptimize(damage.amount);
    }
}
BENCHMARK(BM_ExplosionBlast)->Unit(benchmark::kMicrosecond)->Apply(benchsmoke::minTime<200>);

void BM_PlainFalloffLoop(benchmark::State& state) {
    const Scene& s = scene();
    for (auto _ : state) {
        float total = 0.0f;
        for (const Scene::Sphere& sphere : s.spheres) {
            const zv::Vector4 o = sphere.centre - blastCentre;
            // Distance runs to the sphere's surface and is clamped to 0 when the blast centre lies
            // inside it. A centre 16 away with radius 1 gives d = 15, f = 0.65 and 200 * 0.4225 =
            // 84.5.
            const float d = std::max(0.0f, o.length() - sphere.radius);
            if (d < 30.0f) {
                const float f = 1.0f - 0.7f * d / 30.0f;
                total += 200.0f * f * f;
            }
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PlainFalloffLoop)->Unit(benchmark::kMicrosecond)->Apply(benchsmoke::minTime<200>);

void BM_ParticleObjectCulling(benchmark::State& state) {
    Scene& s = scene();
    std::uint32_t culled = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reported after the loop is the count of one pass, not
        // a sum over iterations.
        culled = 0;
        for (zv::Ref<zv::ParticleObject>& emitter : s.emitters) {
            emitter->updateLod();
            culled += emitter->isCulled() ? 1 : 0;
        }
        benchmark::DoNotOptimize(culled);
    }
    state.counters["culled"] = culled;
}
BENCHMARK(BM_ParticleObjectCulling)->Unit(benchmark::kMicrosecond)->Apply(benchsmoke::minTime<200>);

void BM_PlainDistanceCulling(benchmark::State& state) {
    const Scene& s = scene();
    // Must equal the camera position set in Scene, or the two culling benchmarks would measure
    // from different points.
    const zv::Vector4 eye(0.0f, 2.0f, 0.0f, 1.0f);
    const float reach = zv::levelOfDetail.particleCullFactor;
    for (auto _ : state) {
        std::uint32_t culled = 0;
        // Comparing squares avoids a root: with a reach of 100, a sphere 120 away compares 10,000
        // with 14,400 and counts as culled. One exactly at the reach does not.
        for (const Scene::Sphere& sphere : s.spheres)
            culled += reach * reach < (sphere.centre - eye).lengthSquared() ? 1 : 0;
        benchmark::DoNotOptimize(culled);
    }
}
BENCHMARK(BM_PlainDistanceCulling)->Unit(benchmark::kMicrosecond)->Apply(benchsmoke::minTime<200>);

} // namespace
