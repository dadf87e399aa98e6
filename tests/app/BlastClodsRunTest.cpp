// The whole game, headless, on the depot: a blast on the floor ahead of the
// player throws up the artillery explosion's clods of earth, bodies of the
// physics world, which rise, fall back and come to rest on the floor instead
// of sinking through it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "character/DamageInfo.h"
#include "character/Player.h"
#include "effects/ExplosionBlast.h"
#include "effects/PEffect.h"
#include "effects/PHabit.h"
#include "effects/PSystem.h"
#include "physics/Raycast.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"

namespace blastclodsruntest {

namespace {

constexpr int blastFrame = 30;
// Three seconds of game time at the run's fixed step.
constexpr int lastFrame = blastFrame + 150;

struct Seen {
    bool floorFound = false;
    float floorY = 0.0f;
    zv::Vector4 centre;
    bool clodsFound = false;
    std::uint32_t bodies = 0;
    float highest = -std::numeric_limits<float>::infinity();
    // At the end: the live clods, the lowest of them, and the farthest one's
    // level distance from the centre.
    std::uint32_t liveAtEnd = 0;
    float lowestAtEnd = std::numeric_limits<float>::infinity();
    float spreadAtEnd = 0.0f;
} seen;
int frames = 0;

// The world effects' clods: the systems that move by the physics world.
template <class Visit> void forEachClodSystem(Visit visit) {
    zv::PEffect* effect = zv::worldEffects();
    if (!effect)
        return;
    for (const zv::Ref<zv::PEffectInstance>& copy : effect->instances)
        for (const zv::Ref<zv::PSystem>& system : copy->systems)
            for (const zv::Ref<zv::PHabit>& habit : system->habits)
                if (auto* fly = dynamic_cast<zv::PHabitPhysicsMove*>(habit.get()))
                    visit(*system, *fly);
}

class BlastGameState : public zv::GameState {
public:
    void update(double dt) override {
        ++frames;
        if (frames == blastFrame)
            blast();
        zv::GameState::update(dt);
        if (frames > blastFrame)
            watch(frames == lastFrame);
        if (frames == lastFrame) {
            zv::test::quit();
        }
    }

    static void blast() {
        zv::Player* player = zv::Player::current();
        if (!player)
            return;
        zv::Vector4 ahead = player->getViewDirection();
        ahead.y = 0.0f;
        ahead.w = 0.0f;
        ahead.normalize();
        const zv::Vector4 above = player->getEyePosition() + ahead * 4.0f;
        NxRaycastHit hit;
        if (!zv::raycastClosestShapeWithinNormalizing(hit, zv::Ray(above, zv::Vector4(0.0f, -1.0f, 0.0f, 0.0f)),
                                                      20.0f, 0x8A, NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT,
                                                      NX_STATIC_SHAPES))
            return;
        seen.floorFound = true;
        seen.floorY = hit.worldImpact.y;
        seen.centre = zv::Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f);
        zv::DamageInfo damage;
        damage.amount = 0.0f;
        zv::ExplosionBlast(seen.centre, 1.0f, damage, true, 0.0f, false);
    }

    static void watch(bool last) {
        forEachClodSystem([last](const zv::PSystem& system, const zv::PHabitPhysicsMove& fly) {
            seen.clodsFound = true;
            std::uint32_t bodies = 0;
            for (const zv::Ref<zv::PhysicsNode>& node : fly.nodes)
                bodies += node.isValid() ? 1u : 0u;
            seen.bodies = std::max(seen.bodies, bodies);
            for (std::uint32_t i = 0; i < system.Count; ++i) {
                if (!system.isLive(i))
                    continue;
                const zv::Vector3& p = system.positions[i];
                seen.highest = std::max(seen.highest, p.y);
                if (!last)
                    continue;
                ++seen.liveAtEnd;
                seen.lowestAtEnd = std::min(seen.lowestAtEnd, p.y);
                seen.spreadAtEnd = std::max(seen.spreadAtEnd, std::hypot(p.x - seen.centre.x, p.z - seen.centre.z));
            }
        });
    }
};

TEST(BlastClodsRunTest, TheBlastsClodsFlyUpAndComeToRestOnTheFloor) {
    zv::test::HeadlessGame game("blastclods");
    game.replaceState("GameState", [] { return std::make_unique<BlastGameState>(); });
    frames = 0;
    seen = Seen();
    const int code = game.run({"-fixedstep", "0.02", "base/level/demo/depot/depot.hab"});

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(seen.floorFound) << "no floor ahead of the player";
    ASSERT_TRUE(seen.clodsFound) << "the blast's effect has no clods";
    EXPECT_GT(seen.bodies, 0u) << "no clod got a body in the physics world";
    EXPECT_GT(seen.highest, seen.floorY + 1.0f) << "the clods were not thrown up";
    // Three seconds on, the clods lie on the floor around the blast.
    ASSERT_GT(seen.liveAtEnd, 0u);
    EXPECT_GT(seen.lowestAtEnd, seen.floorY - 0.05f) << "a clod sank through the floor";
    EXPECT_LT(seen.lowestAtEnd, seen.floorY + 1.0f) << "the clods never came down";
    EXPECT_GT(seen.spreadAtEnd, 0.3f);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace blastclodsruntest
