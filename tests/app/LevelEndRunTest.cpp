// The whole game, headless, on the depot: the level ends with no next level
// named, the depot is loaded again, and the player walks in it. A finished
// level must not leave the next one finished: the player could not act. The
// end sounds the portal.

#include <gtest/gtest.h>

#include "character/Player.h"
#include "core/Console.h"
#include "core/InputTranslator.h"
#include "core/KeyNames.h"
#include "states/GameState.h"
#include "states/LoadingState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tests/support/Scenario.h"
#include "world/Level.h"
#include "world/PlayerEvents.h"
#include "world/World.h"

namespace levelendruntest {

namespace {

using zv::test::quit;

constexpr const char* depot = "base/level/demo/depot/depot.hab";

struct RunRecord {
    int entries = 0;       // times the game state was entered
    int frames = 0;        // frames of the current entry
    bool ended = false;    // the level-end event was posted
    bool finished = false; // ... and the level counted as finished
    int portalSoundsBefore = 0;
    int portalSoundsAtEnd = -1; // the portal sounds started by the end
    bool finishedAfterLoad = true;
    bool holdForward = false;
    zv::Vector4 start;
    float walked = 0.0f;
    bool done = false;
};
RunRecord run;

// Holds the forward key down while the run asks for it.
class ForwardInput : public zv::InputTranslator {
public:
    void pump() override {
        InputTranslator::pump();
        if (run.holdForward)
            pushEvent({zv::keyCodeOfName("w"), 1.0f});
    }
};

class LevelEndGameState : public zv::GameState {
public:
    void enter() override {
        ++run.entries;
        run.frames = 0;
        zv::GameState::enter();
    }
    void update(double dt) override {
        ++run.frames;
        zv::Player* player = zv::Player::current();
        if (run.entries == 1 && player) {
            if (run.frames == 30) {
                // The level's end names no next level.
                run.portalSoundsBefore = zv::test::soundsStartedNamed({"teleportin"});
                player->postEvent(zv::EventFactory::create(zv::eventNextLevel));
                run.ended = true;
            } else if (run.ended && !run.finished && zv::levelFinished) {
                run.finished = true;
                run.portalSoundsAtEnd = zv::test::soundsStartedNamed({"teleportin"}) - run.portalSoundsBefore;
                // The loading screen takes no key from the test.
                zv::skipLoadingKey = true;
                zv::requestLevelChange(depot);
            } else if (run.frames > 600) {
                quit();
            }
        } else if (run.entries == 2 && player && !run.done) {
            if (run.frames == 30) {
                run.finishedAfterLoad = zv::levelFinished;
                run.start = player->getPosition();
                run.holdForward = true;
            } else if (run.frames == 90) {
                run.holdForward = false;
                zv::Vector4 moved = player->getPosition() - run.start;
                moved.y = 0.0f;
                moved.w = 0.0f;
                run.walked = moved.length();
                run.done = true;
                quit();
            }
        } else if (run.frames > 600) {
            quit();
        }
        zv::GameState::update(dt);
    }
};

TEST(LevelEndRunTest, AFinishedLevelLoadedAgainLetsThePlayerMove) {
    zv::test::HeadlessGame game("levelend");
    game.replaceState("GameState", [] { return std::make_unique<LevelEndGameState>(); });
    game.setInput([] { return new ForwardInput; });
    run = RunRecord();
    const int code = game.run({depot});

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(run.finished) << "the end without a next level finishes the level";
    EXPECT_EQ(run.portalSoundsAtEnd, 1) << "the level's end did not sound the portal";
    ASSERT_EQ(run.entries, 2) << "the depot was loaded again";
    EXPECT_FALSE(run.finishedAfterLoad) << "the new level starts unfinished";
    EXPECT_GT(run.walked, 1.0f) << "a second of the forward key moves the player";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace levelendruntest
