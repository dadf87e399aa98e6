#include "sound/WavFile.h"

#include "FakeAudioDriver.h"
#include "SoundTestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using testing::HasSubstr;
using namespace zv::test;

namespace {

class WavFileTest : public testing::Test {
protected:
    void SetUp() override {
        zv::clearWavFileCache();
        logs.clear();
    }
    void TearDown() override { zv::clearWavFileCache(); }

    // The 16-bit values of a file's data.
    static std::vector<int> values16(const zv::WavFile& w) {
        std::vector<int> v(w.dataSize / 2);
        for (std::size_t i = 0; i < v.size(); ++i) {
            std::int16_t x;
            std::memcpy(&x, w.sampleData() + 2 * i, 2);
            v[i] = x;
        }
        return v;
    }

    ScratchFolder folder;
    AllLogs& logs = AllLogs::get();
};

TEST_F(WavFileTest, FindsTheFirstTagsInEitherOrder) {
    const SoundBytes samples = samples16({1, 2, 3, 4});
    WavSpec stereo;
    stereo.channels = 2;
    stereo.rate = 44100;
    // data before fmt.
    const std::string reversed =
        folder.write("reversed.wav", riff({dataChunk(samples, 8), formatChunk(stereo)}));
    // A LIST chunk whose text holds "data" before the real data chunk.
    SoundBytes list;
    putTag(list, "LIST");
    put32(list, 12);
    putTag(list, "INFO");
    putTag(list, "data");
    put32(list, 2);
    const std::string listed =
        folder.write("listed.wav", riff({formatChunk(stereo), list, dataChunk(samples, 8)}));

    zv::Ref<zv::WavFile> w = zv::readWavFile(reversed, false);
    ASSERT_TRUE(w.isValid());
    EXPECT_EQ(w->channels, 2);
    EXPECT_EQ(w->sampleRate, 44100u);
    EXPECT_EQ(w->blockAlign, 4);
    EXPECT_EQ(w->bitsPerSample, 16);
    EXPECT_FALSE(w->compressed);
    EXPECT_EQ(w->dataSize, 8u);
    EXPECT_EQ(values16(*w), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(w->fileSize, w->image.size());

    zv::Ref<zv::WavFile> l = zv::readWavFile(listed, false);
    ASSERT_TRUE(l.isValid());
    // The first "data" wins: its size field is the 2 that follows it.
    EXPECT_EQ(l->dataSize, 2u);
    EXPECT_EQ(logs.error.str(), "");
}

TEST_F(WavFileTest, FailuresNameTheFile) {
    const SoundBytes good = makeWav16({5, 6});
    SoundBytes headerOnly(good.begin(), good.begin() + 12);
    SoundBytes elevenBytes(good.begin(), good.begin() + 11);
    const SoundBytes noData = riff({formatChunk(WavSpec())});
    WavSpec zeroChannels;
    zeroChannels.channels = 0;
    zeroChannels.blockAlign = 2;
    WavSpec zeroRate;
    zeroRate.rate = 0;
    WavSpec zeroAlign;
    zeroAlign.blockAlign = 0;
    WavSpec fastRate;
    fastRate.rate = INT32_MIN; // 2^31 Hz as the field holds it
    struct Case {
        const char* file;
        SoundBytes bytes;
        const char* message;
    } cases[] = {
        {"header.wav", headerOnly, "Sound: invalid file! cannot find format info in sound file \""},
        {"eleven.wav", elevenBytes, "\" seems to be too short?\n"},
        {"nodata.wav", noData, "Sound: invalid file! cannot find data in sound file \""},
        {"nochannels.wav", makeWav(zeroChannels, samples16({1})), "Sound: invalid file! bad format info"},
        {"norate.wav", makeWav(zeroRate, samples16({1})), "Sound: invalid file! bad format info"},
        {"noalign.wav", makeWav(zeroAlign, samples16({1})), "Sound: invalid file! bad format info"},
        {"fast.wav", makeWav(fastRate, samples16({1})),
         "Sound: invalid file! sample rate 2147483648 Hz outside 1 to 2147483647 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        logs.clear();
        const std::string path = folder.write(c.file, c.bytes);
        EXPECT_TRUE(zv::readWavFile(path, true).isNull());
        EXPECT_THAT(logs.error.str(), HasSubstr(c.message));
        EXPECT_THAT(logs.error.str(), HasSubstr(path));
    }
    logs.clear();
    EXPECT_TRUE(zv::readWavFile(folder.path("missing.wav"), false).isNull());
    EXPECT_EQ(logs.error.str(), "Sound: cannot open sound file \"" + folder.path("missing.wav") + "\"!\n");
}

// The device resamples any rate: voices recorded at 6000 and 7000 Hz, and
// slower ones, are read like any other, and so is every faster rate the
// device's signed field takes.
TEST_F(WavFileTest, EveryRateTheDeviceTakesIsRead) {
    for (int rate : {1, 6000, 7000, 7999, 8000, 192000, 192001, 2147483647}) {
        logs.clear();
        const std::string path = folder.write("rate" + std::to_string(rate) + ".wav", makeWav16({7, -7, 7}, rate));
        zv::Ref<zv::WavFile> w = zv::readWavFile(path, false);
        ASSERT_TRUE(w.isValid()) << rate;
        EXPECT_EQ(w->sampleRate, static_cast<std::uint32_t>(rate));
        EXPECT_EQ(values16(*w), (std::vector<int>{7, -7, 7}));
        EXPECT_EQ(logs.error.str(), "") << rate;
    }
}

TEST_F(WavFileTest, BrokenSizesStayInsideTheFile) {
    // A RIFF size of 4 GiB in a 60-byte file, and a data size far past the end.
    SoundBytes claims = riff({formatChunk(WavSpec()), dataChunk(samples16({7, 8, 9}), 0x7FFFFFF0u)});
    claims[4] = claims[5] = claims[6] = claims[7] = 0xFF;
    zv::Ref<zv::WavFile> w = zv::readWavFile(folder.write("claims.wav", claims), false);
    ASSERT_TRUE(w.isValid());
    EXPECT_EQ(w->fileSize, claims.size());
    EXPECT_EQ(w->image.size(), claims.size());
    EXPECT_EQ(w->dataSize, 6u);
    EXPECT_EQ(values16(*w), (std::vector<int>{7, 8, 9}));

    // A "fmt " tag too close to the end for its fields counts as absent.
    SoundBytes tail = riff({dataChunk(samples16({1}), 2)});
    putTag(tail, "fmt ");
    put32(tail, 16);
    tail[4] = static_cast<std::uint8_t>(tail.size() - 8);
    EXPECT_TRUE(zv::readWavFile(folder.write("tail.wav", tail), false).isNull());

    // A file longer than its RIFF size is read up to that size + 12.
    SoundBytes longer = makeWav16({1, 2});
    const std::size_t declared = (longer[4] | longer[5] << 8) + 12u;
    longer.resize(longer.size() + 100, 0xAB);
    w = zv::readWavFile(folder.write("longer.wav", longer), false);
    ASSERT_TRUE(w.isValid());
    EXPECT_EQ(w->fileSize, declared);
}

TEST_F(WavFileTest, CacheGivesTheSameObject) {
    const std::string path = folder.write("a.wav", makeWav16({1}));
    zv::Ref<zv::WavFile> a = zv::readWavFile(path, true);
    EXPECT_EQ(zv::readWavFile(path, true).get(), a.get());
    EXPECT_NE(zv::readWavFile(path, false).get(), a.get());
    zv::forgetWavFile(path);
    EXPECT_NE(zv::readWavFile(path, true).get(), a.get());
}

TEST_F(WavFileTest, WriteRoundTripsTheImage) {
    const SoundBytes bytes = makeWav16({100, -200, 300});
    zv::Ref<zv::WavFile> w = zv::readWavFile(folder.write("in.wav", bytes), false);
    ASSERT_TRUE(w.isValid());
    w->write(folder.path("out.wav"));
    EXPECT_EQ(ScratchFolder::read(folder.path("out.wav")), bytes);

    // A resized image is a plain 44-byte-header file that reads back the same.
    w->resize(5, true);
    w->write(folder.path("resized.wav"));
    zv::Ref<zv::WavFile> r = zv::readWavFile(folder.path("resized.wav"), false);
    ASSERT_TRUE(r.isValid());
    EXPECT_EQ(r->samples, 44u);
    EXPECT_EQ(r->fileSize, 54u);
    EXPECT_EQ(values16(*r), (std::vector<int>{100, -200, 300, 0, 0}));
    const SoundBytes image = ScratchFolder::read(folder.path("resized.wav"));
    EXPECT_EQ(image[4] | image[5] << 8, 10 + 32); // dataSize + 32

    logs.clear();
    w->write(folder.path("no/such/folder/x.wav"));
    EXPECT_THAT(logs.error.str(), HasSubstr("Sound: failed to open file \""));
}

TEST_F(WavFileTest, Trimming) {
    struct Case {
        std::vector<int> values;
        int kept; // values kept; -1 unchanged
    } cases[] = {
        {{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 900, 1, 0, 0, 0, 0}, 10},
        {{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 900, 0, 0, 0, 0}, 12},
        // Quiet from the second value on: left alone.
        {{900, 1, 2, 3}, -1},
        // Loud to the end: nothing to remove.
        {{0, 0, 900, 900}, -1},
        {{1}, -1},
    };
    for (const Case& c : cases) {
        zv::Ref<zv::WavFile> w = zv::readWavFile(folder.write("t.wav", makeWav16(c.values)), false);
        ASSERT_TRUE(w.isValid());
        const std::uint32_t before = w->fileSize;
        const int removed = w->trimTrailingSilence(32);
        if (c.kept < 0) {
            EXPECT_EQ(removed, 0);
            EXPECT_EQ(w->fileSize, before);
            continue;
        }
        EXPECT_EQ(removed, 2 * (static_cast<int>(c.values.size()) - c.kept));
        EXPECT_EQ(w->dataSize, 2u * c.kept);
        EXPECT_EQ(w->fileSize, before - removed);
        // The data chunk's size field follows.
        w->write(folder.path("trimmed.wav"));
        zv::Ref<zv::WavFile> again = zv::readWavFile(folder.path("trimmed.wav"), false);
        ASSERT_TRUE(again.isValid());
        EXPECT_EQ(again->dataSize, 2u * c.kept);
    }
    // 8-bit, compressed and three-channel data are never trimmed.
    WavSpec eight;
    eight.bits = 8;
    WavSpec compressed;
    compressed.formatTag = 2;
    WavSpec three;
    three.channels = 3;
    for (const WavSpec& spec : {eight, compressed, three}) {
        zv::Ref<zv::WavFile> w =
            zv::readWavFile(folder.write("n.wav", makeWav(spec, samples16({900, 0, 0, 0, 0, 0}))), false);
        ASSERT_TRUE(w.isValid());
        EXPECT_EQ(w->trimTrailingSilence(32), 0);
    }
}

TEST_F(WavFileTest, ResizeFrontAndBack) {
    zv::Ref<zv::WavFile> w = zv::readWavFile(folder.write("r.wav", makeWav16({1, 2, 3, 4})), false);
    ASSERT_TRUE(w.isValid());
    zv::Ref<zv::WavFile> grownFront = w->clone();
    grownFront->resize(6, false);
    EXPECT_EQ(values16(*grownFront), (std::vector<int>{0, 0, 1, 2, 3, 4}));
    zv::Ref<zv::WavFile> cutFront = w->clone();
    cutFront->resize(3, false);
    EXPECT_EQ(values16(*cutFront), (std::vector<int>{2, 3, 4}));
    zv::Ref<zv::WavFile> cutEnd = w->clone();
    cutEnd->resize(1, true);
    EXPECT_EQ(values16(*cutEnd), (std::vector<int>{1}));
    zv::Ref<zv::WavFile> none = w->clone();
    none->resize(-10, true);
    EXPECT_EQ(none->dataSize, 0u);
    EXPECT_EQ(none->fileSize, 44u);
    // The original is untouched by its clones.
    EXPECT_EQ(values16(*w), (std::vector<int>{1, 2, 3, 4}));

    WavSpec eight;
    eight.bits = 8;
    zv::Ref<zv::WavFile> e = zv::readWavFile(folder.write("e.wav", makeWav(eight, SoundBytes{10, 20})), false);
    ASSERT_TRUE(e.isValid());
    e->resize(4, true);
    EXPECT_EQ(SoundBytes(e->sampleData(), e->sampleData() + 4), (SoundBytes{10, 20, 128, 128}));
}

TEST_F(WavFileTest, CombineClipsAndMixes) {
    auto read = [&](const char* name, const SoundBytes& bytes) {
        zv::Ref<zv::WavFile> w = zv::readWavFile(folder.write(name, bytes), false);
        EXPECT_TRUE(w.isValid());
        return w;
    };
    zv::Ref<zv::WavFile> loud = read("loud.wav", makeWav16({30000, -30000, 100}));
    zv::Ref<zv::WavFile> mixed = zv::WavFile::combine(*loud, *loud, 0);
    ASSERT_TRUE(mixed.isValid());
    EXPECT_EQ(values16(*mixed), (std::vector<int>{32767, -32767, 200}));

    // Delayed by two values; the base is longer than the delayed file.
    zv::Ref<zv::WavFile> base = read("base.wav", makeWav16({1, 1, 1, 1, 1, 1}));
    zv::Ref<zv::WavFile> added = read("added.wav", makeWav16({10, 20}));
    mixed = zv::WavFile::combine(*base, *added, 2);
    ASSERT_TRUE(mixed.isValid());
    EXPECT_EQ(values16(*mixed), (std::vector<int>{1, 1, 11, 21, 1, 1}));

    WavSpec eight;
    eight.bits = 8;
    zv::Ref<zv::WavFile> silent = read("silent8.wav", makeWav(eight, SoundBytes{128, 128, 128}));
    zv::Ref<zv::WavFile> hot = read("hot8.wav", makeWav(eight, SoundBytes{250, 5, 128}));
    zv::Ref<zv::WavFile> silent2 = zv::WavFile::combine(*silent, *silent, 0);
    EXPECT_EQ(SoundBytes(silent2->sampleData(), silent2->sampleData() + 3), (SoundBytes{128, 128, 128}));
    zv::Ref<zv::WavFile> hot2 = zv::WavFile::combine(*hot, *hot, 0);
    EXPECT_EQ(SoundBytes(hot2->sampleData(), hot2->sampleData() + 3), (SoundBytes{255, 0, 128}));

    WavSpec wide;
    wide.bits = 32;
    SoundBytes big;
    put32(big, 0x7FFFFFFF);
    zv::Ref<zv::WavFile> w32 = read("w32.wav", makeWav(wide, big));
    zv::Ref<zv::WavFile> wrapped = zv::WavFile::combine(*w32, *w32, 0);
    std::int32_t v;
    std::memcpy(&v, wrapped->sampleData(), 4);
    EXPECT_EQ(v, -2); // wraps modulo 2^32

    WavSpec stereo;
    stereo.channels = 2;
    WavSpec other;
    other.rate = 44100;
    struct Mismatch {
        WavSpec spec;
        const char* message;
    } mismatches[] = {{stereo, "WavFile::combine channels missmatch\n"},
                      {other, "WavFile::combine sampleRate missmatch\n"},
                      {eight, "WavFile::combine sampleSize missmatch\n"}};
    for (const Mismatch& m : mismatches) {
        logs.clear();
        zv::Ref<zv::WavFile> w = read("m.wav", makeWav(m.spec, samples16({1, 2})));
        EXPECT_TRUE(zv::WavFile::combine(*base, *w, 0).isNull());
        EXPECT_EQ(logs.error.str(), m.message);
    }
}

TEST_F(WavFileTest, MixFilesAtStartTimes) {
    const std::string a = folder.write("A.wav", makeWav16(std::vector<int>(100, 3)));
    const std::string b = folder.write("B.wav", makeWav16(std::vector<int>(30000, 5)));
    zv::Ref<zv::WavFile> mixed = zv::mixWavFiles({a, b}, {0.0f, 1.0f});
    ASSERT_TRUE(mixed.isValid());
    const std::vector<int> v = values16(*mixed);
    ASSERT_EQ(v.size(), 22050u + 30000u);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[99], 3);
    EXPECT_EQ(v[100], 0);
    EXPECT_EQ(v[22049], 0);
    EXPECT_EQ(v[22050], 5);
    EXPECT_EQ(v.back(), 5);

    // A single readable name gives the cached object itself; other endings
    // are skipped with a message.
    logs.clear();
    const std::string ogg = folder.path("music.ogg");
    mixed = zv::mixWavFiles({ogg, a}, {});
    EXPECT_EQ(mixed.get(), zv::readWavFile(a, true).get());
    EXPECT_EQ(logs.error.str(),
              "Sound: cannot open sound file " + ogg + " doesnt appear to be a wav file!\n");
    EXPECT_TRUE(zv::mixWavFiles({}, {}).isNull());
    EXPECT_TRUE(zv::mixWavFiles({ogg}, {}).isNull());
}

// A mix is sized by where its last sound ends, which grows with the rate and
// the start times alone: a mix that would be mostly silence is refused before
// anything is allocated, whatever the rate; one its sounds fill is made at
// any rate, and a sound placed before the start loses its front.
TEST_F(WavFileTest, AMixIsBoundedByTheSoundsItPlaces) {
    const std::string click = folder.write("click.wav", makeWav16({9, 9}, 2147483647));
    const std::string slowClick = folder.write("slowclick.wav", makeWav16({9, 9}, 22050));
    const std::string shot = folder.write("shot.wav", makeWav16(std::vector<int>(3000, 4), 192001));
    const std::string early = folder.write("early.wav", makeWav16({1, 2, 3, 4}, 22050));
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<float> times;
        std::size_t values; // 0: refused
    } cases[] = {
        // 0.1 s apart at 2^31 - 1 Hz: 2 x 214748364 values for 4.
        {"fast clicks", {click, click}, {0.0f, 0.1f}, 0},
        // A minute apart at 22050 Hz: 1323002 values for 4.
        {"slow clicks far apart", {slowClick, slowClick}, {0.0f, 60.0f}, 0},
        // 64 values for each of 4 is the most a mix may hold.
        {"clicks just apart enough", {slowClick, slowClick}, {0.0f, 254.0f / 22050.0f}, 256},
        // 0.1 s apart above the old 192000 Hz limit, filled by the shots.
        {"shots at 192001 Hz", {shot, shot, shot}, {0.0f, 0.1f, 0.2f}, 38400 + 3000},
        {"placed before the start", {early, early}, {0.0f, -1000.0f}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logs.clear();
        zv::Ref<zv::WavFile> mixed = zv::mixWavFiles(c.names, c.times);
        if (c.values == 0) {
            EXPECT_TRUE(mixed.isNull());
            EXPECT_THAT(logs.error.str(), HasSubstr("Sound: mixing \"" + c.names.front() + "\" and 1 more would take "));
            continue;
        }
        ASSERT_TRUE(mixed.isValid());
        EXPECT_EQ(mixed->valueCount(), c.values);
        EXPECT_EQ(logs.error.str(), "");
    }
}

} // namespace
