// The AI's cost in a world frame: 10, 50 and 200 soldiers in one level, two
// sides facing each other 40 m apart on open ground, each soldier a body with
// its soldier brain, its navigation agent and a loaded rifle. Every frame
// runs what the world frame runs for them, in its order: the clock, the
// brains (zv::updateBrains), the agents (zv::updateAiEntities), the bodies'
// updates, the physics step, the bodies taking their places from it and
// the moved ones their rooms.
//
// Counters, per soldier and frame: the brains' time ("brain_us") and the
// agents' own update ("agent_us"), the ratio of the two ("brain_per_agent")
// and the brains' share of the whole frame ("brain_share"). The brains'
// cost per soldier should grow near linearly: brain_us at 200 soldiers
// within a small factor of brain_us at 50.
//
// The soldiers cannot be killed (their health is out of reach), so every
// frame of a run sees the same fight.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "ai/AiBrain.h"
#include "ai/AiConfig.h"
#include "ai/AiEntity.h"
#include "ai/PathFinder.h"
#include "ai/SoldierBrain.h"
#include "bench/support/BenchSmoke.h"
#include "bench/support/GroundLevel.h"
#include "character/AnimatedCharacter.h"
#include "core/PerfHUD.h"
#include "core/Clock.h"
#include "physics/PhysicsWorld.h"
#include "weapon/NPCWeapon.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

constexpr float step = 1.0f / 60.0f;

class Soldier final : public zv::AnimatedCharacter {
public:
    zv::ObjectKind getKind() const override { return zv::npcKind; }
};

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

struct Battle {
    bench::GroundLevel ground;
    std::vector<zv::Ref<Soldier>> soldiers;

    explicit Battle(int count) {
        zv::Level& level = *ground.level;
        // 2 m path cells in blocks of 32 m: a 128 m square around the
        // fight, which stays within one of the ground's rooms (sight passes
        // from room to room only through portals, and these have none).
        level.pathFinder = zv::Ref<zv::PathFinder>(new zv::PathFinder);
        level.pathFinder->resize(0.0f, 0.0f, 4, 4);
        zv::Ref<zv::AiConfig> profile(new zv::AiConfig);
        // Each side a block ten wide, 3 m apart, 40 m from the other.
        for (int i = 0; i < count; ++i) {
            const int side = i % 2, rank = i / 2;
            const float x = side ? 84.0f + 3.0f * static_cast<float>(rank / 10)
                                 : 44.0f - 3.0f * static_cast<float>(rank / 10);
            const float z = 50.5f + 3.0f * static_cast<float>(rank % 10);
            soldiers.push_back(makeSoldier(x, z, side ? 2 : 1, profile));
        }
        // The first frame registers the newcomers in their rooms; the
        // measured frames are the ones after it.
        frame();
    }

    ~Battle() {
        zv::freeBrainList();
        for (zv::Ref<Soldier>& soldier : soldiers) {
            soldier->brain = {};
            soldier.deleteObject();
        }
        soldiers.clear();
        zv::unloadLevel(false);
    }

    zv::Ref<Soldier> makeSoldier(float x, float z, std::uint16_t team, const zv::Ref<zv::AiConfig>& profile) {
        zv::Ref<Soldier> body(new Soldier);
        body->setHandle(body);
        zv::CharacterSetup setup;
        const float y = 3.0f * std::sin(x * 0.01f) * std::cos(z * 0.013f);
        // Facing the other side (along +x for team 1, -x for team 2), as
        // the level's placements turn a character.
        const float fx = team == 1 ? 1.0f : -1.0f;
        setup.placement.M[0] = 0.0f, setup.placement.M[2] = -fx;
        setup.placement.M[8] = fx, setup.placement.M[10] = 0.0f;
        setup.placement.M[12] = x;
        setup.placement.M[13] = y + 1.25f;
        setup.placement.M[14] = z;
        setup.boundsMin = zv::Vector4(-0.5f, 0.0f, -0.5f, 0.0f);
        setup.boundsMax = zv::Vector4(0.5f, 2.0f, 0.5f, 0.0f);
        setup.eyeOffset = zv::Vector4(0.0f, 0.8f, 0.0f, 0.0f);
        setup.stepHeight = 0.5f;
        body->init(setup);
        body->addToLevel();
        body->setPosition(zv::Vector4(x, y + 1.25f, z, 1.0f));
        body->description.maxHealth = 1.0e9f;
        body->setHealth(1.0e9f);
        body->getAiEntity()->addTeam(team);
        body->getAiEntity()->setPosition(x, y, z);
        body->brain = zv::createSoldierBrain(body.get(), zv::soldierPlain);
        if (body->brain.isValid()) {
            body->brain->setConfig(profile);
            auto& brain = static_cast<zv::SoldierBrain&>(*body->brain);
            zv::Ref<zv::NPCWeapon> rifle(new zv::NPCPlainWeapon(0));
            rifle->setMagazine(10, 1000000);
            rifle->grenades = 0;
            brain.body.weapon = rifle;
        }
        return body;
    }

    struct Times {
        double brains = 0.0, agents = 0.0, frame = 0.0;
    };

    Times frame() {
        Times t;
        const Clock::time_point start = Clock::now();
        zv::advanceGameTime(step);
        ++zv::worldFrameCount;
        zv::FrameVariable::advance();
        const Clock::time_point thinking = Clock::now();
        zv::updateBrains(step);
        const Clock::time_point moving = Clock::now();
        zv::updateAiEntities(step);
        const Clock::time_point rest = Clock::now();
        zv::Level& level = *ground.level;
        for (std::uint32_t i = 0; i < level.updateList.size(); ++i)
            level.updateList[i]->update(step);
        zv::stepPhysics(step);
        zv::fetchPhysicsResults();
        for (std::uint32_t i = 0; i < level.physicsList.size(); ++i)
            level.physicsList[i]->updateFromPhysics();
        // The bodies that moved take their rooms again.
        for (std::uint32_t i = 0; i < level.awakeList.size(); ++i)
            level.awakeList[i]->updateRooms();
        level.awakeList.clear();
        const Clock::time_point end = Clock::now();
        t.brains = microseconds(moving - thinking);
        t.agents = microseconds(rest - moving);
        t.frame = microseconds(end - start);
        return t;
    }
};

void BM_AiFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double brains = 0.0, agents = 0.0, frames = 0.0;
    std::int64_t measured = 0;
    {
        Battle battle(count);
        if (zv::getBrainList().size() != static_cast<std::size_t>(count)) {
            state.SkipWithError("not every soldier has a thinking brain");
            return;
        }
        for (auto _ : state) {
            const Battle::Times t = battle.frame();
            brains += t.brains;
            agents += t.agents;
            frames += t.frame;
            ++measured;
        }
        // The share of soldiers that see an enemy at the end, and of those
        // whose current action is an attack: the fight is on.
        int seeing = 0, attacking = 0;
        for (zv::AiBrain* brain : zv::getBrainList()) {
            seeing += brain->vision.getSeen().isValid() ? 1 : 0;
            const zv::Ref<zv::ActionState> action = brain->getCurrentAction();
            attacking += action.isValid() && action->getKind() == zv::actionAttack ? 1 : 0;
        }
        state.counters["seeing"] = static_cast<double>(seeing) / count;
        state.counters["attacking"] = static_cast<double>(attacking) / count;
    }
    zv::shutdownPhysics();
    if (measured == 0)
        return;
    const double perSoldierFrame = static_cast<double>(measured) * count;
    state.counters["soldiers"] = count;
    state.counters["brain_us"] = brains / perSoldierFrame;
    state.counters["agent_us"] = agents / perSoldierFrame;
    state.counters["brain_per_agent"] = agents > 0.0 ? brains / agents : 0.0;
    state.counters["brain_share"] = frames > 0.0 ? brains / frames : 0.0;
}
BENCHMARK(BM_AiFrame)
    ->Arg(10)
    ->Arg(benchsmoke::size(50, 10))
    ->Arg(benchsmoke::size(200, 10))
    ->Unit(benchmark::kMicrosecond)
    // Every size plays the same stretch of its fight: the opening's first
    // sightings and cover searches cost more than the frames after, so a
    // fixed time would weigh them differently at each size.
    ->Apply(benchsmoke::iterations<6000>);

} // namespace
