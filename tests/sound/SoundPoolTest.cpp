/*
 * Checks how a pool of sound effects chooses a member, keeps a minimum time between picks and
 * takes in files. The global random generator is reseeded so that the start of a pick is known,
 * and the game clock is moved by hand. The members share one buffer and play through a fake
 * driver, whose list of played sounds shows whether a call really started something.
 */
#include "sound/SoundPool.h"

#include "FakeAudioDriver.h"
#include "SoundTestFiles.h"

#include "core/Clock.h"
#include "core/Random.h"
#include "sound/SoundBuffer.h"
#include "sound/WavSoundEffect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using namespace zv::test;

namespace {

class SoundPoolTest : public testing::Test {
protected:
    void SetUp() override {
        zv::shutdownSound();
        zv::setAudioDriver(&fake);
        ASSERT_TRUE(zv::initSound());
        buffer.reset(new zv::SoundBuffer("pool.wav"));
        // The id comes straight from the fake driver, so the members can play although no pool.wav
        // is ever written.
        buffer->id = fake.createBuffer();
        for (int i = 0; i < 3; ++i)
            members.push_back(zv::Ref<zv::SoundEffect>(new zv::WavSoundEffect(buffer)));
        logs.clear();
    }
    void TearDown() override {
        // The members go before the buffer they were built on, and both before the shutdown, while
        // the driver that gave out the buffer's id is still set.
        members.clear();
        buffer.release();
        zv::clearSoundBufferCache();
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
    }

    // Makes the next pick over count members start at index start.
    static void startAt(int start, int count) {
        // Tries seeds on a throwaway generator and keeps the first whose first draw equals start.
        // This relies on pick making that same draw first; start must lie in 0 to count - 1, or
        // the loop never ends.
        for (std::uint32_t seed = 1;; ++seed) {
            zv::RandomGenerator probe(seed);
            if (probe.rangeInt(0, count - 1) == start) {
                zv::globalRandom.state = seed;
                return;
            }
        }
    }

    zv::SoundPool filled() {
        zv::SoundPool pool;
        for (const auto& m : members)
            pool.add(m);
        return pool;
    }

    FakeAudioDriver fake;
    zv::Ref<zv::SoundBuffer> buffer;
    std::vector<zv::Ref<zv::SoundEffect>> members;
    ScratchFolder folder;
    AllLogs& logs = AllLogs::get();
};

TEST_F(SoundPoolTest, WalkPrefersMembersNotPlaying) {
    zv::SoundPool pool = filled();
    struct Case {
        std::vector<int> playing;
        int start;
        int chosen;
    } cases[] = {
        {{}, 0, 1},                        // start + 1 first
        {{}, 2, 0},                        // wrapping
        {{0, 1}, 2, 2},                    // 0, 1, then start itself
        {{0}, 2, 1},    {{0, 1, 2}, 1, 1}, // all playing: the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        for (const auto& m : members)
            m->cancel();
        for (int i : c.playing)
            members[static_cast<std::size_t>(i)]->queuePlay();
        // Seeding comes right before the pick, so that no other draw can use up the prepared
        // number.
        startAt(c.start, 3);
        EXPECT_EQ(pool.pick().get(), members[static_cast<std::size_t>(c.chosen)].get());
    }
    // The last case left all three members playing, and the pick did not change that.
    EXPECT_EQ(pool.countPlaying(), 3);
    EXPECT_EQ(pool.firstPlaying().get(), members[0].get());
    pool.cancelAll();
    EXPECT_EQ(pool.countPlaying(), 0);
    EXPECT_TRUE(pool.firstPlaying().isNull());
    EXPECT_TRUE(zv::SoundPool().pick().isNull());
    EXPECT_TRUE(zv::SoundPool().any().isNull());
}

TEST_F(SoundPoolTest, OneMemberPlayAndRestart) {
    zv::SoundPool pool;
    pool.add(members[0]);
    // A looping sound does not run out, so the calls below meet a member that is still playing.
    members[0]->setLoop(true);
    pool.playRandom();
    ASSERT_TRUE(members[0]->hasSource());
    const std::size_t plays = fake.played.size();
    // A playing member is still the pick; play ignores it, restart starts it
    // again.
    EXPECT_EQ(pool.pick().get(), members[0].get());
    pool.playRandom();
    EXPECT_EQ(fake.played.size(), plays);
    pool.playUnlessPlaying();
    EXPECT_EQ(fake.played.size(), plays);
    pool.restartRandom();
    EXPECT_EQ(fake.played.size(), plays + 1);

    pool.setRelative(true);
    EXPECT_TRUE(members[0]->isRelative());
    EXPECT_TRUE(fake.sources.at(members[0]->sourceName()).relative);
}

TEST_F(SoundPoolTest, RepeatInterval) {
    zv::SoundPool pool = filled();
    // The default interval never refuses.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(pool.pick().isValid());

    pool.setRepeatInterval(0.5f);
    EXPECT_TRUE(pool.pick().isNull());
    zv::advanceGameTime(0.25);
    EXPECT_TRUE(pool.pick().isNull());
    // Now 0.55 s after the last successful pick. Had the refused pick at 0.25 s restarted the
    // interval, only 0.3 s would have passed and this one would be refused too.
    zv::advanceGameTime(0.3);
    EXPECT_TRUE(pool.pick().isValid());
    // The pick starts a new interval.
    EXPECT_TRUE(pool.pick().isNull());
    zv::advanceGameTime(0.6);
    EXPECT_TRUE(pool.pick().isValid());

    // 0 switches the test off until the next successful pick.
    pool.setRepeatInterval(0.0f);
    EXPECT_TRUE(pool.pick().isValid());
    EXPECT_TRUE(pool.pick().isValid());
    pool.setRepeatInterval(0.5f);
    // The picks just above succeeded at this same game time, so the restored interval refuses at
    // once.
    EXPECT_TRUE(pool.pick().isNull());
}

TEST_F(SoundPoolTest, FilesThatDoNotLoadAreLeftOut) {
    const std::string wav = folder.write("step.wav", makeWav16(tone(2205, 1000)));
    zv::SoundPool pool;
    pool.addFile(wav);
    pool.addFile(folder.path("missing.wav"));
    pool.addFileWith(wav, 900.0f, 0.5f);
    pool.addFileWith(folder.path("missing2.wav"), 900.0f, 0.5f);
    // Two of the four calls name missing files and take no index, so at(1) is the member from the
    // third call.
    ASSERT_EQ(pool.size(), 2);
    EXPECT_EQ(pool.at(1)->getLoudness(), 900.0f);
    EXPECT_EQ(pool.at(1)->getVolume(), 0.5f);
    EXPECT_EQ(pool.at(0)->getLoudness(), 500.0f);
    EXPECT_THAT(logs.error.str(), HasSubstr("Cannot load audio file " + folder.path("missing.wav") + "!\n"));
    EXPECT_TRUE(pool.any().isValid());
}

} // namespace
