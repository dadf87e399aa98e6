#include "sound/VolumeTrack.h"

#include "FakeAudioDriver.h"
#include "SoundTestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using testing::HasSubstr;
using namespace zv::test;

namespace {

class VolumeTrackTest : public testing::Test {
protected:
    ScratchFolder folder;
    AllLogs& logs = AllLogs::get();
};

zv::Ref<zv::VolumeTrack> fromImage(const SoundBytes& image) {
    return zv::VolumeTrack::fromPcm(image.data(), static_cast<std::uint32_t>(image.size()));
}

TEST_F(VolumeTrackTest, PathReplacesTheLastThreeLetters) {
    std::string path;
    ASSERT_TRUE(zv::volumeTrackPath("base/sound/voice/hello.wav", path));
    EXPECT_EQ(path, "base/sound/voice/hello.vtr");
    ASSERT_TRUE(zv::volumeTrackPath("a.ogg", path));
    EXPECT_EQ(path, "a.vtr");
    EXPECT_FALSE(zv::volumeTrackPath("wav", path));
}

TEST_F(VolumeTrackTest, SixteenValuesPerSecond) {
    struct Case {
        std::size_t values;
        int channels;
        std::uint32_t count;
        float duration;
    } cases[] = {
        {22050, 1, 16, 1.0f},
        {11025, 1, 8, 0.5f},
        {22271, 1, 17, 22271.0f / 22050.0f}, // 1.01 s
        {44100, 2, 16, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        zv::Ref<zv::VolumeTrack> t = fromImage(makeWav16(tone(c.values, 1000), 22050, c.channels));
        ASSERT_TRUE(t.isValid());
        EXPECT_EQ(t->count, c.count);
        EXPECT_EQ(t->values.size(), c.count);
        EXPECT_FLOAT_EQ(t->duration, c.duration);
        EXPECT_EQ(t->memorySize(), c.count * 4 + 12);
    }
}

TEST_F(VolumeTrackTest, WindowsAndNormalisation) {
    // 1 s at 22050 Hz: 16 windows of 1378 values; the last 2 values unused.
    std::vector<int> v(22050, 0);
    auto fill = [&](int window, int amplitude) {
        for (int i = 0; i < 1378; ++i)
            v[static_cast<std::size_t>(window * 1378 + i)] = (i % 2) ? -amplitude : amplitude;
    };
    fill(0, 8000);
    fill(1, 2000); // a quarter of the loudest
    fill(2, 9);    // below 0.00125 of the loudest
    v[22048] = v[22049] = 32767;
    zv::Ref<zv::VolumeTrack> t = fromImage(makeWav16(v));
    ASSERT_TRUE(t.isValid());
    ASSERT_EQ(t->count, 16u);
    EXPECT_FLOAT_EQ(t->values[0], std::sqrt(2.0f));
    EXPECT_NEAR(t->values[1], std::sqrt(0.5f), 1e-6);
    EXPECT_EQ(t->values[2], 0.0f);
    EXPECT_EQ(t->values[15], 0.0f);

    EXPECT_EQ(t->valueAt(0.0f), t->values[0]);
    EXPECT_EQ(t->valueAt(1.0f), 0.0f);
    EXPECT_EQ(t->valueAt(5.0f), 0.0f);
    // Halfway between values 0 and 1.
    EXPECT_NEAR(t->valueAt(0.5f / 15.0f), (t->values[0] + t->values[1]) / 2, 1e-5);

    // 8-bit: magnitude around 127.
    WavSpec eight;
    eight.bits = 8;
    SoundBytes bytes(22050, 127);
    for (std::size_t i = 0; i < 1378; ++i)
        bytes[i] = 255;
    t = fromImage(makeWav(eight, bytes));
    ASSERT_TRUE(t.isValid());
    EXPECT_FLOAT_EQ(t->values[0], std::sqrt(2.0f));
    EXPECT_EQ(t->values[1], 0.0f);
}

TEST_F(VolumeTrackTest, EmptyAndSilentSounds) {
    // No samples: a track without values.
    zv::Ref<zv::VolumeTrack> t = fromImage(makeWav16({}));
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t->count, 0u);
    EXPECT_EQ(t->duration, 0.0f);
    EXPECT_EQ(t->valueAt(0.0f), 0.0f);

    // All silent: zeros, not the 0 / 0 of the normalisation.
    t = fromImage(makeWav16(std::vector<int>(22050, 0)));
    ASSERT_TRUE(t.isValid());
    ASSERT_EQ(t->count, 16u);
    for (float v : t->values)
        EXPECT_EQ(v, 0.0f);

    // Unusable images give no track.
    WavSpec compressed;
    compressed.formatTag = 2;
    WavSpec wide;
    wide.bits = 24;
    WavSpec noAlign;
    noAlign.blockAlign = 0;
    for (const WavSpec& spec : {compressed, wide, noAlign})
        EXPECT_TRUE(fromImage(makeWav(spec, samples16({1, 2}))).isNull());
    EXPECT_TRUE(fromImage(riff({formatChunk(WavSpec())})).isNull());
    EXPECT_TRUE(fromImage(SoundBytes{1, 2, 3}).isNull());

    // A data size claiming more than the image holds reads what is there.
    SoundBytes lying = riff({formatChunk(WavSpec()), dataChunk(samples16(tone(2205, 500)), 0x40000000u)});
    t = fromImage(lying);
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t->count, 2u);
}

// Slow rates are real (6000 and 7000 Hz voices): they are read, and a rate
// so slow that the playing time would ask for more values than there are
// sample values (1 Hz: 16 values for every sample) gets one value per
// sample value. A rate of 0 or beyond the device's signed field gives no
// track.
TEST_F(VolumeTrackTest, SlowRatesGiveTracksBoundedByTheirSamples) {
    struct Case {
        int rate;
        std::uint32_t count;
    } cases[] = {
        {6000, 11},  // 4000 values: 0.667 s
        {7000, 10},  // 0.571 s
        {8000, 8},   // 0.5 s
        {192000, 1}, // 0.021 s
        {2147483647, 1},
        {100, 640},  // 40 s would be 640 values: 4000 back them
        {1, 4000},   // 4000 s would be 64000 values: only 4000 back them
    };
    for (const Case& c : cases) {
        WavSpec spec;
        spec.rate = c.rate;
        logs.clear();
        zv::Ref<zv::VolumeTrack> t = fromImage(makeWav(spec, samples16(tone(4000, 500))));
        ASSERT_TRUE(t.isValid()) << c.rate;
        EXPECT_EQ(t->count, c.count) << c.rate;
        EXPECT_EQ(t->values.size(), c.count) << c.rate;
        EXPECT_FLOAT_EQ(t->duration, 4000.0f / static_cast<float>(c.rate)) << c.rate;
        EXPECT_EQ(logs.error.str(), "") << c.rate;
    }
    // A 4-value file at 1 Hz lasts 4 s and keeps 4 values, all equally loud.
    WavSpec slow;
    slow.rate = 1;
    zv::Ref<zv::VolumeTrack> t = fromImage(makeWav(slow, samples16({300, -300, 300, -300})));
    ASSERT_TRUE(t.isValid());
    ASSERT_EQ(t->count, 4u);
    for (float value : t->values)
        EXPECT_FLOAT_EQ(value, std::sqrt(2.0f));

    for (int rate : {0, INT32_MIN}) {
        WavSpec spec;
        spec.rate = rate;
        logs.clear();
        EXPECT_TRUE(fromImage(makeWav(spec, samples16(tone(4000, 500)))).isNull()) << rate;
        EXPECT_EQ(logs.error.str(), "VolumeTrack: sample rate " + std::to_string(static_cast<std::uint32_t>(rate)) +
                                        " Hz is outside 1 to 2147483647 Hz\n");
    }
}

TEST_F(VolumeTrackTest, FileWithABadDurationIsRefused) {
    for (float duration : {NAN, INFINITY, -1.0f}) {
        SoundBytes file(12, 0);
        std::memcpy(file.data(), &duration, 4);
        file[4] = 1;
        logs.clear();
        const std::string path = folder.write("bad.vtr", file);
        EXPECT_TRUE(zv::readVolumeTrack(path).isNull()) << duration;
        EXPECT_THAT(logs.error.str(), HasSubstr("VolumeTrack: " + path + ": bad duration"));
    }
    // A duration of -0 puts a negative time infinitely far: the last value.
    SoundBytes file(16, 0);
    const float negativeZero = -0.0f;
    const float values[2] = {0.5f, 1.0f};
    std::memcpy(file.data(), &negativeZero, 4);
    file[4] = 2;
    std::memcpy(file.data() + 8, values, 8);
    zv::Ref<zv::VolumeTrack> t = zv::readVolumeTrack(folder.write("zero.vtr", file));
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t->valueAt(-1.0f), 1.0f);
    EXPECT_EQ(t->valueAt(0.0f), 0.0f);
}

TEST_F(VolumeTrackTest, FileLayoutRoundTripAndTruncation) {
    zv::VolumeTrack t;
    t.duration = 1.5f;
    t.values = {0.25f, 1.0f, 0.0f};
    t.count = 3;
    const std::string path = folder.path("track.vtr");
    ASSERT_TRUE(t.write(path));
    const SoundBytes bytes = ScratchFolder::read(path);
    ASSERT_EQ(bytes.size(), 8u + 12u);
    float duration;
    std::uint32_t count;
    std::memcpy(&duration, bytes.data(), 4);
    std::memcpy(&count, bytes.data() + 4, 4);
    EXPECT_EQ(duration, 1.5f);
    EXPECT_EQ(count, 3u);

    zv::Ref<zv::VolumeTrack> back = zv::readVolumeTrack(path);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back->duration, 1.5f);
    EXPECT_EQ(back->values, t.values);

    // A count larger than the file holds is cut to the values present.
    SoundBytes shortFile(bytes.begin(), bytes.end() - 6);
    shortFile[4] = 0xFF;
    shortFile[5] = 0xFF;
    shortFile[6] = 0xFF;
    back = zv::readVolumeTrack(folder.write("short.vtr", shortFile));
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back->count, 1u);
    EXPECT_EQ(back->values, std::vector<float>{0.25f});

    SoundBytes empty(8, 0);
    back = zv::readVolumeTrack(folder.write("empty.vtr", empty));
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back->count, 0u);
    EXPECT_EQ(back->valueAt(0.0f), 0.0f);

    EXPECT_TRUE(zv::readVolumeTrack(folder.path("none.vtr")).isNull());
    logs.clear();
    EXPECT_FALSE(t.write(folder.path("no/such/dir/t.vtr")));
    EXPECT_EQ(logs.error.str(),
              "VolumeTrack: cannot write to file " + folder.path("no/such/dir/t.vtr") + "\n");
}

// Decodes a fixed number of bytes of one value.
class FakePcm : public zv::PcmStream {
public:
    explicit FakePcm(int total) : total(total) {}
    void rewind() override {
        position = 0;
        ++rewinds;
    }
    int stream(char* destination, int count) override {
        const int n = std::min(count, total - position);
        for (int i = 0; i + 1 < n; i += 2) {
            const std::int16_t v = static_cast<std::int16_t>(position + i < 3072 ? 1000 : 250);
            std::memcpy(destination + i, &v, 2);
        }
        position += n;
        return n;
    }
    int getRate() const override { return 1750; }
    int getChannels() const override { return 1; }
    int total, position = 0, rewinds = 0;
};

TEST_F(VolumeTrackTest, FromStreamOneValuePerRead) {
    FakePcm pcm(7000);
    zv::Ref<zv::VolumeTrack> t = zv::VolumeTrack::fromStream(pcm);
    ASSERT_TRUE(t.isValid());
    // Reads of 3072, 3072 and 856 bytes.
    ASSERT_EQ(t->count, 3u);
    EXPECT_FLOAT_EQ(t->values[0], std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(t->values[1], std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(t->values[2], std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(t->duration, 3500.0f / 1750.0f);
    EXPECT_EQ(pcm.rewinds, 2);

    FakePcm nothing(0);
    t = zv::VolumeTrack::fromStream(nothing);
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t->count, 0u);
    EXPECT_EQ(t->valueAt(0.0f), 0.0f);
}

} // namespace
