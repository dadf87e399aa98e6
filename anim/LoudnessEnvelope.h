#pragma once
// The loudness of a sound over its playing time, as the voice animator
// (anim/VoiceAnimator.h) follows it. The sound library's volume tracks
// (sound/VolumeTrack.h) are such envelopes; animation needs only the value at
// a time and the length, so it does not depend on the sound code.

namespace zv {

class LoudnessEnvelope {
public:
    virtual ~LoudnessEnvelope() = default;
    // The loudness t seconds into the sound; 0 past its end.
    virtual float valueAt(float t) const = 0;
    // The sound's length in seconds.
    virtual float getDuration() const = 0;
};

} // namespace zv
