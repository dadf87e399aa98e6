#pragma once
// WAV files held whole in memory.
//
// A WavFile is the exact bytes of a RIFF WAVE file (its image) plus the
// format fields and where the sample data lies in the image. The reader does
// not walk the RIFF chunks: it searches the image byte by byte for the first
// "fmt " and the first "data" tag, in either order, as the tools that made
// our sounds expected. Sample values are little-endian: 8-bit unsigned with
// silence at 128, 16-bit and 32-bit signed. A "value" is one channel's
// sample; a frame of blockAlign bytes holds one value per channel.
//
//     zv::Ref<zv::WavFile> wav = zv::readWavFile("base/sound/gun.wav", true);
//     if (wav.isValid()) ... wav->sampleData(), wav->dataSize ...
//
// The cache (useCache) hands out the cached object itself: code that changes
// samples (resize, trimTrailingSilence) works on files read without the cache
// or on clones. The cache is emptied when a level is unloaded.
//
// Every use of the samples stays inside the image: the reader sizes the image
// to the bytes the file really holds and cuts dataSize to what is present.
//
// All messages go to the error channel. Main thread only.

#include "core/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

class WavFile {
public:
    static constexpr std::uint32_t noPosition = 0xFFFFFFFFu;

    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 1;
    std::uint16_t bitsPerSample = 16;
    std::uint16_t blockAlign = 1;
    // The format tag is not 1 (PCM).
    bool compressed = false;
    // Length of the image in bytes (the written length after a trim).
    std::uint32_t fileSize = 0;
    // Bytes of sample data; never more than the image holds after samples.
    std::uint32_t dataSize = 0;
    std::vector<std::uint8_t> image;
    // Position of the first sample byte in the image.
    std::uint32_t samples = noPosition;
    // Position of the format chunk's size field in the image.
    std::uint32_t formatChunk = noPosition;

    bool hasImage() const { return !image.empty(); }
    std::uint8_t* sampleData() { return image.data() + samples; }
    const std::uint8_t* sampleData() const { return image.data() + samples; }
    // dataSize x 8 / bitsPerSample.
    std::uint32_t valueCount() const;

    // Writes the image unchanged (fileSize bytes).
    void write(const std::string& fileName) const;
    // Shortens 16-bit data by its tail of values no louder than threshold;
    // the bytes removed, 0 when nothing was trimmed.
    int trimTrailingSilence(int threshold);
    // Rebuilds the image as a plain 44-byte-header file holding sampleCount
    // values: silence added or data cut at the end (atEnd) or at the front.
    void resize(int sampleCount, bool atEnd);
    Ref<WavFile> clone() const;
    // A new file: added delayed by offset values with base mixed in; empty
    // when the formats differ.
    static Ref<WavFile> combine(const WavFile& base, const WavFile& added, int offset);
};

Ref<WavFile> readWavFile(const std::string& name, bool useCache);
// Reads the named WAV files through the cache and mixes each into the first
// at its start time (seconds); the first file's time is not used. Empty,
// with a message, when the mix would hold more than 64 sample values for
// each value of the sounds it places (mostly silence: start times far apart
// at a high rate) or more than 2 GiB.
Ref<WavFile> mixWavFiles(const std::vector<std::string>& names, const std::vector<float>& startTimes);
void forgetWavFile(const std::string& name);
void clearWavFileCache();

// True when the name contains ".wav" or ".WAV".
bool hasWavExtension(const std::string& name);

} // namespace zv
