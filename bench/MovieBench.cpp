// Movie playback: the video state decoding and uploading a 1280x720 movie
// picture by picture, against FFmpeg decoding the same file alone.
//
//   DecodeOnly          MovieDecoder::decodeNext over the whole file
//   DecodeAndUpload     VideoState::update one picture period at a time
//                       (decode, three plane uploads), glFinish per picture
//
// Both report pictures per second of wall time (items_per_second). The GL half runs in a
// hidden SDL2 window (the offscreen driver without a display).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/Kernel.h"
#include "states/VideoState.h"
#include "platform/MovieDecoder.h"
#include "render/GL.h"
#include "tests/support/GLTestContext.h"

namespace {

constexpr int pictures = 48;
constexpr int rate = 24;

// The benchmark's folder: base/video/trailer1.bik at 1280x720 and the
// conversion shaders.
const std::filesystem::path& movieFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path dir = std::filesystem::temp_directory_path() / "cindervale_movie_bench";
        std::filesystem::create_directories(dir / "base/video");
        std::filesystem::create_directories(dir / "base/shaders");
        std::string fault;
        zv::writeSampleMovie((dir / "base/video/trailer1.bik").string(), 1280, 720, pictures, rate, fault);
        for (const char* name : {"YcRcB_to_RGB.vert", "YcRcB_to_RGB.frag"})
            std::filesystem::copy_file(std::string(CINDERVALE_SOURCE_DIR) + "/data/base/shaders/" + name,
                                       dir / "base/shaders" / name,
                                       std::filesystem::copy_options::overwrite_existing);
        return dir;
    }();
    return folder;
}

void DecodeOnly(benchmark::State& state) {
    const std::string path = (movieFolder() / "base/video/trailer1.bik").string();
    zv::MovieDecoder movie;
    std::string fault;
    if (!movie.open(path, fault)) {
        state.SkipWithError(fault.c_str());
        return;
    }
    std::int64_t decoded = 0;
    for (auto _ : state) {
        if (!movie.decodeNext()) {
            state.PauseTiming();
            movie.open(path, fault);
            state.ResumeTiming();
            movie.decodeNext();
        }
        benchmark::DoNotOptimize(movie.picture().planes[0]);
        ++decoded;
    }
    state.SetItemsProcessed(decoded);
}
BENCHMARK(DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void DecodeAndUpload(benchmark::State& state) {
    zv::test::GLTestContext context{1280, 720};
    if (!context.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    std::filesystem::current_path(movieFolder());
    zv::VideoState video;
    video.enter();
    if (!video.isMovieOpen()) {
        state.SkipWithError("movie did not open");
        return;
    }
    std::int64_t uploaded = 0;
    for (auto _ : state) {
        // A little over one period, so that every step is due a picture.
        video.update(1.0001 / rate);
        if (video.isFinished()) {
            state.PauseTiming();
            video.leave();
            video.enter();
            state.ResumeTiming();
            video.update(0.0);
        }
        glFinish();
        if (!video.waiting)
            ++uploaded;
    }
    video.leave();
    state.SetItemsProcessed(uploaded);
}
BENCHMARK(DecodeAndUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
