// A guard in the running game: in the depot, a brain whose agent stands in
// the store hears a noise in the hall behind the wall, walks toward it
// through the doorway as the world frame ticks it, then fires a burst at
// the player and returns to guarding. A civilian that hears a noise cowers
// and bolts.

#include <gtest/gtest.h>

#include <cmath>

#include "ai/Actions.h"
#include "ai/AiBrain.h"
#include "character/Character.h"
#include "core/Clock.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tools/content/Units.h"
#include "weapon/NPCWeapon.h"
#include "world/Level.h"

namespace guardruntest {

namespace {

struct GuardSeen {
    bool heard = false;
    std::uint16_t gaitAfterNoise = 99;
    std::uint16_t styleAfterNoise = 99;
    float walkedTowardNoise = 0.0f;
    std::uint16_t mostShots = 0;
    std::uint16_t burstLength = 0;
    bool firedAtPlayer = false;
    std::uint32_t actionAfterBurst = 99;
    bool civilianCowered = false;
    bool civilianBolted = false;
};

GuardSeen seen;
int frames = 0;
zv::Ref<zv::AiBrain> guard;
zv::Ref<zv::AiBrain> civilian;
double noiseAt = -1.0, fireAt = -1.0;
// The store, behind the wall from the hall's noise.
const zv::Vector4 post = content::units(zv::Vector4(19, 0, 3, 1));
const zv::Vector4 noise = content::units(zv::Vector4(5, 0, 2, 1));
// The civilian stands in the hall, beyond the guard's hearing of its own
// small noises.
const zv::Vector4 civilianPost = content::units(zv::Vector4(5, 0, 2, 1));
double lastCivilianNoise = -1.0;

// A brain with an agent of team 4 and no body: its eye sits where a
// standing body's would.
zv::Ref<zv::AiBrain> makeBrain(const zv::Vector4& at) {
    zv::Ref<zv::AiBrain> brain = zv::AiBrain::create(nullptr);
    brain->entity = zv::createAiEntity();
    brain->entity->setPosition(at.x, at.y, at.z);
    brain->entity->addTeam(4);
    brain->setConfig(zv::Ref<zv::AiConfig>());
    brain->vision.eyePosition = zv::Vector4(at.x, at.y + content::units(1.6f), at.z, 1.0f);
    return brain;
}

zv::Object* findPlayer() {
    zv::Level* level = zv::currentLevelPointer();
    if (level)
        for (const zv::Ref<zv::Object>& character : level->characters)
            if (character.isValid() && character->getKind() == zv::playerKind)
                return character.get();
    return nullptr;
}

class GuardGameState : public zv::GameState {
public:
    void update(double dt) override {
        ++frames;
        const double now = zv::getGameTime();
        if (frames == 30)
            start(now);
        if (guard.isValid() && noiseAt >= 0.0 && fireAt < 0.0)
            watchNoise(now);
        if (guard.isValid() && fireAt >= 0.0)
            watchFire(now);
        // A civilian minds a noise one time in three: its small noises go
        // on until it cowers.
        if (civilian.isValid() && !seen.civilianCowered && now - lastCivilianNoise > 0.5) {
            zv::broadcastNoise(zv::Vector4(civilianPost.x + content::units(2.0f), 0, civilianPost.z, 1), content::units(3.0f), 0);
            lastCivilianNoise = now;
        }
        if (civilian.isValid() && civilian->getCurrentAction().isValid()) {
            const bool cowering = civilian->getCurrentAction()->getKind() == zv::actionCower;
            seen.civilianCowered = seen.civilianCowered || cowering;
            // A bolt asks the agent to run far: out of the depot, where
            // the run fails and the body waits to decide again.
            const zv::Vector4 goal = civilian->getAgent()->pendingPoint;
            const float dx = goal.x - civilianPost.x, dz = goal.z - civilianPost.z;
            seen.civilianBolted = seen.civilianBolted || (cowering && dx * dx + dz * dz > 40.0f * 40.0f);
        }
        zv::GameState::update(dt);
        if (frames == 20000 || (fireAt >= 0.0 && now - fireAt > 8.0))
            finish();
    }

    static void start(double now) {
        guard = makeBrain(post);
        guard->temperament = 0.0f;
        guard->bodyWeapons[0] = zv::NPCWeapon::create(zv::weaponMP34, false);
        civilian = makeBrain(civilianPost);
        civilian->setCivilian(true);
        // A noise no team shares: hostile to whoever hears it.
        zv::broadcastNoise(noise, content::units(16.0f), 0);
        noiseAt = now;
    }

    static void watchNoise(double now) {
        if (!seen.heard && guard->getMoveStyle() == zv::moveCombat) {
            seen.heard = true;
            seen.gaitAfterNoise = guard->getGait();
            seen.styleAfterNoise = guard->getMoveStyle();
        }
        seen.walkedTowardNoise = post.x - guard->getAgent()->getPosition().x;
        if (now - noiseAt > 5.0) {
            zv::Object* player = findPlayer();
            if (!player) {
                finish();
                return;
            }
            guard->glance(zv::Vector4(), true);
            guard->takeGlance();
            guard->pushAction(zv::actionFire, zv::FireInit(player->getHandle(), true, false, false, false, false));
            fireAt = now;
        }
    }

    static void watchFire(double now) {
        const zv::Ref<zv::ActionState> current = guard->getCurrentAction();
        if (auto* fire = dynamic_cast<zv::FireAction*>(current.get())) {
            seen.mostShots = std::max(seen.mostShots, fire->shotsFired);
            seen.burstLength = std::max(seen.burstLength, fire->burstLength);
        }
        zv::Object* player = findPlayer();
        seen.firedAtPlayer = seen.firedAtPlayer || (player && guard->getFireTarget().get() == player);
        if (now - fireAt > 7.0)
            seen.actionAfterBurst = current.isValid() ? current->getKind() : 99;
    }

    static void finish() {
        if (guard.isValid())
            guard->setActive(false);
        if (civilian.isValid())
            civilian->setActive(false);
        guard.release();
        civilian.release();
        zv::test::quit();
    }
};

TEST(GuardRunTest, AGuardInvestigatesANoiseThenFiresABurstAndACivilianCowers) {
    zv::test::HeadlessGame game("guardrun");
    game.replaceState("GameState", [] { return std::make_unique<GuardGameState>(); });
    frames = 0;
    seen = GuardSeen();
    noiseAt = fireAt = lastCivilianNoise = -1.0;
    const int code = game.run({"base/level/demo/depot/depot.hab"});
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(seen.heard) << "the frame ticked the guard with the noise's glance due";
    EXPECT_EQ(seen.gaitAfterNoise, zv::gaitWalk) << "14 units behind a wall: walked to";
    EXPECT_EQ(seen.styleAfterNoise, zv::moveCombat);
    EXPECT_GT(seen.walkedTowardNoise, content::units(3.0f)) << "the frame moved the guard toward the noise";
    EXPECT_GT(seen.burstLength, 0);
    EXPECT_EQ(seen.mostShots, seen.burstLength) << "the whole burst, through the world frame";
    EXPECT_TRUE(seen.firedAtPlayer);
    EXPECT_EQ(seen.actionAfterBurst, zv::actionGuard);
    EXPECT_TRUE(seen.civilianCowered) << "a civilian that hears trouble cowers";
    EXPECT_TRUE(seen.civilianBolted);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace guardruntest
