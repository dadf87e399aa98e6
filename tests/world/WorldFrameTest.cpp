// The world frame: the clock and slow motion, the object passes and their
// order, the rotating level-of-detail pass, lifetimes, the death watch and
// the end-of-frame requests.

#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "WorldFixture.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "states/GameState.h"
#include "tests/support/SilentSound.h"
#include "tests/support/TestFolder.h"
#include "core/Clock.h"
#include "physics/PhysicsWorld.h"
#include "sound/SoundEffect.h"
#include "sound/VolumeTrack.h"
#include "render/LevelOfDetail.h"
#include "world/Level.h"
#include "world/SavedGame.h"
#include "world/WorldDraw.h"

namespace {

using worldtest::adopt;
using zv::Ref;

// Records what the frame asks of it.
class Counter : public zv::Object {
public:
    explicit Counter(std::vector<std::string>* log = nullptr, std::string tag = "",
                     std::uint16_t flags = zv::listFlagNoVisibleUpdate | zv::listFlagNoPhysicsUpdate)
        : mLog(log), mTag(std::move(tag)), mFlags(flags) {}
    zv::ObjectKind getKind() const override { return 99; }
    std::uint16_t getListFlags() const override { return mFlags; }
    zv::Vector4 getPosition() const override { return {}; }
    void setPosition(const zv::Vector4&) override {}
    void setTransform(const zv::Matrix4&) override {}
    zv::Matrix4 getTransform() const override { return {}; }
    void updateLod() override { ++lodCount; }
    bool hasLevelOfDetail() const override { return ownLevelOfDetail; }
    void update(float dt) override {
        lastStep = dt;
        if (mLog)
            mLog->push_back("update " + mTag);
        if (onUpdate)
            onUpdate();
    }
    void lateUpdate() override {
        if (mLog)
            mLog->push_back("late " + mTag);
    }

    int lodCount = 0;
    bool ownLevelOfDetail = true;
    float lastStep = -1.0f;
    std::function<void()> onUpdate;

private:
    std::vector<std::string>* mLog;
    std::string mTag;
    std::uint16_t mFlags;
};

Ref<Counter> addCounter(std::vector<std::string>* log = nullptr, const std::string& tag = "",
                        std::uint16_t flags = zv::listFlagNoVisibleUpdate | zv::listFlagNoPhysicsUpdate) {
    Ref<Counter> object = adopt(new Counter(log, tag, flags));
    object->addToLevel();
    return object;
}

class WorldFrameTest : public worldtest::LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        ASSERT_TRUE(zv::initWorld());
        zv::worldVariables.timeScale = 1.0;
        zv::slowMotion = zv::SlowMotion();
        zv::lodRefreshRequested = false;
        zv::lodCursor = 0;
        zv::worldVariables.worldUpdate = true;
        // The level's player, which the frame waits for. It has no body: it
        // takes no part in the passes and stays out of saved games.
        player = adopt(new zv::Player);
        player->setPersistent(false);
        level->allObjects.append(player);
    }
    void TearDown() override {
        zv::levelChangeHook = nullptr;
        zv::showMenuRequested = false;
        zv::missionFailed = false;
        zv::worldVariables.worldUpdate = true;
        zv::pendingSave = zv::PendingSave();
        LevelFixture::TearDown();
    }
    static void frame(double dt) {
        zv::updateWorld(dt);
        zv::postUpdateWorld();
    }

    Ref<zv::Player> player;
};

TEST_F(WorldFrameTest, FrameStepIsClampedThenScaled) {
    Ref<Counter> object = addCounter();
    struct Case {
        double dt, scale;
        float step;
    } cases[] = {{1.0, 1.0, 0.3f}, {1.0, 0.5, 0.15f}, {0.1, 2.0, 0.2f}, {0.3, 1.0, 0.3f}};
    for (const Case& c : cases) {
        zv::worldVariables.timeScale = c.scale;
        const double before = zv::getGameTime();
        const std::int32_t frames = zv::worldFrameCount;
        zv::updateWorld(c.dt);
        EXPECT_FLOAT_EQ(zv::frameTime, c.step) << c.dt << " x " << c.scale;
        EXPECT_FLOAT_EQ(object->lastStep, c.step);
        EXPECT_NEAR(zv::getGameTime() - before, c.step, 1e-6);
        EXPECT_EQ(zv::worldFrameCount, frames + 1);
        zv::postUpdateWorld();
    }
}

TEST_F(WorldFrameTest, SlowMotionRampsDownAndBack) {
    zv::startSlowMotion(0.2f, 1.0f, 2.0f);
    // Unscaled frames of 0.25 s: one second down to 0.2, two seconds back.
    const double expected[] = {0.8, 0.6, 0.4, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};
    for (double scale : expected) {
        zv::updateWorld(0.25);
        EXPECT_NEAR(zv::worldVariables.timeScale, scale, 1e-5);
        EXPECT_NEAR(zv::frameTime, 0.25 * scale, 1e-5);
        zv::postUpdateWorld();
    }
    EXPECT_EQ(zv::worldVariables.timeScale, 1.0);
    // Once over, the console's value stands.
    zv::worldVariables.timeScale = 0.7;
    frame(0.25);
    EXPECT_EQ(zv::worldVariables.timeScale, 0.7);
}

TEST_F(WorldFrameTest, LevelOfDetailTurnVisitsOneThirtySecondEachFrame) {
    // The player stands after the counters.
    player->removeFromLevel();
    std::vector<Ref<Counter>> objects;
    for (int i = 0; i < 100; ++i)
        objects.push_back(addCounter(nullptr, "", zv::listFlagNoUpdate | zv::listFlagNoLateUpdate |
                                                      zv::listFlagNoVisibleUpdate | zv::listFlagNoPhysicsUpdate));
    level->allObjects.append(player);
    const auto visited = [&] {
        std::vector<int> out;
        for (int i = 0; i < 100; ++i)
            if (objects[i]->lodCount) {
                out.push_back(i);
                objects[i]->lodCount = 0;
            }
        return out;
    };
    // Batch 3: 0-2, 3-5, ..., 96-98, then 99 alone, then 0 again.
    for (int f = 0; f < 33; ++f) {
        frame(0.01);
        EXPECT_EQ(visited(), (std::vector<int>{3 * f, 3 * f + 1, 3 * f + 2})) << f;
    }
    frame(0.01);
    EXPECT_EQ(visited(), std::vector<int>{99});
    frame(0.01);
    EXPECT_EQ(visited(), (std::vector<int>{0, 1, 2}));

    // A refresh request visits everything once more in the same frame.
    zv::lodRefreshRequested = true;
    frame(0.01);
    EXPECT_EQ(visited().size(), 100u);
    EXPECT_FALSE(zv::lodRefreshRequested);
}

// The turn walks a thirty-second of all the level's objects each frame, so
// an object with a level of detail gets its turn once in 32 frames (a few
// more where the division leaves a rest) however few of them have one; the
// objects without one, and those out of the level, are never touched. The
// list of those that have one (for a refresh) follows objects in and out of
// the level however they leave.
TEST_F(WorldFrameTest, LevelOfDetailTurnWalksOnlyTheObjectsThatHaveOne) {
    constexpr std::uint16_t quiet = zv::listFlagNoUpdate | zv::listFlagNoLateUpdate | zv::listFlagNoVisibleUpdate |
                                    zv::listFlagNoPhysicsUpdate;
    std::vector<Ref<Counter>> objects;
    for (int i = 0; i < 96; ++i) {
        Ref<Counter> object = adopt(new Counter(nullptr, "", quiet));
        // Every third one has none of its own.
        object->ownLevelOfDetail = i % 3 != 0;
        object->addToLevel();
        objects.push_back(object);
    }
    ASSERT_EQ(level->lodList.size(), 64u);
    // Added twice, listed once.
    objects[1]->addToLevel();
    EXPECT_EQ(level->lodList.size(), 64u);

    const auto visitsAfter = [&](int frames) {
        for (int f = 0; f < frames; ++f)
            frame(0.01);
        std::vector<int> counts;
        for (const Ref<Counter>& object : objects) {
            counts.push_back(object.isValid() ? object->lodCount : -1);
            if (object.isValid())
                object->lodCount = 0;
        }
        return counts;
    };
    // The player and 96 objects, three a frame: one round is 33 frames,
    // whatever share of them has a level of detail.
    ASSERT_EQ(level->allObjects.size(), 97u);
    std::vector<int> counts = visitsAfter(32);
    EXPECT_EQ(counts[94], 1);
    EXPECT_EQ(counts[95], 0) << "the turn ran faster than a thirty-second of all the objects a frame";
    counts[95] = visitsAfter(1)[95];
    for (int i = 0; i < 96; ++i)
        EXPECT_EQ(counts[i], i % 3 != 0 ? 1 : 0) << i;
    visitsAfter(1);
    zv::lodCursor = 0;

    // Leaving by removal, by a lifetime and by being destroyed in place,
    // then coming back: the list holds exactly the objects in the level that
    // have a level of detail.
    objects[2]->removeFromLevel();
    objects[4]->setLifetime(0.0f);
    objects[5].deleteObject();
    objects[3]->removeFromLevel(); // has none: nothing to take out
    visitsAfter(1);
    ASSERT_TRUE(objects[4].isNull());
    EXPECT_EQ(level->lodList.size(), 61u);
    objects[2]->addToLevel();
    ASSERT_EQ(level->lodList.size(), 62u);
    for (zv::Object* listed : level->lodList)
        EXPECT_TRUE(listed->isInLevel() && listed->hasLevelOfDetail());
    // One round of the turn visits each listed object once.
    zv::lodCursor = 0;
    const std::uint32_t n = level->allObjects.size();
    const std::uint32_t batch = std::max<std::uint32_t>(1, n / 32);
    counts = visitsAfter(static_cast<int>((n + batch - 1) / batch));
    for (int i = 0; i < 96; ++i)
        if (i != 4 && i != 5) {
            EXPECT_EQ(counts[i], i % 3 != 0 ? 1 : 0) << i;
        }

    // A new level starts with an empty list; the old level's objects are
    // gone with it and the turn touches none of them.
    player->removeFromLevel();
    zv::unloadLevel(false);
    level = zv::createLevel();
    zv::setCurrentLevel(level);
    level->allObjects.append(player);
    EXPECT_TRUE(level->lodList.empty());
    EXPECT_TRUE(objects[1].isNull());
    Ref<Counter> newcomer = addCounter();
    // Two objects, one a frame: its turn comes within two frames, once.
    frame(0.01);
    frame(0.01);
    EXPECT_EQ(newcomer->lodCount, 1);
}

TEST_F(WorldFrameTest, UpdatePassTakesNewcomersAndLateUpdateRunsBackwards) {
    std::vector<std::string> log;
    Ref<Counter> a = addCounter(&log, "a", zv::listFlagNoVisibleUpdate | zv::listFlagNoPhysicsUpdate);
    Ref<Counter> b = addCounter(&log, "b", zv::listFlagNoVisibleUpdate | zv::listFlagNoPhysicsUpdate);
    Ref<Counter> late;
    a->onUpdate = [&] {
        if (late.isNull())
            late = addCounter(&log, "c", zv::listFlagNoVisibleUpdate | zv::listFlagNoPhysicsUpdate);
    };
    zv::updateWorld(0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"update a", "update b", "update c", "late c", "late b", "late a"}));
    zv::postUpdateWorld();

    // With "world.update" off no object pass runs, but the frame still
    // counts and the end-of-frame requests are carried out.
    log.clear();
    zv::worldVariables.worldUpdate = false;
    std::string changedTo;
    zv::levelChangeHook = [&](const std::string& path) { changedTo = path; };
    zv::requestLevelChange("base/level/next/next.hab");
    frame(0.01);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(changedTo, "base/level/next/next.hab");
}

// Updates that add and take out objects while the update pass runs: the pass
// visits whatever stands at the next place of the list as it is then, as a
// walk by index over the live list does. The level starts with a, b, c, d.
TEST_F(WorldFrameTest, TheUpdatePassFollowsTheListAsUpdatesChangeIt) {
    struct Case {
        const char* what;
        std::function<void(std::map<std::string, Ref<Counter>>&, std::vector<std::string>&)> arrange;
        std::vector<std::string> visited;
    };
    const std::vector<std::string> newcomers = [] {
        std::vector<std::string> names;
        for (int i = 0; i < 20; ++i)
            names.push_back("n" + std::to_string(i));
        return names;
    }();
    std::vector<std::string> withNewcomers{"a", "b", "c", "d"};
    withNewcomers.insert(withNewcomers.end(), newcomers.begin(), newcomers.end());
    const std::vector<Case> cases = {
        {"b adds twenty, so the list's storage moves mid pass",
         [&](auto& objects, auto& log) {
             objects["b"]->onUpdate = [&] {
                 if (objects.count("n0") == 0)
                     for (const std::string& name : newcomers)
                         objects[name] = addCounter(&log, name);
             };
         },
         withNewcomers},
        {"b leaves the level: d takes its place and waits for the next frame",
         [](auto& objects, auto&) { objects["b"]->onUpdate = [&] { objects["b"]->removeFromLevel(); }; },
         {"a", "b", "c"}},
        {"a takes out c, which is not reached",
         [](auto& objects, auto&) { objects["a"]->onUpdate = [&] { objects["c"]->removeFromLevel(); }; },
         {"a", "b", "d"}},
        {"b takes out a, already visited: d moves behind the walk",
         [](auto& objects, auto&) { objects["b"]->onUpdate = [&] { objects["a"]->removeFromLevel(); }; },
         {"a", "b", "c"}},
        {"b swaps c for e: same length, same storage, new entries",
         [&](auto& objects, auto& log) {
             objects["b"]->onUpdate = [&] {
                 if (objects.count("e") != 0)
                     return;
                 objects["c"]->removeFromLevel();
                 objects["e"] = addCounter(&log, "e");
             };
         },
         {"a", "b", "d", "e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        std::map<std::string, Ref<Counter>> objects;
        for (const char* name : {"a", "b", "c", "d"})
            objects[name] = addCounter(&log, name);
        c.arrange(objects, log);
        const zv::Object* const* storage = level->updateList.data;
        frame(0.01);
        std::vector<std::string> visited;
        for (const std::string& entry : log)
            if (entry.rfind("update ", 0) == 0)
                visited.push_back(entry.substr(7));
        EXPECT_EQ(visited, c.visited);
        if (c.visited.size() > 16)
            EXPECT_NE(level->updateList.data, storage) << "the case did not move the list's storage";
        for (auto& [name, object] : objects) {
            object->onUpdate = nullptr;
            object->removeFromLevel();
        }
        EXPECT_TRUE(level->updateList.empty());
    }
}

TEST_F(WorldFrameTest, LifetimesEndInThePostFramePass) {
    Ref<Counter> now = addCounter();
    Ref<Counter> later = addCounter();
    Ref<Counter> last = addCounter();
    Ref<zv::Object> other = now; // another handle to the object deleted first
    now->setLifetime(0.0f);
    later->setLifetime(5.0f);
    last->setLifetime(0.05f);
    ASSERT_EQ(level->lifetimeList.size(), 3u);

    // The frame step of 0.1 s runs out `last`, which moves into the place of
    // `now` and is examined in the same pass.
    frame(0.1);
    EXPECT_TRUE(now.isNull());
    EXPECT_TRUE(other.isNull()) << "every other handle reads empty";
    EXPECT_TRUE(last.isNull());
    ASSERT_TRUE(later.isValid());
    EXPECT_EQ(level->lifetimeList.size(), 1u);
    EXPECT_EQ(level->allObjects.size(), 2u) << "later and the player";
    EXPECT_EQ(level->updateList.size(), 1u);
    EXPECT_NEAR(later->getLifetime(), 4.9f, 1e-5);
    EXPECT_TRUE(level->awakeList.empty());
}

TEST_F(WorldFrameTest, SaveComesBeforeTheLevelChangeAndWaitsWhileDead) {
    zv::test::TestFolder folder("worldframe", true);
    bool savedFirst = false;
    zv::levelChangeHook = [&](const std::string&) { savedFirst = std::filesystem::exists("base/save/quicksave.sav"); };
    zv::requestSave("base/save/quicksave.sav", 1, false);
    zv::requestLevelChange("base/level/next/next.hab");
    zv::requestLevelChange(nullptr); // ignored
    frame(0.01);
    EXPECT_TRUE(savedFirst);
    EXPECT_TRUE(zv::pendingLevelPath().empty());

    player->description.health = 0.0f;
    zv::requestSave("base/save/second.sav", 1, false);
    frame(0.01);
    frame(0.01);
    EXPECT_FALSE(std::filesystem::exists("base/save/second.sav"));
    EXPECT_TRUE(zv::pendingSave.requested);
}

TEST_F(WorldFrameTest, DeathRaisesTheMenuAfterTwoWallClockSeconds) {
    player->description.health = 0.0f;
    zv::worldVariables.timeScale = 0.1; // slow motion does not stretch the wait
    frame(0.01);
    frame(0.01);
    EXPECT_FALSE(zv::showMenuRequested);
    std::this_thread::sleep_for(std::chrono::milliseconds(2050));
    frame(0.01);
    EXPECT_TRUE(zv::showMenuRequested);
    // The timer was reset: the next request needs another two seconds.
    zv::showMenuRequested = false;
    frame(0.01);
    frame(0.01);
    EXPECT_FALSE(zv::showMenuRequested);
}

TEST_F(WorldFrameTest, NoPlayerNoFrame) {
    Ref<Counter> object = addCounter();
    player->removeFromLevel();
    const std::int32_t frames = zv::worldFrameCount;
    frame(0.1);
    EXPECT_EQ(zv::worldFrameCount, frames);
    EXPECT_EQ(object->lastStep, -1.0f);
}

TEST_F(WorldFrameTest, PausedPhysicsStepsWithZeroAndUnloadResetsTheClock) {
    frame(0.1);
    EXPECT_FLOAT_EQ(zv::getLastPhysicsStep(), 0.1f);
    // Paused, the physics step gets 0 and takes no step.
    zv::pausePhysics();
    frame(0.05);
    EXPECT_FLOAT_EQ(zv::getLastPhysicsStep(), 0.1f);
    zv::resumePhysics();
    frame(0.05);
    EXPECT_FLOAT_EQ(zv::getLastPhysicsStep(), 0.05f);

    zv::worldVariables.timeScale = 0.25;
    zv::missionFailed = true;
    zv::timeBattleActive = true;
    zv::levelFinished = true;
    zv::aiVisionDistanceMultiplier = 2.5f;
    zv::setLodScale(0.5f);
    frame(0.1);
    ASSERT_GT(zv::worldFrameCount, 0);
    zv::unloadLevel(false);
    EXPECT_EQ(zv::worldVariables.timeScale, 1.0);
    EXPECT_FALSE(zv::missionFailed);
    EXPECT_FALSE(zv::timeBattleActive);
    EXPECT_FALSE(zv::levelFinished) << "a finished level leaves the next one playable";
    EXPECT_EQ(zv::aiVisionDistanceMultiplier, 1.0f);
    EXPECT_EQ(zv::getLodScale(), 1.0f);
    EXPECT_EQ(zv::worldFrameCount, 0);
    // Without a level the frame does nothing at all.
    frame(0.1);
    EXPECT_EQ(zv::worldFrameCount, 0);
}

TEST_F(WorldFrameTest, DumpVisWritesTheThreeSetsOnce) {
    zv::test::TestFolder folder("dumpvis", true);
    zv::ConsoleVariableBase* dump = zv::findConsoleVariable("world.dumpvis");
    ASSERT_NE(dump, nullptr);
    dump->setFromString("1");
    frame(0.05);
    for (const char* name : {"visibleSet.txt", "reflectedSet.txt", "shadowSet.txt"})
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    EXPECT_EQ(dump->valueString(), "0") << "the dump clears its switch";
}

using zv::test::SilentSound;

TEST_F(WorldFrameTest, FinishedDetachedSoundsAreSweptEveryTwoSeconds) {
    // A first sweep sets the sweep timer back to 0.
    zv::detachedSounds.clear();
    zv::detachedSounds.append(Ref<zv::SoundEffect>(new SilentSound));
    for (int i = 0; i < 8 && !zv::detachedSounds.empty(); ++i)
        frame(0.3);
    ASSERT_TRUE(zv::detachedSounds.empty());

    zv::detachedSounds.append(Ref<zv::SoundEffect>(new SilentSound));
    zv::detachedSounds.append(Ref<zv::SoundEffect>());
    zv::detachedSounds.append(Ref<zv::SoundEffect>(new SilentSound));
    // Frames of 0.3 s: the sweep comes once more than 2 s have gathered.
    for (int i = 0; i < 6; ++i)
        frame(0.3);
    EXPECT_EQ(zv::detachedSounds.size(), 3u);
    frame(0.3);
    EXPECT_EQ(zv::detachedSounds.size(), 0u);
}

TEST(SoundFade, StepsDownToTheTargetAndBack) {
    struct Case {
        float target, out, in;
        std::vector<float> levels;
    } cases[] = {
        {0.2f, 1.0f, 2.0f, {0.6f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f}},
        // No fade-out: straight into the fade-in from the target.
        {0.2f, 0.0f, 1.0f, {0.6f, 1.0f, 1.0f}},
        // Game-state entry: no fade times, only the level reset.
        {1.0f, 0.0f, 0.0f, {1.0f}},
    };
    for (const Case& c : cases) {
        zv::startSoundFade(c.target, c.out, c.in);
        EXPECT_EQ(zv::soundFadeLevel(), 1.0f);
        for (float expected : c.levels) {
            zv::updateSoundFade(0.5f);
            EXPECT_NEAR(zv::soundFadeLevel(), expected, 1e-6);
        }
        EXPECT_FALSE(zv::soundFadeActive());
    }
}

} // namespace
