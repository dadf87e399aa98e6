/*
 * Blends up to two animators per channel into one shared pose, then derives the world and skinning
 * matrices from it. setChannel() passes a new animator to crossFadeTo(), which makes it current or
 * stores it as incoming; update() advances the fade and promotes the incoming one when its time is
 * up. findFirstVisibleChannel() serves both: covered channels switch without a fade and are
 * updated without a pose. Root motion is read from current animators only, so an incoming one
 * contributes after it takes over.
 */
#include "anim/AnimMixer.h"

#include <utility>

#include "anim/Skeleton.h"

namespace zv {

void AnimChannel::crossFadeTo(const Ref<Animator>& animator, float fade) {
    // A fade time that is not a number (a damaged logic file) would never
    // end and would blend with undefined weights: it switches at once too.
    if (!(fade > 0.0f) || current.isNull() || current->isWince() ||
        (animator.isValid() && animator->isWince())) {
        current = animator;
        incoming.release();
        return;
    }
    // A fade in progress is cut short: its incoming animator takes over now
    // and the new fade starts from it.
    if (incoming.isValid())
        current = std::move(incoming);
    // If A is 60% of the way to B when C arrives, A is dropped and C fades in from B at full
    // weight.
    incoming = animator;
    fadeElapsed = 0.0f;
    fadeDuration = fade;
}

void AnimChannel::update(float dt, Pose* pose) {
    if (incoming.isValid()) {
        if (current.isNull())
            return;
        fadeElapsed += dt;
        if (fadeDuration <= fadeElapsed) {
            current = std::move(incoming);
            incoming.release();
            current->update(dt, pose, 1.0f);
        } else {
            // The duration is above zero here, because crossFadeTo() starts a fade only with a
            // positive time. After 0.05 of 0.25 seconds f is 0.2, giving weights 0.8 and 0.2.
            const float f = fadeElapsed / fadeDuration;
            current->update(dt, pose, 1.0f - f);
            incoming->update(dt, pose, f);
        }
    } else if (current.isValid()) {
        current->update(dt, pose, 1.0f);
    }
}

AnimMixer::AnimMixer(const Ref<Pose>& pose) : mPose(pose) {
    if (mPose.isNull())
        return;
    mPose->updateWorldTransforms();
    const Ref<Pose> bind = getBindPose();
    if (bind.isValid())
        mPose->computeSkinMatrices(*bind);
}

bool AnimMixer::addChannel(const Ref<Animator>& animator) {
    if (animator.isNull())
        return false;
    mChannels.push_back(AnimChannel{animator, {}, 0.0f, 1.0f});
    return true;
}

void AnimMixer::clear() {
    mChannels.clear();
}

Ref<Animator> AnimMixer::getChannel(unsigned index) const {
    if (index >= mChannels.size())
        return {};
    return mChannels[index].current;
}

void AnimMixer::setChannel(const Ref<Animator>& animator, unsigned index, float fade) {
    if (animator.isNull() || index >= mChannels.size())
        return;
    if (static_cast<int>(index) < findFirstVisibleChannel())
        fade = 0.0f;
    mChannels[index].crossFadeTo(animator, fade);
}

// Searches from the top and leaves out channel 0, which is the answer when nothing covers it. A
// fade uncovers the channels below only once its elapsed time is above zero.
int AnimMixer::findFirstVisibleChannel() const {
    const int count = static_cast<int>(mChannels.size());
    if (count == 0)
        return -1;
    for (int i = count - 1; i >= 1; --i) {
        const AnimChannel& c = mChannels[i];
        const bool fading = c.incoming.isValid() && c.fadeElapsed > 0.0f;
        if (c.current.isValid() && !fading && c.current->isOpaque())
            return i;
    }
    return 0;
}

void AnimMixer::update(float dt, bool evaluate) {
    Pose* target = evaluate ? mPose.get() : nullptr;
    // Decided before any channel moves: a fade that starts this frame still
    // counts as covering what lies below.
    const int visible = findFirstVisibleChannel();
    const int count = static_cast<int>(mChannels.size());
    // Runs bottom-up so that higher channels write over or blend onto what lower ones left in the
    // pose.
    for (int i = 0; i < count; ++i)
        mChannels[i].update(dt, i < visible ? nullptr : target);
    if (evaluate && mPose.isValid()) {
        mPose->updateWorldTransforms();
        const Skeleton* skeleton = mPose->skeleton();
        if (skeleton && skeleton->bindPose().isValid())
            mPose->computeSkinMatrices(*skeleton->bindPose());
    }
}

Ref<Pose> AnimMixer::getBindPose() const {
    if (mPose.isNull() || !mPose->skeleton())
        return {};
    return mPose->skeleton()->bindPose();
}

// Squared lengths are enough for comparing. Ties keep the lower channel, and without any motion
// the result is 0.
unsigned AnimMixer::findMotionChannel() const {
    float best = 0.0f;
    unsigned result = 0;
    for (unsigned i = 0; i < mChannels.size(); ++i) {
        const Ref<Animator>& a = mChannels[i].current;
        if (a.isNull())
            continue;
        const float moved = a->getMotionOffset().lengthSquared();
        if (moved > best) {
            best = moved;
            result = i;
        }
    }
    return result;
}

Vector4 AnimMixer::getMotionOffset() const {
    if (mChannels.empty())
        return {};
    const Ref<Animator>& a = mChannels[findMotionChannel()].current;
    return a.isValid() ? a->getMotionOffset() : Vector4{};
}

// The channel is chosen by its total offset, not by its delta. The empty check is needed because
// findMotionChannel() returns 0 even without channels.
Vector4 AnimMixer::getMotionDelta() const {
    if (mChannels.empty())
        return {};
    const Ref<Animator>& a = mChannels[findMotionChannel()].current;
    return a.isValid() ? a->getMotionDelta() : Vector4{};
}

} // namespace zv
