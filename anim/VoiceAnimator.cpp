/*
 * Plays a child animation with its weight scaled by a loudness track. Each update moves this
 * animator's own clock, looks up the loudness there and passes the scaled weight on. That clock,
 * not the child's, decides when playback is finished.
 */
#include "anim/VoiceAnimator.h"

namespace zv {

Ref<Animator> VoiceAnimator::create(const Ref<Animator>& child) {
    if (child.isNull())
        return {};
    return Ref<Animator>(new VoiceAnimator(child));
}

void VoiceAnimator::setVolumeTrack(const Ref<LoudnessEnvelope>& track) {
    mTrack = track;
    restart();
}

void VoiceAnimator::update(float dt, Pose* pose, float weight) {
    mTime += dt;
    if (mTrack.isNull())
        return;
    const float loudness = mTrack->valueAt(mTime);
    mChild->update(dt, pose, weight * mWeight * loudness);
}

bool VoiceAnimator::isFinished() const {
    // Reaching the duration exactly already counts as finished, so a track of zero length ends at
    // once.
    return mTrack.isNull() || mTrack->getDuration() <= mTime;
}

void VoiceAnimator::restart() {
    mTime = 0.0f;
    mChild->restart();
}

void VoiceAnimator::setSpeed(float speed) {
    mSpeed = speed;
    mChild->setSpeed(speed);
}

float VoiceAnimator::getDuration() const {
    return mTrack.isValid() ? mTrack->getDuration() : 0.0f;
}

void VoiceAnimator::restrictToSubSkeleton(const std::string& boneName, const Ref<Pose>& pose) {
    mChild->restrictToSubSkeleton(boneName, pose);
}

// The copy shares the track but has its own child and starts at time zero.
Ref<Animator> VoiceAnimator::clone() const {
    Ref<Animator> copy = create(mChild->clone());
    if (copy.isNull())
        return copy;
    auto* voice = static_cast<VoiceAnimator*>(copy.get());
    voice->mLooping = mLooping;
    voice->mSpeed = mSpeed;
    voice->mTrack = mTrack;
    return copy;
}

} // namespace zv
