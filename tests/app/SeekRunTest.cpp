// The seek action in the running game: a brain sent from the depot's hall
// into its store walks there through the doorway on the world frame's own
// ticks and finishes its seek on arrival, handing the brain back to its
// guard.

#include <gtest/gtest.h>

#include <cmath>

#include "ai/Actions.h"
#include "ai/AiBrain.h"
#include "core/Clock.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tools/content/Units.h"
#include "world/Object.h"

namespace seekruntest {

namespace {

struct Seen {
    bool seeking = false;
    std::uint32_t finalAction = 99;
    float leftToGo = -1.0f;
    double seconds = -1.0;
};

int frames = 0;
Seen seen;
zv::Ref<zv::AiBrain> brain;
const zv::Vector4 goal = content::units(zv::Vector4(19, 0, 3, 1));
double startTime = 0.0;

class SeekGameState : public zv::GameState {
public:
    void update(double dt) override {
        ++frames;
        if (frames == 30)
            start();
        if (brain.isValid() && frames == 35)
            seen.seeking = brain->getCurrentAction()->getKind() == zv::actionSeek;
        if (brain.isValid() && frames > 35 &&
            (brain->getCurrentAction()->getKind() != zv::actionSeek || frames == 5000))
            finish();
        zv::GameState::update(dt);
    }

    static void start() {
        startTime = zv::getGameTime();
        brain = zv::AiBrain::create(nullptr);
        brain->entity = zv::createAiEntity();
        brain->entity->setPosition(content::units(5.0f), 0.0f, content::units(2.0f));
        brain->startAction(zv::actionSeek, zv::SeekInit(goal, 0.0f, false, false));
    }

    static void finish() {
        seen.finalAction = brain->getCurrentAction()->getKind();
        seen.leftToGo = brain->getAgent()->getFlatDistance(goal);
        seen.seconds = zv::getGameTime() - startTime;
        brain->setActive(false);
        brain.release();
        zv::test::quit();
    }
};

TEST(SeekRunTest, ASeekWalksThroughTheDoorwayAndEndsOnArrival) {
    zv::test::HeadlessGame game("seekrun");
    game.replaceState("GameState", [] { return std::make_unique<SeekGameState>(); });
    frames = 0;
    seen = Seen();
    const int code = game.run({"base/level/demo/depot/depot.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(seen.seeking) << "the frame keeps a seek going while it walks";
    EXPECT_EQ(seen.finalAction, zv::actionGuard) << "arrival finishes the seek";
    // The agent's goal is the centre of the free cell the point lies in.
    EXPECT_LT(seen.leftToGo, content::units(2.0f));
    EXPECT_GT(seen.seconds, 2.0) << "it walked the way, it did not finish at once";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace seekruntest
