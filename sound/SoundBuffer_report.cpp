// The sound memory report: which buffers hold how much, and which sounds
// waste memory (stereo, 8-bit, 44.1 kHz, long silences, very large).

#include "sound/SoundBuffer.h"

#include "core/ConsoleVariable.h"
#include "core/Stream.h"
#include "platform/Audio.h"
#include "sound/SoundDevice.h"
#include "sound/VolumeTrack.h"
#include "sound/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace zv {

// Defined in SoundBuffer.cpp but not declared in SoundBuffer.h, so a change of its type has to be
// made in both places.
std::map<std::string, Ref<SoundBuffer>>& soundBufferCache();

namespace {

// Absolute 16-bit sample value below which sound counts as quiet: at 100, a value of 99 is quiet
// and 100 is not.
int volumeTolerance = 100;

constexpr std::size_t nameColumn = 57;
// Seconds of silence at either end from which a sound is listed as a problem.
constexpr float problemSilence = 0.2f;
// Seconds of silence above which the lengths are printed in a sound's row.
constexpr float shownSilence = 0.05f;
// In bytes: 524288, or 512 kb.
constexpr int largeBuffer = 0x80000;

// Text longer than the column is neither cut nor followed by a space.
void padTo(std::ostringstream& out, const std::string& text) {
    out << text;
    for (std::size_t i = text.size(); i < nameColumn; ++i)
        out << ' ';
}

float kilobytes(std::uint64_t bytes) {
    // Rounds down to two decimals: 1000 bytes are 0.9765 kb and print as 0.97.
    return std::floor(static_cast<float>(bytes) / 1024.0f * 100.0f) * 0.01f;
}

float hundredths(float seconds) {
    return std::floor(seconds * 100.0f) * 0.01f;
}

// Counts the quiet 16-bit values at both ends of the file on disk.
void measureSilence(const std::string& name, SoundBuffer& buffer, int alBits) {
    Ref<WavFile> wav = readWavFile(name, false);
    // Entries without a readable 16-bit file, such as loop halves registered under their own
    // names, keep the -1 of an unmeasured buffer and so pass the silence tests.
    if (wav.isNull() || wav->bitsPerSample != 16)
        return;
    const std::uint32_t n = wav->dataSize * 8 / 16;
    const std::uint8_t* data = wav->sampleData();
    auto quiet = [&](std::uint32_t i) {
        std::int16_t v;
        // Copied because the sample data need not be aligned for 16-bit reads.
        std::memcpy(&v, data + 2 * std::size_t(i), 2);
        return std::abs(int(v)) < volumeTolerance;
    };
    std::uint32_t lead = 0;
    // The bound on n ends both scans when the data is quiet throughout, and skips them when there
    // is none.
    while (lead < n && quiet(lead))
        ++lead;
    std::uint32_t trail = 0;
    while (trail < n && quiet(n - 1 - trail))
        ++trail;
    const float rate = static_cast<float>(wav->sampleRate);
    buffer.leadSilence = static_cast<float>(lead) / rate;
    buffer.trailSilence = static_cast<float>(trail) / rate;
    // Converted to bytes of the OpenAL buffer: 1000 quiet values at 16 bits are 2000 bytes.
    buffer.silentBytes = (lead + trail) * static_cast<std::uint32_t>(alBits / 8);
}

} // namespace

bool writeSoundReport(const std::string& fileName) {
    static const auto toleranceVariable = bindConsoleVariable("sound.volumeTolerance", &volumeTolerance);

    // Holding handles keeps the buffers alive while the report runs; the empty entries of failed
    // loads are left out.
    std::vector<std::pair<std::string, Ref<SoundBuffer>>> entries;
    for (const auto& [name, handle] : soundBufferCache())
        if (handle.isValid())
            entries.emplace_back(name, handle);
    // The map yields names in order, and the stable sort keeps that order among equal sizes.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second->dataSize > b.second->dataSize; });

    AudioDriver& audio = audioDriver();
    const std::string dashes(70, '-');
    std::ostringstream out;
    // The order of the sections matters: the first measures the silences by which the second
    // selects.
    for (int section = 0; section < 2; ++section) {
        const bool all = section == 0;
        const std::string title = all ? "All Sounds" : "Sounds With Problems";
        std::uint64_t disk = 0, memory = 0, tracks = 0, silent = 0, savings = 0;

        padTo(out, title);
        out << "Disk\t\tOpenAL\tChannels\tBits\r\n" << dashes << "\r\n";
        for (auto& [name, buffer] : entries) {
            const BufferInfo info = audio.bufferInfo(buffer->id);
            // One failed test is enough to be listed: a short mono 16-bit sound at 44100 Hz still
            // appears.
            if (all)
                measureSilence(name, *buffer, info.bits);
            else if (info.channels == 1 && info.bits == 16 && buffer->leadSilence < problemSilence &&
                     buffer->trailSilence < problemSilence && info.size < largeBuffer && buffer->rate < 44100)
                continue;

            padTo(out, name);
            out << kilobytes(buffer->diskSize) << "kb\t" << kilobytes(static_cast<std::uint32_t>(info.size))
                << "kb\t" << info.channels << "\t" << info.bits << "bit\t" << buffer->rate << "Hz\t";
            if (buffer->leadSilence > shownSilence || buffer->trailSilence > shownSilence)
                out << "silence: " << hundredths(buffer->leadSilence) << "\t"
                    << hundredths(buffer->trailSilence);
            out << "\r\n";

            disk += buffer->diskSize;
            // A negative size would become a huge number in the unsigned total, so it counts as 0.
            memory += static_cast<std::uint64_t>(std::max(info.size, 0));
            tracks += buffer->volumeTrack.isValid() ? buffer->volumeTrack->memorySize() : 0;
            silent += buffer->silentBytes;
            // Half the rate needs half the memory for the same duration.
            if (buffer->rate >= 44100)
                savings += static_cast<std::uint64_t>(std::max(info.size, 0)) / 2;
        }
        auto kb = [](std::uint64_t bytes) { return static_cast<float>(bytes) / 1024.0f; };
        out << dashes << "\r\n" << title << "\r\n";
        out << "size on disk:          \t" << kb(disk) << "kb\r\n";
        out << "buffer memory:         \t" << kb(memory) << "kb\r\n";
        out << "voice track memory:    \t" << kb(tracks) << "kb\r\n";
        out << "silent memory:         \t" << kb(silent) << "kb\r\n";
        out << "44khz -> 22khz savings:\t" << kb(savings) << "kb\r\n";
        out << "total memory:          \t" << kb(memory + tracks) << "kb\r\n\r\n\r\n\r\n\r\n";
    }

    FileWriteStream file(fileName);
    const std::string text = out.str();
    if (!file.isOpen())
        return false;
    const bool whole = file.write(text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
    // close runs even after a short write, and its own failure also fails the report.
    return file.close() == 0 && whole;
}

} // namespace zv
