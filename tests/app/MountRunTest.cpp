// The ridge's cannon in the running game: a player who turns the gun and
// steps off it at once leaves it aimed where the barrel, lagging behind the
// view, had got to; taken again, the view starts there.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "character/Player.h"
#include "core/InputScript.h"
#include "states/GameState.h"
#include "tests/support/Scenario.h"
#include "weapon/MountedArtillery.h"
#include "weapon/WeaponType.h"
#include "world/ItemObject.h"

using namespace zv::test;

namespace {

zv::ItemObject* ridgeCannon() {
    for (zv::ItemObject* item : objectsOf<zv::ItemObject>())
        if (item->isMountedGun() && item->getWeaponType() == zv::weaponCannon)
            return item;
    return nullptr;
}

// What the run saw: the view and the barrel's lag the moment the player
// stepped off, and the view once he took the gun again.
struct MountWatch {
    bool mounted = false, remounted = false;
    float viewAtLeave[2] = {0.0f, 0.0f};
    float lagAtLeave[2] = {0.0f, 0.0f};
    float viewAfterRemount[2] = {0.0f, 0.0f};
};
MountWatch mountWatch;

// Takes the cannon at 0.5 s, steps off at 1.6 s and takes it again at
// 2.5 s, each before the frame's update as the player's own input does (a
// gun put away after the frame has gathered what it draws would leave its
// model in the drawing).
class MountState : public zv::GameState {
public:
    void update(double dt) override {
        const zv::InputScript* script = zv::activeInputScript();
        zv::ItemObject* cannon = zv::currentLevelPointer() && zv::Player::current() ? ridgeCannon() : nullptr;
        if (script && cannon) {
            const double clock = script->clock();
            if (clock >= 0.5 && !mTaken) {
                mTaken = true;
                player().mount(cannon->getHandle());
                mountWatch.mounted = dynamic_cast<zv::MountedArtillery*>(player().mainWeapons.activeWeapon());
            }
            auto* gun = dynamic_cast<zv::MountedArtillery*>(player().mainWeapons.activeWeapon());
            if (clock >= 1.6 && !mLeft && gun) {
                mLeft = true;
                mountWatch.viewAtLeave[0] = player().viewAngles[0];
                mountWatch.viewAtLeave[1] = player().viewAngles[1];
                gun->getLookLag(mountWatch.lagAtLeave[0], mountWatch.lagAtLeave[1]);
                player().leaveMount();
            }
            if (clock >= 2.5 && mLeft && !mountWatch.remounted) {
                player().mount(cannon->getHandle());
                mountWatch.remounted = true;
                mountWatch.viewAfterRemount[0] = player().viewAngles[0];
                mountWatch.viewAfterRemount[1] = player().viewAngles[1];
            }
            if (clock >= 2.7)
                zv::test::console("quit");
        }
        zv::GameState::update(dt);
    }

private:
    bool mTaken = false, mLeft = false;
};

} // namespace

TEST(MountRunTest, LeavingTheCannonKeepsItsAimWithTheBarrelsLagAndTakingItAgainStartsThere) {
    HeadlessGame game("mountrun");
    game.fixedStep = 0.05;
    const std::filesystem::path script = std::filesystem::path(game.folder()) / "mountrun.script";
    // A quick turn to the side and up; the barrel follows behind.
    std::ofstream(script) << "1.5 look 120 -40\n5 console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<MountState>(); });
    mountWatch = MountWatch();
    EXPECT_EQ(game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"}), 0);
    EXPECT_EQ(withoutTableNotices(game.errors()), "");

    const MountWatch& seen = mountWatch;
    ASSERT_TRUE(seen.mounted) << "the player did not take the ridge's cannon";
    ASSERT_TRUE(seen.remounted);
    // The turn had left the barrel behind: the lag is worth keeping.
    ASSERT_GT(std::fabs(seen.lagAtLeave[0]) + std::fabs(seen.lagAtLeave[1]), 1.0f);
    for (int axis = 0; axis < 2; ++axis)
        EXPECT_NEAR(seen.viewAfterRemount[axis], seen.viewAtLeave[axis] + seen.lagAtLeave[axis], 0.05f)
            << "axis " << axis << ": taken again, the view does not start where the barrel was left";
}
