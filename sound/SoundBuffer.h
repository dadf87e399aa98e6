#pragma once
// Sound buffers and their cache.
//
// Sound data is loaded once per file name and shared through counted
// handles. A SoundBuffer is one OpenAL buffer filled from a WAV file, with
// its name, format, rate, sizes, optional lip-sync track and, after a sound
// report, its measured silence. The cache is keyed by the exact name the
// caller passed; a name that failed to load stays as an empty entry, so it
// is not tried (nor reported) again until the caches are cleared when a
// level is unloaded:
//
//     zv::Ref<zv::SoundBuffer> buffer = zv::loadSoundBuffer("base/sound/gun.wav", false);
//
// Buffers from no single file (a WAV mixed in memory, the two halves of an
// automatic weapon's seamless loop) are made here too; weapons register
// their loop halves in the cache under their own names.
//
// Ogg files are kept whole in memory instead and streamed (sound/OggBuffer.h).
//
// Main thread only.

#include "core/Ref.h"
#include "sound/VolumeTrack.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

class WavFile;

class SoundBuffer {
public:
    SoundBuffer() = default;
    explicit SoundBuffer(std::string name) : name(std::move(name)) {}
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;
    // Deletes the OpenAL buffer.
    ~SoundBuffer();

    // Uploads all sample data; false (after a message) for formats OpenAL
    // cannot take: only mono and stereo, only 8 and 16 bits.
    bool upload(const WavFile& wav);
    // Uploads count sample frames from frame first; false without a message
    // when the range leaves the data.
    bool uploadRange(const WavFile& wav, std::int64_t first, std::int64_t count);
    // Frames, as OpenAL reports the buffer.
    std::uint32_t getSampleCount() const;
    float getDuration() const;
    // Reads the track file beside the sound or builds it from the WAV (and
    // writes it there); without a name it is only built.
    bool createVolumeTrack(const WavFile& wav, const std::string* trackName);

    std::uint32_t id = 0;
    std::uint32_t diskSize = 0;
    std::uint32_t dataSize = 0;
    // 1 until the first upload, so durations never divide by 0.
    std::int32_t rate = 1;
    std::int32_t format = 0; // a zv::SampleFormat
    Ref<VolumeTrack> volumeTrack;
    // Measured by the sound report; -1 until then.
    float leadSilence = -1.0f;
    float trailSilence = -1.0f;
    std::uint32_t silentBytes = 0;
    std::string name;
};

// Cached load of a WAV file. The name must contain ".wav" or ".WAV".
Ref<SoundBuffer> loadSoundBuffer(const std::string& name, bool volumeTrack);
// The cache's entry, empty when absent.
Ref<SoundBuffer> findSoundBuffer(const std::string& name);
void registerSoundBuffer(const std::string& name, const Ref<SoundBuffer>& buffer);
// Empties the buffer cache, then the Ogg cache.
void clearSoundBufferCache();
// A new unnamed buffer from a WAV in memory; not cached.
Ref<SoundBuffer> loadCustomSoundBuffer(const Ref<WavFile>& wav, bool volumeTrack);
// Mixes the files at their start times into one unnamed buffer.
Ref<SoundBuffer> makeCombinedSoundBuffer(const std::vector<std::string>& names,
                                         const std::vector<float>& startTimes, bool volumeTrack);
// An automatic weapon's seamless loop: 3 x N shots per file at interval
// seconds apart, chosen at random among the files, mixed so that each shot's
// tail overlaps the next; outStart holds the first N shots and outLoop the
// next N, which carry the tails of the earlier ones.
bool loopCombineSounds(Ref<SoundBuffer>& outStart, Ref<SoundBuffer>& outLoop, int shots,
                       const std::vector<std::string>& files, float interval);

// The sound memory report ("memstats"), CR LF lines.
bool writeSoundReport(const std::string& fileName);

} // namespace zv
