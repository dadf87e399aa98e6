// The AI's placed objects in the running game: the depot's lever wakes the
// store's spawn point, whose two soldiers join the player's squad and follow
// him; its lift rides the
// two-hint chain out and home on the world frame, and on the ridge a seek
// sent along the hint chain walks it to one of the chain's ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/Actions.h"
#include "ai/AiBrain.h"
#include "ai/AiHintObject.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/Console.h"
#include "core/InputScript.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MissionRun.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/PlatformObject.h"
#include "world/SpawnObject.h"

namespace squadruntest {

namespace {

using zv::test::quit;

namespace fs = std::filesystem;

// Counts updates of whichever state below is running. It lives at file scope, so each test zeroes
// it before its run; a leftover count would already be past 30 and start() would not fire.
int frames = 0;

// Gives a null reference both when no level is loaded and when the lookup finds nothing, so
// callers test the result before using it.
zv::Ref<zv::Object> find(const std::string& name) {
    zv::Level* level = zv::currentLevelPointer();
    return level ? level->findObject(name) : zv::Ref<zv::Object>();
}

// What the depot run leaves for the test to check. The game builds the state through a factory and
// the test holds no pointer to it, so the findings go through the global below.
struct DepotSeen {
    bool hintsLinked = false;
    bool spawnFound = false;
    bool spawnedEarly = false;
    std::size_t spawned = 0;
    std::size_t inLevel = 0;
    std::size_t followers = 0;
    int following = 0; // of the spawned, in the follow action after the leader
    std::string firstName;
    bool ridden = false;
    float outZ = 0.0f, homeZ = 0.0f; // the chain's two hints
    float outRadius = 0.0f, homeRadius = 0.0f; // within which the lift has arrived
    // Starts far beyond reach, so the first measured distance replaces it and the arrival check
    // cannot pass before the lift has moved near the hint.
    float liftNearestOut = 1e9f;
    float liftEndZ = 0.0f;
    bool liftStopped = false;
    bool quitting = false;
};
DepotSeen depot;

// The player walks into the hall's lever volume and holds the use key, as
// the play walk does; the lift is sent out on its chain on the game's 30th
// frame.
constexpr const char* leverScript = "1 down w\n1 down a\n1.62 up w\n1.62 up a\n2 down e\n3 up e\n";
// The use ends near 2.5 s; the lever's spawn and join wait some 20 s more.
constexpr double notBefore = 21.0, followedBy = 25.0, depotQuitAt = 90.0;

// Sends the lift off on frame 30, before that frame's game update, then after each update samples
// the lift, the spawn point and the followers. It asks to quit as soon as both halves are done.
class DepotSquadState : public zv::GameState {
public:
    void update(double dt) override {
        ++frames;
        if (frames == 30)
            start();
        zv::GameState::update(dt);
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!script || !player || !zv::currentLevelPointer())
            return;
        const double clock = script->clock();
        // Until start() has run, outZ and outRadius are still zero, and measuring against them
        // would record a false nearest distance.
        if (auto* lift = dynamic_cast<zv::PlatformObject*>(find("depot_lift").get()); lift && depot.ridden) {
            depot.liftNearestOut = std::min(depot.liftNearestOut, std::fabs(lift->getPosition().z - depot.outZ));
            // A null destination alone does not prove arrival, since the lift may also have none
            // before the ride takes hold. It must first have come within the outer hint's radius;
            // only then does losing its destination count as the chain's end. If the hints were
            // not found, outRadius stays 0 and this cannot pass.
            if (!depot.liftStopped && depot.liftNearestOut < depot.outRadius && lift->getDestination().isNull()) {
                depot.liftStopped = true;
                depot.liftEndZ = lift->getPosition().z;
            }
        }
        auto* spawn = dynamic_cast<zv::SpawnObject*>(find("depot_store_spawn").get());
        if (!spawn)
            return;
        // Soldiers present before 21 s would mean that something other than the lever's delayed
        // chain had spawned them.
        if (clock < notBefore && !spawn->getSpawned().empty())
            depot.spawnedEarly = true;
        // This and inLevel are overwritten on every update, so the test sees the last values and a
        // soldier who later left the level would lower inLevel. The follower counts below keep
        // their maximum instead.
        depot.spawned = spawn->getSpawned().size();
        depot.inLevel = 0;
        int following = 0;
        for (const zv::Ref<zv::Object>& each : spawn->getSpawned()) {
            if (each.isNull() || !each->isInLevel())
                continue;
            ++depot.inLevel;
            auto* npc = dynamic_cast<zv::NPC*>(each.get());
            const zv::Ref<zv::AiBrain> brain = npc ? npc->getBrain() : zv::Ref<zv::AiBrain>();
            // Following counts only when the player himself is the target, not merely when the
            // action is a follow.
            if (brain.isValid() && brain->getCurrentAction().isValid() &&
                brain->getCurrentAction()->getKind() == zv::actionFollow &&
                brain->getCurrentAction()->getTarget().get() == player)
                ++following;
        }
        // The count is taken afresh per update before the maximum, so reaching 2 means both
        // soldiers followed in the same update, not one after the other.
        depot.following = std::max(depot.following, following);
        depot.followers = std::max(depot.followers, player->followers.size());
        if (!spawn->getSpawned().empty() && spawn->getSpawned()[0].isValid())
            depot.firstName = spawn->getSpawned()[0]->getName();
        // Done once the soldiers had time to join and the lift is home; the
        // script's quit is the backstop.
        if (!depot.quitting && clock > followedBy && depot.liftStopped) {
            // Set first so that further updates before the game closes do not ask to quit again.
            depot.quitting = true;
            quit();
        }
    }

    // Checks the links and reads the hints' positions and radii before posting the ride, so
    // update() has its targets ready when the lift starts. If the lift is missing nothing is
    // posted, liftStopped stays false and the script's quit at 90 s ends the run.
    static void start() {
        depot.ridden = true;
        const zv::Ref<zv::Object> out = find("depot_lift_out"), home = find("depot_lift_home");
        if (const zv::AiHintObject* hint = zv::asAiHint(out.get()))
            depot.hintsLinked = home.isValid() && hint->links[0].get() == home.get();
        if (out.isValid() && home.isValid() && zv::asAiHint(out.get()) && zv::asAiHint(home.get())) {
            depot.outZ = out->getPosition().z;
            depot.homeZ = home->getPosition().z;
            depot.outRadius = zv::asAiHint(out.get())->circleRadius;
            depot.homeRadius = zv::asAiHint(home.get())->circleRadius;
        }
        const zv::Ref<zv::Object> spawn = find("depot_store_spawn");
        depot.spawnFound = spawn.isValid() && spawn->getKind() == zv::SpawnObject::kind;
        zv::Ref<zv::Event> ride = zv::EventFactory::create(zv::eventPlatformMove);
        auto& move = static_cast<zv::PlatformMoveEvent&>(*ride);
        move.destination = "depot_lift_out";
        move.linearSpeed = 1.0f;
        move.linearAccel = 2.0f;
        move.angularAccel = 20.0f;
        if (const zv::Ref<zv::Object> lift = find("depot_lift"); lift.isValid())
            lift->postEvent(ride);
    }
};

// Counts matches that do not overlap, by resuming the search just past each one. The line sought
// must not be empty, or the search would not advance.
std::size_t countOf(const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(line, at)) != std::string::npos; at += line.size())
        ++n;
    return n;
}

TEST(SquadRunTest, TheDepotsLeverMakesTwoFollowersAndTheLiftRidesItsHints) {
    zv::test::HeadlessGame game("squadrun");
    // Must exist before the run, because the join messages counted below are logged while the game
    // is running.
    zv::test::LogCapture debugLines(zv::debugLog);
    const fs::path script = fs::path(game.folder()) / "squadrun.script";
    std::ofstream(script) << leverScript << depotQuitAt << " console quit\n";
    game.replaceState("GameState", [] { return std::make_unique<DepotSquadState>(); });
    depot = DepotSeen();
    frames = 0;
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/depot/depot.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(depot.hintsLinked) << "the level load resolved the lift's chain";
    EXPECT_TRUE(depot.spawnFound);
    EXPECT_FALSE(depot.spawnedEarly);
    EXPECT_EQ(depot.spawned, 2u);
    EXPECT_EQ(depot.inLevel, 2u);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // name's prefix; the rest of the name may vary.
    EXPECT_EQ(depot.firstName.rfind("depot_store_spawn!", 0), 0u) << depot.firstName;
    EXPECT_EQ(depot.followers, 2u);
    EXPECT_EQ(depot.following, 2);
    const std::string debug = debugLines.text();
    EXPECT_EQ(countOf(debug, " is following you.\n"), 2u) << debug;
    EXPECT_TRUE(depot.liftStopped);
    EXPECT_LT(depot.liftNearestOut, depot.outRadius) << "the lift reached the first hint";
    EXPECT_NEAR(depot.liftEndZ, depot.homeZ, depot.homeRadius) << "and stopped at the second, where the chain ends";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

// The ridge run's findings. finalAction keeps 99 if finish() is never reached.
struct RidgeSeen {
    std::string firstTarget;
    std::string lastTarget;
    std::uint32_t finalAction = 99;
    int targets = 0;
};
RidgeSeen ridge;
// Held from start() to finish(), and null outside that span, so its validity also tells update()
// whether a seek is being watched.
zv::Ref<zv::AiBrain> walker;

// Starts a brain on a bare AI entity, with no character behind it, and then only watches which
// hint its seek is heading for. The checks come before the game update, so they see what the
// previous frame left.
class RidgeSeekState : public zv::GameState {
public:
    void update(double dt) override {
        ++frames;
        if (frames == 30)
            start();
        // The seek starts on frame 30 and is first read on frame 32, after two game updates have
        // passed.
        if (walker.isValid() && frames > 31) {
            auto& seek = static_cast<zv::SeekAction&>(*walker->getActionState(zv::actionSeek));
            const std::string name = seek.target.isValid() ? seek.target->getName() : std::string();
            // Counts changes of target, not frames: hint 1, hint 2 and one end give 3. An empty
            // name is skipped, so lastTarget survives the seek dropping its target.
            if (!name.empty() && name != ridge.lastTarget) {
                ridge.lastTarget = name;
                ++ridge.targets;
            }
            // This run has no input script to end it, so frame 6000 is the backstop. Stopping
            // there records the seek itself as the final action, which fails the test's check for
            // guard.
            if (walker->getCurrentAction()->getKind() != zv::actionSeek || frames == 6000)
                finish();
        }
        zv::GameState::update(dt);
    }

    static void start() {
        const zv::Ref<zv::Object> first = find("ridge_seek_1");
        if (first.isNull()) {
            quit();
            return;
        }
        walker = zv::AiBrain::create(nullptr);
        walker->entity = zv::createAiEntity();
        const zv::Vector4 at = first->getPosition();
        // Placed 15 units short of the first hint along z, so there is ground to cover before the
        // chain begins.
        walker->entity->setPosition(at.x, at.y, at.z - 15.0f);
        walker->startAction(zv::actionSeek, zv::SeekInit(first, 0.0f, false, false));
        ridge.firstTarget = first->getName();
    }

    // The action is read before the brain is let go. Releasing walker also stops the check in
    // update(), so this runs once.
    static void finish() {
        ridge.finalAction = walker->getCurrentAction()->getKind();
        walker->setActive(false);
        walker.release();
        quit();
    }
};

TEST(SquadRunTest, ASeekOnTheRidgeWalksTheHintChainToOneOfItsEnds) {
    zv::test::HeadlessGame game("squadridge");
    game.replaceState("GameState", [] { return std::make_unique<RidgeSeekState>(); });
    frames = 0;
    ridge = RidgeSeen();
    const int code = game.run({"base/level/demo/ridge/ridge.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ridge.firstTarget, "ridge_seek_1");
    EXPECT_EQ(ridge.finalAction, zv::actionGuard) << "the chain's end finishes the seek";
    EXPECT_EQ(ridge.targets, 3) << "first, second, then one of the two ends";
    // The chain forks after its second hint and either branch is a valid finish, so the test
    // accepts both names.
    EXPECT_TRUE(ridge.lastTarget == "ridge_seek_3" || ridge.lastTarget == "ridge_seek_south") << ridge.lastTarget;
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace squadruntest
