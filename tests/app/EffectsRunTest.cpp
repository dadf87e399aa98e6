// Particle effects in the running game: the depot's open portal runs its
// open effect, the level load built the impact table and the decal systems,
// a bullet hit on the depot's wall shows its squib and leaves a hole that
// the frame hands to the renderer, and "reload-effects" reads the cached
// effects again.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "character/DamageInfo.h"
#include "character/Player.h"
#include "core/Console.h"
#include "effects/Impacts.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "effects/ParticleObject.h"
#include "effects/Squib.h"
#include "physics/PhysicsServices.h"
#include "physics/Raycast.h"
#include "scene/VisibleSet.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "world/Level.h"
#include "world/TimePortalObject.h"

namespace effectsruntest {

namespace fs = std::filesystem;
namespace pm = zv::pmaterial;

namespace {

// Filled in while the game runs and asserted only after run() returns. The defaults stand for "not
// reached": when a step returns early its fields keep them, and the test's checks on wallHit and
// the counts then fail.
struct Seen {
    int squibs = 0;
    std::uint32_t portalCopies = 0;
    std::uint32_t portalParticles = 0;
    std::uint32_t portalSystemsDrawn = 0;
    bool wallHit = false;
    std::uint32_t holesBefore = 0;
    std::uint32_t holesAfter = 0;
    std::uint32_t concreteCopies = 0;
    std::uint32_t decalSystemsDrawn = 0;
    bool reloadHooked = false;
    bool reloadRan = false;
    // The control room's smoke on the first frame it has particles: how
    // far the farthest of them lies from its emitter.
    std::uint32_t smokeFirstParticles = 0;
    // Stays -1 until live particles are found. As -1 would pass the test's upper limit, the test
    // first asserts that smokeFirstParticles is above 0.
    float smokeFirstSpread = -1.0f;
};

int frames = 0;
Seen seen;

// An unset slot counts as 0, so the counts before and after a hit can be subtracted without a
// separate test.
std::uint32_t liveDecals(int slot) {
    return pm::decalSystems[slot].isValid() ? pm::decalSystems[slot]->alive : 0;
}

class EffectsGameState : public zv::GameState {
public:
    // Each step runs before the base update of its frame. The shot of frame 60 thus has two base
    // updates behind it when frame 61's decal systems are counted, and frame 62 asks for the end.
    void update(double dt) override {
        ++frames;
        // Tried again each frame until a count above 0 is stored, so the spread is that of the
        // first puffs and later drift can't widen it.
        if (seen.smokeFirstParticles == 0)
            lookAtSmoke();
        if (frames == 60)
            look();
        if (frames == 61)
            afterHit();
        if (frames == 62) {
            zv::test::quit();
        }
        zv::GameState::update(dt);
        // The sets are gathered in the frame and emptied at its end: the
        // decal systems are looked for in between.
        if (frames == 61)
            seen.decalSystemsDrawn = zv::visibleSet.impactDecalSystems.count;
    }

    static void lookAtSmoke() {
        zv::Level* level = zv::currentLevelPointer();
        auto* smoke =
            level ? dynamic_cast<zv::ParticleObject*>(level->findObject("depot_smoke").get()) : nullptr;
        // A missing object, one of another type and a system with nothing alive all leave the
        // count at 0, so the next frame looks again.
        if (!smoke || smoke->getSystem().isNull() || smoke->getSystem()->alive == 0)
            return;
        const zv::PSystem& system = *smoke->getSystem();
        const zv::Vector4 emitter = system.getEmitterPosition();
        seen.smokeFirstParticles = system.alive;
        seen.smokeFirstSpread = 0.0f;
        // Walks all Count slots and skips the dead ones, since alive says how many particles live
        // but not in which slots.
        for (std::uint32_t i = 0; i < system.Count; ++i) {
            if (!system.isLive(i))
                continue;
            const zv::Vector3& p = system.positions[i];
            const zv::Vector4 d(p.x - emitter.x, p.y - emitter.y, p.z - emitter.z, 0.0f);
            seen.smokeFirstSpread = std::max(seen.smokeFirstSpread, d.length());
        }
    }

    static void look() {
        zv::Level* level = zv::currentLevelPointer();
        if (!level)
            return;
        // Counts only the entries that hold a squib; an empty one adds nothing to the total of 48
        // the test expects.
        for (auto& byType : pm::impactTable)
            for (auto& byDistance : byType)
                for (zv::Ref<zv::Squib>& squib : byDistance)
                    seen.squibs += squib.isValid() ? 1 : 0;
        if (auto* portal = dynamic_cast<zv::TimePortalObject*>(level->findObject("depot_portal").get());
            portal && portal->getOpenEffect().isValid()) {
            zv::PEffect& open = *portal->getOpenEffect();
            seen.portalCopies = open.instances.count;
            for (const zv::Ref<zv::PEffectInstance>& copy : open.instances)
                for (const zv::Ref<zv::PSystem>& system : copy->systems)
                    seen.portalParticles += system->alive;
            // Taken apart from the particle sum above: that one adds up what is alive in every
            // system, this one counts the systems the effect offers for drawing.
            zv::Array<zv::PSystem*> drawn;
            open.collectActiveSystems(drawn);
            seen.portalSystemsDrawn = drawn.count;
        }
        // A pistol shot from the player's eye at whatever stands ahead.
        zv::Player* player = zv::Player::current();
        // The shot comes last, so a return from here on loses only the hit's results; the squib
        // and portal counts are already stored.
        if (!player)
            return;
        const zv::Vector4 eye = player->getEyePosition();
        zv::Vector4 ahead = player->getViewDirection();
        ahead.w = 0.0f;
        NxRaycastHit hit;
        // Only static shapes are asked for, so a character or a moving body in the way can't take
        // the hit. The flags request the impact point and the normal, which handleBulletHit is
        // given below.
        if (!zv::raycastClosestShapeWithinNormalizing(hit, zv::Ray(eye, ahead), 50.0f, 0x8A,
                                                      NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL,
                                                      NX_STATIC_SHAPES))
            return;
        seen.wallHit = true;
        // Read right before the hit and again right after it, with no update between, so the
        // difference comes from this one call.
        seen.holesBefore = liveDecals(pm::decalConcrete);
        zv::DamageInfo damage;
        damage.fromPlayer = 1;
        // The material is passed as Concrete whatever the ray struck, which is why the concrete
        // decal slot and the concrete row of the impact table are the ones read.
        pm::handleBulletHit(damage, zv::Ref<zv::Object>(), pm::Concrete, ahead,
                            zv::Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f),
                            zv::Vector4(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z, 0.0f), false);
        seen.holesAfter = liveDecals(pm::decalConcrete);
        seen.concreteCopies = pm::impactTable[pm::Concrete][0][0]->getEffect()->instances.count;
    }

    static void afterHit() {
        zv::Console& console = zv::Console::instance();
        console.setOpen(true);
        // Compares the hook's address without calling it; the command in the next step is what
        // runs a reload. By now the portal and hit counts are stored, so reloading can't change
        // them.
        seen.reloadHooked = zv::physicsServices.reloadParticleEffects == &zv::PEffect::reloadAll;
        seen.reloadRan = console.execute("reload-effects");
        console.setOpen(false);
    }
};

TEST(EffectsRunTest, ThePortalGlowsAndAHitOnTheDepotWallLeavesAHole) {
    zv::test::HeadlessGame game("effectsrun", zv::test::Drawing::asPreferred);
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / "base/level/demo/depot/depot.hab"));
    game.replaceState("GameState", [] { return std::make_unique<EffectsGameState>(); });
    // Both are globals that outlive a run, so a repeated test in the same process would otherwise
    // start at frame 62 and never meet its steps.
    frames = 0;
    seen = Seen();
    const int code = game.run({"base/level/demo/depot/depot.hab"});
    EXPECT_EQ(code, 0);
    // The quit asked for in the 62nd update lets no further update begin.
    EXPECT_EQ(frames, 62);

    EXPECT_EQ(seen.squibs, 48);
    EXPECT_EQ(seen.portalCopies, 1u) << "the open portal runs one copy of its open effect";
    EXPECT_GT(seen.portalParticles, 0u);
    EXPECT_EQ(seen.portalSystemsDrawn, 2u);
    // Stops here without a hit, because the hole and squib counts below would be mere defaults.
    ASSERT_TRUE(seen.wallHit) << "the player looks at no wall";
    EXPECT_EQ(seen.holesAfter, seen.holesBefore + 1) << "the hit leaves a bullet hole";
    EXPECT_EQ(seen.concreteCopies, 1u) << "the concrete squib runs";
    EXPECT_EQ(seen.decalSystemsDrawn, 6u) << "each distinct decal system reaches the renderer once";
    EXPECT_TRUE(seen.reloadHooked) << "the start-up fills the physics' reload hook";
    EXPECT_TRUE(seen.reloadRan);
    // The smoke stands at (34.2, 2, 4.5): its first puffs rise from there,
    // not along the line from the world's origin.
    ASSERT_GT(seen.smokeFirstParticles, 0u) << "the control room's smoke never emitted";
    // A particle left at the world's origin would measure about 34.6, the root of 34.2² + 2² +
    // 4.5², far over the limit of 3.
    EXPECT_LT(seen.smokeFirstSpread, 3.0f) << "the first smoke particles start away from the emitter";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace effectsruntest
