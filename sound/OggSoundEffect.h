#pragma once
// A sound effect that streams an Ogg Vorbis file held in memory: four OpenAL
// buffers circulate between a source of the stream pool and the decoder, and
// the ones OpenAL has played are refilled every frame.
//
// Positions (sample offsets and the saved-game form) are raw byte positions
// in the compressed stream; time offsets seek by time.

#include "sound/OggBuffer.h"
#include "sound/SoundEffect.h"

#include <array>

namespace zv {

class OggSoundEffect final : public SoundEffect {
public:
    static constexpr int queueLength = 4;

    explicit OggSoundEffect(const Ref<OggBuffer>& file);
    ~OggSoundEffect() override;

    Ref<SoundEffect> clone() const override;
    const std::string& getName() const override { return mFile->name; }
    Ref<VolumeTrack> getVolumeTrack() const override { return mFile->volumeTrack; }
    // Unknown for a stream: 0.
    float getDuration() const override { return 0.0f; }
    std::uint32_t getSampleRate() const override { return static_cast<std::uint32_t>(mStreamer.getRate()); }
    std::uint32_t getSampleCount() const override { return 0; }
    // The raw stream position.
    std::int32_t getSampleOffset() override { return mStreamer.tell(); }
    void setSampleOffset(std::int32_t offset) override { mStreamer.seek(offset); }
    void setTimeOffset(float seconds) override { mStreamer.seekTime(seconds); }
    // Then a u32 raw position and a playing byte.
    void write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    int getType() const override { return 2; }
    void releaseSource() override;
    void applySourceState() override;
    void updateSource(const ListenerPosition& listener) override;
    void stop() override;
    void rewind() override { mStreamer.rewind(); }

    // The per-frame refill; false once the stream has ended.
    bool refill();
    // Stops the source and takes every played buffer off its queue.
    void unqueueAll();

    const OggStreamer& streamer() const { return mStreamer; }

private:
    // Fills the buffer, starting the file over once when a looping stream
    // has ended; the bytes uploaded.
    int fill(std::uint32_t buffer);

    std::array<std::uint32_t, queueLength> mQueue{};
    Ref<OggBuffer> mFile;
    OggStreamer mStreamer;
};

} // namespace zv
