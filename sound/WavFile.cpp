/*
 * Loads WAV files into memory, caches them, and trims, resizes and mixes their samples. The reader
 * finds the format and data tags once and stores their positions as offsets into the image; the
 * editing code works from these and must keep them, the sizes and the image in step. Mixing loads
 * its files through the cache, places them on a common time line, checks the total size and then
 * folds them together pair by pair. Each pairing works on a clone, so the cached files keep their
 * samples.
 */
#include "sound/WavFile.h"
#include "sound/VolumeTrack.h"

#include "core/LogChannel.h"
#include "core/Stream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace zv {

namespace {

// Keyed by the name exactly as given, so two spellings of one path are two entries. Entries stay
// until forgetWavFile or clearWavFileCache drops them.
std::map<std::string, Ref<WavFile>> wavCache;

std::uint16_t wavReadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t wavReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void writeU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
// The narrowing cast restores the sign: bytes FF FF give -1.
std::int16_t readS16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(wavReadU16(p));
}
// Keeps the low 16 bits only, so the caller has to bring v into range first.
void writeS16(std::uint8_t* p, int v) {
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<std::uint8_t>(u);
    p[1] = static_cast<std::uint8_t>(u >> 8);
}

// The fields after "fmt " reach 24 bytes past the tag, those after "data" 8.
constexpr std::uint64_t formatTagSpan = 24;
constexpr std::uint64_t dataTagSpan = 8;
// 12 bytes of RIFF header, 24 of format chunk with its tag and size, and 8 of data tag and size:
// the layout resize writes.
constexpr std::uint32_t headerSize = 44;
// A mix holds at most this many sample values for each value of the sounds
// it places: the rest is the silence between them.
constexpr std::int64_t maxMixPadding = 64;
// Start offsets beyond any mix, kept clear of integer overflow.
constexpr double mixValueLimit = 4.0e12;

} // namespace

// The match may lie anywhere in the name: "gun.wav.old" passes, "gun.Wav" does not.
bool hasWavExtension(const std::string& name) {
    return name.find(".wav") != std::string::npos || name.find(".WAV") != std::string::npos;
}

// The product is formed in 64 bits because 600000000 bytes x 8 is already past 32 bits; at 16 bits
// per sample that gives 300000000 values.
std::uint32_t WavFile::valueCount() const {
    return bitsPerSample ? static_cast<std::uint32_t>(std::uint64_t(dataSize) * 8 / bitsPerSample) : 0;
}

// Without useCache the file is neither looked up nor stored, so the caller gets an object of its
// own. Failures are not remembered: a missing file is tried and reported again at each call.
Ref<WavFile> readWavFile(const std::string& name, bool useCache) {
    if (useCache) {
        auto it = wavCache.find(name);
        if (it != wavCache.end())
            return it->second;
    }
    FileReadStream in(name);
    if (!in.isOpen()) {
        errorLog.write("Sound: cannot open sound file \"", name, "\"!\n");
        return {};
    }
    std::uint8_t header[12];
    if (in.read(header, 12) < 12) {
        errorLog.write("Sound: file \"", name, "\" seems to be too short?\n");
        return {};
    }

    Ref<WavFile> wav(new WavFile());
    WavFile& w = *wav;
    // The RIFF size may claim far more than the file holds (up to 4 GiB from
    // a broken header): the image takes only the bytes really there.
    const std::uint64_t declared = std::uint64_t(wavReadU32(header + 4)) + 12;
    // At least 12, so that the header copied below fits the image and wanted - 12 cannot wrap.
    const std::uint64_t present = static_cast<std::uint64_t>(std::max(in.size(), 12));
    const std::uint64_t wanted = std::min(declared, present);
    w.image.resize(wanted);
    std::memcpy(w.image.data(), header, 12);
    const int got = in.read(w.image.data() + 12, static_cast<int>(wanted - 12));
    in.close();
    // Counts the bytes really read; a failed read leaves just the 12 header bytes, which then fail
    // the tag search.
    w.fileSize = static_cast<std::uint32_t>(12 + std::max(got, 0));
    w.image.resize(w.fileSize);

    const std::uint8_t* image = w.image.data();
    const std::uint64_t size = w.fileSize;
    // The first match of each tag wins, and the scan stops once both are known. Each span is
    // checked before the compare, so neither the tag nor its fields are read past the image.
    for (std::uint64_t p = 0; p < size; ++p) {
        const bool haveFormat = w.formatChunk != WavFile::noPosition;
        const bool haveData = w.samples != WavFile::noPosition;
        if (haveFormat && haveData)
            break;
        if (!haveFormat && p + formatTagSpan <= size && std::memcmp(image + p, "fmt ", 4) == 0) {
            w.formatChunk = static_cast<std::uint32_t>(p + 4);
            w.compressed = wavReadU16(image + p + 8) != 1;
            w.channels = wavReadU16(image + p + 10);
            w.sampleRate = wavReadU32(image + p + 12);
            w.blockAlign = wavReadU16(image + p + 20);
            w.bitsPerSample = wavReadU16(image + p + 22);
        } else if (!haveData && p + dataTagSpan <= size && std::memcmp(image + p, "data", 4) == 0) {
            // Still the size the file claims; it is cut to the bytes present further down, once
            // all checks have passed.
            w.dataSize = wavReadU32(image + p + 4);
            w.samples = static_cast<std::uint32_t>(p + 8);
        }
    }
    if (w.formatChunk == WavFile::noPosition) {
        errorLog.write("Sound: invalid file! cannot find format info in sound file \"", name, "\"!\n");
        return {};
    }
    if (w.samples == WavFile::noPosition) {
        errorLog.write("Sound: invalid file! cannot find data in sound file \"", name, "\"!\n");
        return {};
    }
    // Every later division goes by one of these.
    if (w.channels == 0 || w.sampleRate == 0 || w.blockAlign == 0 || w.bitsPerSample == 0) {
        errorLog.write("Sound: invalid file! bad format info in sound file \"", name, "\"!\n");
        return {};
    }
    if (w.sampleRate < minSampleRate || w.sampleRate > maxSampleRate) {
        errorLog.write("Sound: invalid file! sample rate ", w.sampleRate, " Hz outside ", minSampleRate,
                       " to ", maxSampleRate, " Hz in sound file \"", name, "\"!\n");
        return {};
    }
    // samples is at most fileSize, since the scan asked for 8 bytes from the tag on, so the
    // difference cannot wrap. A data tag at the very end gives dataSize 0.
    w.dataSize = std::min(w.dataSize, w.fileSize - w.samples);

    // Stored after the last check, so a rejected file never enters the cache.
    if (useCache)
        wavCache[name] = wav;
    return wav;
}

// trimTrailingSilence lowers fileSize but leaves the image at its old length, so fileSize decides
// how much is written.
void WavFile::write(const std::string& fileName) const {
    FileWriteStream out(fileName);
    if (!out.isOpen()) {
        errorLog.write("Sound: failed to open file \"", fileName, "\" for writing\n");
        return;
    }
    if (hasImage())
        out.write(image.data(), static_cast<int>(std::min<std::size_t>(fileSize, image.size())));
    out.close();
}

// Walks back from the last value to the first one louder than threshold and cuts behind it. With
// 100 values and the last loud one at index 79, 80 are kept and 20 removed, and the result is 40
// bytes.
int WavFile::trimTrailingSilence(int threshold) {
    if (channels > 2 || bitsPerSample != 16 || compressed || dataSize == 0 || samples == noPosition ||
        formatChunk == noPosition)
        return 0;
    const std::uint32_t n = dataSize / 2;
    if (n == 0)
        return 0;
    const std::uint8_t* data = sampleData();
    std::uint32_t k = n - 1;
    // The value at index 0 is never tested.
    while (k > 0 && std::abs(int(readS16(data + 2 * std::size_t(k)))) <= threshold)
        --k;
    // Rounded down to an even count so that a stereo pair is not split: k = 7 and k = 8 both keep
    // 8 values.
    const std::uint32_t keep = (k + 1) & ~1u;
    // Data that is quiet throughout brings k down to 0 and ends here, so a silent sound keeps its
    // full length.
    if (keep == 0)
        return 0;
    if (keep >= n)
        return 0;
    const std::uint32_t removed = n - keep;
    fileSize -= 2 * removed;
    dataSize = 2 * keep;
    // The size field sits in the 4 bytes before the samples. It is changed in the image too, so
    // that a written file carries the new length.
    writeU32(image.data() + samples - 4, dataSize);
    return static_cast<int>(2 * removed);
}

// Turns the wanted count into a change in bytes, builds a fresh header and image, then copies over
// the part of the old data that stays. For 16-bit data of 1000 values, a sampleCount of 1200 gives
// delta = 16 x 200 / 8 = 400 and grown = 2400. When a guard returns early the object is unchanged,
// so callers must not assume the new size.
void WavFile::resize(int sampleCount, bool atEnd) {
    if (!hasImage() || samples == noPosition || formatChunk == noPosition || bitsPerSample == 0)
        return;
    const std::int64_t old = dataSize;
    std::int64_t delta =
        std::int64_t(bitsPerSample) * (std::int64_t(sampleCount) - std::int64_t(valueCount())) / 8;
    // A negative sampleCount ends up here and leaves an empty data block.
    if (old + delta < 0)
        delta = -old;
    const std::int64_t grown = old + delta;
    // Beyond what an image (and its 32-bit size fields) can describe.
    if (grown + headerSize > 0x7FFFFFFF)
        return;

    // Filled with silence from the start, 128 for 8-bit and 0 for other depths, so the added part
    // needs no further writing.
    std::vector<std::uint8_t> fresh(static_cast<std::size_t>(grown + headerSize),
                                    bitsPerSample == 8 ? 128 : 0);
    std::uint8_t* h = fresh.data();
    std::memcpy(h, image.data(), 4);
    // readWavFile adds 12 to this field, which gives back grown + 44, the whole image. The two
    // constants belong together.
    writeU32(h + 4, static_cast<std::uint32_t>(grown + 32));
    std::memcpy(h + 8, image.data() + 8, 4);
    std::memcpy(h + 12, image.data() + formatChunk - 4, 4);
    std::memcpy(h + 16, image.data() + formatChunk, 4);
    std::memcpy(h + 20, image.data() + formatChunk + 4, 16);
    std::memcpy(h + 36, image.data() + samples - 8, 4);
    writeU32(h + 40, static_cast<std::uint32_t>(grown));

    // Points into the old image, so that image and samples must stay as they are until the copy is
    // done.
    const std::uint8_t* from = sampleData();
    // At the end, the data keeps its place and is cut or followed by silence. At the front, growth
    // moves the data back by delta, while a delta of -400 skips the first 400 bytes and keeps the
    // rest.
    if (atEnd)
        std::memcpy(h + headerSize, from, static_cast<std::size_t>(std::min(old, grown)));
    else if (delta > 0)
        std::memcpy(h + headerSize + delta, from, static_cast<std::size_t>(old));
    else
        std::memcpy(h + headerSize, from - delta, static_cast<std::size_t>(grown));

    image = std::move(fresh);
    // The offsets of the new layout: samples after the 44-byte header, the format size field at
    // 16.
    samples = headerSize;
    formatChunk = 16;
    dataSize = static_cast<std::uint32_t>(grown);
    fileSize = static_cast<std::uint32_t>(grown + headerSize);
}

Ref<WavFile> WavFile::clone() const {
    // The positions are offsets, so they stay valid in the copied image.
    return Ref<WavFile>(new WavFile(*this));
}

// Works on a clone of added: silence goes in front for the offset, the end is extended if base is
// longer, then base is summed in from the start. With 1000 values in base, 300 in added and offset
// 400, the clone grows to 700 and then to 1000. A negative offset cuts the front of added instead.
Ref<WavFile> WavFile::combine(const WavFile& base, const WavFile& added, int offset) {
    if (base.channels != added.channels) {
        errorLog.write("WavFile::combine channels missmatch\n");
        return {};
    }
    if (base.sampleRate != added.sampleRate) {
        errorLog.write("WavFile::combine sampleRate missmatch\n");
        return {};
    }
    if (base.bitsPerSample != added.bitsPerSample) {
        errorLog.write("WavFile::combine sampleSize missmatch\n");
        return {};
    }
    Ref<WavFile> result = added.clone();
    WavFile& r = *result;
    // Summed in 64 bits, then clamped, so that a large offset cannot overflow int and a negative
    // total becomes 0.
    const std::int64_t addedCount = std::int64_t(added.valueCount()) + offset;
    r.resize(static_cast<int>(std::clamp<std::int64_t>(addedCount, 0, 0x7FFFFFFF)), false);
    if (r.valueCount() < base.valueCount())
        r.resize(static_cast<int>(base.valueCount()), true);

    const std::uint8_t* b = base.sampleData();
    std::uint8_t* out = r.sampleData();
    const int bytes = base.bitsPerSample / 8;
    // Value positions stay inside both data blocks whatever the bit depth.
    const std::uint32_t step = static_cast<std::uint32_t>(std::max(bytes, 1));
    // resize may have refused to grow the clone, so its real data size bounds the loop as well.
    const std::uint32_t count = std::min({base.valueCount(), base.dataSize / step, r.dataSize / step});
    if (base.bitsPerSample == 16) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const int sum = readS16(b + 2 * std::size_t(i)) + readS16(out + 2 * std::size_t(i));
            // 30000 + 10000 is held at 32767; writing 40000 directly would wrap to -25536.
            writeS16(out + 2 * std::size_t(i), std::clamp(sum, -32767, 32767));
        }
    } else if (base.bitsPerSample == 32) {
        // Wraps modulo 2^32, computed unsigned so that the wrap is defined.
        for (std::uint32_t i = 0; i < count; ++i)
            writeU32(out + 4 * std::size_t(i),
                     wavReadU32(b + 4 * std::size_t(i)) + wavReadU32(out + 4 * std::size_t(i)));
    } else {
        for (std::uint32_t i = 0; i < count; ++i) {
            // Values are centred on 128 before adding, so silence adds nothing: 200 and 150 give
            // 72 + 22 + 128 = 222.
            const int sum = (int(b[i]) - 128) + (int(out[i]) - 128) + 128;
            out[i] = static_cast<std::uint8_t>(std::clamp(sum, 0, 255));
        }
    }
    return result;
}

Ref<WavFile> mixWavFiles(const std::vector<std::string>& names, const std::vector<float>& startTimes) {
    if (names.empty())
        return {};
    // Each file at its place, in values from the start of the first.
    struct Placed {
        Ref<WavFile> file;
        std::int64_t offset = 0;
    };
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (!hasWavExtension(name)) {
            errorLog.write("Sound: cannot open sound file ", name, " doesnt appear to be a wav file!\n");
            continue;
        }
        Ref<WavFile> file = readWavFile(name, true);
        if (file.isNull())
            continue;
        // The first file that loads sets the time line and the format for the rest, even if
        // earlier names were skipped.
        if (placed.empty()) {
            placed.push_back({file, 0});
            continue;
        }
        const WavFile& first = *placed.front().file;
        // Indexed by the position in names, so a skipped file does not shift the times of those
        // after it. A missing time counts as 0.
        const double t = i < startTimes.size() ? startTimes[i] : 0.0;
        // Channels are part of the product because offsets count values, not frames. At 0.5 s,
        // 22050 Hz stereo with block align 4 gives 22050; the remainder 2 is added below, making
        // 22052, a whole number of frames.
        const double values = std::floor(t * first.sampleRate * first.channels);
        // Far past what any mix may hold: the size test below refuses it.
        const std::int64_t n = std::isfinite(values) ? static_cast<std::int64_t>(std::clamp(values, -mixValueLimit, mixValueLimit))
                                                     : static_cast<std::int64_t>(mixValueLimit);
        // The remainder is added, not subtracted, as the mixed sounds were
        // made with.
        // A sound placed before the first one's start loses its front, at
        // most all of it.
        placed.push_back({file, std::max(n + n % first.blockAlign, -std::int64_t(file->valueCount()))});
    }
    if (placed.empty())
        return {};

    // The mix is sized by where its last sound ends, which grows with the
    // rate and the start times, not with the samples: a mix that would be
    // mostly padding, or larger than a file can describe, is refused.
    const WavFile& first = *placed.front().file;
    std::int64_t end = 0, backed = 0;
    for (const Placed& p : placed) {
        const WavFile& f = *p.file;
        // combine refuses these files as well, so they must not count towards the size.
        if (f.channels != first.channels || f.sampleRate != first.sampleRate || f.bitsPerSample != first.bitsPerSample)
            continue;
        end = std::max(end, p.offset + std::int64_t(f.valueCount()));
        backed += f.valueCount();
    }
    const std::int64_t bytes = end * std::max<std::int64_t>(first.bitsPerSample / 8, 1);
    // Two sounds of 10000 values each allow a mix of 64 x 20000 = 1280000 values, about 29 s of
    // mono at 44100 Hz. The byte limit is the one resize applies.
    if (end > maxMixPadding * std::max<std::int64_t>(backed, 1) || bytes + headerSize > 0x7FFFFFFF) {
        errorLog.write("Sound: mixing \"", names.front(), "\" and ", placed.size() - 1, " more would take ", bytes,
                       " bytes for ", backed, " sample values\n");
        return {};
    }

    // If nothing gets combined, this cached object itself is returned, so a caller that wants to
    // change the samples has to clone it.
    Ref<WavFile> mixed = placed.front().file;
    for (std::size_t i = 1; i < placed.size(); ++i) {
        // The cast fits for files of matching format, whose offset is no larger than the end
        // tested above; for others combine returns before using it. An empty result leaves the mix
        // so far in place.
        Ref<WavFile> combined = WavFile::combine(*mixed, *placed[i].file, static_cast<int>(placed[i].offset));
        if (combined.isValid())
            mixed = combined;
    }
    if (mixed.isValid() && mixed->hasImage())
        return mixed;
    return {};
}

// The next cached read of this name loads the file from disk again. A name that is not cached is
// ignored.
void forgetWavFile(const std::string& name) {
    wavCache.erase(name);
}

void clearWavFileCache() {
    wavCache.clear();
}

} // namespace zv
