#pragma once
// Movie decoding over FFmpeg (libavformat, libavcodec).
//
// The container is found from the file's content, never from its name, so a
// movie keeps playing whatever its extension says. Pictures come out as
// three 8-bit planes, luminance at full size and the two chroma planes at
// half width and half height, straight from the decoder's own buffers when
// it already produces that layout (no copy), converted otherwise:
//
//     zv::MovieDecoder movie;
//     std::string fault;
//     if (movie.open("base/video/trailer1.bik", fault))
//         while (movie.decodeNext())
//             upload(movie.picture());
//
// A picture stays valid until the next decodeNext, rewind or close. Only
// the best video stream is decoded, and the best audio stream when there is
// one: its sound comes out as interleaved signed 16-bit samples, mono or
// stereo (more channels are mixed down to two), at the stream's own rate.
// Pictures and sound are read from one file in any mix; packets read for the
// one wait in a queue for the other. One thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zv {

struct MoviePicture {
    // Y, Cr, Cb.
    const std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    // Bytes per row of each plane.
    int pitches[3] = {0, 0, 0};
    // Number of the picture in the movie, from 0.
    int number = -1;
};

class MovieDecoder {
public:
    MovieDecoder();
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // False with the reason in fault when the file does not open, holds no
    // video stream or its codec is unknown.
    bool open(const std::string& path, std::string& fault);
    void close();
    bool isOpen() const;

    int width() const;
    int height() const;
    // Pictures per second (25 when the file does not say).
    double frameRate() const;

    // The next picture; false at the end of the movie or on a decoding fault
    // (then fault() says which).
    bool decodeNext();
    const MoviePicture& picture() const;
    // Back to the first picture; false when the file cannot seek.
    bool rewind();
    const std::string& fault() const;

    // The movie's sound; without an audio stream (or when its codec does not
    // open) the movie plays silent: hasAudio is false and decodeAudio
    // answers false.
    bool hasAudio() const;
    int audioRate() const;
    int audioChannels() const;
    // Appends the next block of samples (channels interleaved) to out; false
    // at the end of the sound, on a decoding fault (then fault() says which),
    // or when the file holds the next sound far behind pictures not yet
    // decoded (then audioEnded() is false: ask again after more pictures).
    bool decodeAudio(std::vector<std::int16_t>& out);
    bool audioEnded() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

// Writes a movie of the given size and picture count with an encoder FFmpeg
// always has (MPEG-1 video in a NUT container), whatever the name's ending.
// The pictures are moving colour bars, so consecutive pictures differ. With
// a tone frequency above 0 the movie also carries as long a sound: mono
// 16-bit PCM at 22050 Hz, sample n = sampleMovieTone(n, toneHz). False with
// the reason in fault when nothing usable could be written.
bool writeSampleMovie(const std::string& path, int width, int height, int frames, int rate,
                      std::string& fault, int toneHz = 0);
constexpr int sampleMovieAudioRate = 22050;
std::int16_t sampleMovieTone(long n, int toneHz);

} // namespace zv
