// Movies as the video state opens them: container found by content, the
// video stream decoded picture by picture and the sound stream beside it.
#include "FuzzSupport.h"
#include "platform/MovieDecoder.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("trailer1.bik", data, size);
    zv::MovieDecoder movie;
    std::string fault;
    if (!movie.open(path, fault))
        return 0;
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 64 && movie.decodeNext(); ++i) {
        if (movie.hasAudio() && movie.decodeAudio(samples)) {
            // Whole frames of the announced channel count.
            if (samples.size() % static_cast<std::size_t>(movie.audioChannels()) != 0)
                __builtin_trap();
            samples.clear();
        }
        const zv::MoviePicture& p = movie.picture();
        // Touch the last row of every plane: the pitches must cover them.
        volatile std::uint8_t sink = p.planes[0][(movie.height() - 1) * p.pitches[0] + movie.width() - 1];
        sink = p.planes[1][(movie.height() / 2 - 1) * p.pitches[1] + movie.width() / 2 - 1];
        sink = p.planes[2][(movie.height() / 2 - 1) * p.pitches[2] + movie.width() / 2 - 1];
        (void)sink;
    }
    for (int i = 0; i < 256 && movie.decodeAudio(samples); ++i)
        samples.clear();
    movie.rewind();
    movie.decodeNext();
    movie.decodeAudio(samples);
    return 0;
}
