// The world frame's passes over a level of 10,000 idle objects and 1,000
// updating ones (zv::updateWorld then zv::postUpdateWorld, with no renderer,
// sound or physics scene behind them), beside a bare loop that calls the same
// virtual update on the same 1,000 objects. The passes' own cost (the
// level-of-detail turn, the list walks, the lifetime and awake passes, the
// clock) should stay within 40 % of the updates they drive: the frame should
// take at most 1.4 times the bare loop. None of these objects has a level of
// detail of its own, so the turn has nothing to visit and must cost nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "character/Player.h"
#include "core/Vector.h"
#include "world/Level.h"
#include "world/Object.h"
#include "world/World.h"

namespace {

constexpr int idleCount = 10000;
constexpr int updatingCount = 1000;
constexpr float step = 1.0f / 60.0f;

// A thing that drifts: the update integrates its position.
class Drifter : public zv::Object {
public:
    explicit Drifter(std::uint16_t flags) : mFlags(flags) {}
    zv::ObjectKind getKind() const override { return 99; }
    std::uint16_t getListFlags() const override { return mFlags; }
    zv::Vector4 getPosition() const override { return mPosition; }
    void setPosition(const zv::Vector4& p) override { mPosition = p; }
    void setTransform(const zv::Matrix4& m) override { mPosition = m.column(3); }
    zv::Matrix4 getTransform() const override { return {}; }
    // Out of line in both loops: the compiler could otherwise inline it into
    // the bare loop (which sees the class), but never into the world's pass,
    // and the comparison would no longer be of the same call.
    [[gnu::noinline]] void update(float dt) override {
        mVelocity.y -= 9.8f * dt;
        mPosition.x += mVelocity.x * dt;
        mPosition.y += mVelocity.y * dt;
        mPosition.z += mVelocity.z * dt;
        if (mPosition.y < 0.0f) {
            mPosition.y = 0.0f;
            mVelocity.y = -mVelocity.y * 0.5f;
        }
    }

private:
    std::uint16_t mFlags;
    zv::Vector4 mPosition{0.0f, 10.0f, 0.0f, 1.0f};
    zv::Vector4 mVelocity{1.0f, 0.0f, 0.5f, 0.0f};
};

constexpr std::uint16_t quietFlags =
    zv::listFlagNoLateUpdate | zv::listFlagNoVisibleUpdate | zv::listFlagNoPhysicsUpdate;

struct BenchLevel {
    zv::Ref<zv::Level> level;
    std::vector<zv::Object*> updating;

    BenchLevel() {
        zv::initWorld();
        // Gathering the visible sets is the renderer's cost, not the passes'.
        zv::worldVariables.worldVisUpdate = false;
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        // The frame runs only for a level with a player; this one has no
        // body and takes no part in the passes.
        zv::Ref<zv::Player> player(new zv::Player);
        player->setHandle(player);
        level->allObjects.append(player);
        for (int i = 0; i < idleCount + updatingCount; ++i) {
            // Every eleventh object updates, so both kinds are spread through
            // the all-objects list as a level's are.
            const bool updates = i % 11 == 10;
            zv::Ref<Drifter> object(new Drifter(updates ? quietFlags : quietFlags | zv::listFlagNoUpdate));
            object->setHandle(object);
            object->addToLevel();
            if (updates)
                updating.push_back(object.get());
        }
        // The first frame re-registers every newcomer in its rooms; the
        // measured frames are the steady ones after it.
        zv::updateWorld(step);
        zv::postUpdateWorld();
    }
    ~BenchLevel() {
        level = {};
        zv::unloadLevel(false);
        zv::worldVariables.worldVisUpdate = true;
    }
};

void BM_WorldFramePasses(benchmark::State& state) {
    BenchLevel bench;
    for (auto _ : state) {
        zv::updateWorld(step);
        zv::postUpdateWorld();
    }
    state.counters["updating"] = static_cast<double>(bench.updating.size());
}
BENCHMARK(BM_WorldFramePasses)->Unit(benchmark::kMicrosecond);

void BM_BareUpdateLoop(benchmark::State& state) {
    BenchLevel bench;
    std::vector<zv::Object*>& objects = bench.updating;
    for (auto _ : state) {
        for (zv::Object* object : objects)
            object->update(step);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareUpdateLoop)->Unit(benchmark::kMicrosecond);

} // namespace
