#pragma once
// A sound effect that plays a whole shared buffer on a source of the static
// pool; many effects may share one buffer. Made by zv::loadSoundEffect.

#include "sound/SoundBuffer.h"
#include "sound/SoundEffect.h"

namespace zv {

class WavSoundEffect final : public SoundEffect {
public:
    explicit WavSoundEffect(const Ref<SoundBuffer>& buffer);
    ~WavSoundEffect() override;

    Ref<SoundEffect> clone() const override;
    const std::string& getName() const override { return mBuffer->name; }
    Ref<VolumeTrack> getVolumeTrack() const override { return mBuffer->volumeTrack; }
    float getDuration() const override { return mBuffer->getDuration(); }
    std::uint32_t getSampleRate() const override { return static_cast<std::uint32_t>(mBuffer->rate); }
    std::uint32_t getSampleCount() const override { return mBuffer->getSampleCount(); }
    // Then a playing byte and a u32 sample offset.
    void write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    int getType() const override { return 1; }
    void releaseSource() override;
    void applySourceState() override;

    const Ref<SoundBuffer>& buffer() const { return mBuffer; }

private:
    Ref<SoundBuffer> mBuffer;
};

} // namespace zv
