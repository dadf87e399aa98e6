// The Henry rifle's shell-by-shell reload over the view model the content
// builder writes: the reload's time from the cartridges and the clips, one
// cartridge per loop cycle with a reach after every sixth, the done (or
// jam-done) close, the reload speed of the gun file, a melee blow ending the
// loading, and the timed reload of a model that cannot load shell by shell.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/AnimLogic.h"
#include "anim/KeyFrameResource.h"
#include "anim/Mesh.h"
#include "anim/Skeleton.h"
#include "render/ImageResource.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SilentSound.h"
#include "tests/support/TestFolder.h"
#include "tools/content/PlayerWeapons.h"
#include "weapon/HenryRifle.h"
#include "weapon/WeaponDesc.h"
#include "world/UpgradeTable.h"

namespace {

// The clips' lengths as the content builder writes them.
constexpr float startLength = 0.5f, loopLength = 0.4f, reachLength = 0.6f, doneLength = 0.6f,
                jamDoneLength = 1.2f;

// Each test writes a view model and a gun file into the fixture's folder, makes a rifle from them
// with henry() and steps it by hand in frames of 0.01 s, so a reload runs on simulated time only.
class HenryRifleTest : public testing::Test {
protected:
    void SetUp() override { clearCaches(); }
    void TearDown() override { clearCaches(); }
    // These caches are static and outlive a test. They are emptied before and after each test, and
    // between two rifles of one test, so that a rifle made after new files were written does not
    // get what an earlier one loaded.
    static void clearCaches() {
        zv::clearWeaponDescCache();
        zv::Mesh::clearCache();
        zv::Skeleton::clearCache();
        zv::KeyFrameResource::clearCache();
        zv::AnimLogic::clearCache();
    }

    // A Henry over the model, tuned by a gun file with a 15-round tube and
    // the reload speed given.
    zv::Ref<zv::HenryRifle> henry(const content::ViewModel& model, float reloadTime = 1.0f,
                                  bool withLogic = true) {
        // The model and the gun file have to be on disk before the rifle is made and tuned below.
        EXPECT_TRUE(content::writeViewModel(model));
        if (!withLogic)
            std::filesystem::remove(model.logicPath);
        // The tube of 15 is what the tests count against: setAmmo(7, 30) leaves 8 cartridges
        // missing. The reload time has two readings: a speed for the shell-by-shell reload, a
        // length in seconds for the timed one.
        folder.write("base/weapon/henry.gun", "loadedAmmo 15\ncarriedAmmo 60\nfireTime 0.5\nreloadTime " +
                                                  std::to_string(reloadTime) + "\n");
        zv::Ref<zv::HenryRifle> g(new zv::HenryRifle);
        // The silent sounds go in before applyUpgrades, because that call sets their pitch from
        // the gun file and the pitch test reads it back from these objects.
        g->reloadSound.reset(new zv::test::SilentSound);
        g->reachSound.reset(new zv::test::SilentSound);
        g->jamDoneSound.reset(new zv::test::SilentSound);
        g->applyUpgrades(zv::UpgradeTable());
        return g;
    }

    // Runs the reload in small frames; the magazine's count after every frame
    // it changed.
    static std::vector<int> runReload(zv::HenryRifle& g, int frames = 800) {
        // A shell-by-shell reload gives one entry per cartridge, while a reload that fills the
        // magazine at once gives a single entry. That difference is what the callers compare.
        std::vector<int> counts;
        int last = g.loadedRounds;
        // The first frame runs whatever the state says, in case the reload is only under way after
        // an advance. The limit of 800 frames is 8 s, about twice the 3.98 s that eight cartridges
        // take at speed 1, so a reload that never ends fails the test instead of hanging it.
        for (int i = 0; i < frames && (g.isReloading() || g.isJammed() || i == 0); ++i) {
            g.advance(0.01f, true);
            if (g.loadedRounds != last)
                counts.push_back(last = g.loadedRounds);
        }
        return counts;
    }

    // gtest makes a new fixture for each test, so the folder is the test's own. It is destroyed
    // after TearDown has emptied the caches.
    zv::test::TestFolder folder{"henry", true};
};

// The first cartridge needs no cycle of its own, and a reach takes the place of a cycle. For n
// cartridges there are (n - 1) / 6 reaches, rounded down, and n - 1 - reaches cycles: 13 give 2
// reaches and 10 cycles.
TEST_F(HenryRifleTest, TheReloadTimeCountsTheCyclesAndReaches) {
    zv::Ref<zv::HenryRifle> g = henry(content::henryViewModel());
    ASSERT_TRUE(g->loadsShellByShell());
    EXPECT_NEAR(g->loopCycleTime, loopLength, 1e-4f);
    const struct {
        int rounds;
        float reaches, cycles;
    } cases[] = {{1, 0, 0}, {6, 0, 5}, {7, 1, 5}, {8, 1, 6}, {13, 2, 10}};
    for (const auto& c : cases) {
        // For 8 cartridges this is 0.5 + 6 x 0.4 + 0.6 = 3.5 s.
        const float base = startLength + c.cycles * loopLength + c.reaches * reachLength;
        // Only the first 80 % of the closing clip counts towards the reload, so 8 cartridges take
        // 3.5 + 0.48 = 3.98 s, or 3.5 + 0.96 = 4.46 s with the jam's close.
        EXPECT_NEAR(g->getReloadDuration(c.rounds, false), base + 0.8f * doneLength, 1e-3f) << c.rounds;
        EXPECT_NEAR(g->getReloadDuration(c.rounds, true), base + 0.8f * jamDoneLength, 1e-3f) << c.rounds;
    }
}

TEST_F(HenryRifleTest, EightMissingLoadOneByOneWithOneReach) {
    zv::Ref<zv::HenryRifle> g = henry(content::henryViewModel());
    g->setAmmo(7, 30);
    // The capture must be in place before reload(), which starts the reload whose time is logged.
    zv::test::LogCapture debug(zv::debugLog);
    g->reload();
    // The reach and the close are over by the time the loop ends, so their states have to be
    // polled in every frame and remembered.
    bool reached = false, done = false;
    std::vector<int> counts;
    int last = g->loadedRounds;
    for (int i = 0; i < 800 && (g->isReloading() || i == 0); ++i) {
        g->advance(0.01f, true);
        reached = reached || g->reloadReachState->getStatus() == zv::AnimState::statusActive;
        done = done || g->reloadDoneState->getStatus() == zv::AnimState::statusActive;
        if (g->loadedRounds != last)
            counts.push_back(last = g->loadedRounds);
    }
    // The list holds every value the count took, so a cartridge loaded twice or two loaded in one
    // frame would show. Eight leave the reserve: 30 - 8 = 22.
    EXPECT_EQ(counts, (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(g->carriedRounds, 22);
    EXPECT_TRUE(reached);
    EXPECT_TRUE(done);
    EXPECT_FALSE(g->isReloading());
    // The timer keeps its duration after the reload has ended, so it can still be compared with
    // the computed one for 8 cartridges.
    EXPECT_NEAR(g->reloadTimer.duration, g->getReloadDuration(8, false), 1e-6f);
    EXPECT_TRUE(debug.contains("reload time: ")) << debug.text();
}

// Seven are missing but only three are carried, so the tube ends at 8 + 3 = 11. Three cartridges
// are too few for a reach, which comes after the sixth.
TEST_F(HenryRifleTest, AShortReserveStopsTheLoadingAndPlaysDone) {
    zv::Ref<zv::HenryRifle> g = henry(content::henryViewModel());
    g->setAmmo(8, 3);
    g->reload();
    bool done = false, reached = false;
    for (int i = 0; i < 800 && (g->isReloading() || i == 0); ++i) {
        g->advance(0.01f, true);
        done = done || g->reloadDoneState->getStatus() == zv::AnimState::statusActive;
        reached = reached || g->reloadReachState->getStatus() == zv::AnimState::statusActive;
    }
    EXPECT_EQ(g->loadedRounds, 11);
    EXPECT_EQ(g->carriedRounds, 0);
    EXPECT_TRUE(done);
    EXPECT_FALSE(reached);
}

TEST_F(HenryRifleTest, TheGunFilesReloadTimeIsTheReloadsSpeedAndPitch) {
    zv::Ref<zv::HenryRifle> slow = henry(content::henryViewModel());
    const float atOne = slow->getReloadDuration(8, false);
    // Without this the second rifle could be given the cached description with speed 1, since its
    // gun file has the same path.
    clearCaches();
    zv::Ref<zv::HenryRifle> g = henry(content::henryViewModel(), 1.25f);
    EXPECT_EQ(g->reloadRate, 1.25f);
    const zv::AnimState* const states[] = {g->reloadStartState, g->reloadLoopState, g->reloadReachState,
                                           g->reloadDoneState, g->mJamAnim};
    for (const zv::AnimState* s : states) {
        // The state speeds are stored as half floats. 1.25 has an exact half value, so the
        // comparison needs no tolerance.
        EXPECT_EQ(zv::halfToFloat(s->speedMin), 1.25f) << s->name;
        EXPECT_EQ(zv::halfToFloat(s->speedMax), 1.25f) << s->name;
    }
    EXPECT_EQ(g->reloadSound->getPitch(), 1.25f);
    EXPECT_EQ(g->reachSound->getPitch(), 1.25f);
    EXPECT_EQ(g->jamDoneSound->getPitch(), 1.25f);
    EXPECT_NEAR(g->loopCycleTime, loopLength / 1.25f, 1e-4f);
    // A higher speed shortens the whole reload, its start and close included: 3.98 / 1.25 = 3.184
    // s.
    EXPECT_NEAR(g->getReloadDuration(8, false), atOne / 1.25f, 1e-3f);
}

TEST_F(HenryRifleTest, AMeleeBlowEndsTheLoadingAndKeepsTheInsertedCartridges) {
    zv::Ref<zv::HenryRifle> g = henry(content::henryViewModel());
    g->setAmmo(5, 30);
    g->reload();
    // Stops in mid-reload, with two of the ten missing cartridges inserted.
    for (int i = 0; i < 800 && g->loadedRounds < 7; ++i)
        g->advance(0.01f, true);
    ASSERT_EQ(g->loadedRounds, 7);
    g->playMeleeAnimation();
    EXPECT_FALSE(g->isReloading());
    EXPECT_FALSE(g->isJammed());
    // Three more seconds would be enough for several loop cycles of 0.4 s, so a loading that went
    // on after the blow would raise the count above 7.
    for (int i = 0; i < 300; ++i)
        g->advance(0.01f, true);
    EXPECT_EQ(g->loadedRounds, 7);
    EXPECT_EQ(g->carriedRounds, 28);
    for (const zv::AnimState* s : {g->reloadLoopState, g->reloadReachState, g->reloadDoneState})
        EXPECT_NE(s->getStatus(), zv::AnimState::statusActive) << s->name;
}

TEST_F(HenryRifleTest, AJamKeepsLoadingAndClosesWithTheJamDone) {
    zv::Ref<zv::HenryRifle> g = henry(content::henryViewModel());
    g->setAmmo(13, 30);
    g->reload();
    g->advance(0.01f, true);
    ASSERT_TRUE(g->isReloading());
    // The jam is set up by hand: the running reload's progress moves from the reload timer to the
    // jam timer before jam() is called. The two missing cartridges must still go in, and the close
    // must be the jam's.
    g->reloadTimer.active = false;
    g->jamTimer.active = true;
    g->jamTimer.elapsed = g->reloadTimer.elapsed;
    g->jam();
    EXPECT_TRUE(g->jammed);
    bool jamDone = false;
    // Watches isJammed() alone, as the reload timer was switched off above.
    for (int i = 0; i < 800 && g->isJammed(); ++i) {
        g->advance(0.01f, true);
        jamDone = jamDone || g->mJamAnim->getStatus() == zv::AnimState::statusActive;
    }
    EXPECT_TRUE(jamDone);
    EXPECT_EQ(g->loadedRounds, 15);
    EXPECT_EQ(g->carriedRounds, 28);
}

TEST_F(HenryRifleTest, WithoutItsReloadStatesTheHenryReloadsOnTheTimer) {
    // A model without a reach, and one whose loop has no length.
    content::ViewModel noReach = content::henryViewModel();
    // Dropping the clip takes away the one state the reach needs, while the rest of the model
    // stays usable.
    std::erase_if(noReach.clips, [](const content::ViewModelClip& c) { return c.state == "ReloadReach"; });
    content::ViewModel emptyLoop = content::henryViewModel();
    for (content::ViewModelClip& c : emptyLoop.clips)
        if (c.state == "ReloadLoop")
            c.length = 0.0f;
    // And one without its animation logic.
    const content::ViewModel plain = content::henryViewModel();
    // The rows hold references, so the three models must outlive the table.
    const struct {
        const content::ViewModel& model;
        bool logic;
    } cases[] = {{noReach, true}, {emptyLoop, true}, {plain, false}};
    for (const auto& c : cases) {
        clearCaches();
        // The capture is opened before the rifle is made, as the failure is logged while henry()
        // runs.
        zv::test::LogCapture errors(zv::errorLog);
        zv::Ref<zv::HenryRifle> g = henry(c.model, 1.0f, c.logic);
        if (!c.logic)
            EXPECT_TRUE(errors.contains("failed to init HENRY RIFLE animations!\n")) << errors.text();
        EXPECT_FALSE(g->loadsShellByShell());
        g->setAmmo(7, 30);
        g->reload();
        // The count jumps once, from 7 to 15, with no steps between.
        const std::vector<int> counts = runReload(*g);
        // The whole magazine at the end of the gun file's reload time.
        EXPECT_EQ(counts, (std::vector<int>{15}));
        // Here the gun file's 1.0 is the duration in seconds, and the clips' lengths play no part.
        EXPECT_EQ(g->reloadTimer.duration, 1.0f);
    }
}

} // namespace
