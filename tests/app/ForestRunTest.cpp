// The forest mission played headless. Kept to the trees on the forest's
// western side the player passes the sentries unseen: no alarm, and
// reaching the road beyond the far edge completes the crossing, the mission
// in the hub's record and leaves for the hub. Stepping onto the track in
// front of a sentry gets him sighted: the sentry's brain takes him for its
// target, the alarm bell rings, the crossing fails, the far edge no longer
// completes anything and the game's failure path opens the menu's death
// page. A shot fired where no sentry can see it is heard all the same, and
// raises the alarm too.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/AiBrain.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/FilePath.h"
#include "core/InputScript.h"
#include "gui/MenuState.h"
#include "gui/MomMenu.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tools/content/Units.h"
#include "world/Level.h"
#include "world/SoundObject.h"
#include "world/World.h"

namespace forestruntest {

namespace {

using zv::test::movePlayer;
using zv::test::quit;

namespace fs = std::filesystem;

constexpr const char* forest = "base/level/TannenbergABC/TannenbergABC.hab";
constexpr const char* hub = "base/level/demo/ridge/ridge.hab";
constexpr std::int32_t forestMission = 1;
constexpr std::int32_t crossObjective = 1;
constexpr const char* sentryNames[] = {"forest_sentry_1", "forest_sentry_2", "forest_sentry_3"};
constexpr double giveUpAt = 30.0;

// A step of the walk: at that script second the player is set down at (x,
// z), in metres, from a little above the ground, or, with no point, on the named
// object.
struct Step {
    double at;
    float x, z;
    const char* object;
};

// Up the western side, clear of the sentries' sight, to the road.
const std::vector<Step> westernWay = {
    {2.0, 10.0f, 12.0f, nullptr}, {3.5, 9.0f, 30.0f, nullptr},  {5.0, 10.0f, 48.0f, nullptr},
    {6.5, 9.0f, 66.0f, nullptr},  {8.0, 10.0f, 80.0f, nullptr}, {9.5, 0.0f, 0.0f, "forest_far_edge"},
};
// Onto the track, 16 m in front of the first sentry.
const std::vector<Step> alongTheTrack = {{2.0, 48.0f, 14.0f, nullptr}};
// Staying at the start, out of every sentry's sight.
const std::vector<Step> atTheStart = {};

struct ForestRun {
    const std::vector<Step>* walk = nullptr;
    bool started = false;
    int sentries = 0;
    bool announced = false;
    bool targeted = false; // a sentry's brain took the player for its target
    bool bellRang = false;
    bool failed = false;  // the crossing finished failed
    bool failing = false; // the game's failure flag was up
    bool completedObjective = false;
    bool completed = false;
    bool reachedHub = false;
    bool deathMenu = false; // the menu opened on the failure
};
ForestRun run;

class ForestWatchState : public zv::test::MissionWatchState {
public:
    ForestWatchState() : MissionWatchState(hub, giveUpAt, run.reachedHub) {}

protected:
    void watch(zv::Level* level, zv::Player* player, double clock) override {
        auto* bell = dynamic_cast<zv::SoundObject*>(level->findObject("forest_bell").get());
        if (!bell)
            return;
        if (!run.started) {
            run.started = true;
            // Being shot is not what is tested here.
            player->setInvincible(true);
            for (const char* name : sentryNames)
                run.sentries += dynamic_cast<zv::NPC*>(level->findObject(name).get()) != nullptr;
        }
        for (const char* name : sentryNames)
            if (auto* sentry = dynamic_cast<zv::NPC*>(level->findObject(name).get()))
                if (const zv::Ref<zv::AiBrain>& brain = sentry->getBrain(); brain.isValid())
                    run.targeted = run.targeted || brain->getActionTarget().get() == player;
        run.bellRang = run.bellRang || bell->isPlaying();
        run.failing = run.failing || zv::missionFailed;
        run.announced = run.announced || player->hud.activeObjectives().count(crossObjective) == 1;
        const auto& finished = player->hud.finishedObjectives();
        if (const auto found = finished.find(crossObjective);
            found != finished.end() && found->second.isValid()) {
            run.failed = run.failed || found->second->failed;
            run.completedObjective = run.completedObjective || !found->second->failed;
        }
        run.completed = run.completed || zv::momMenu.isLevelCompleted(forestMission);

        if (next < run.walk->size() && clock > (*run.walk)[next].at) {
            const Step& step = (*run.walk)[next++];
            if (step.object)
                movePlayer(*player, *level->findObject(step.object));
            else
                player->setPosition(content::units(zv::Vector4(step.x, 6.0f, step.z, 1.0f)));
        }
        // Once seen, the player runs on to the far edge all the same.
        if (run.failed && !runOn) {
            runOn = true;
            movePlayer(*player, *level->findObject("forest_far_edge"));
        }
    }

private:
    std::size_t next = 0;
    bool runOn = false;
};

// The menu noting that it opened on the game's failure.
class FailureMenuState : public zv::MenuState {
public:
    void enter() override {
        if (zv::showMenuRequested && zv::currentLevelPointer())
            run.deathMenu = true;
        zv::MenuState::enter();
    }
    void update(double dt) override {
        zv::MenuState::update(dt);
        if (run.deathMenu)
            quit();
    }
};

int play(const char* name, const std::vector<Step>& walk, zv::test::HeadlessGame& game,
         const std::string& keys = "") {
    const fs::path script = fs::path(game.folder()) / (std::string(name) + ".script");
    std::ofstream(script) << keys << giveUpAt + 5.0 << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<ForestWatchState>(); });
    game.replaceState("MenuState", [] { return std::make_unique<FailureMenuState>(); });
    run = ForestRun();
    run.walk = &walk;
    return game.run({"-inputscript", script.string(), "-fixedstep", "0.05", forest});
}

TEST(ForestRunTest, CrossingUnseenCompletesTheMission) {
    zv::test::HeadlessGame game("forestunseen");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / forest));
    EXPECT_EQ(play("forestunseen", westernWay, game), 0);

    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.sentries, 3);
    EXPECT_TRUE(run.announced);
    EXPECT_FALSE(run.targeted) << "a sentry saw the player on the western way";
    EXPECT_FALSE(run.bellRang);
    EXPECT_FALSE(run.failed);
    EXPECT_FALSE(run.failing);
    EXPECT_TRUE(run.completedObjective);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.reachedHub);
    EXPECT_FALSE(run.deathMenu);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

TEST(ForestRunTest, ASentryWhoSeesThePlayerRaisesTheAlarmAndTheMissionFails) {
    zv::test::HeadlessGame game("forestseen");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / forest));
    EXPECT_EQ(play("forestseen", alongTheTrack, game), 0);

    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.targeted) << "no sentry took the player on the track for his target";
    EXPECT_TRUE(run.bellRang) << "the alarm bell never rang";
    EXPECT_TRUE(run.failed) << "the crossing did not fail";
    EXPECT_TRUE(run.failing);
    EXPECT_FALSE(run.completedObjective) << "the far edge completed the crossing after the alarm";
    EXPECT_FALSE(run.completed);
    EXPECT_FALSE(run.reachedHub);
    EXPECT_TRUE(run.deathMenu) << "the failure did not open the menu";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

TEST(ForestRunTest, AShotTheSentriesHearRaisesTheAlarmUnseen) {
    zv::test::HeadlessGame game("forestshot");
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / forest));
    // The Luger beside the start, taken on arrival, fired once into the
    // ground.
    EXPECT_EQ(play("forestshot", atTheStart, game, "2.0 look 0 300\n3.0 down leftMouse\n3.1 up leftMouse\n"),
              0);

    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.targeted) << "a sentry saw the player at the start";
    EXPECT_TRUE(run.bellRang) << "the shot did not ring the alarm bell";
    EXPECT_TRUE(run.failed);
    EXPECT_FALSE(run.completed);
    EXPECT_TRUE(run.deathMenu);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace forestruntest
