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
#include "physics/PhysicsWorld.h"
#include "states/GameState.h"
#include "tests/support/Scenario.h"
#include "tools/content/Units.h"
#include "weapon/MountedArtillery.h"
#include "weapon/WeaponType.h"
#include "world/ItemObject.h"

namespace mountruntest {

using namespace zv::test;

namespace {

using zv::test::flatDistance;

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

namespace {

zv::MountedArtillery* heldArtillery() {
    return dynamic_cast<zv::MountedArtillery*>(player().mainWeapons.activeWeapon());
}

} // namespace

// The ruler's marker shows the barrel's elevation: (marker - 0.5) x 2 x the
// gun's aim limit, in degrees. A shell leaving at that elevation at its
// launch speed, falling under the world's gravity, comes down at the height
// it blew up at this far away (flat), drag aside.
float rangeOnTheRuler(float marker, float aimLimit, float speed, float drop) {
    const float elevation = (marker - 0.5f) * 2.0f * aimLimit * 3.14159265f / 180.0f;
    const float g = -zv::physicsSettings.gravityY;
    const float up = speed * std::sin(elevation);
    // The later root of drop = up t - g t^2 / 2 (drop: blast height less
    // launch height).
    const float t = (up + std::sqrt(up * up - 2.0f * g * drop)) / g;
    return speed * std::cos(elevation) * t;
}

// Catches: a barrel that never follows the view (no traverse rate in the
// cannon's gun file), a shell leaving at another elevation than the ruler
// shows, and a shell that does not blow up where it comes down.
TEST(MountRunTest, RaisedOnTheRulerTheCannonsShellBlastsAtTheRangeItsElevationGives) {
    Scenario run("cannonrange", "base/level/demo/ridge/ridge.hab");
    constexpr double raiseAt = 1.5, fireAt = 4.0;
    struct {
        bool mounted = false;
        float markerAtMount = 0.0f, markerRaised = 0.0f, markerOfShot = -1.0f, pitchLag = 0.0f;
        float aimLimit = 0.0f, speed = 0.0f;
        ExplosiveFlight shell;
    } seen;

    // Two metres behind the cannon on the side of the start, clear of its
    // carriage and within the reach of its use, looking level over it, and
    // the use key takes it.
    run.at(0.2, [&] {
        player().description.buddha = true;
        zv::ItemObject* cannon = ridgeCannon();
        if (!cannon)
            return;
        zv::Vector4 back = player().getPosition() - cannon->getPosition();
        back.y = back.w = 0.0f;
        back.normalize();
        const zv::Vector4 at = cannon->getPosition() + back * content::units(2.0f);
        placePlayer(at.x, at.z);
        const zv::Vector4 eye = player().getEyePosition();
        aimAt(zv::Vector4(eye.x - back.x * 10.0f, eye.y, eye.z - back.z * 10.0f, 1.0f));
    });
    run.press(0.5, "e");
    run.at(raiseAt - 0.1, [&] {
        if (zv::MountedArtillery* gun = heldArtillery()) {
            seen.mounted = true;
            seen.markerAtMount = gun->aimMarker.y;
            seen.aimLimit = gun->aimLimit[0];
        }
    });
    // Some five degrees up, short enough that the shell comes down on the
    // ridge ahead from above rather than skimming into its rising slope, and
    // time for the barrel to follow.
    run.input(raiseAt, "look 0 -120");
    run.at(fireAt - 0.1, [&] {
        if (zv::MountedArtillery* gun = heldArtillery()) {
            seen.markerRaised = gun->aimMarker.y;
            float yawLag = 0.0f;
            gun->getLookLag(seen.pitchLag, yawLag);
        }
    });
    run.press(fireAt, "leftMouse");
    run.everyFrame([&] {
        if (run.played() < fireAt)
            return;
        if (zv::MountedArtillery* gun = heldArtillery();
            gun && seen.markerOfShot < 0.0f && !gun->shotMarkers.empty())
            seen.markerOfShot = gun->shotMarkers.front().y;
        seen.shell.follow(run.played(), [](const zv::ExplosiveObject& e) {
            return e.descFile.find("cannonshell") != std::string::npos;
        });
        if (seen.shell.explosive && seen.speed == 0.0f)
            seen.speed = seen.shell.explosive->desc.throwSpeed;
    });
    EXPECT_EQ(run.play(7.0), 0);

    ASSERT_TRUE(seen.mounted) << "the use key did not take the ridge's cannon";
    EXPECT_NEAR(seen.pitchLag, 0.0f, 0.05f) << "the barrel is still following the view";
    EXPECT_GT(seen.markerRaised, seen.markerAtMount + 0.005f) << "the barrel did not rise on the ruler";
    EXPECT_FLOAT_EQ(seen.markerOfShot, seen.markerRaised) << "the shot's marker is not where the ruler stood";
    ASSERT_NE(seen.shell.explosive, nullptr) << "the cannon fired no shell";
    ASSERT_GE(seen.shell.blastAt, 0.0) << "the shell never went off";
    const float range = flatDistance(seen.shell.from, seen.shell.last);
    const float ruler =
        rangeOnTheRuler(seen.markerOfShot, seen.aimLimit, seen.speed, seen.shell.last.y - seen.shell.from.y);
    // The last place seen is a frame's flight short of the blast, and drag
    // takes a little off the flight.
    EXPECT_NEAR(range, ruler, 0.15f * ruler)
        << "the shell blew up " << range << " away; the ruler shows " << ruler;
}

} // namespace mountruntest
