// The trap mission played headless: the guard beam shines from the start;
// breaking it springs the trap (the beam goes out, the log starts to swing
// over the path and the barricade is blown into its flying planks), and
// getting out beyond the barricade completes the mission in the hub's
// record and leaves for the hub.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "anim/Pose.h"
#include "anim/SkinnedModel.h"
#include "character/Player.h"
#include "effects/EffectObject.h"
#include "gui/MomMenu.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tools/content/Units.h"
#include "world/Level.h"

namespace trapruntest {

namespace {

using zv::test::movePlayer;

namespace fs = std::filesystem;

constexpr const char* trap = "base/level/trap/trap.hab";
constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t trapMission = 5;
// Script seconds: into the beam, out beyond the barricade (the level ends
// 3 s after); the run gives up at giveUpAt.
constexpr double wireAt = 1.5, exitAt = 6.5, giveUpAt = 20.0;

// Filled in by TrapWatchState frame by frame and read by the test once the game has ended. Most
// flags latch with "or" from false; beamAfterSpring latches with "and" from true, so one dark
// frame turns it false, and a run that never gets that far leaves it true and fails the test.
struct TrapRun {
    bool started = false;
    bool beamBeforeWire = false;
    bool beamAfterSpring = true;
    bool swungEarly = false;
    float lowestLogUp = 1.0f; // the log's up axis, 1 while it hangs still
    bool sprung = false;
    std::size_t pieces = 0;
    float farthestPiece = 0.0f; // how far a plank flew from where it stood
    bool barricadeGone = false;
    bool completed = false;
    bool reachedHub = false;
};
TrapRun run;

class TrapWatchState : public zv::test::MissionWatchState {
public:
    // Nothing else here writes reachedHub: the base class sets it through this argument, so run
    // must outlive the state.
    TrapWatchState() : MissionWatchState(hub, giveUpAt, run.reachedHub) {}

protected:
    void watch(zv::Level* level, zv::Player* player, double clock) override {
        auto* laser = dynamic_cast<zv::EffectObject*>(level->findObject("trap_laser").get());
        auto* deadfall = dynamic_cast<zv::EffectObject*>(level->findObject("trap_deadfall").get());
        // Without both objects, as on the hub's level, nothing is recorded and no step is taken.
        if (!laser || !deadfall)
            return;
        // The planks are gathered on the first frame, while the barricade is still in the level;
        // the references kept here let them be followed after it is gone.
        if (!run.started) {
            run.started = true;
            player->setInvincible(true);
            if (auto* barricade = dynamic_cast<zv::EffectObject*>(level->findObject("trap_barricade").get()))
                for (const zv::EffectPiece& piece : barricade->pieces)
                    planks.push_back(piece.object);
            run.pieces = planks.size();
        }
        if (clock > 0.5 && clock < wireAt)
            run.beamBeforeWire = run.beamBeforeWire || (laser->active && laser->lasers.count > 0);
        if (clock > wireAt + 0.5)
            run.beamAfterSpring = run.beamAfterSpring && laser->active;
        if (deadfall->skinnedModel.isValid() && deadfall->skinnedModel->getPose().isValid()) {
            // Element 5 is the diagonal entry for the y axis, so for a pure tilt it is the cosine
            // of the angle: 0.99 is about 8 degrees, the slack allowed before the wire, and the
            // 0.8 the test asks for is about 37.
            const float up = deadfall->skinnedModel->getPose()->bone(1).world.M[5];
            if (clock < wireAt)
                run.swungEarly = run.swungEarly || up < 0.99f;
            run.lowestLogUp = std::min(run.lowestLogUp, up);
        }
        run.sprung = run.sprung || player->hud.finishedObjectives().count(1) == 1;
        // Only planks with a physics node are measured, and from the barricade's position, which
        // is not stored until the wire step below.
        for (const zv::Ref<zv::MeshObject>& plank : planks)
            if (plank.isValid() && plank->getPhysicsNode().isValid()) {
                const zv::Vector4 at = plank->getPosition(), from = barricadeAt;
                run.farthestPiece = std::max(run.farthestPiece, std::hypot(at.x - from.x, at.y - from.y, at.z - from.z));
            }
        // Overwritten each frame from 3.5 s on, so the last frame watched in this level decides.
        if (clock > wireAt + 2.0)
            run.barricadeGone = level->findObject("trap_barricade").isNull();
        run.completed = run.completed || zv::momMenu.isLevelCompleted(trapMission);

        // The moves come after the checks, so this frame is still judged as it was before the beam
        // is broken. The barricade's position has to be taken now, before the trap removes it.
        if (!wireDone && clock > wireAt) {
            wireDone = true;
            if (const zv::Ref<zv::Object> barricade = level->findObject("trap_barricade"); barricade.isValid())
                barricadeAt = barricade->getPosition();
            movePlayer(*player, *level->findObject("trap_wire"));
        }
        if (!exitDone && clock > exitAt) {
            exitDone = true;
            movePlayer(*player, *level->findObject("trap_exit"));
        }
    }

private:
    bool wireDone = false, exitDone = false;
    zv::Vector4 barricadeAt;
    std::vector<zv::Ref<zv::MeshObject>> planks;
};

TEST(TrapRunTest, BreakingTheBeamSpringsTheTrapAndGettingOutCompletesTheMission) {
    zv::test::HeadlessGame game("traprun");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / trap));
    const fs::path script = fs::path(game.folder()) / "traprun.script";
    // A backstop at 25 s, behind the state's own limit of 20 s.
    std::ofstream(script) << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<TrapWatchState>(); });
    // Clears results left by an earlier run in the same process; it must come before game.run.
    run = TrapRun();
    const int code = game.run({"-inputscript", script.string(), "-fixedstep", "0.05", trap});

    EXPECT_EQ(code, 0);
    // Stops here if the trap's objects were never found, since the later checks would only be
    // testing default values.
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.beamBeforeWire) << "the guard beam was not shining before the player came";
    EXPECT_FALSE(run.beamAfterSpring) << "the beam stayed on after the trap was sprung";
    EXPECT_FALSE(run.swungEarly) << "the log swung before the trap was sprung";
    EXPECT_LT(run.lowestLogUp, 0.8f) << "the log never swung";
    EXPECT_TRUE(run.sprung);
    EXPECT_EQ(run.pieces, 7u);
    EXPECT_GT(run.farthestPiece, content::units(0.5f)) << "the barricade's pieces were not thrown";
    EXPECT_TRUE(run.barricadeGone) << "the whole barricade stayed after its pieces flew";
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.reachedHub);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace trapruntest
