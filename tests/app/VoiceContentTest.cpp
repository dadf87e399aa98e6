// The shipped voice lines are speech: the build's WAV files of the officer,
// the riflemen and the hub's briefer were spoken by the synthesiser from
// their captions (each carries the builder's mark of the speaker and text it
// was made from), in the format the sound layer reads, loud enough to hear,
// and shaped like words rather than a tone: voiced stretches with few zero
// crossings beside hissed ones with many (a tone keeps one rate, its pitch's
// few hundred a second). A longer caption makes a longer line. Nobody listens to them here; these are
// the numbers a listener's ear goes by.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/WavFile.h"

namespace voicecontenttest {

namespace fs = std::filesystem;

namespace {

struct Measures {
    float seconds = 0.0f;
    float peak = 0.0f; // of full scale
    // Zero crossings a second: the lowest and the highest of the frames
    // with at least a tenth of the loudest frame's energy.
    float fewestCrossings = 0.0f;
    float mostCrossings = 0.0f;
};

// 20 ms frames of a 16-bit mono file.
Measures measure(const zv::WavFile& wav) {
    Measures m;
    const std::uint32_t count = wav.dataSize / 2;
    const std::uint8_t* data = wav.sampleData();
    std::vector<float> v(count);
    for (std::uint32_t i = 0; i < count; ++i)
        v[i] = static_cast<float>(static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8))) / 32768.0f;
    m.seconds = static_cast<float>(count) / static_cast<float>(wav.sampleRate);
    for (float x : v)
        m.peak = std::max(m.peak, std::fabs(x));
    const std::uint32_t frame = wav.sampleRate / 50;
    std::vector<float> energy, crossings;
    for (std::uint32_t at = 0; at + frame <= count; at += frame) {
        float e = 0.0f;
        int zc = 0;
        for (std::uint32_t i = at; i < at + frame; ++i) {
            e += v[i] * v[i];
            if (i > at && (v[i] < 0.0f) != (v[i - 1] < 0.0f))
                ++zc;
        }
        energy.push_back(e / static_cast<float>(frame));
        crossings.push_back(static_cast<float>(zc) * 50.0f);
    }
    if (energy.empty())
        return m;
    const float loudest = *std::max_element(energy.begin(), energy.end());
    m.fewestCrossings = 1e9f;
    for (std::size_t f = 0; f < energy.size(); ++f)
        if (energy[f] >= 0.1f * loudest) {
            m.fewestCrossings = std::min(m.fewestCrossings, crossings[f]);
            m.mostCrossings = std::max(m.mostCrossings, crossings[f]);
        }
    return m;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class VoiceContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = fs::current_path();
        fs::current_path(CINDERVALE_BUILD_DIR);
    }
    void TearDown() override { fs::current_path(previous); }
    fs::path previous;
};

TEST_F(VoiceContentTest, ShippedVoiceLinesAreSpokenWords) {
    const struct {
        const char* file;
        const char* caption;
    } lines[] = {
        {"base/sound/voice/officer/march.wav", "Quick march!"},
        {"base/sound/voice/officer/retreat.wav", "Fall back, fall back!"},
        {"base/sound/voice/soldier/idlechatter.wav", "Quiet tonight."},
        {"base/sound/voice/soldier/nervouschatter.wav", "Did you hear that?"},
        {"base/sound/voice/soldier/takingfire.wav", "We're under fire!"},
        {"base/sound/voice/briefer/briefing2.wav",
         "Your orders. Cross the river under fire, then take the riflemen's position."},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.file);
        zv::Ref<zv::WavFile> wav = zv::readWavFile(line.file, false);
        ASSERT_TRUE(wav.isValid());
        EXPECT_EQ(wav->channels, 1);
        EXPECT_EQ(wav->bitsPerSample, 16);
        EXPECT_EQ(wav->sampleRate, 22050u);
        EXPECT_FALSE(wav->compressed);
        EXPECT_NE(fileText(line.file).find("spoken line "), std::string::npos)
            << "not made by the speech synthesiser (was espeak-ng missing when the content was built?)";
        const Measures m = measure(*wav);
        // About as long as the caption takes to say: between 3 and 25
        // letters a second.
        const float letters = static_cast<float>(std::string(line.caption).size());
        EXPECT_GT(m.seconds, letters / 25.0f);
        EXPECT_LT(m.seconds, letters / 3.0f);
        EXPECT_GT(m.peak, 0.5f);
        // Vowels cross zero under a thousand times a second, hisses and
        // stops some thousands; a tone keeps one rate (the builder's
        // fallback tones stay under 400 in every frame).
        EXPECT_LT(m.fewestCrossings, 1000.0f);
        EXPECT_GT(m.mostCrossings, 1500.0f);
        EXPECT_GT(m.mostCrossings, 2.0f * m.fewestCrossings);
    }
}

// The same speaker takes longer over a longer caption.
TEST_F(VoiceContentTest, ALongerCaptionIsALongerLine) {
    const struct {
        const char* shorter;
        const char* longer;
    } pairs[] = {
        {"base/sound/voice/officer/fire.wav", "base/sound/voice/officer/retreat.wav"},
        {"base/sound/voice/soldier/grenade.wav", "base/sound/voice/soldier/nervouschatter.wav"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.longer);
        zv::Ref<zv::WavFile> a = zv::readWavFile(pair.shorter, false);
        zv::Ref<zv::WavFile> b = zv::readWavFile(pair.longer, false);
        ASSERT_TRUE(a.isValid() && b.isValid());
        EXPECT_GT(measure(*b).seconds, 1.5f * measure(*a).seconds);
    }
}

} // namespace

} // namespace voicecontenttest
