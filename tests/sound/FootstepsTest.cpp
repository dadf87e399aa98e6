// Footsteps over a scripted ground: step timing by speed, the reach of the
// downward cast, the sound chosen by surface, water pitch and the water
// object's notice, the rustle loop and the horse gaits.

#include "sound/Footsteps.h"

#include "FakeAudioDriver.h"
#include "SoundTestFiles.h"

#include "core/ConsoleVariable.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundDevice.h"
#include "sound/SoundPool.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zv::test;

namespace {

// A ground that keeps itself exactly height below whatever point the cast starts from, so it
// follows the walker instead of lying at a fixed y. The counters are what the tests observe.
class ScriptedGround : public zv::FootstepGround {
public:
    bool castDown(const zv::Vector4& from, zv::FootstepHit& hit) override {
        // Counted before the test for ground, so a cast that finds nothing still counts, and hit
        // is then left untouched.
        ++casts;
        if (!present)
            return false;
        // A cast from y 2 with height 2 lands at y 0, and hit.distance reports the same 2.
        hit.point = zv::Vector4(from.x, from.y - height, from.z, 1.0f);
        hit.normal = zv::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
        hit.distance = height;
        hit.material = material;
        return true;
    }
    void stepInWater(const zv::Vector4&, const zv::FootstepHit&) override { ++waterSteps; }
    void hoofImpact(const zv::FootstepHit&) override { ++hoofFalls; }

    bool present = true;
    float height = 2.0f;
    int material = 1;
    int casts = 0, waterSteps = 0, hoofFalls = 0;
};

// Runs each test on the fake driver, inside a scratch folder that becomes the working directory,
// because the footstep sounds are opened by paths relative to it.
class FootstepsTest : public testing::Test {
protected:
    void SetUp() override {
        zv::shutdownSound();
        zv::setAudioDriver(&fake);
        ASSERT_TRUE(zv::initSound());
        // Read before the switch, since TearDown must leave the scratch folder again before that
        // member is destroyed.
        oldPath = std::filesystem::current_path();
        std::filesystem::current_path(folder.path(""));
        const SoundBytes wav = makeWav16(tone(2205, 8000));
        std::filesystem::create_directories("base/sound/player");
        std::filesystem::create_directories("base/sound/unsorted");
        std::filesystem::create_directories("base/sound/horses");
        for (const char* surface : {"ground", "metal", "wood", "water", "concrete"})
            for (int i = 0; i < 5; ++i)
                folder.write(std::string("base/sound/player/run_") + surface + std::to_string(i) + ".wav", wav);
        folder.write("base/sound/unsorted/clothingrustleloop.wav", wav);
        for (const char* gait : {"horsewalk2", "horsetrot2", "horsegallop2"})
            folder.write(std::string("base/sound/horses/") + gait + ".wav", wav);
        // The pools are shared by all walkers and outlive them, so leftovers go here and the first
        // Footsteps of the test loads from this folder.
        zv::freeFootstepSounds();
        zv::setFootstepGround(&ground);
    }
    void TearDown() override {
        // The ground is a member of this fixture, so the global pointer to it must not outlast the
        // test. After that the pools go before the buffer cache, and both before the device they
        // were loaded on.
        zv::setFootstepGround(nullptr);
        zv::freeFootstepSounds();
        zv::clearSoundBufferCache();
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
        std::filesystem::current_path(oldPath);
    }

    // Seconds between steps walking at that speed for the given time in
    // frames of dt (0 when it never stepped twice).
    double interval(zv::Footsteps& steps, float speed, double seconds, double dt = 1.0 / 200.0) {
        // A step is seen as a rise of the cast counter, which holds only while the ground is
        // within reach: out of reach, a cast comes every frame and the result would be dt.
        std::vector<double> times;
        // The counter runs on from earlier cases, so only changes from its present value matter.
        int lastCasts = ground.casts;
        for (double t = dt; t <= seconds; t += dt) {
            steps.update(zv::Vector4(0, 2, 0, 1), speed, static_cast<float>(dt), false);
            if (ground.casts != lastCasts)
                times.push_back(t);
            lastCasts = ground.casts;
        }
        // The mean gap between the first and last step, which leaves out the wait before the
        // first. Steps at 0.5, 1.0 and 1.5 give 1.0 / 2 = 0.5.
        return times.size() < 2 ? 0.0 : (times.back() - times.front()) / double(times.size() - 1);
    }

    int playingIn(int material) {
        // Silent materials have no pool at all, and that counts as nothing playing.
        zv::SoundPool* pool = zv::footstepPool(material);
        return pool ? pool->countPlaying() : 0;
    }

    FakeAudioDriver fake;
    ScratchFolder folder;
    std::filesystem::path oldPath;
    ScriptedGround ground;
};

TEST_F(FootstepsTest, TheFirstWalkerLoadsTheSharedPools) {
    zv::Footsteps steps;
    ASSERT_TRUE(zv::footstepSoundsLoaded());
    struct Case {
        int material;
        int size;
    } cases[] = {{1, 5}, {2, 5}, {3, 5}, {5, 10}, {6, 5}};
    // Five files were written for each surface, yet the pool of material 5, the water, holds ten
    // effects.
    for (const Case& c : cases) {
        ASSERT_NE(zv::footstepPool(c.material), nullptr) << c.material;
        EXPECT_EQ(zv::footstepPool(c.material)->size(), c.size) << c.material;
        EXPECT_FLOAT_EQ(zv::footstepPool(c.material)->at(0)->getRadius(), 50.0f);
    }
    for (int silent : {0, 4, 7})
        EXPECT_EQ(zv::footstepPool(silent), nullptr) << silent;
    ASSERT_TRUE(zv::footstepRustle().isValid());
    EXPECT_TRUE(zv::footstepRustle()->isLooping());
    EXPECT_FLOAT_EQ(zv::footstepRustle()->getLoudness(), 85.0f);
    zv::freeFootstepSounds();
    EXPECT_FALSE(zv::footstepSoundsLoaded());
    // Freeing empties the pool but the lookup still returns it, so size() can be asked. The next
    // walker constructed fills it again.
    EXPECT_EQ(zv::footstepPool(1)->size(), 0);
    zv::Footsteps again;
    EXPECT_EQ(zv::footstepPool(1)->size(), 5);
}

TEST_F(FootstepsTest, StepIntervalFollowsSpeed) {
    struct Case {
        float speed, rateFactor;
        double interval; // 0: never steps twice
    } cases[] = {
        {5.0f, 1.0f, 0.534}, {0.5f, 1.0f, 0.534}, {20.0f, 1.0f, 0.267},
        {0.0f, 1.0f, 0.0},   {5.0f, 0.0f, 0.0},
    };
    // Speeds 0.5 and 5 share one interval and 20 halves it, while a speed or a rate factor of 0
    // stops the steps. Each case takes a new walker so that no phase carries over.
    for (const Case& c : cases) {
        zv::Footsteps steps;
        steps.setRateFactor(c.rateFactor);
        EXPECT_NEAR(interval(steps, c.speed, 3.0), c.interval, 0.01) << c.speed << " " << c.rateFactor;
    }
}

TEST_F(FootstepsTest, AForcedStepPlaysAtOnce) {
    zv::Footsteps steps;
    steps.setRateFactor(0.0f);
    steps.phase = 1.0f;
    // With no time passing and a rate factor of 0 the phase cannot grow, and 1 is short of pi, so
    // only the force flag can bring this step.
    steps.update(zv::Vector4(3, 2, 4, 1), 5.0f, 0.0f, true);
    EXPECT_EQ(ground.casts, 1);
    EXPECT_EQ(steps.phase, 0.0f);
    ASSERT_EQ(playingIn(1), 1);
    zv::Ref<zv::SoundEffect> step = zv::footstepPool(1)->firstPlaying();
    // The sound sits at the hit point, 2 - 2 = 0, and not at the walker's own height.
    EXPECT_FLOAT_EQ(step->getPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(step->getPosition().w, 1.0f);
    EXPECT_FLOAT_EQ(step->getVolume(), 0.25f);
}

TEST_F(FootstepsTest, GroundOutOfReachRetriesEveryFrame) {
    zv::Footsteps steps;
    // The walker is raised by the same amount below, so the ground stays at y 0 and only the
    // distance of the hit changes.
    ground.height = 9.0f;
    for (int i = 0; i < 60; ++i)
        steps.update(zv::Vector4(0, 9, 0, 1), 5.0f, 0.02f, false);
    // Past pi after 0.534 s, then one cast each frame and no step.
    EXPECT_GT(ground.casts, 25);
    // A failed step keeps the phase past pi instead of resetting it, which is what makes the next
    // frame try again. Pi is passed near frame 27 of 60, leaving over 30 casts.
    EXPECT_GT(steps.phase, 3.14159f);
    EXPECT_EQ(playingIn(1), 0);
    ground.height = 8.0f; // 8 is still too far
    steps.update(zv::Vector4(0, 8, 0, 1), 5.0f, 0.02f, false);
    EXPECT_EQ(playingIn(1), 0);
    ground.height = 7.9f;
    // The phase is still past pi, so the first frame within reach steps without a new wait.
    steps.update(zv::Vector4(0, 7.9f, 0, 1), 5.0f, 0.02f, false);
    EXPECT_EQ(playingIn(1), 1);
    EXPECT_EQ(steps.phase, 0.0f);
    ground.present = false;
    steps.update(zv::Vector4(0, 7.9f, 0, 1), 5.0f, 0.0f, true);
    EXPECT_EQ(steps.phase, 0.0f);
}

TEST_F(FootstepsTest, SurfacesChooseTheSound) {
    struct Case {
        int material;
        float wading;
        bool quiet;
        bool sound;
        float pitch, volume;
        int waterSteps;
    } cases[] = {
        {1, 0.0f, false, true, 1.0f, 0.25f, 0},   {2, 0.0f, true, true, 1.0f, 0.1f, 0},
        {3, 0.0f, false, true, 1.0f, 0.25f, 0},   {6, 0.0f, false, true, 1.0f, 0.25f, 0},
        {4, 0.0f, false, false, 0.0f, 0.0f, 0},   {0, 0.0f, false, false, 0.0f, 0.0f, 0},
        {5, 0.25f, false, true, 1.25f, 0.25f, 1}, {5, 0.0f, false, true, 1.5f, 0.25f, 1},
        {5, 3.0f, false, true, 0.5f, 0.25f, 1},
    };
    // The water pitches fit 1.5 minus the wading depth with a floor of 0.5: depth 0.25 gives 1.25,
    // and depth 3 would give -1.5 but stays at 0.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.material);
        ground.material = c.material;
        ground.waterSteps = 0;
        zv::Footsteps steps;
        steps.wadingDepth = c.wading;
        steps.quiet = c.quiet;
        steps.update(zv::Vector4(0, 2, 0, 1), 5.0f, 0.0f, true);
        EXPECT_EQ(steps.phase, 0.0f); // silent steps reset the phase too
        EXPECT_EQ(ground.waterSteps, c.waterSteps);
        zv::SoundPool* pool = zv::footstepPool(c.material);
        if (!c.sound) {
            // No pool means nothing to inspect, so the case must end before pool is used below.
            EXPECT_EQ(pool, nullptr);
            continue;
        }
        ASSERT_EQ(pool->countPlaying(), 1);
        zv::Ref<zv::SoundEffect> step = pool->firstPlaying();
        EXPECT_NEAR(step->getPitch(), c.pitch, 1e-5f);
        EXPECT_NEAR(step->getVolume(), c.volume, 1e-5f);
        // Material 5 comes three times and its pool is shared, so a step left playing would make
        // the next count 2.
        pool->cancelAll();
    }
}

TEST_F(FootstepsTest, RustlePlaysAboveSpeedTenOnly) {
    zv::Footsteps plain;
    // Fast enough for the loop, but this walker never asked for it with setRustle.
    plain.update(zv::Vector4(0, 2, 0, 1), 12.0f, 0.01f, false);
    EXPECT_FALSE(zv::footstepRustle()->isPlaying());

    zv::Footsteps player;
    player.setRustle(true);
    player.update(zv::Vector4(1, 5, 2, 1), 10.01f, 0.01f, false);
    EXPECT_TRUE(zv::footstepRustle()->isPlaying());
    // The loop is placed 3 below the given position, 5 - 3 = 2, and not on the ground, which lies
    // at y 3 here.
    EXPECT_FLOAT_EQ(zv::footstepRustle()->getPosition().y, 2.0f);
    // The limit itself is already too slow, and dropping to it stops a loop that is running.
    player.update(zv::Vector4(1, 5, 2, 1), 10.0f, 0.01f, false);
    EXPECT_FALSE(zv::footstepRustle()->isPlaying());
}

TEST_F(FootstepsTest, HorseGaitsBySpeed) {
    zv::Footsteps rider;
    rider.addHorseGaits(true);
    ASSERT_TRUE(rider.walk.isValid() && rider.trot.isValid() && rider.gallop.isValid());
    EXPECT_FLOAT_EQ(rider.trot->getLoudness(), 1800.0f);
    struct Case {
        float speed;
        bool walk, trot, gallop;
    } cases[] = {
        {14.5f, false, false, true}, {14.0f, false, true, false}, {6.0f, true, false, false},
        {2.5f, true, false, false},  {2.0f, false, false, false}, {0.0f, false, false, false},
    };
    // One rider goes through all the speeds, so each change must also stop the gait before it.
    // Exactly 14 is still a trot and exactly 2 is already silent.
    for (const Case& c : cases) {
        rider.update(zv::Vector4(0, 6, 0, 1), c.speed, 0.01f, false);
        EXPECT_EQ(rider.walk->isPlaying(), c.walk) << c.speed;
        EXPECT_EQ(rider.trot->isPlaying(), c.trot) << c.speed;
        EXPECT_EQ(rider.gallop->isPlaying(), c.gallop) << c.speed;
    }
    // Hoof falls raise the impact and play no step.
    rider.update(zv::Vector4(0, 6, 0, 1), 0.0f, 0.0f, true);
    // The six frames above add up to only 0.06 s, too short for a step, so the single hoof fall is
    // the forced one.
    EXPECT_EQ(ground.hoofFalls, 1);
    EXPECT_EQ(playingIn(1), 0);
}

} // namespace
