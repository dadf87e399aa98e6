// The ridge's mounted Maxim in the running game: the gun stands free beside
// the guard post; a post soldier sent to it runs over, mounts it through the
// turret action with his sight widened, and opens fire on an enemy in front
// of the gun. The gun's barrel points the way it fires, and its gunner stands
// on the ground behind it, not at the height of the tripod's head.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/AiBrain.h"
#include "ai/VisionSensor.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "core/InputScript.h"
#include "physics/Raycast.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tools/content/Units.h"
#include "world/CharacterEvents.h"
#include "world/ItemObject.h"
#include "world/Level.h"

namespace postgunruntest {

namespace {

namespace fs = std::filesystem;

constexpr double orderAt = 1.0, quitAt = 9.0;

struct GunWatch {
    bool freeAtStart = false;
    float gunForwardX = 0.0f;
    bool ordered = false;
    bool turretAction = false;
    bool mounted = false;
    bool userIsGunner = false;
    float sightBefore = 0.0f;
    float sightMounted = 0.0f;
    bool firing = false;
    bool aimedAtPlayer = false;
    float barrelAhead = 0.0f;    // how far the gun's model reaches along its facing (+z)
    float barrelBehind = 0.0f;   // and against it
    float feetAboveGround = -1.0f;  // the mounted gunner's feet over the ground below them, farthest
};
GunWatch gunWatch;

class GunWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player)
            return;
        auto* gun = dynamic_cast<zv::ItemObject*>(level->findObject("ridge_maxim").get());
        auto* gunner = dynamic_cast<zv::NPC*>(level->findObject("post_soldier_1").get());
        if (!gun || !gunner || gunner->getBrain().isNull())
            return;
        const zv::Ref<zv::AiBrain> brain = gunner->getBrain();
        if (!gunWatch.ordered) {
            if (script->clock() < orderAt)
                return;
            gunWatch.freeAtStart = gun->getUser().isNull() && gun->isNpcUsable();
            gunWatch.gunForwardX = gun->getTransform().M[8];
            gunWatch.sightBefore = brain->getVision().getDistance();
            // The player stands east of the post, in front of the gun and
            // beyond a melee charge; hurt but never killed (a dead player
            // stops the script's clock).
            zv::Vector4 spot = content::units(zv::Vector4(58.0f, 40.0f, 27.0f, 1.0f));
            player->dropToGround(spot);
            player->setPosition(spot);
            player->description.buddha = true;
            auto* order = new zv::CharacterMoveEvent;
            order->destination = "ridge_maxim";
            gunner->postEvent(zv::Ref<zv::Event>(order));
            gunWatch.ordered = true;
            return;
        }
        const zv::Ref<zv::ActionState> action = brain->getCurrentAction();
        if (action.isNull() || action->getKind() != zv::actionTurret)
            return;
        gunWatch.turretAction = true;
        if (gunner->getMountedGun().get() == gun) {
            if (!gunWatch.mounted) {
                const zv::Ref<zv::MeshInstance> model = gun->getMeshInstance();
                if (model.isValid() && model->getMesh().isValid()) {
                    gunWatch.barrelAhead = model->getMesh()->getBoundsMax().z;
                    gunWatch.barrelBehind = -model->getMesh()->getBoundsMin().z;
                }
            }
            // His feet, and the ground below them (the gun and the men
            // about it stand above it, not on it).
            const zv::Vector4 feet = gunner->getPosition() - gunner->centreOffset;
            zv::Vector4 ground = feet;
            ground.y += content::units(3.0f);
            ground.w = 1.0f;
            NxRaycastHit hit;
            if (zv::raycastClosestShape(hit, zv::Ray(ground, zv::Vector4(0.0f, -1.0f, 0.0f, 0.0f)), 0x600Au,
                                        NX_RAYCAST_IMPACT, NX_STATIC_SHAPES))
                gunWatch.feetAboveGround = std::max(gunWatch.feetAboveGround, std::fabs(feet.y - hit.worldImpact.y));
            gunWatch.mounted = true;
            gunWatch.userIsGunner = gun->getUser().get() == gunner;
            gunWatch.sightMounted = brain->getVision().getDistance();
        }
        if (action->phase == 2) {
            gunWatch.firing = true;
            gunWatch.aimedAtPlayer = gunWatch.aimedAtPlayer || brain->getFireTarget().get() == player;
        }
    }
};

TEST(PostGunRunTest, APostSoldierSentToTheRidgeMaximMountsItAndFiresFromIt) {
    zv::test::HeadlessGame game("postgun");
    const fs::path script = fs::path(game.folder()) / "postgun.script";
    std::ofstream(script) << quitAt << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<GunWatchingState>(); });
    gunWatch = GunWatch();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(gunWatch.ordered);
    EXPECT_TRUE(gunWatch.freeAtStart);
    // The gun covers the east, away from the walk from the start.
    EXPECT_GT(gunWatch.gunForwardX, 0.9f);
    EXPECT_TRUE(gunWatch.turretAction);
    EXPECT_TRUE(gunWatch.mounted);
    EXPECT_TRUE(gunWatch.userIsGunner);
    // The gun's model points where it fires: its barrel reaches farther
    // ahead of the tripod's head than its grips and the tripod's legs reach
    // behind it.
    EXPECT_GT(gunWatch.barrelAhead, gunWatch.barrelBehind);
    // The gunner stands on the ground behind the gun, not at the height of
    // the tripod's head.
    EXPECT_GE(gunWatch.feetAboveGround, 0.0f) << "no ground below the gunner";
    EXPECT_LT(gunWatch.feetAboveGround, content::units(0.15f));
    EXPECT_NEAR(gunWatch.sightMounted, 1.7f * gunWatch.sightBefore, 0.01f * gunWatch.sightBefore);
    EXPECT_TRUE(gunWatch.firing);
    EXPECT_TRUE(gunWatch.aimedAtPlayer);
}

} // namespace

} // namespace postgunruntest
