/*
 * Drives a movie's sound track as a player would: start takes a source from the stream pool,
 * blocks are queued while wantsMore says so, and stop gives the source back. The fake driver plays
 * nothing by itself, so the tests move playback on by writing the source's processed count, sample
 * offset and state. From these come the played time, the reuse of finished buffers and the restart
 * after the queue ran dry. Sample values that count upwards show the order of the blocks.
 */
#include "sound/MovieSound.h"

#include "FakeAudioDriver.h"

#include "sound/SoundDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zv::test;

namespace {

class MovieSoundTest : public testing::Test {
protected:
    void SetUp() override {
        zv::shutdownSound();
        zv::setAudioDriver(&fake);
        ASSERT_TRUE(zv::initSound());
    }
    void TearDown() override {
        // Stopped while the device is still up, so that the source goes back before the pools are
        // shut down.
        sound.stop();
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
    }
    // A block whose samples count on from first.
    static std::vector<std::int16_t> block(int first, int count) {
        std::vector<std::int16_t> b(static_cast<std::size_t>(count));
        // Each value is its own position in the stream, so a lost or swapped block shows up in a
        // comparison. Positions must stay below 32768 to remain distinct.
        for (int i = 0; i < count; ++i)
            b[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(first + i);
        return b;
    }
    // The samples of the source's queue, oldest block first.
    std::vector<std::int16_t> queuedSamples(std::uint32_t source) {
        std::vector<std::int16_t> all;
        for (std::uint32_t buffer : fake.sources[source].queue) {
            const auto& data = fake.buffers[buffer].data;
            // The old length in samples is where this buffer's data goes. The driver keeps bytes,
            // hence the division by 2.
            const std::size_t at = all.size();
            all.resize(at + data.size() / 2);
            std::memcpy(all.data() + at, data.data(), data.size());
        }
        return all;
    }

    FakeAudioDriver fake;
    zv::MovieSound sound;
};

TEST_F(MovieSoundTest, BlocksQueueInOrderAndComeBackWhenPlayed) {
    const int freeStreams = zv::getFreeSourceCount(true);
    ASSERT_TRUE(sound.start(1000, 1));
    EXPECT_EQ(zv::getFreeSourceCount(true), freeStreams - 1) << "one source of the stream pool";
    int next = 0;
    // Nothing is processed yet, so this ends only when every buffer is in the queue.
    while (sound.wantsMore()) {
        const std::vector<std::int16_t> b = block(next, 100);
        sound.queue(b.data(), 100);
        next += 100;
    }
    ASSERT_EQ(next, 100 * zv::MovieSound::bufferCount);
    ASSERT_EQ(fake.played.size(), 1u) << "played once, when the first block came";
    const std::uint32_t source = fake.played[0];
    EXPECT_TRUE(fake.sources[source].relative);
    EXPECT_EQ(queuedSamples(source), block(0, next));
    EXPECT_EQ(fake.buffers[fake.sources[source].queue[0]].rate, 1000);

    // Two blocks played and 30 samples into the third.
    fake.sources[source].processed = 2;
    fake.sources[source].sampleOffset = 30;
    // Two blocks of 100 plus 30 samples are 230, at 1000 Hz 0.23 s.
    EXPECT_DOUBLE_EQ(sound.playedSeconds(), 0.23);
    ASSERT_TRUE(sound.wantsMore());
    const std::vector<std::int16_t> b = block(next, 50);
    sound.queue(b.data(), 50);
    // The two finished blocks, samples 0 to 199, have left the front and the 50 new samples stand
    // at the end.
    EXPECT_EQ(queuedSamples(source), block(200, next + 50 - 200));

    // Ran dry: the next block plays it on.
    fake.sources[source].state = zv::SourceState::Stopped;
    EXPECT_FALSE(sound.isPlaying());
    fake.sources[source].processed = static_cast<int>(fake.sources[source].queue.size());
    fake.sources[source].sampleOffset = 0;
    ASSERT_TRUE(sound.wantsMore());
    // All that was ever queued has been played, and the time still counts the blocks that left the
    // queue earlier.
    EXPECT_DOUBLE_EQ(sound.playedSeconds(), (100.0 * zv::MovieSound::bufferCount + 50) / 1000.0);
    sound.queue(b.data(), 50);
    EXPECT_TRUE(sound.isPlaying());
    // Only the second play call in all, so the refill while the source was running did not start
    // it again.
    EXPECT_EQ(fake.played.size(), 2u);

    sound.stop();
    EXPECT_FALSE(sound.isActive());
    EXPECT_EQ(zv::getFreeSourceCount(true), freeStreams);
}

TEST_F(MovieSoundTest, StereoBlocksAndRefusals) {
    ASSERT_TRUE(sound.start(44100, 2));
    const std::vector<std::int16_t> b = block(0, 64);
    // The count is in frames, not values: 32 stereo frames are 64 values, or 128 bytes.
    sound.queue(b.data(), 32);
    const std::uint32_t source = fake.played.at(0);
    const auto& buffer = fake.buffers[fake.sources[source].queue.at(0)];
    EXPECT_EQ(buffer.format, zv::SampleFormat::Stereo16);
    EXPECT_EQ(buffer.data.size(), 128u);
    sound.stop();

    for (auto [rate, channels] : {std::pair{0, 1}, std::pair{22050, 0}, std::pair{22050, 6}})
        EXPECT_FALSE(sound.start(rate, channels)) << rate << " " << channels;
    // A refused start leaves the sound idle, with no time played and no wish for blocks.
    EXPECT_DOUBLE_EQ(sound.playedSeconds(), 0.0);
    EXPECT_FALSE(sound.wantsMore());
}

} // namespace
