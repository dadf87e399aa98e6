#pragma once
// The animation channel mixer: a stack of animators writing one pose.
//
// Every animated model owns a mixer with its pose. Channel 0 is the base
// (a character's full-body locomotion); channels above it layer on top
// (upper-body actions, aiming, faces, flinches, weapon bone tweaks). Each
// channel plays one animator and can cross-fade to a successor:
//
//     zv::AnimMixer mixer(zv::getSkeleton("base/character/anim/character.skel"));
//     mixer.addChannel(zv::KeyFrameAnimator::create("base/character/anim/idle.anim"));
//     mixer.setChannel(walk, 0, 0.25f);            // fade idle into walk in 0.25 s
//     mixer.update(dt, visible);                   // advance; evaluate when drawn
//
// An update advances every channel bottom-up. Channels hidden under an
// opaque, non-fading channel above them still advance (so they stay in step)
// but skip their pose writes. The pose is not reset between frames: bones
// no channel writes keep last frame's transform. Without evaluation nothing
// touches the pose, so off-screen models cost only the animators' clocks.
//
// Main thread only.

#include <vector>

#include "anim/Animator.h"

namespace zv {

struct AnimChannel {
    Ref<Animator> current;
    Ref<Animator> incoming; // fading in; null when no fade runs
    float fadeElapsed = 0.0f;
    float fadeDuration = 1.0f;

    // Starts a fade of the given seconds to the animator, or switches at
    // once (no fade time, nothing playing, or a flinch on either side).
    void crossFadeTo(const Ref<Animator>& animator, float fade);
    // Advances the fade and the animators; pose null: advance only.
    void update(float dt, Pose* pose);
};

class AnimMixer {
public:
    // The pose is made drawable at once: world and skinning matrices of its
    // current (normally bind-time) transforms.
    explicit AnimMixer(const Ref<Pose>& pose);

    // False (nothing added) for an empty handle.
    bool addChannel(const Ref<Animator>& animator);
    void clear();
    // The channel's current animator; null past the last channel.
    Ref<Animator> getChannel(unsigned index) const;
    // Cross-fades the channel to the animator. A channel hidden under an
    // opaque one switches without fading: nobody would see the fade.
    void setChannel(const Ref<Animator>& animator, unsigned index, float fade);
    void update(float dt, bool evaluate);

    const Ref<Pose>& getPose() const { return mPose; }
    // The bind pose of the pose's skeleton; null without one.
    Ref<Pose> getBindPose() const;
    // The topmost channel above the base whose animator covers everything
    // below it; 0 when none does, -1 without channels.
    int findFirstVisibleChannel() const;
    // The channel whose animator carries the largest root motion.
    unsigned findMotionChannel() const;
    Vector4 getMotionOffset() const;
    Vector4 getMotionDelta() const;

    unsigned channelCount() const { return static_cast<unsigned>(mChannels.size()); }
    // Index below channelCount().
    const AnimChannel& channel(unsigned index) const { return mChannels[index]; }

private:
    std::vector<AnimChannel> mChannels;
    Ref<Pose> mPose;
};

} // namespace zv
