// The depot's mounted Maxim in the running game: the player takes the gun
// in the control room and holds the trigger. The gun fires until its heat
// reaches the limit, then refuses with the hiss running; stepping off hands
// the heat back to the mount, and on it again the gun is still too hot to
// fire until it has cooled. The gun in hand is drawn before the eye, and a
// trigger held through the overheat stays let go after the gun has cooled,
// until it is pressed again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "character/Player.h"
#include "anim/MeshInstance.h"
#include "anim/SkinnedModel.h"
#include "core/InputScript.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/Scenario.h"
#include "weapon/MiniGun.h"
#include "world/ItemObject.h"
#include "world/Level.h"

namespace maximruntest {

namespace {

namespace fs = std::filesystem;

// The script's times: mounted at 0.5 s, the trigger held from 2.5 s (the gun
// drawn by then) to 6.9 s, off the mount at 7 s and on again at 7.5 s, the
// end at 15 s.
constexpr double mountAt = 0.5, leaveAt = 7.0, remountAt = 7.5;
// The gun file's heat limit; the gun fires at its own rate however slow the
// frames are, so it overheats some 3.2 s into the burst.
constexpr float heatLimit = 20.0f;

struct MaximWatch {
    bool mounted = false;
    int roundsAtStart = -1;
    int roundsFired = 0;
    float topHeat = 0.0f;
    bool overheated = false;
    bool hissing = false;
    bool refused = false;
    // Overheated with the trigger still held: the gun had let it go.
    bool heldTriggerLetGo = false;
    bool sawHeldWhileOverheated = false;
    float heatKeptByMount = 0.0f;
    bool mountKeptOverheated = false;
    bool overheatedAfterRemount = false;
    bool cooledAtEnd = false;
    float heatAtEnd = -1.0f;
};
MaximWatch maximWatch;

class MaximWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        // The mount is taken and left before the frame's update, as the
        // player's own input does: a gun put away after the frame has
        // gathered what it draws would leave its model in the drawing.
        takeTurns();
        zv::GameState::update(dt);
        watch();
    }

private:
    void takeTurns() {
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player)
            return;
        const zv::Ref<zv::Object> item = level->findObject("depot_maxim");
        if (item.isNull())
            return;
        const double clock = script->clock();
        if (clock >= mountAt && !mTaken) {
            player->mount(item);
            mTaken = true;
        }
        if (clock >= leaveAt && !mLeft) {
            player->leaveMount();
            mLeft = true;
            if (auto* mountItem = dynamic_cast<zv::ItemObject*>(item.get())) {
                maximWatch.heatKeptByMount = mountItem->getHeat();
                maximWatch.mountKeptOverheated = mountItem->isOverheated();
            }
        }
        if (clock >= remountAt && !mRetaken) {
            player->mount(item);
            mRetaken = true;
            if (auto* gun = dynamic_cast<zv::MiniGun*>(player->mainWeapons.activeWeapon()))
                maximWatch.overheatedAfterRemount = gun->isOverheated();
        }
    }

    void watch() {
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!zv::currentLevelPointer() || !script || !player)
            return;
        const double clock = script->clock();
        auto* gun = dynamic_cast<zv::MiniGun*>(player->mainWeapons.activeWeapon());
        if (!gun)
            return;
        maximWatch.mounted = true;
        if (maximWatch.roundsAtStart < 0) {
            maximWatch.roundsAtStart = gun->getLoadedRounds();
        }
        if (clock < leaveAt) {
            maximWatch.roundsFired = maximWatch.roundsAtStart - gun->getLoadedRounds();
            maximWatch.topHeat = std::max(maximWatch.topHeat, gun->getHeat());
            maximWatch.overheated = maximWatch.overheated || gun->isOverheated();
            maximWatch.refused = maximWatch.refused || gun->fireStopFade > 0.5f;
            if (clock > 6.5 && clock < 6.85 && gun->isOverheated()) {
                maximWatch.sawHeldWhileOverheated = true;
                maximWatch.heldTriggerLetGo = !gun->isFiring();
            }
            maximWatch.hissing = maximWatch.hissing || (gun->isOverheated() && gun->sizzleLoop.isValid() &&
                                                        gun->sizzleLoop->isPlaying());
        }
        maximWatch.cooledAtEnd = !gun->isOverheated();
        maximWatch.heatAtEnd = gun->getHeat();
    }

    bool mTaken = false;
    bool mLeft = false;
    bool mRetaken = false;
};

TEST(MaximRunTest, TheMountedMaximFiresOverheatsHissesAndCoolsAndItsMountKeepsTheHeat) {
    zv::test::HeadlessGame game("maximrun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / "base/level/demo/depot/depot.hab"));
    const fs::path script = fs::path(game.folder()) / "maximrun.script";
    std::ofstream(script) << "2.5 down leftMouse\n6.9 up leftMouse\n15 console quit\n";

    game.replaceState("GameState", [] { return std::make_unique<MaximWatchingState>(); });
    maximWatch = MaximWatch();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/depot/depot.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(maximWatch.mounted) << "the player never held the Maxim";
    // 0.7 a shot against the limit of 20: the 29th shot at the earliest
    // overheats it (later, as it cools while firing), and the trigger held
    // on fires no more: 4.4 s at 12.5 shots a second would be 55.
    EXPECT_TRUE(maximWatch.overheated);
    // The heat is seen once a frame, after the frame's own cooling: on a
    // slow frame a little below the limit it crossed.
    EXPECT_GE(maximWatch.topHeat, 0.9f * heatLimit);
    EXPECT_GE(maximWatch.roundsFired, 29);
    EXPECT_LT(maximWatch.roundsFired, 50) << "the overheated gun went on firing";
    EXPECT_TRUE(maximWatch.refused);
    ASSERT_TRUE(maximWatch.sawHeldWhileOverheated);
    EXPECT_TRUE(maximWatch.heldTriggerLetGo) << "the overheated gun still holds its trigger";
    EXPECT_TRUE(maximWatch.hissing);
    // The mount kept the heat; taken again the gun is still overheated.
    EXPECT_GT(maximWatch.heatKeptByMount, 0.35f * heatLimit);
    EXPECT_TRUE(maximWatch.mountKeptOverheated);
    EXPECT_TRUE(maximWatch.overheatedAfterRemount);
    // Some eight seconds after the last shot it has cooled below 35 %.
    EXPECT_TRUE(maximWatch.cooledAtEnd);
    EXPECT_LT(maximWatch.heatAtEnd, 7.0f);
}

// The Maxim in hand as the frame draws it: among the frame's foreground
// meshes, and how far off the line of sight its bounds' centre lies.
struct MaximInView {
    bool drawn = false;
    bool ahead = false;
    float degreesOff = 180.0f;
};

MaximInView maximInView(zv::MiniGun& gun) {
    MaximInView seen;
    if (gun.viewModel.isNull() || gun.viewModel->instance.isNull())
        return seen;
    zv::MeshInstance* instance = gun.viewModel->instance.get();
    for (zv::MeshInstance* mesh : zv::visibleSet.foregroundMeshes)
        seen.drawn = seen.drawn || mesh == instance;
    // The view models live in eye space, the eye looking along -z.
    const zv::Vector4 c = instance->getWorldSphere().centre;
    seen.ahead = c.z < 0.0f;
    seen.degreesOff = std::atan2(std::sqrt(c.x * c.x + c.y * c.y), -c.z) * 57.29578f;
    return seen;
}

TEST(MaximRunTest, TheMaximInHandIsDrawnAndAHeldTriggerStaysLetGoAfterTheGunCools) {
    zv::test::Scenario run("maximheld", "base/level/demo/depot/depot.hab");
    run.game.fixedStep = 0.1;
    struct {
        MaximInView view;
        int roundsAtStart = -1, roundsAtCooling = -1, roundsAtLetGo = -1, roundsAtEnd = -1;
        bool overheated = false;
        double cooledAt = -1.0;
        bool firingWhileHeldCool = false;
    } seen;
    run.at(0.5, [] {
        if (zv::Object* item = zv::test::object("depot_maxim"))
            zv::test::player().mount(item->getHandle());
    });
    // Held from 2.5 s through the overheat and the cooling, let go at 14 s,
    // pulled again at 14.5 s.
    run.press(2.5, "leftMouse", 11.5);
    run.press(14.5, "leftMouse", 0.5);
    run.everyFrame([&] {
        auto* gun = dynamic_cast<zv::MiniGun*>(zv::test::player().mainWeapons.activeWeapon());
        if (!gun)
            return;
        const double clock = run.played();
        if (seen.roundsAtStart < 0)
            seen.roundsAtStart = gun->getLoadedRounds();
        if (clock >= 2.0 && clock < 2.1)
            seen.view = maximInView(*gun);
        seen.overheated = seen.overheated || gun->isOverheated();
        if (seen.overheated && !gun->isOverheated() && seen.cooledAt < 0.0) {
            seen.cooledAt = clock;
            seen.roundsAtCooling = gun->getLoadedRounds();
        }
        if (seen.cooledAt >= 0.0 && clock < 13.9)
            seen.firingWhileHeldCool = seen.firingWhileHeldCool || gun->isFiring();
        if (clock < 14.4)
            seen.roundsAtLetGo = gun->getLoadedRounds();
        seen.roundsAtEnd = gun->getLoadedRounds();
    });
    EXPECT_EQ(run.play(15.5), 0);
    EXPECT_EQ(zv::test::withoutTableNotices(run.game.errors()), "");

    EXPECT_TRUE(seen.view.drawn) << "the Maxim in hand is not in the frame's foreground";
    EXPECT_TRUE(seen.view.ahead) << "the Maxim in hand is behind the eye";
    // Its middle low in the view: the gun rises from the bottom edge.
    EXPECT_LT(seen.view.degreesOff, 30.0f) << "the Maxim in hand is outside the view";

    ASSERT_TRUE(seen.overheated) << "the held trigger never overheated the gun";
    ASSERT_GE(seen.cooledAt, 0.0) << "the gun never cooled";
    EXPECT_LT(seen.cooledAt, 13.5) << "the gun cooled too late for the held trigger to show anything";
    EXPECT_FALSE(seen.firingWhileHeldCool) << "the held trigger fired again once the gun had cooled";
    EXPECT_EQ(seen.roundsAtLetGo, seen.roundsAtCooling) << "rounds went while the trigger was only held";
    EXPECT_LT(seen.roundsAtEnd, seen.roundsAtLetGo) << "a fresh pull after cooling did not fire";
}

} // namespace

} // namespace maximruntest
