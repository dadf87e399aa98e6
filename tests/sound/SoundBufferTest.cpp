/*
 * Checks how sound buffers are made, shared and reported, from WAV files written to a scratch
 * folder down to the bytes that reach the fake driver. Loading goes through a global cache keyed
 * by name, which also remembers failures, so tests clear it to force a second read. Other tests
 * mix several files into loop halves or one combined buffer and compare the sizes with sums worked
 * out by hand. The logs are part of the contract, and are cleared before a step whose messages are
 * compared exactly.
 */
#include "sound/SoundBuffer.h"

#include "FakeAudioDriver.h"
#include "SoundTestFiles.h"

#include "core/Random.h"
#include "sound/OggBuffer.h"
#include "sound/WavFile.h"

#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using testing::Not;
using namespace zv::test;

namespace {

class SoundBufferTest : public testing::Test {
protected:
    void SetUp() override {
        zv::shutdownSound();
        zv::setAudioDriver(&fake);
        ASSERT_TRUE(zv::initSound());
        logs.clear();
    }
    void TearDown() override {
        // The caches are global and would carry buffers into the next test, so they are emptied
        // while the device and the fake driver still exist.
        zv::clearSoundBufferCache();
        zv::clearWavFileCache();
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
    }

    FakeAudioDriver fake;
    ScratchFolder folder;
    AllLogs& logs = AllLogs::get();
};

TEST_F(SoundBufferTest, LoadsAndCachesWavFiles) {
    // 2205 values in two channels are 1102 whole frames and one value over. The capital extension
    // must be accepted too.
    const std::string name = folder.write("shot.WAV", makeWav16(tone(2205, 1000), 22050, 2));
    zv::Ref<zv::SoundBuffer> b = zv::loadSoundBuffer(name, false);
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(b->name, name);
    EXPECT_EQ(b->rate, 22050);
    EXPECT_EQ(b->format, static_cast<int>(zv::SampleFormat::Stereo16));
    EXPECT_EQ(b->dataSize, 4410u);
    EXPECT_EQ(b->diskSize, 4410u + 44u);
    EXPECT_EQ(fake.buffers.at(b->id).data.size(), 4410u);
    // 4410 bytes at 4 bytes a frame make 1102.5, rounded down, and the duration follows from the
    // rounded count.
    EXPECT_EQ(b->getSampleCount(), 1102u);
    EXPECT_NEAR(b->getDuration(), 1102.0f / 22050.0f, 1e-6);
    EXPECT_EQ(zv::loadSoundBuffer(name, false).get(), b.get());
    EXPECT_EQ(zv::findSoundBuffer(name).get(), b.get());
    EXPECT_EQ(logs.error.str(), "");

    // Dropping the last share deletes the OpenAL buffer.
    const std::uint32_t id = b->id;
    b.release();
    zv::clearSoundBufferCache();
    EXPECT_EQ(fake.buffers.count(id), 0u);
}

TEST_F(SoundBufferTest, RefusedFiles) {
    WavSpec wide;
    wide.bits = 24;
    WavSpec three;
    three.channels = 3;
    const std::string wideName = folder.write("wide.wav", makeWav(wide, SoundBytes(30, 0)));
    const std::string threeName = folder.write("three.wav", makeWav(three, samples16({1, 2, 3})));
    struct Case {
        std::string name;
        std::string message;
    } cases[] = {
        {"base/sound/music.ogg",
         "Sound: cannot open sound file base/sound/music.ogg doesnt appear to be a wav file!\n"},
        {wideName, "Sound: cannot open sound file \"" + wideName +
                       "\" only 8 and 16 bit sounds are supported.\n"
                       "Cannot upload sound file \"" +
                       wideName + "\" to sound card!\n"},
        {threeName, "Sound: cannot open sound file \"" + threeName +
                        "\" only mono and stereo sounds are supported.\n"
                        "Cannot upload sound file \"" +
                        threeName + "\" to sound card!\n"},
    };
    for (const Case& c : cases) {
        logs.clear();
        EXPECT_TRUE(zv::loadSoundBuffer(c.name, false).isNull());
        EXPECT_EQ(logs.error.str(), c.message);
    }
    // A name of the wrong kind is not remembered; a failed file is, silently.
    logs.clear();
    // Already asked for in the loop above, so the message coming again shows that nothing was
    // cached for this name.
    zv::loadSoundBuffer("base/sound/music.ogg", false);
    EXPECT_THAT(logs.error.str(), HasSubstr("doesnt appear"));
    logs.clear();
    const std::string missing = folder.path("missing.wav");
    EXPECT_TRUE(zv::loadSoundBuffer(missing, false).isNull());
    EXPECT_THAT(logs.error.str(), HasSubstr("cannot open sound file \"" + missing));
    logs.clear();
    // The failure is cached under the name, so this second request returns null without a word.
    EXPECT_TRUE(zv::loadSoundBuffer(missing, false).isNull());
    EXPECT_EQ(logs.error.str(), "");
}

TEST_F(SoundBufferTest, VolumeTrackIsBuiltOnceAndKeptOnDisk) {
    const std::string name = folder.write("hello.wav", makeWav16(tone(22050, 3000)));
    zv::Ref<zv::SoundBuffer> b = zv::loadSoundBuffer(name, true);
    ASSERT_TRUE(b.isValid());
    ASSERT_TRUE(b->volumeTrack.isValid());
    EXPECT_EQ(b->volumeTrack->count, 16u);
    EXPECT_THAT(logs.warning.str(), HasSubstr("Creating volume track for file " + name + "...\n"));
    ASSERT_TRUE(std::filesystem::exists(folder.path("hello.vtr")));

    // The next load reads the file instead of building.
    zv::clearSoundBufferCache();
    logs.clear();
    b = zv::loadSoundBuffer(name, true);
    ASSERT_TRUE(b.isValid());
    ASSERT_TRUE(b->volumeTrack.isValid());
    EXPECT_EQ(b->volumeTrack->count, 16u);
    // The warning is logged only when a track is built, so silence here means it was read from the
    // .vtr file.
    EXPECT_EQ(logs.warning.str(), "");

    // Buffers made in memory build their track without a file.
    logs.clear();
    // Built from the WAV data alone, which is why the warning below cannot give the file's name.
    zv::Ref<zv::SoundBuffer> custom = zv::loadCustomSoundBuffer(zv::readWavFile(name, false), true);
    ASSERT_TRUE(custom.isValid());
    EXPECT_TRUE(custom->volumeTrack.isValid());
    EXPECT_EQ(logs.warning.str(), "Creating volume track for file unkown...\n");
    EXPECT_TRUE(zv::findSoundBuffer("").isNull());
}

TEST_F(SoundBufferTest, LoopCombining) {
    std::vector<std::string> files;
    for (const char* n : {"s1.wav", "s2.wav", "s3.wav"})
        files.push_back(folder.write(n, makeWav16(tone(3000, 1000))));
    zv::Ref<zv::SoundBuffer> start, loop;
    // A fixed seed makes any random choice in the combining the same on each run.
    zv::globalRandom.state = 42;
    ASSERT_TRUE(zv::loopCombineSounds(start, loop, 4, files, 0.1f));
    ASSERT_TRUE(start.isValid() && loop.isValid());
    // 36 shots 2205 values apart; each part holds 4 x 0.1 s at 22050 Hz.
    EXPECT_EQ(fake.buffers.at(start->id).data.size(), 8820u * 2);
    // Four shots at 0.1 s are 4 x 2205 = 8820 values of 2 bytes. The shots are 3000 values long
    // and so overlap, but the part's length follows from the spacing.
    EXPECT_EQ(fake.buffers.at(loop->id).data.size(), 8820u * 2);
    // There is no file behind this buffer, and the size given is what a WAV file of it would take,
    // 44 bytes of header included.
    EXPECT_EQ(start->diskSize, 8820u * 2 + 44);
    EXPECT_EQ(start->rate, 22050);
    // The loop part carries the tail of the shot before it: 3000 values
    // from 3 x 2205 run 795 values past 4 x 2205.
    const auto& loopData = fake.buffers.at(loop->id).data;
    std::int16_t first;
    std::memcpy(&first, loopData.data(), 2);
    EXPECT_NE(first, 0);
    EXPECT_THAT(logs.debug.str(), HasSubstr("combining sound \n"));

    // No shots, or no files to take them from, is refused and not answered with empty buffers.
    EXPECT_FALSE(zv::loopCombineSounds(start, loop, 0, files, 0.1f));
    EXPECT_FALSE(zv::loopCombineSounds(start, loop, 4, {}, 0.1f));
    logs.clear();
    const std::string missing = folder.path("missing.wav");
    EXPECT_FALSE(zv::loopCombineSounds(start, loop, 2, {missing}, 0.1f));
    EXPECT_THAT(logs.error.str(), HasSubstr("Failed to loop-combine files '" + missing + "'... etc.\n"));

    // Combined buffers: the mix of the files at their times.
    zv::Ref<zv::SoundBuffer> combined = zv::makeCombinedSoundBuffer(files, {0.0f, 0.5f, 1.0f}, false);
    ASSERT_TRUE(combined.isValid());
    // The last file starts at 1.0 s, value 22050, and runs for 3000 more, which sets the length of
    // the mix.
    EXPECT_EQ(fake.buffers.at(combined->id).data.size(), 2u * (22050 + 3000));
    EXPECT_TRUE(zv::makeCombinedSoundBuffer({missing}, {}, false).isNull());
}

// The seamless loop of an automatic weapon at a rate above the old 192000 Hz
// limit; a file of two samples at the fastest rate would make a loop of
// gigabytes of silence and is refused, as are shots without spacing.
TEST_F(SoundBufferTest, LoopCombiningIsBoundedByItsSamples) {
    // 0.1 s at 300000 Hz is 30000 values, exactly the length of the file, so the shots join
    // without overlap.
    const std::string fast = folder.write("fast.wav", makeWav16(tone(30000, 1000), 300000));
    zv::Ref<zv::SoundBuffer> start, loop;
    ASSERT_TRUE(zv::loopCombineSounds(start, loop, 2, {fast}, 0.1f));
    // 2 shots of 30000 values in each part.
    EXPECT_EQ(fake.buffers.at(start->id).data.size(), 60000u * 2);
    EXPECT_EQ(start->rate, 300000);

    // At this rate 0.1 s is about 214.7 million values, so seven shots would need some 3 GB for
    // each part although the file holds two values.
    const std::string click = folder.write("click.wav", makeWav16({9, 9}, 2147483647));
    logs.clear();
    EXPECT_FALSE(zv::loopCombineSounds(start, loop, 7, {click}, 0.1f));
    // 21 shots in all, three times the 7 asked for.
    EXPECT_THAT(logs.error.str(), HasSubstr("Sound: mixing \"" + click + "\" and 20 more would take "));
    EXPECT_THAT(logs.error.str(), HasSubstr("Failed to loop-combine files '" + click + "'... etc.\n"));
    // NaN needs its own case because every ordered comparison with it is false, so a plain test
    // for interval <= 0 would let it through.
    for (float interval : {0.0f, -0.1f, NAN})
        EXPECT_FALSE(zv::loopCombineSounds(start, loop, 2, {fast}, interval)) << interval;
}

TEST_F(SoundBufferTest, Report) {
    // Silence: 0.1 s in front, 0.3 s behind.
    std::vector<int> quiet(2205, 0);
    std::vector<int> body = tone(22050, 5000);
    // Values of 3 rather than 0, so the silence pass has to count very quiet samples as silence
    // too. 6615 values are 0.3 s.
    std::vector<int> tail(6615, 3);
    std::vector<int> gappy = quiet;
    gappy.insert(gappy.end(), body.begin(), body.end());
    gappy.insert(gappy.end(), tail.begin(), tail.end());
    const std::string gapName = folder.write("gappy.wav", makeWav16(gappy));
    const std::string cleanName = folder.write("clean.wav", makeWav16(tone(4410, 5000)));
    // 100 KB at 44.1 kHz.
    const std::string hiName = folder.write("hifi.wav", makeWav16(tone(51200, 5000), 44100));
    for (const std::string& n : {gapName, cleanName, hiName})
        ASSERT_TRUE(zv::loadSoundBuffer(n, false).isValid());
    // A registered loop half has no file of its name.
    zv::registerSoundBuffer(hiName + "_loop", zv::findSoundBuffer(cleanName));

    logs.clear();
    const std::string report = folder.path("engine_soundstats.txt");
    zv::writeSoundReport(report);
    // Read as bytes, so that the \r\n line ends can be compared as they were written.
    const SoundBytes bytes = ScratchFolder::read(report);
    const std::string text(bytes.begin(), bytes.end());

    const std::size_t problems = text.find("Sounds With Problems");
    // Must stop the test here, since substr would throw on npos.
    ASSERT_NE(problems, std::string::npos);
    // The text is cut at the second heading, so that a name in the full table is not mistaken for
    // one in the list of problems.
    const std::string all = text.substr(0, problems);
    const std::string bad = text.substr(problems);
    // Largest first.
    EXPECT_LT(all.find(hiName), all.find(gapName));
    EXPECT_LT(all.find(gapName), all.find(cleanName));
    EXPECT_THAT(all, HasSubstr(std::string("All Sounds") + std::string(47, ' ') +
                               "Disk\t\tOpenAL\tChannels\tBits\r\n" + std::string(70, '-') + "\r\n"));
    // Names are padded to 57 columns, like the heading's 10 + 47. The scratch path must not be
    // longer, or the unsigned subtraction wraps. 30870 values are 61740 bytes, or 60.29kb; with
    // the header 61784 / 1024 = 60.336, shown as 60.33, so digits are cut and not rounded.
    EXPECT_THAT(all, HasSubstr(gapName + std::string(57 - gapName.size(), ' ') +
                               "60.33kb\t60.29kb\t1\t16bit\t22050Hz\t"
                               "silence: 0.1\t0.3\r\n"));
    EXPECT_THAT(all, HasSubstr("44khz -> 22khz savings:\t50kb\r\n"));
    EXPECT_THAT(all, HasSubstr("size on disk:          \t"));
    EXPECT_THAT(text, HasSubstr("kb\r\n\r\n\r\n\r\n\r\n"));
    // A short clean mono 16-bit 22 kHz sound has no problem.
    EXPECT_THAT(bad, Not(HasSubstr(cleanName + " ")));
    // Listed for its silent ends, as its format is the same as that of the clean sound.
    EXPECT_THAT(bad, HasSubstr(gapName));
    EXPECT_THAT(bad, HasSubstr(hiName));
    // The loop half's silence pass fails on the missing file.
    EXPECT_THAT(logs.error.str(), HasSubstr("Sound: cannot open sound file \"" + hiName + "_loop\"!\n"));
}

} // namespace
