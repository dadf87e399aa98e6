// The game state's frame-rate counter and its developer actions (no GL).

#include "states/GameState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <thread>

#include "core/Action.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "world/Level.h"
#include "world/World.h"
#include "tests/support/LogCapture.h"

namespace {

// Indices into gameActionMap, not object or item numbers. runDeveloperActions reads the same
// slots, so a change to the play map's numbering has to be repeated here.
constexpr int continueId = 9, placedObjectId = 13, speedTimeId = 17, slowTimeId = 18;

// Follows one counter through three visits. Running time and frame count carry over from stop to
// resume, and only reset clears them.
TEST(FrameRateCounterTest, WarmUpThenOneLinePerLeaveCoveringEveryVisit) {
    zv::test::LogCapture warnings(zv::warningLog);
    zv::FrameRateCounter counter;
    counter.reset();
    // A stopped counter counts nothing.
    counter.countFrame();
    EXPECT_EQ(counter.framesCounted, 0u);

    // Left within the warm-up: nothing counted, nothing written.
    counter.resume();
    counter.countFrame();
    counter.stop();
    counter.report();
    // The frame was seen but fell into the warm-up, so the total stays 0, and report writes no
    // line for a total of 0.
    EXPECT_EQ(counter.framesCounted, 0u);
    EXPECT_EQ(warnings.text(), "");

    // Entered again: the time of the first visit counts towards the warm-up.
    counter.resume();
    // A real wait, long enough to get past the warm-up, so this test takes about three seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(3050));
    counter.countFrame();
    counter.countFrame();
    counter.stop();
    counter.report();
    // Just the two frames after the wait are counted; the one from the first visit stays lost.
    EXPECT_EQ(counter.framesCounted, 2u);
    // regex_match needs the whole text to fit, so exactly one line was written. The two frames lie
    // very close together, so the seconds may print with a negative exponent and the rate with a
    // positive one, which the character sets allow.
    EXPECT_TRUE(std::regex_match(warnings.text(),
                                 std::regex("2 frames in [0-9.e-]+ seconds, fps = [0-9.e+]+\n")))
        << warnings.text();

    // A third visit continues the count.
    warnings.clear();
    counter.resume();
    counter.countFrame();
    counter.stop();
    counter.report();
    // One more frame gives 2 + 1 = 3 at once: the warm-up is not repeated for a new visit.
    EXPECT_EQ(counter.framesCounted, 3u);
    EXPECT_TRUE(warnings.contains("3 frames in ")) << warnings.text();
    EXPECT_GT(counter.averageFps(), 0.0);

    counter.reset();
    EXPECT_EQ(counter.framesCounted, 0u);
    // reset also stops the clock, so frames are ignored again until the next resume.
    EXPECT_FALSE(counter.runTime.isRunning());
}

// The base velocity is the distance moved divided by the step, plus the character's own velocity.
// In x the first row gives (3 - 1) / 0.5 + 0.5 = 4.5; in z there is no movement, so only the own
// -1 remains.
TEST(LaunchVelocityTest, AZeroStepUsesTheCharactersOwnVelocity) {
    const zv::Vector4 now{3.0f, 2.0f, 1.0f, 1.0f}, before{1.0f, 2.0f, 1.0f, 1.0f};
    const zv::Vector4 own{0.5f, 0.0f, -1.0f, 0.0f};
    struct Case {
        float step;
        // There is no column for y, because both the movement and the own velocity are 0 there in
        // every row.
        float x, z;
    };
    const Case cases[] = {
        {0.5f, 4.5f, -1.0f},      // 2 units in half a second, plus its own
        {0.0f, 0.5f, -1.0f},      // before the first step
        {-0.0f, 0.5f, -1.0f},     // paused
        {NAN, 0.5f, -1.0f},       // never a division by nothing
        {-1.0f, 0.5f, -1.0f},
    };
    // The four odd steps must all give the own velocity alone. With -1 the division would be
    // finite but wrong, (3 - 1) / -1 + 0.5 = -1.5. NaN is a case of its own, as a guard that only
    // asks whether the step is at most 0 would let it through.
    for (const Case& c : cases) {
        const zv::Vector4 v = zv::launchVelocityBase(now, before, c.step, own);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << c.step;
        EXPECT_FLOAT_EQ(v.x, c.x) << c.step;
        EXPECT_FLOAT_EQ(v.y, 0.0f) << c.step;
        EXPECT_FLOAT_EQ(v.z, c.z) << c.step;
    }
}

TEST(ItemNamesTest, KnownNamesGiveTheirTypes) {
    EXPECT_EQ(zv::itemTypeByName("coltnavy"), 1);
    EXPECT_EQ(zv::itemTypeByName("health"), 15);
    EXPECT_EQ(zv::itemTypeByName("faceMeltingGun"), 28);
    // Names are matched with exact case; an unknown or empty name gives 0, which callers can tell
    // from the types above.
    EXPECT_EQ(zv::itemTypeByName("Coltnavy"), 0);
    EXPECT_EQ(zv::itemTypeByName(""), 0);
}

// Drives runDeveloperActions through the global play map, as key presses would. The current level
// and the time scale are global as well, so they are set before and put back after each test.
class DeveloperActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The play map as the shared load step builds it, when no other test
        // of this process built it already.
        if (zv::gameActionMap.size() < 21 || zv::gameActionMap.action(speedTimeId).isNull()) {
            zv::gameActionMap.resize(21);
            zv::gameActionMap.addAction(continueId, "continue");
            zv::gameActionMap.addAction(placedObjectId, "placeObject");
            zv::gameActionMap.addAction(speedTimeId, "speedTime");
            zv::gameActionMap.addAction(slowTimeId, "slowTime");
        }
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        zv::worldVariables.timeScale = 1.0;
    }
    void TearDown() override {
        // An empty reference leaves no current level behind for other tests of the process.
        zv::setCurrentLevel(zv::Ref<zv::Level>());
        zv::worldVariables.timeScale = 1.0;
    }

    // One frame in which the actions are pressed.
    static void press(std::initializer_list<int> ids) {
        for (int id : ids) {
            zv::Ref<zv::Action> a = zv::gameActionMap.action(id);
            // Old edges are removed before the value rises to 1, so the action counts as newly
            // pressed in this frame. Afterwards the value falls back to 0 and the edges are
            // cleared again, or a second press of the same action would not be seen as new. An
            // empty list simply runs one frame.
            a->clearEdges();
            a->setValue(1.0f);
        }
        zv::runDeveloperActions();
        for (int id : ids) {
            zv::Ref<zv::Action> a = zv::gameActionMap.action(id);
            a->setValue(0.0f);
            a->clearEdges();
        }
    }

    zv::Ref<zv::Level> level;
};

TEST_F(DeveloperActionsTest, SpeedTwiceThenContinueLeavesTheScaleAtOne) {
    zv::test::LogCapture warnings(zv::warningLog);
    // Set so that the continue action has a failed mission to clear.
    zv::missionFailed = true;
    press({speedTimeId});
    press({speedTimeId});
    // Each press of speed doubles the scale, 1 to 2 to 4, and slow halves it to 2 again.
    EXPECT_EQ(zv::worldVariables.timeScale, 4.0);
    EXPECT_EQ(warnings.text(), "Time Scale: 2\nTime Scale: 4\n");
    press({slowTimeId});
    EXPECT_EQ(zv::worldVariables.timeScale, 2.0);
    press({continueId});
    EXPECT_EQ(zv::worldVariables.timeScale, 1.0);
    EXPECT_FALSE(zv::missionFailed);
    // The log is the same as after the slow press plus its own line; continue resets the scale
    // without writing one.
    EXPECT_EQ(warnings.text(), "Time Scale: 2\nTime Scale: 4\nTime Scale: 2\n");
}

TEST_F(DeveloperActionsTest, PlacingAnUnknownKindOrItemPlacesNothing) {
    zv::test::LogCapture errors(zv::errorLog);
    zv::test::LogCapture warnings(zv::warningLog);
    press({}); // binds the placement variables
    zv::ConsoleVariableBase* type = zv::findConsoleVariable("object.type");
    zv::ConsoleVariableBase* item = zv::findConsoleVariable("item");
    ASSERT_NE(type, nullptr);
    ASSERT_NE(item, nullptr);
    const std::uint32_t objects = level->allObjects.size();

    // An unknown kind is ignored without a word, while an unknown item name further down is
    // reported as an error.
    type->setFromString("spaceship");
    press({placedObjectId});
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(warnings.text(), "");
    EXPECT_EQ(level->allObjects.size(), objects);

    type->setFromString("item");
    item->setFromString("blunderbuss");
    press({placedObjectId});
    EXPECT_EQ(errors.text(), "no item of type blunderbuss found!\n");

    // A known item whose mesh is not there: its loader says so, and nothing
    // is placed.
    errors.clear();
    item->setFromString("coltnavy");
    press({placedObjectId});
    EXPECT_NE(errors.text().find("colt_npc.mesh"), std::string::npos) << errors.text();
    // This tells the two failures apart: the name was recognised, and only the mesh was missing.
    EXPECT_EQ(errors.text().find("no item of type"), std::string::npos);
    EXPECT_EQ(level->allObjects.size(), objects);
    // Both variables outlive the test, so they go back to their defaults.
    type->reset();
    item->reset();
}

} // namespace
