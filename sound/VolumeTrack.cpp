/*
 * Builds loudness tracks out of sample data, keeps them in files and tells how loud a sound is at
 * a given time. Both builders take the mean magnitude of one window of samples after another and
 * hand the list to normalise, so tracks from a WAV image and from a decoder share one scale.
 * Saving and loading pass the finished values through without normalising them again. Looking up a
 * time relies on duration, count and values agreeing.
 */
#include "sound/VolumeTrack.h"

#include "core/LogChannel.h"
#include "core/Stream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zv {

namespace {

constexpr float valuesPerSecond = 16.0f;
constexpr int streamReadBytes = 3072;
constexpr float quietestValue = 0.05f;

std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t readU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The loudest value becomes sqrt(2); a silent track stays all zeros.
void normalise(std::vector<float>& values) {
    float loudest = 0.0f;
    for (float v : values)
        loudest = std::max(loudest, v);
    // An empty list ends here too. Dividing by a loudest value of zero would fill the track with
    // NaN.
    if (!(loudest > 0.0f)) {
        std::fill(values.begin(), values.end(), 0.0f);
        return;
    }
    for (float& v : values) {
        // The root lifts quiet passages: a window half as loud as the loudest gives sqrt(1) = 1,
        // one an eighth as loud gives sqrt(0.25) = 0.5.
        v = std::sqrt(v / (0.5f * loudest));
        if (v < quietestValue)
            v = 0.0f;
    }
}

// First position at or after from where tag lies wholly, with span bytes
// of fields from the tag on, inside length; length when there is none.
std::uint32_t findTag(const std::uint8_t* image, std::uint32_t length, std::uint32_t from, const char* tag,
                      std::uint32_t span) {
    // The 64-bit position keeps p + span from wrapping near the 32-bit limit. A match lies below
    // length, as both callers pass a span above 0, so they can read length as "not found".
    for (std::uint64_t p = from; p + span <= length; ++p)
        if (std::memcmp(image + p, tag, 4) == 0)
            return static_cast<std::uint32_t>(p);
    return length;
}

} // namespace

float VolumeTrack::valueAt(float t) const {
    if (duration <= t || count == 0 || values.empty())
        return 0.0f;
    // Clamped to the last value: a tiny duration makes the position infinite.
    const float last = static_cast<float>(count - 1);
    // The first value stands at time 0 and the last at duration: with 2 s and 32 values, t = 1
    // gives 0.5 x 31 = 15.5, midway between values 15 and 16. A negative t reads the first value.
    const float a = std::min(std::max(0.0f, (t / duration) * last), last);
    // count is a public field that can differ from the length of values, so the indexes are
    // bounded by the vector itself.
    const auto i0 = std::min(static_cast<std::size_t>(std::floor(a)), values.size() - 1);
    const auto i1 = std::min(static_cast<std::size_t>(std::ceil(a)), values.size() - 1);
    const float f = a - static_cast<float>(i0);
    return values[i0] * (1.0f - f) + f * values[i1];
}

bool VolumeTrack::write(const std::string& path) const {
    FileWriteStream out(path);
    if (!out.isOpen()) {
        errorLog.write("VolumeTrack: cannot write to file ", path, "\n");
        return false;
    }
    // readVolumeTrack takes the fields back in this same order.
    writeValue(out, duration);
    writeValue(out, count);
    if (!values.empty())
        out.write(values.data(), static_cast<int>(values.size() * sizeof(float)));
    out.close();
    return true;
}

Ref<VolumeTrack> VolumeTrack::fromPcm(const std::uint8_t* image, std::uint32_t length) {
    if (!image)
        return {};
    // The span of 24 reaches through the bit depth at tag + 22, so the fixed offsets below need no
    // checks of their own.
    const std::uint32_t p = findTag(image, length, 0, "fmt ", 24);
    if (p >= length)
        return {};
    const std::uint16_t formatTag = readU16(image + p + 8);
    const std::uint16_t channels = readU16(image + p + 10);
    const std::uint32_t rate = readU32(image + p + 12);
    const std::uint16_t blockAlign = readU16(image + p + 20);
    const std::uint16_t bits = readU16(image + p + 22);
    if (formatTag != 1 || (bits != 8 && bits != 16 && bits != 32))
        return {};
    if (channels == 0 || blockAlign == 0)
        return {};
    if (rate < minSampleRate || rate > maxSampleRate) {
        errorLog.write("VolumeTrack: sample rate ", rate, " Hz is outside ", minSampleRate, " to ",
                       maxSampleRate, " Hz\n");
        return {};
    }
    // The search goes on from the format tag, so a data tag standing before it is not found.
    const std::uint32_t d = findTag(image, length, p, "data", 8);
    if (d >= length)
        return {};
    const std::uint32_t start = d + 8;
    // The size field may claim more than the image holds.
    const std::uint32_t dataSize = std::min(readU32(image + d + 4), length - start);
    const std::uint8_t* data = image + start;

    Ref<VolumeTrack> track(new VolumeTrack());
    VolumeTrack& t = *track;
    // A partial frame at the end does not count as playing time. One second of 16-bit mono at
    // 22050 Hz is 44100 bytes: 22050 frames, 16 track values and a window of 44100 / (2 x 16) =
    // 1378 sample values, with the last 2 left out.
    const std::uint32_t frames = dataSize / blockAlign;
    t.duration = static_cast<float>(frames) / static_cast<float>(rate);
    const double wanted = std::ceil(static_cast<double>(t.duration) * valuesPerSecond);
    if (wanted <= 0.0) {
        t.duration = 0.0f;
        return track;
    }
    const std::uint32_t valueBytes = bits / 8u;
    // A header whose block align disagrees with its bit depth must not make
    // the windows run past the data.
    const std::uint32_t bytesPerValue = std::max<std::uint32_t>(blockAlign / channels, valueBytes);
    // Every track value averages at least one sample value of the data: a
    // slow rate spreads fewer values over its long playing time instead of
    // sizing the track from the time alone.
    const std::uint32_t backed = std::max<std::uint32_t>(dataSize / bytesPerValue, 1);
    // Compared as double before the cast: 4e9 frames at 1 Hz would want 6.4e10 values, more than a
    // 32-bit count can take.
    t.count = wanted < static_cast<double>(backed) ? static_cast<std::uint32_t>(wanted) : backed;
    t.values.assign(t.count, 0.0f);
    const std::uint64_t window = dataSize / (std::uint64_t(bytesPerValue) * t.count);
    const float scale = bits == 8 ? 255.0f : bits == 16 ? 32767.0f : 4294967295.0f;
    // Reached only when the data is shorter than one sample value, such as 1 byte with block align
    // 1 and 16 bits.
    if (window == 0) {
        normalise(t.values);
        return track;
    }
    for (std::uint32_t k = 0; k < t.count; ++k) {
        std::uint64_t sum = 0;
        // A window counts the values of all channels together. valueBytes is never above
        // bytesPerValue, so the last window still ends inside dataSize.
        const std::uint8_t* v = data + std::uint64_t(k) * window * valueBytes;
        for (std::uint64_t i = 0; i < window; ++i, v += valueBytes) {
            if (bits == 8)
                sum += static_cast<std::uint64_t>(std::abs(int(v[0]) - 127));
            else if (bits == 16)
                sum += static_cast<std::uint64_t>(std::abs(int(static_cast<std::int16_t>(readU16(v)))));
            else
                sum += static_cast<std::uint64_t>(std::llabs(static_cast<std::int32_t>(readU32(v))));
        }
        // The integer division drops the fraction of the mean. The scale cancels out in normalise,
        // which works with ratios to the loudest value.
        t.values[k] = static_cast<float>(sum / window) / scale;
    }
    normalise(t.values);
    return track;
}

Ref<VolumeTrack> VolumeTrack::fromStream(PcmStream& stream) {
    stream.rewind();
    Ref<VolumeTrack> track(new VolumeTrack());
    VolumeTrack& t = *track;
    std::uint64_t total = 0;
    char buffer[streamReadBytes];
    for (;;) {
        // Each read that holds a whole value gives one track value, however many bytes came, so
        // the even spacing valueAt assumes needs a decoder that fills the buffer until the end.
        int got = stream.stream(buffer, streamReadBytes);
        if (got <= 0)
            break;
        if (got > streamReadBytes) {
            errorLog.write("streamed too much data?!\n");
            got = streamReadBytes;
        }
        const int n = got / 2;
        // A single byte holds no whole value and would make the mean below divide by zero.
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        std::uint64_t sum = 0;
        for (int i = 0; i < n; ++i) {
            std::int16_t v;
            std::memcpy(&v, buffer + 2 * i, 2);
            sum += static_cast<std::uint64_t>(std::abs(int(v)));
        }
        t.values.push_back(static_cast<float>(sum / static_cast<std::uint64_t>(n)));
    }
    t.count = static_cast<std::uint32_t>(t.values.size());
    // total counts the values of all channels, so the divisor does too: 176400 values at 44100 Hz
    // stereo are 2 s. Negative figures are raised to 0 before they turn unsigned, and a product of
    // 0 gives duration 0.
    const std::uint64_t perSecond =
        std::uint64_t(std::max(stream.getRate(), 0)) * std::max(stream.getChannels(), 0);
    t.duration = perSecond ? static_cast<float>(total) / static_cast<float>(perSecond) : 0.0f;
    stream.rewind();
    normalise(t.values);
    return track;
}

bool volumeTrackPath(const std::string& soundName, std::string& path) {
    if (soundName.size() < 4)
        return false;
    // The extension itself is not checked: "gun.flac" becomes "gun.fvtr".
    path = soundName.substr(0, soundName.size() - 3) + "vtr";
    return true;
}

Ref<VolumeTrack> readVolumeTrack(const std::string& path) {
    FileReadStream in(path);
    if (!in.isOpen())
        return {};
    Ref<VolumeTrack> track(new VolumeTrack());
    VolumeTrack& t = *track;
    readValue(in, t.duration);
    if (!std::isfinite(t.duration) || t.duration < 0.0f) {
        errorLog.write("VolumeTrack: ", path, ": bad duration ", t.duration, "\n");
        return {};
    }
    std::uint32_t stored = 0;
    readValue(in, stored);
    // The count is not trusted beyond the values the file holds.
    const std::uint32_t present = static_cast<std::uint32_t>(std::max(in.size() - 8, 0)) / 4;
    t.count = std::min(stored, present);
    t.values.resize(t.count);
    if (t.count > 0)
        t.count = static_cast<std::uint32_t>(in.read(t.values.data(), static_cast<int>(t.count * 4)) / 4);
    // A short read has lowered count once more, and the vector follows so that both agree.
    t.values.resize(t.count);
    in.close();
    return track;
}

} // namespace zv
