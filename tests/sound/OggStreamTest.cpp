#include "sound/OggBuffer.h"

#include "FakeAudioDriver.h"
#include "SoundTestFiles.h"

#include "core/Stream.h"
#include "sound/OggSoundEffect.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundEffect.h"
#include "sound/WavFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using testing::HasSubstr;
using namespace zv::test;

namespace {

const std::string dataFolder = std::string(CINDERVALE_TEST_DATA) + "/sound/";
const std::string shortTone = dataFolder + "tone_short.ogg";   // 0.5 s, 22050 Hz mono
const std::string longTone = dataFolder + "tone_long.ogg";     // 8 s, 22050 Hz mono
const std::string stereoTone = dataFolder + "tone_stereo.ogg"; // 1 s, 44100 Hz stereo

// All of a file's PCM, decoded through the streamer.
std::vector<char> decodeAll(zv::OggStreamer& streamer) {
    std::vector<char> pcm;
    char block[4096];
    for (int n; (n = streamer.stream(block, sizeof block)) > 0;)
        pcm.insert(pcm.end(), block, block + n);
    return pcm;
}

class OggStreamTest : public testing::Test {
protected:
    void SetUp() override {
        zv::shutdownSound();
        fake.sourceLimit = 8; // 6 static, 2 stream
        zv::setAudioDriver(&fake);
        ASSERT_TRUE(zv::initSound());
        logs.clear();
    }
    void TearDown() override {
        zv::clearSoundBufferCache();
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
    }

    // The PCM of the buffers queued on the effect's source, oldest first.
    std::vector<std::vector<std::uint8_t>> queued(const zv::SoundEffect& e) {
        std::vector<std::vector<std::uint8_t>> data;
        for (std::uint32_t b : fake.sources.at(e.sourceName()).queue)
            data.push_back(fake.buffers.at(b).data);
        return data;
    }

    FakeAudioDriver fake;
    ScratchFolder folder;
    AllLogs& logs = AllLogs::get();
};

TEST_F(OggStreamTest, MemoryCallbacks) {
    zv::Ref<zv::OggBuffer> file(new zv::OggBuffer());
    file->name = "bytes.ogg";
    file->data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    file->size = 10;
    zv::OggStreamer s;
    s.attach(file); // not an Ogg stream: the open fails
    EXPECT_EQ(logs.error.str(), "OggStreamer: failed to open memory stream for file \"bytes.ogg\"\n"
                                "\t- Bitstream does not contain any Vorbis data.\n");
    EXPECT_EQ(s.getRate(), 0);

    struct Seek {
        std::int64_t offset;
        int whence;
        int result;
        long position;
    } seeks[] = {
        {4, 0, 0, 4},    {3, 1, 0, 7},   {-2, 2, 0, 8},    {0, 2, 0, 10},  {11, 0, -1, 10},
        {-1, 0, -1, 10}, {1, 2, -1, 10}, {-11, 1, -1, 10}, {0, 7, -1, 10},
    };
    for (const Seek& k : seeks) {
        SCOPED_TRACE(k.offset);
        EXPECT_EQ(s.seekBytes(k.offset, k.whence), k.result);
        EXPECT_EQ(s.tellBytes(), k.position);
    }
    std::uint8_t out[8] = {};
    s.seekBytes(6, 0);
    EXPECT_EQ(s.readBytes(out, 1, 8), 4u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[3], 10);
    EXPECT_EQ(s.readBytes(out, 1, 8), 0u);
    EXPECT_EQ(s.closeBytes(), 0);
    EXPECT_EQ(s.tellBytes(), 0);
}

TEST_F(OggStreamTest, DecodesOurFixtures) {
    struct Case {
        std::string file;
        int rate, channels;
        std::size_t bytes;
    } cases[] = {
        {shortTone, 22050, 1, 11025 * 2},
        {longTone, 22050, 1, 8 * 22050 * 2},
        {stereoTone, 44100, 2, 44100 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        zv::Ref<zv::OggBuffer> file = zv::loadOggBuffer(c.file, false, false);
        ASSERT_TRUE(file.isValid());
        EXPECT_EQ(file->size, std::filesystem::file_size(c.file));
        zv::OggStreamer s;
        s.attach(file);
        EXPECT_FALSE(s.isOpen());
        EXPECT_EQ(s.getRate(), c.rate);
        EXPECT_EQ(s.getChannels(), c.channels);
        EXPECT_EQ(decodeAll(s).size(), c.bytes);
        // Rewound, it decodes the same again.
        s.rewind();
        EXPECT_EQ(decodeAll(s).size(), c.bytes);
    }
    EXPECT_EQ(logs.error.str(), "");
    // Cached, missing files included.
    EXPECT_EQ(zv::loadOggBuffer(shortTone, false, false).get(),
              zv::loadOggBuffer(shortTone, false, false).get());
    const std::string missing = folder.path("missing.ogg");
    EXPECT_TRUE(zv::loadOggBuffer(missing, false, true).isNull());
    EXPECT_EQ(logs.error.str(), "");
    EXPECT_TRUE(zv::loadOggBuffer(missing, false, false).isNull());
    EXPECT_EQ(logs.error.str(), "");
    zv::clearOggBufferCache();
    EXPECT_TRUE(zv::loadOggBuffer(missing, false, false).isNull());
    EXPECT_EQ(logs.error.str(), "OggBuffer: failed to open file \"" + missing + "\"\n");
}

TEST_F(OggStreamTest, DecodesARealOggFileWeDidNotWrite) {
    const std::string real = "/usr/share/sounds/freedesktop/stereo/complete.oga";
    if (!std::filesystem::exists(real))
        GTEST_SKIP() << real << " is missing: install the Debian package sound-theme-freedesktop";
    zv::Ref<zv::OggBuffer> file = zv::loadOggBuffer(real, false, false);
    ASSERT_TRUE(file.isValid());
    zv::OggStreamer s;
    s.attach(file);
    EXPECT_EQ(s.getRate(), 44100);
    EXPECT_EQ(s.getChannels(), 2);
    const std::size_t bytes = decodeAll(s).size();
    // 1.089 s of 16-bit stereo.
    EXPECT_EQ(bytes, 192088u);
    EXPECT_EQ(logs.error.str(), "");
    EXPECT_EQ(logs.warning.str(), "");
}

TEST_F(OggStreamTest, OggBeforeWav) {
    const SoundBytes wav = makeWav16(tone(2205, 1000));
    folder.write("twin.wav", wav);
    folder.copy(shortTone, "twin.ogg");
    folder.write("only.wav", wav);

    zv::Ref<zv::SoundEffect> twin = zv::loadSoundEffect(folder.path("twin.wav"), false);
    ASSERT_TRUE(twin.isValid());
    EXPECT_EQ(twin->getType(), 2);
    EXPECT_TRUE(twin->isStream());
    EXPECT_EQ(twin->getName(), folder.path("twin.ogg"));
    EXPECT_EQ(twin->getDuration(), 0.0f);
    EXPECT_EQ(twin->getSampleRate(), 22050u);

    zv::Ref<zv::SoundEffect> only = zv::loadSoundEffect(folder.path("only.wav"), false);
    ASSERT_TRUE(only.isValid());
    EXPECT_EQ(only->getType(), 1);
    EXPECT_EQ(only->getName(), folder.path("only.wav"));
    EXPECT_NEAR(only->getDuration(), 0.1f, 1e-6);
    EXPECT_EQ(logs.error.str(), "");

    const std::string none = folder.path("none.wav");
    EXPECT_TRUE(zv::loadSoundEffect(none, false).isNull());
    EXPECT_THAT(logs.error.str(), HasSubstr("Cannot load audio file " + none + "!\n"));
    EXPECT_THAT(logs.error.str(), testing::Not(HasSubstr("none.ogg")));

    // Names of fewer than three characters are tried as they are.
    logs.clear();
    EXPECT_TRUE(zv::loadSoundEffect("ab", false).isNull());
    EXPECT_THAT(logs.error.str(), HasSubstr("Cannot load audio file ab!\n"));

    // The Ogg file's volume track is built by decoding and kept beside it.
    folder.copy(longTone, "speech.ogg");
    zv::Ref<zv::SoundEffect> speech = zv::loadSoundEffect(folder.path("speech.wav"), true);
    ASSERT_TRUE(speech.isValid());
    ASSERT_TRUE(speech->getVolumeTrack().isValid());
    EXPECT_FLOAT_EQ(speech->getVolumeTrack()->duration, 8.0f);
    EXPECT_EQ(speech->getVolumeTrack()->count, (8u * 22050 + 1535) / 1536);
    EXPECT_TRUE(std::filesystem::exists(folder.path("speech.vtr")));
}

TEST_F(OggStreamTest, ShortLoopKeepsLooping) {
    zv::Ref<zv::SoundEffect> e = zv::createOggSoundEffect(shortTone, false, false);
    ASSERT_TRUE(e.isValid());
    e->setLoop(true);
    e->play();
    ASSERT_TRUE(e->hasSource());
    EXPECT_TRUE(e->isStreamActive());
    EXPECT_FALSE(fake.sources.at(e->sourceName()).looping);
    // Under one block of sound: each of the four buffers holds the whole file.
    auto data = queued(*e);
    ASSERT_EQ(data.size(), 4u);
    for (const auto& d : data)
        EXPECT_EQ(d.size(), 22050u);

    for (int frame = 0; frame < 20; ++frame) {
        fake.playOut(e->sourceName(), 2);
        zv::updateSound(0.05f);
        ASSERT_TRUE(e->hasSource()) << frame;
        ASSERT_EQ(fake.sources.at(e->sourceName()).queue.size(), 4u) << frame;
    }
    // Even after the source ran dry.
    fake.playOut(e->sourceName());
    zv::updateSound(0.05f);
    EXPECT_TRUE(e->hasSource());
    EXPECT_EQ(fake.sources.at(e->sourceName()).state, zv::SourceState::Playing);
    EXPECT_EQ(fake.sources.at(e->sourceName()).queue.size(), 4u);

    // Stopping deletes the queue buffers and returns the stream source.
    const std::size_t buffersBefore = fake.buffers.size();
    e->stop();
    EXPECT_FALSE(e->isStreamActive());
    EXPECT_EQ(fake.buffers.size(), buffersBefore - 4);
    EXPECT_EQ(zv::getFreeSourceCount(true), zv::getTotalStreams());
}

TEST_F(OggStreamTest, StreamEndsAndReleasesItsSource) {
    zv::Ref<zv::SoundEffect> e = zv::createOggSoundEffect(longTone, false, false);
    ASSERT_TRUE(e.isValid());
    e->play();
    ASSERT_TRUE(e->hasSource());
    // 8 s of 16-bit mono: 352800 bytes, 11 blocks of 32768 bytes.
    int frames = 0;
    std::size_t total = 0;
    for (const auto& d : queued(*e))
        total += d.size();
    const std::uint32_t source = e->sourceName();
    while (e->hasSource() && frames < 100) {
        const std::size_t before = fake.sources.at(source).queue.size();
        // Several buffers played in one frame, then the source runs dry.
        fake.playOut(source, 3);
        zv::updateSound(0.05f);
        if (!e->hasSource())
            break;
        const auto& q = fake.sources.at(source).queue;
        for (std::size_t i = before - std::min<std::size_t>(before, 3); i < q.size(); ++i)
            total += fake.buffers.at(q[i]).data.size();
        ++frames;
    }
    // The source never ran dry before the end, so it was started once: when
    // the stream ends, buffers already played are not played again.
    EXPECT_EQ(std::count(fake.played.begin(), fake.played.end(), source), 1);
    EXPECT_FALSE(e->hasSource());
    EXPECT_FALSE(e->isPlaying());
    EXPECT_FALSE(e->inPlayingList());
    EXPECT_EQ(zv::getFreeSourceCount(true), zv::getTotalStreams());
    EXPECT_EQ(total, 352800u);
}

TEST_F(OggStreamTest, SavedStreamResumesAtTheSamePosition) {
    zv::Ref<zv::SoundEffect> e = zv::createOggSoundEffect(longTone, false, false);
    ASSERT_TRUE(e.isValid());
    e->play();
    fake.playOut(e->sourceName(), 1);
    zv::updateSound(0.05f);
    const std::int32_t position = e->getSampleOffset();
    ASSERT_GT(position, 0);
    // Mid-file: several pages remain.
    ASSERT_LT(position, static_cast<std::int32_t>(std::filesystem::file_size(longTone) * 3 / 4));

    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    e->write(out);
    ASSERT_EQ(bytes.size(), 8u + 4u + 1u);
    std::uint32_t stored;
    std::memcpy(&stored, bytes.data() + 8, 4);
    EXPECT_EQ(stored, static_cast<std::uint32_t>(position));
    EXPECT_EQ(bytes[12], 1);
    e->cancel();

    // What a decoder placed at that raw position gives first...
    zv::OggStreamer reference;
    reference.attach(zv::loadOggBuffer(longTone, false, false));
    reference.seek(position);
    std::vector<char> expected(32768);
    ASSERT_EQ(reference.stream(expected.data(), 32768), 32768);

    // ...is what the restored effect plays first, after the next pass.
    zv::Ref<zv::SoundEffect> back = zv::createOggSoundEffect(longTone, false, false);
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(back->read(in));
    EXPECT_TRUE(back->inPendingList());
    EXPECT_TRUE(back->isPlaying());
    EXPECT_FALSE(back->hasSource());
    zv::updateSound(0.05f);
    ASSERT_TRUE(back->hasSource());
    ASSERT_EQ(queued(*back).size(), 4u);
    const std::vector<std::uint8_t> first = queued(*back).front();
    EXPECT_TRUE(
        std::equal(first.begin(), first.end(), reinterpret_cast<const std::uint8_t*>(expected.data())));
    // Not the start of the file.
    zv::OggStreamer fromStart;
    fromStart.attach(zv::loadOggBuffer(longTone, false, false));
    std::vector<char> opening(32768);
    fromStart.stream(opening.data(), 32768);
    EXPECT_NE(expected, opening);

    // A stopped stream saves position 0 and not playing.
    back->cancel();
    zv::ByteArray idle;
    zv::MemWriteStream idleOut(&idle);
    back->write(idleOut);
    EXPECT_EQ(idle, zv::ByteArray({0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(OggStreamTest, TimeOffsetSeeksByTime) {
    // The PCM from 2 s on, decoded from the start.
    zv::OggStreamer reference;
    reference.attach(zv::loadOggBuffer(longTone, false, false));
    const std::vector<char> all = decodeAll(reference);
    const std::size_t at = 2 * 22050 * 2;

    zv::Ref<zv::SoundEffect> e = zv::createOggSoundEffect(longTone, false, false);
    e->setTimeOffset(2.0f);
    e->play();
    ASSERT_TRUE(e->hasSource());
    const std::vector<std::uint8_t> first = queued(*e).front();
    ASSERT_EQ(first.size(), 32768u);
    EXPECT_TRUE(
        std::equal(first.begin(), first.end(), reinterpret_cast<const std::uint8_t*>(all.data() + at)));
    // The raw position is a byte offset in the file, well short of 2 s of PCM.
    EXPECT_GT(e->getSampleOffset(), 0);
    EXPECT_LT(e->getSampleOffset(), static_cast<std::int32_t>(std::filesystem::file_size(longTone)));
}

// The real OpenAL Soft, rendering through a loopback device.
class LoopbackTest : public testing::Test {
protected:
    static constexpr int rate = 22050;
    void SetUp() override {
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
        if (!zv::openAlDriver().useLoopback(rate))
            GTEST_SKIP() << "OpenAL has no loopback device";
        ASSERT_TRUE(zv::initSound());
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        zv::setListenerMatrix(identity);
        AllLogs::get().clear();
    }
    void TearDown() override {
        zv::clearSoundBufferCache();
        zv::shutdownSound();
        zv::openAlDriver().useLoopback(0);
    }

    // Renders seconds of sound, running the sound pass every 50 ms; the
    // loudest sample of the last 50 ms.
    int render(float seconds) {
        const int step = rate / 20;
        std::vector<std::int16_t> out(static_cast<std::size_t>(step) * 2);
        int loudest = 0;
        for (float t = 0; t < seconds - 1e-4f; t += 0.05f) {
            zv::updateSound(0.05f);
            zv::audioDriver().renderSamples(out.data(), step);
            loudest = 0;
            for (std::int16_t v : out)
                loudest = std::max(loudest, std::abs(int(v)));
        }
        return loudest;
    }

    ScratchFolder folder;
};

TEST_F(LoopbackTest, HearsWavAndOggSounds) {
    const std::string wav = folder.write("beep.wav", makeWav16(tone(22050, 8000)));
    zv::Ref<zv::SoundEffect> beep = zv::loadSoundEffect(wav, false);
    ASSERT_TRUE(beep.isValid());
    beep->play();
    EXPECT_GT(render(0.1f), 1000);
    // Faded out at once: silent, yet still playing.
    beep->fadeOut(0.0f);
    // OpenAL ramps gain changes over a mixing period or two.
    EXPECT_LT(render(0.2f), 10);
    EXPECT_TRUE(beep->isPlaying());
    beep->cancel();

    // A half-second Ogg that loops is still heard after two seconds...
    zv::Ref<zv::SoundEffect> loop = zv::createOggSoundEffect(shortTone, false, false);
    ASSERT_TRUE(loop.isValid());
    loop->setLoop(true);
    loop->play();
    EXPECT_GT(render(2.0f), 1000);
    EXPECT_TRUE(loop->hasSource());
    loop->cancel();

    // ...while one that does not loop ends and gives its source back.
    zv::Ref<zv::SoundEffect> once = zv::createOggSoundEffect(shortTone, false, false);
    once->play();
    EXPECT_GT(render(0.2f), 1000);
    EXPECT_LT(render(1.0f), 10);
    EXPECT_FALSE(once->hasSource());
    EXPECT_EQ(zv::getFreeSourceCount(true), zv::getTotalStreams());
    EXPECT_EQ(AllLogs::get().error.str(), "");
}

} // namespace
