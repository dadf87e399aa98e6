#pragma once
// Volume tracks: the loudness envelope of a sound, for lip sync.
//
// A track is a short list of values spread evenly over the sound's playing
// time; the voice animator scales its mouth animation by the value at the
// time it has played. Tracks are built once per sound and kept on disk beside
// it ("hello.wav" and "hello.ogg" both have "hello.vtr"):
//
//     offset 0  f32 duration (seconds)
//     offset 4  u32 count
//     offset 8  count x f32 values
//
// little-endian, without tag or version. Built from a WAV image, a track has
// 16 values a second; built by decoding a stream, one value per 1536 decoded
// sample values. Values are normalised so that the loudest window reads
// sqrt(2) and anything below 0.05 reads 0; a silent sound gives zeros and a
// sound without samples gives a track without values (valueAt reads 0).
//
// Main thread only.

#include "anim/LoudnessEnvelope.h"
#include "core/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

// A decoder a track can be built from: 16-bit signed little-endian PCM.
class PcmStream {
public:
    virtual ~PcmStream() = default;
    // The next read decodes from the start.
    virtual void rewind() = 0;
    // Decodes up to count bytes; the bytes decoded, 0 or less at the end.
    virtual int stream(char* destination, int count) = 0;
    virtual int getRate() const = 0;
    virtual int getChannels() const = 0;
};

// The sample rates sound files may have (Hz): every rate the device takes
// (it resamples any positive rate that fits its signed 32-bit field). What is
// sized from the playing time is bounded by the samples instead: the volume
// track, and the silence a mix pads between its sounds (zv::mixWavFiles).
constexpr std::uint32_t minSampleRate = 1;
constexpr std::uint32_t maxSampleRate = 2147483647;

class VolumeTrack final : public LoudnessEnvelope {
public:
    std::vector<float> values;
    std::uint32_t count = 0;
    float duration = 0.0f;

    // The envelope at t seconds, interpolated between neighbouring values;
    // 0 from the end of the sound on, and for a track without values.
    float valueAt(float t) const override;
    float getDuration() const override { return duration; }
    // As the sound report counts it.
    std::uint32_t memorySize() const { return count * 4 + 12; }
    // False (after a message) when the path cannot be written.
    bool write(const std::string& path) const;

    // From a WAV file image; empty when it holds no usable PCM (a rate
    // outside the accepted range included). A track has at most one value
    // per sample value of the data.
    static Ref<VolumeTrack> fromPcm(const std::uint8_t* image, std::uint32_t length);
    // By decoding the whole stream; the stream is rewound before and after.
    static Ref<VolumeTrack> fromStream(PcmStream& stream);
};

// The track file of a sound: its name with the last three letters replaced
// by "vtr". False for names shorter than 4 characters.
bool volumeTrackPath(const std::string& soundName, std::string& path);
// Empty when the file does not open (no message). A count larger than the
// file holds is cut to the values present.
Ref<VolumeTrack> readVolumeTrack(const std::string& path);

} // namespace zv
