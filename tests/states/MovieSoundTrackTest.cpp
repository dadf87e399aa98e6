// A movie's sound track as the decoder gives it: every sample in order,
// read in any mix with the pictures, from the start again after a rewind;
// a movie without one plays silent.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/MovieDecoder.h"
#include "tests/support/TestFolder.h"

namespace {

constexpr int rate = 24;
constexpr int pictures = 12;
constexpr int tone = 440;
constexpr long totalSamples = static_cast<long>(pictures) * zv::sampleMovieAudioRate / rate;

std::vector<std::int16_t> expectedTone(long count) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (long n = 0; n < count; ++n)
        samples[static_cast<std::size_t>(n)] = zv::sampleMovieTone(n, tone);
    return samples;
}

class MovieSoundTrack : public ::testing::Test {
protected:
    MovieSoundTrack() : folder("movie_sound", false) {}
    void SetUp() override {
        std::string fault;
        ASSERT_TRUE(zv::writeSampleMovie(folder.path("tone.bik"), 32, 24, pictures, rate, fault, tone)) << fault;
        ASSERT_TRUE(zv::writeSampleMovie(folder.path("silent.bik"), 32, 24, pictures, rate, fault)) << fault;
    }
    zv::test::TestFolder folder;
};

TEST_F(MovieSoundTrack, SamplesComeInOrderWhateverTheMixWithPictures) {
    // 0: pictures first, then sound; 1: sound first; 2: one of each in turn.
    for (int mix = 0; mix < 3; ++mix) {
        zv::MovieDecoder movie;
        std::string fault;
        ASSERT_TRUE(movie.open(folder.path("tone.bik"), fault)) << fault;
        ASSERT_TRUE(movie.hasAudio());
        EXPECT_EQ(movie.audioRate(), zv::sampleMovieAudioRate);
        EXPECT_EQ(movie.audioChannels(), 1);
        std::vector<std::int16_t> samples;
        int shown = 0;
        auto allPictures = [&] {
            while (movie.decodeNext())
                ++shown;
        };
        auto allSound = [&] {
            while (movie.decodeAudio(samples)) {
            }
        };
        if (mix == 0) {
            allPictures();
            allSound();
        } else if (mix == 1) {
            allSound();
            allPictures();
        } else {
            bool morePictures = true, moreSound = true;
            while (morePictures || moreSound) {
                if (morePictures && (morePictures = movie.decodeNext()))
                    ++shown;
                if (moreSound)
                    moreSound = movie.decodeAudio(samples);
            }
        }
        EXPECT_EQ(shown, pictures) << mix;
        EXPECT_EQ(samples, expectedTone(totalSamples)) << mix;
        EXPECT_EQ(movie.fault(), "");
    }
}

TEST_F(MovieSoundTrack, RewindStartsTheSoundAgain) {
    zv::MovieDecoder movie;
    std::string fault;
    ASSERT_TRUE(movie.open(folder.path("tone.bik"), fault)) << fault;
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(movie.decodeNext());
        ASSERT_TRUE(movie.decodeAudio(samples));
    }
    ASSERT_TRUE(movie.rewind());
    samples.clear();
    while (movie.decodeAudio(samples)) {
    }
    EXPECT_EQ(samples, expectedTone(totalSamples));
    EXPECT_TRUE(movie.decodeNext());
    EXPECT_EQ(movie.picture().number, 0);
}

TEST_F(MovieSoundTrack, AMovieWithoutSoundPlaysSilent) {
    zv::MovieDecoder movie;
    std::string fault;
    ASSERT_TRUE(movie.open(folder.path("silent.bik"), fault)) << fault;
    EXPECT_FALSE(movie.hasAudio());
    EXPECT_EQ(movie.audioRate(), 0);
    std::vector<std::int16_t> samples;
    EXPECT_FALSE(movie.decodeAudio(samples));
    EXPECT_TRUE(samples.empty());
    int shown = 0;
    while (movie.decodeNext())
        ++shown;
    EXPECT_EQ(shown, pictures);
    EXPECT_EQ(movie.fault(), "");
}

} // namespace
