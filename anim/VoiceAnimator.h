#pragma once
// Voice animators: a face that moves while its character speaks.
//
// The voice animator plays a child animation (the face's talking loop, whose
// unmoving bones are skipped so the rest of the head stays with the lower
// channels) and scales its weight by the loudness of the voice at the time
// spoken, read from the sound's volume track. Until a track arrives it is
// silent: finished, with the child frozen. Each new track restarts it, and it
// finishes when the track's duration has passed.
//
//     zv::Ref<zv::Animator> voice = zv::VoiceAnimator::create(talkLoop);
//     static_cast<zv::VoiceAnimator*>(voice.get())->setVolumeTrack(track);
//
// The envelope is read at real time: the speed changes only how fast the
// face animation itself plays. Main thread only.

#include "anim/Animator.h"
#include "anim/LoudnessEnvelope.h"

namespace zv {

class VoiceAnimator final : public Animator {
public:
    // Null when the child handle is empty.
    static Ref<Animator> create(const Ref<Animator>& child);

    // Takes the track (null: none) and restarts.
    void setVolumeTrack(const Ref<LoudnessEnvelope>& track);

    void update(float dt, Pose* pose, float weight) override;
    bool isFinished() const override;
    float getTime() const override { return mTime; }
    bool isLooping() const override { return mLooping; }
    void setLooping(bool looping) override { mLooping = looping; }
    void restart() override;
    void setSpeed(float speed) override;
    // The track's duration; 0 without a track.
    float getDuration() const override;
    void restrictToSubSkeleton(const std::string& boneName, const Ref<Pose>& pose) override;
    Ref<Animator> clone() const override;

    const Ref<Animator>& child() const { return mChild; }
    const Ref<LoudnessEnvelope>& track() const { return mTrack; }

private:
    explicit VoiceAnimator(const Ref<Animator>& child) : mChild(child) {}

    float mTime = 0.0f;
    bool mLooping = false;
    Ref<Animator> mChild;
    Ref<LoudnessEnvelope> mTrack;
};

} // namespace zv
