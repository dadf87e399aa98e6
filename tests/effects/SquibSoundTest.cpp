/*
 * Plays hits through a Squib whose pool has four members and counts how many of them sound. The
 * effect files go into a temporary folder that becomes the working directory, because they are
 * named by relative path. The effect and particle caches are emptied before and after, so no test
 * meets another's files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../sound/FakeAudioDriver.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "effects/Squib.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundDevice.h"
#include "sound/SoundPool.h"
#include "sound/WavSoundEffect.h"

namespace {

using zv::PEffect;
using zv::Ref;
using zv::Squib;
using zv::Vector4;

// Squibs share their sound pools: with three members sounding, a hit starts
// no sound, but its particles all the same.
class SquibSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::PEffect::clearCache();
        zv::clearParticleCache();
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "glow.part") << "Count 8\nGenerationRate 10\n";
        std::ofstream(folder / "squib.pfx") << "System glow.part CacheSize 8\n";
        old = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        // Sound is shut down before the driver is swapped, so that initSound starts on the fake
        // and not on a device already running.
        zv::shutdownSound();
        zv::setAudioDriver(&fake);
        ASSERT_TRUE(zv::initSound());
        buffer.reset(new zv::SoundBuffer("hit.wav"));
        // No hit.wav is written to the folder: the buffer gets its id straight from the fake
        // driver.
        buffer->id = fake.createBuffer();
        pool.reset(new zv::SoundPool);
        for (int i = 0; i < 4; ++i)
            pool->add(Ref<zv::SoundEffect>(new zv::WavSoundEffect(buffer)));
    }
    void TearDown() override {
        // The pool and then the buffer let go while the sound system and the fake driver are still
        // in place; the driver is taken away only after the shutdown.
        pool.release();
        buffer.release();
        zv::clearSoundBufferCache();
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
        std::filesystem::current_path(old);
        std::filesystem::remove_all(folder);
        zv::PEffect::clearCache();
        zv::clearParticleCache();
    }
    zv::test::FakeAudioDriver fake;
    Ref<zv::SoundBuffer> buffer;
    Ref<zv::SoundPool> pool;
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("cindervale-squibsound-" + std::to_string(::getpid()));
    std::filesystem::path old;
};

TEST_F(SquibSoundTest, ThreeMembersPlayingStartNoMore) {
    Ref<Squib> squib = Squib::create(PEffect::get("squib.pfx", false), pool);
    for (int i = 0; i < 2; ++i)
        pool->at(i)->play();
    squib->spawn(Vector4(5, 0, 0, 1), Vector4(0, 1, 0, 0), Ref<zv::Object>());
    EXPECT_EQ(pool->countPlaying(), 3) << "with two playing a hit sounds";
    squib->spawn(Vector4(5, 0, 0, 1), Vector4(0, 1, 0, 0), Ref<zv::Object>());
    EXPECT_EQ(pool->countPlaying(), 3) << "with three playing it does not";
    EXPECT_EQ(squib->getEffect()->instances.count, 2u) << "the particles start either way";

    // A squib with sounds and no effect only sounds.
    pool->cancelAll();
    Ref<Squib> silentless = Squib::create(Ref<PEffect>(), pool);
    silentless->spawn(Vector4(5, 0, 0, 1), Vector4(0, 1, 0, 0), Ref<zv::Object>());
    // cancelAll has stopped the earlier three, so the one counted here comes from this hit.
    EXPECT_EQ(pool->countPlaying(), 1);
}

} // namespace
