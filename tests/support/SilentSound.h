#pragma once
// A sound that never reached the device: it does not play, and it stands
// wherever a test needs a sound effect without a file.

#include <string>

#include "sound/SoundEffect.h"

namespace zv::test {

class SilentSound : public SoundEffect {
public:
    Ref<SoundEffect> clone() const override { return {}; }
    const std::string& getName() const override { return mName; }
    Ref<VolumeTrack> getVolumeTrack() const override { return {}; }
    float getDuration() const override { return 1.0f; }
    std::uint32_t getSampleRate() const override { return 22050; }
    std::uint32_t getSampleCount() const override { return 22050; }
    int getType() const override { return 0; }

private:
    std::string mName = "silent";
};

} // namespace zv::test
