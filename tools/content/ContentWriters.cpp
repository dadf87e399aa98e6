/*
 * Turns generated patterns, waves and text into content files on disk. Images and sounds are
 * described by functions, sampled once per pixel or per sample, and the noise helpers give those
 * functions repeatable texture. A normal map is a height pattern passed on through the image
 * writer, and a sound goes through the sample writer and the WAV builder, or through the Vorbis
 * encoder where the build has it. The image and sound writers return success for their caller to
 * report, while the folder, text and binary writers report for themselves into the shared failure
 * count.
 */
#include "tools/content/ContentWriters.h"
#include "tools/content/Units.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "render/ImageResource.h"

#ifdef CINDERVALE_CONTENT_VORBIS
#include <vorbis/vorbisenc.h>
#endif

namespace content {

// Raised by report alone. A failure does not stop the build, and one file can count twice: once
// for its folder and once for itself.
int failures = 0;

void report(bool ok, const std::string& path) {
    if (!ok) {
        std::fprintf(stderr, "content_builder: cannot write %s\n", path.c_str());
        ++failures;
    }
}

// An existing folder is no error here, so this can run before each file. The error code form keeps
// a failure from throwing, so it reaches the count instead.
void makeFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    report(!error, path);
}

// "base/a/b.tga" makes "base/a"; a path without a forward slash has no folder to make and is left
// alone.
void makeParent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        makeFolder(path.substr(0, slash));
}

// ---------------------------------------------------------------------------
// Patterns

float clamp01(float v) {
    // fmax drops a NaN in favour of the 0, so a pattern that yields NaN ends up as 0 rather than
    // reaching the integer conversions.
    return std::fmin(std::fmax(v, 0.0f), 1.0f);
}

// t is not clamped: outside 0 ... 1 the result runs on past a or b.
float mix(float a, float b, float t) {
    return a + (b - a) * t;
}

float smoothStep(float x) {
    x = clamp01(x);
    return x * x * (3.0f - 2.0f * x);
}

// Lattice value noise, tiling with the period given (in lattice cells).
float latticeValue(int x, int y, int period, std::uint32_t seed) {
    // The % operator keeps the sign of a negative x, hence the second round: with period 8, x = -1
    // gives -1, then 7. The period must be above zero.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    // Unsigned arithmetic wraps by definition, so the same cell and seed give the same value on
    // every run.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float valueNoise(float x, float y, int period, std::uint32_t seed) {
    // floor, not a plain cast, which would round towards zero: x = -0.5 belongs to cell -1 with
    // fraction 0.5.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // The eased fractions have no slope at the cell borders, so neighbouring cells meet without a
    // crease.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const float a = latticeValue(x0, y0, period, seed), b = latticeValue(x0 + 1, y0, period, seed);
    const float c = latticeValue(x0, y0 + 1, period, seed), d = latticeValue(x0 + 1, y0 + 1, period, seed);
    return mix(mix(a, b, fx), mix(c, d, fx), fy);
}

// Octaves of value noise over the unit square (u, v in 0 ... 1), tiling.
float fractalNoise(float u, float v, int baseCells, int octaves, std::uint32_t seed) {
    float sum = 0, weight = 0, amplitude = 1;
    int cells = baseCells;
    for (int o = 0; o < octaves; ++o) {
        // The period equals this octave's cell count, so u = 1 lands on the same lattice column as
        // u = 0 and the picture tiles. The shifted seed gives each octave a lattice of its own.
        sum += amplitude *
               valueNoise(u * static_cast<float>(cells), v * static_cast<float>(cells), cells, seed + o);
        weight += amplitude;
        amplitude *= 0.5f;
        cells *= 2;
    }
    // Dividing by the summed amplitudes keeps the result in 0 ... 1: two octaves weigh 1 + 0.5 =
    // 1.5. At least one octave is needed, or the weight stays 0.
    return sum / weight;
}

// Writes an 8-bit image; the pattern is asked for u, v in 0 ... 1 with v up.
bool writeImage(const std::string& path, int width, int height, bool alpha,
                const std::function<Colour(float u, float v)>& pattern) {
    makeParent(path);
    const int components = alpha ? 4 : 3;
    zv::Ref<zv::ImageResource> image =
        zv::ImageResource::create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                  components, zv::ImageResource::typeUnsignedByte, true);
    if (image.isNull())
        return false;
    std::uint8_t* p = image->getData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Samples pixel centres: at width 128 the first u is 0.5 / 128, about 0.0039, and the
            // last about 0.9961, so a pattern never sees exactly 0 or 1.
            const Colour c = pattern((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                     (static_cast<float>(y) + 0.5f) / static_cast<float>(height));
            const float values[4] = {c.r, c.g, c.b, c.a};
            for (int k = 0; k < components; ++k)
                *p++ = static_cast<std::uint8_t>(std::lround(clamp01(values[k]) * 255.0f));
        }
    // The game takes a card-compressed copy left beside an image ("c" added
    // to its name) without comparing dates: one from an earlier picture goes.
    std::error_code ignored;
    std::filesystem::remove(path + "c", ignored);
    return image->write(path);
}

// A tangent-space normal map from a tiling height pattern.
bool writeNormalMap(const std::string& path, int size, float strength,
                    const std::function<float(float, float)>& height) {
    const float step = 1.0f / static_cast<float>(size);
    return writeImage(path, size, size, false, [&](float u, float v) {
        // The slope is taken between the pixels on either side, wrapping at the borders so the map
        // tiles as the height does. Adding 1 before fmod keeps its argument positive: at size 4, u
        // = 0.125 looks left to 0.875. The difference is not divided by the distance, so a larger
        // size with the same strength gives a flatter map.
        const float dx =
            (height(std::fmod(u + step, 1.0f), v) - height(std::fmod(u - step + 1.0f, 1.0f), v)) * strength;
        const float dy =
            (height(u, std::fmod(v + step, 1.0f)) - height(u, std::fmod(v - step + 1.0f, 1.0f))) * strength;
        const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
        // Packs the unit normal from -1 ... 1 into 0 ... 1. Flat ground gives (0.5, 0.5, 1),
        // stored as 128, 128, 255.
        return Colour{-dx / length * 0.5f + 0.5f, -dy / length * 0.5f + 0.5f, 1.0f / length * 0.5f + 0.5f};
    });
}

// ---------------------------------------------------------------------------
// Sounds: 16-bit mono WAV files

std::vector<std::uint8_t> wavBytes(const std::vector<std::int16_t>& values, const std::string& comment) {
    constexpr std::uint32_t rate = soundRate;
    const auto dataSize = static_cast<std::uint32_t>(values.size() * 2);
    // The comment goes in an INFO list after the samples, its text ended by
    // a zero and padded to an even length.
    std::uint32_t listSize = 0, commentSize = 0;
    if (!comment.empty()) {
        // The stored size counts the ending zero but not the padding: "ab" has size 3 plus one
        // byte of padding, "abc" has size 4 and none. Both make a listSize of 16.
        commentSize = static_cast<std::uint32_t>(comment.size() + 1);
        listSize = 4 + 8 + commentSize + (commentSize & 1u);
    }
    // The header takes 44 bytes, so three samples without a comment make 44 + 6 = 50. The buffer
    // starts zeroed, which supplies the comment's ending zero and padding without writing them.
    const std::uint32_t fileSize = 44 + dataSize + (listSize ? 8 + listSize : 0);
    std::vector<std::uint8_t> image(fileSize, 0);
    std::size_t at = 0;
    const auto byte = [&image, &at](std::uint32_t v) {
        if (at < image.size())
            image[at] = static_cast<std::uint8_t>(v);
        ++at;
    };
    const auto tag = [&byte](const char* four) {
        for (int i = 0; i < 4; ++i)
            byte(static_cast<unsigned char>(four[i]));
    };
    // Shifting out the low byte first gives the little-endian order WAV needs, whatever the
    // machine's own order.
    const auto u32 = [&byte](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            byte(v >> (8 * i));
    };
    const auto u16 = [&byte](std::uint32_t v) {
        byte(v);
        byte(v >> 8);
    };
    tag("RIFF");
    u32(fileSize - 8);
    tag("WAVE");
    tag("fmt ");
    // The format block: 16 bytes long, plain PCM, one channel, the sample rate, bytes per second,
    // bytes per frame and bits per sample. The rate * 2 and the 2 both follow from 16-bit mono and
    // must change with it.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(dataSize);
    for (std::int16_t v : values)
        u16(static_cast<std::uint16_t>(v));
    if (listSize) {
        tag("LIST");
        u32(listSize);
        tag("INFO");
        tag("ICMT");
        u32(commentSize);
        for (char c : comment)
            byte(static_cast<unsigned char>(c));
    }
    return image;
}

bool writeSamples(const std::string& path, const std::vector<std::int16_t>& values, const std::string& comment) {
    const std::vector<std::uint8_t> image = wavBytes(values, comment);
    makeParent(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // Closing first flushes the buffer, so a late write error shows in good() and the size on disk
    // is final when compared.
    out.close();
    std::error_code error;
    return out.good() && std::filesystem::file_size(path, error) == image.size() && !error;
}

#ifdef CINDERVALE_CONTENT_VORBIS
namespace {

// One channel of 22050 Hz samples as Ogg Vorbis.
bool writeOgg(const std::string& path, float seconds, const std::function<float(float t)>& wave) {
    makeParent(path);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const int rate = 22050;
    vorbis_info info;
    vorbis_info_init(&info);
    // Only info has been set up at this point, so it is all there is to clear besides the file.
    if (vorbis_encode_init_vbr(&info, 1, rate, 0.3f) != 0) {
        vorbis_info_clear(&info);
        std::fclose(out);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number keeps the file the same from build to build.
    ogg_stream_init(&stream, 1919);
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    bool ok = true;
    const auto writePage = [&] {
        // Once a write fails, ok stays false and later pages are skipped, but encoding still runs
        // to its end so the cleanup below is reached.
        ok = ok && std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), out) ==
                       static_cast<std::size_t>(page.header_len);
        ok = ok && std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), out) ==
                       static_cast<std::size_t>(page.body_len);
    };
    // Flushing forces the three headers out now, so the audio begins on a fresh page as Ogg Vorbis
    // requires.
    while (ogg_stream_flush(&stream, &page) != 0)
        writePage();
    const long frames = std::lround(seconds * static_cast<float>(rate));
    bool ended = false;
    for (long done = 0; !ended;) {
        // 0.1 seconds is 2205 frames, fed as 1024, 1024 and 157. The next round has n = 0 and
        // tells the encoder that the input is over; the loop then runs until the page marked as
        // the last is written.
        const long n = std::min(1024L, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (long i = 0; i < n; ++i)
                buffer[0][i] = wave(static_cast<float>(done + i) / static_cast<float>(rate));
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        } else {
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (!ended && ogg_stream_pageout(&stream, &page) != 0) {
                    writePage();
                    ended = ogg_page_eos(&page) != 0;
                }
            }
        }
    }
    // Cleared in reverse order of setup: the block and the encoder state rely on info, so it goes
    // last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // fclose comes first in the test so that the file is closed even when a write has failed.
    return std::fclose(out) == 0 && ok;
}

} // namespace
#endif

bool writeOggSound(const std::string& path, float seconds, const std::function<float(float t)>& wave) {
#ifdef CINDERVALE_CONTENT_VORBIS
    return writeOgg(path, seconds, wave);
#else
    // Without the encoder the sound becomes a WAV under its own extension: "hit.ogg" is written as
    // "hit.wav". A path with another ending is kept as it is.
    std::string wav = path;
    if (wav.size() >= 4 && wav.compare(wav.size() - 4, 4, ".ogg") == 0)
        wav.replace(wav.size() - 3, 3, "wav");
    return writeSound(wav, seconds, wave);
#endif
}

bool writeSound(const std::string& path, float seconds, const std::function<float(float t)>& wave) {
    const auto count = static_cast<std::uint32_t>(seconds * soundRate);
    std::vector<std::int16_t> values(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Clamps the wave to -1 ... 1 by way of 0 ... 1: a value of 1.5 becomes 1.25, is cut to 1
        // and maps back to 1. Full scale is then 32000, a little inside the 16-bit limit of 32767.
        const float value = clamp01(wave(static_cast<float>(i) / soundRate) * 0.5f + 0.5f) * 2.0f - 1.0f;
        values[i] = static_cast<std::int16_t>(std::lround(value * 32000.0f));
    }
    return writeSamples(path, values);
}

float noiseAt(float t, float rate) {
    // Walks along one row of the lattice, rate cells per second, and stretches the result to -1
    // ... 1. The huge period keeps it from repeating within a sound, and the fixed seed gives the
    // same noise for the same t and rate.
    return 2.0f * valueNoise(t * rate, 0.5f, 1 << 24, 101) - 1.0f;
}

void writeText(const std::string& path, const std::string& text) {
    makeParent(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Particle systems and their lists are built in metres like the rest.
    const auto endsWith = [&path](const char* tail) {
        // The length check must come first: for a path shorter than the tail the unsigned
        // subtraction would wrap.
        const std::size_t n = std::strlen(tail);
        return path.size() >= n && path.compare(path.size() - n, n, tail) == 0;
    };
    out << (endsWith(".part") || endsWith(".pfx") ? particleInUnits(text) : text);
    report(static_cast<bool>(out), path);
}

// The bytes go out just as given, with no unit conversion for any extension, and replace what the
// file held.
void writeBinary(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    report(out.good(), path);
}

} // namespace content
