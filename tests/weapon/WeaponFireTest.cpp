// The firing loop: the trigger's conditions, shots per cycle, several shots
// in one long frame, the delay before the first shot, hard and soft bursts,
// an empty magazine, and the fire sounds (grouped shots, the burst and the
// seamless loop of an automatic weapon, the tail).

#include <gtest/gtest.h>

#include <cmath>

#include "sound/SoundBuffer.h"
#include "sound/SoundDevice.h"
#include "sound/WavFile.h"
#include "tests/sound/FakeAudioDriver.h"
#include "tests/sound/SoundTestFiles.h"
#include "tests/weapon/WeaponSpy.h"

namespace {

using weapontest::SpyWeapon;

TEST(WeaponFireTest, ALongFrameFiresEveryShotItHoldsAndCountsThemAgainstTheSoundGroup) {
    zv::Ref<SpyWeapon> w(new SpyWeapon);
    w->fireTimer.duration = 0.125f;
    w->pullTrigger();
    ASSERT_TRUE(w->isFiring());
    w->advance(0.375f, false);
    EXPECT_EQ(w->shots, 3);
    EXPECT_EQ(w->loadedRounds, 27);
    // The first shot of a pull starts a grouped sound at once.
    EXPECT_EQ(w->sounds, (std::vector<int>{7}));
    EXPECT_EQ(w->shotsToSound, 7);
    // The cycle restarts exactly where the frame's shots left it.
    EXPECT_EQ(w->fireTimer.elapsed, 0.0f);
    w->advance(0.375f, false);
    EXPECT_EQ(w->shots, 6);
    EXPECT_EQ(w->shotsToSound, 4);
    EXPECT_EQ(w->sounds.size(), 1u);
    EXPECT_TRUE(w->firedThisFrame);
}

TEST(WeaponFireTest, TheFirstShotWaitsForTheCyclesShotInstant) {
    zv::Ref<SpyWeapon> w(new SpyWeapon);
    w->fireDelay = 0.5f;
    w->pullTrigger();
    const int expected[] = {0, 0, 1, 1, 1};
    for (int i = 0; i < 5; ++i) {
        w->advance(0.02f, false);
        EXPECT_EQ(w->shots, expected[i]) << "frame " << i + 1 << " ends at " << 0.02f * (i + 1);
    }
}

// The rate of fire does not depend on the frame rate: every shot instant that
// falls inside a frame is fired, also when the frames are longer than the
// cycle but not a whole number of cycles long.
TEST(WeaponFireTest, TheRateOfFireHoldsAtAnyFrameRate) {
    const struct {
        float cycle;
        float delay;
        float frame;
        int frames;
    } cases[] = {
        {0.08f, 0.0f, 1.0f / 60.0f, 126}, {0.08f, 0.0f, 0.1f, 21}, {0.08f, 0.0f, 0.15f, 14},
        {0.08f, 0.0f, 0.3f, 7},           {0.25f, 0.0f, 0.1f, 21}, {0.08f, 0.5f, 0.1f, 21},
    };
    for (const auto& c : cases) {
        zv::Ref<SpyWeapon> w(new SpyWeapon);
        w->loadedAmmo = -1;
        w->fireTimer.duration = c.cycle;
        w->fireDelay = c.delay;
        w->pullTrigger();
        for (int i = 0; i < c.frames; ++i)
            w->advance(c.frame, false);
        // Shots fall at delay x cycle + k x cycle, before the time run.
        const double run = static_cast<double>(c.frame) * c.frames;
        const int expected = static_cast<int>(std::ceil((run - c.delay * c.cycle) / c.cycle));
        EXPECT_EQ(w->shots, expected) << "cycle " << c.cycle << " delay " << c.delay << " frame " << c.frame;
    }
}

TEST(WeaponFireTest, AHardBurstFiresToItsEndASoftOneStopsAtOnce) {
    for (const bool soft : {false, true}) {
        SCOPED_TRACE(soft ? "soft" : "hard");
        zv::Ref<SpyWeapon> w(new SpyWeapon);
        w->burstSize = 3;
        w->softBurst = soft;
        w->pullTrigger();
        w->advance(0.05f, false);
        EXPECT_EQ(w->shots, 1);
        w->letGoTrigger();
        for (int i = 0; i < 20; ++i)
            w->advance(0.05f, false);
        EXPECT_EQ(w->shots, soft ? 1 : 3);
        EXPECT_FALSE(w->isFiring());
        EXPECT_EQ(w->burstCount, 0u);
        // A new pull starts a new burst.
        w->pullTrigger();
        EXPECT_TRUE(w->isFiring());
    }
}

TEST(WeaponFireTest, TheTriggerIsRefusedWhileTheWeaponIsBusy) {
    const struct {
        const char* what;
        void (*set)(SpyWeapon&);
    } cases[] = {
        {"sprinting", [](SpyWeapon& w) { w.setStance(0); }},
        {"reloading", [](SpyWeapon& w) { w.reloadTimer.active = true; }},
        {"jammed", [](SpyWeapon& w) { w.jamTimer.active = true; }},
        {"lowered", [](SpyWeapon& w) { w.lower(); }},
        {"un-aiming", [](SpyWeapon& w) { w.aimOutTimer.active = true; }},
        {"aiming in exclusively",
         [](SpyWeapon& w) {
             w.exclusiveAim = true;
             w.aimInTimer.active = true;
         }},
        {"striking", [](SpyWeapon& w) { w.meleeTimer.active = true; }},
        {"in a hard burst", [](SpyWeapon& w) {
             w.burstSize = 3;
             w.burstCount = 2;
         }},
        {"a cycle without length", [](SpyWeapon& w) { w.fireTimer.duration = 0.0f; }},
        {"a negative cycle", [](SpyWeapon& w) { w.fireTimer.duration = -1.0f; }},
    };
    for (const auto& c : cases) {
        zv::Ref<SpyWeapon> w(new SpyWeapon);
        c.set(*w);
        w->pullTrigger();
        EXPECT_FALSE(w->isFiring()) << c.what;
    }
    // Pressed during a reload, fire tries the quick reload instead.
    zv::Ref<SpyWeapon> w(new SpyWeapon);
    w->loadedRounds = 0;
    w->sweetSpot[0] = 0.4f;
    w->sweetSpot[1] = 0.6f;
    w->reload();
    w->run(50, 0.01f);
    w->pullTrigger();
    EXPECT_FALSE(w->isFiring());
    EXPECT_TRUE(w->quickReloaded);
}

// Firing stops itself: a cycle made empty by a new gun file mid-fire, and a
// frame far longer than the cycle, never stall the game.
TEST(WeaponFireTest, ACycleWithoutLengthOrAHugeFrameCannotStallTheLoop) {
    zv::Ref<SpyWeapon> w(new SpyWeapon);
    w->loadedAmmo = -1;
    w->fireTimer.duration = 1e-6f;
    w->pullTrigger();
    w->advance(10.0f, false);
    EXPECT_EQ(w->shots, 30);
    w->fireTimer.duration = 0.0f;
    w->advance(0.01f, false);
    EXPECT_FALSE(w->isFiring());
}

TEST(WeaponFireTest, AnEmptyMagazineClicksOnlyWithoutReserveAndOtherwiseReloads) {
    const struct {
        int carried;
        bool noReserve;
        int dryFires;
        bool reloads;
    } cases[] = {{10, false, 0, true}, {0, false, 1, false}, {10, true, 1, false}};
    for (const auto& c : cases) {
        zv::Ref<SpyWeapon> w(new SpyWeapon);
        w->loadedRounds = 1;
        w->carriedRounds = c.carried;
        w->noReserve = c.noReserve;
        w->pullTrigger();
        for (int i = 0; i < 10 && w->isFiring(); ++i)
            w->advance(0.1f, false);
        EXPECT_EQ(w->shots, 1) << c.carried;
        EXPECT_EQ(w->dryFires, c.dryFires) << c.carried;
        EXPECT_EQ(w->isReloading(), c.reloads) << c.carried;
    }
    // Without a magazine the weapon never runs dry nor reloads.
    zv::Ref<SpyWeapon> w(new SpyWeapon);
    w->loadedAmmo = -1;
    w->loadedRounds = 0;
    w->pullTrigger();
    w->advance(0.55f, false);
    EXPECT_EQ(w->shots, 6);
    w->letGoTrigger();
    w->advance(0.1f, false);
    EXPECT_FALSE(w->isFiring());
    EXPECT_FALSE(w->isReloading());
    EXPECT_EQ(w->dryFires, 0);
}

TEST(WeaponFireTest, ASemiAutomaticWeaponFiresOncePerPullAndGroupsNoSound) {
    zv::Ref<SpyWeapon> w(new SpyWeapon);
    w->semiAutomatic = true;
    w->pullTrigger();
    w->advance(1.0f, false);
    EXPECT_EQ(w->shots, 1);
    EXPECT_FALSE(w->isFiring());
    EXPECT_EQ(w->sounds, (std::vector<int>{1}));
}

TEST(WeaponFireTest, TheLastRoundOfAGroupPlaysTheSingleShot) {
    zv::Ref<SpyWeapon> w(new SpyWeapon);
    w->soundGroupSize = 2;
    w->loadedRounds = 4;
    w->pullTrigger();
    w->run(4, 0.1f);
    // Groups start at shots 1 and 3; the second starts as the magazine
    // holds its last round, so its sound is the single shot.
    EXPECT_EQ(w->sounds, (std::vector<int>{2, 1}));
}

// Fire sounds made from WAV files through a sound device that records what
// it is asked.
class WeaponSoundTest : public testing::Test {
protected:
    void SetUp() override {
        zv::shutdownSound();
        zv::setAudioDriver(&fake);
        ASSERT_TRUE(zv::initSound());
        for (int i = 0; i < 2; ++i)
            files.push_back(
                folder.write("shot" + std::to_string(i) + ".wav", zv::test::makeWav16(zv::test::tone(3000, 1000 + i))));
    }
    void TearDown() override {
        weapon = zv::Ref<SpyWeapon>();
        zv::clearSoundBufferCache();
        zv::clearWavFileCache();
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
    }

    void makeWeapon(std::uint32_t burst) {
        weapon = zv::Ref<SpyWeapon>(new SpyWeapon);
        weapon->soundGroupSize = burst ? static_cast<std::int32_t>(burst) : 4;
        weapon->burstSize = burst;
        for (const std::string& file : files)
            weapon->addFireSound(file);
        weapon->buildFireSoundBanks();
    }

    zv::test::FakeAudioDriver fake;
    zv::test::ScratchFolder folder;
    std::vector<std::string> files;
    zv::Ref<SpyWeapon> weapon;
};

TEST_F(WeaponSoundTest, TheLoopTakesOverInPhaseAndTheTailFollowsTheCutLoop) {
    makeWeapon(0);
    ASSERT_EQ(weapon->fireSounds.size(), 2);
    ASSERT_EQ(weapon->loopStartSounds.size(), 1);
    ASSERT_EQ(weapon->loopSounds.size(), 1);
    EXPECT_TRUE(zv::findSoundBuffer("None_loopstart").isValid());
    EXPECT_TRUE(zv::findSoundBuffer("None_loop").isValid());
    const zv::Ref<zv::SoundEffect> start = weapon->loopStartSounds.at(0);
    const zv::Ref<zv::SoundEffect> loop = weapon->loopSounds.at(0);
    EXPECT_TRUE(loop->isLooping());

    // No loop yet: the start sound begins.
    weapon->playFireSound(4);
    ASSERT_TRUE(start->isPlaying());
    // The next group hands over to the loop at the same point of its shot:
    // 5000 mod ceil(22050 x 0.1) = 5000 mod 2205.
    start->setSampleOffset(5000);
    weapon->playFireSound(4);
    EXPECT_FALSE(start->isPlaying());
    ASSERT_TRUE(loop->isPlaying());
    EXPECT_EQ(loop->getSampleOffset(), 590);
    // While the loop plays, a group adds nothing.
    weapon->playFireSound(4);
    EXPECT_TRUE(loop->isPlaying());
    EXPECT_FALSE(start->isPlaying());

    // Let go: one single shot rings out in phase with the cut loop.
    loop->setSampleOffset(3000);
    weapon->shotsToSound = 3;
    weapon->playFireTail();
    EXPECT_FALSE(loop->isPlaying());
    EXPECT_EQ(weapon->shotsToSound, 0);
    int ringing = 0;
    for (int i = 0; i < weapon->fireSounds.size(); ++i)
        if (weapon->fireSounds.at(i)->isPlaying()) {
            ++ringing;
            EXPECT_EQ(weapon->fireSounds.at(i)->getSampleOffset(), 795);
        }
    EXPECT_EQ(ringing, 1);
}

TEST_F(WeaponSoundTest, AHardBurstPlaysOnePremixedBurst) {
    makeWeapon(3);
    ASSERT_EQ(weapon->burstSounds.size(), 1);
    EXPECT_TRUE(weapon->loopSounds.size() == 0 && weapon->loopStartSounds.size() == 0);
    const zv::Ref<zv::SoundBuffer> burst = zv::findSoundBuffer("None_burstsound");
    ASSERT_TRUE(burst.isValid());
    // Three shots 0.1 s apart, the last one whole.
    EXPECT_EQ(fake.buffers.at(burst->id).data.size(), 2u * (2 * 2205 + 3000));
    weapon->playFireSound(3);
    EXPECT_TRUE(weapon->burstSounds.at(0)->isPlaying());
    // A burst whose last shot alone is left rings out by itself.
    weapon->shotsToSound = 1;
    weapon->playFireTail();
    EXPECT_TRUE(weapon->burstSounds.at(0)->isPlaying());
    weapon->shotsToSound = 2;
    weapon->playFireTail();
    EXPECT_FALSE(weapon->burstSounds.at(0)->isPlaying());

    // A second weapon of the type shares the mixed buffer.
    zv::Ref<SpyWeapon> first = weapon;
    makeWeapon(3);
    EXPECT_EQ(zv::findSoundBuffer("None_burstsound").get(), burst.get());
}

TEST_F(WeaponSoundTest, AGroupOfOneOrASemiAutomaticWeaponBuildsNoBanks) {
    makeWeapon(0);
    weapon->soundGroupSize = 1;
    weapon->loopSounds = zv::SoundPool();
    weapon->buildFireSoundBanks();
    EXPECT_EQ(weapon->loopSounds.size(), 0);
    weapon->soundGroupSize = 4;
    weapon->semiAutomatic = true;
    weapon->buildFireSoundBanks();
    EXPECT_EQ(weapon->loopSounds.size(), 0);
    EXPECT_EQ(weapon->loopStartSounds.size(), 0);
}

} // namespace
