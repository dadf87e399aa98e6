#pragma once
// Key-frame animators: play one key-frame animation into a pose.
//
// The animator keeps its own playback time, loops or stops at the end,
// interpolates between the two key frames around the time and blends into
// the pose with its weight. It also reports root motion: how far the root
// bone has moved from its place in the first key frame, so a character can
// move its body with the animation. With a travel speed set (the speed the
// animation was made for) and the owner's movement speed known, playback
// runs faster or slower to keep the feet from sliding.
//
//     zv::Ref<zv::Animator> walk = zv::KeyFrameAnimator::create("base/character/anim/walk.anim");
//     walk->update(dt, pose.get(), 1.0f);
//
// Every animator of one file shares its zv::KeyFrameResource, flag bytes
// included: restricting one to a sub-skeleton restricts them all.
//
// Degenerate animations stay safe: with no frames nothing is written, a
// length of 0 or less keeps the time at 0 when it would go negative, and the
// key search gives up after one round when frame times do not ascend.

#include <string>

#include "anim/Animator.h"
#include "anim/KeyFrameResource.h"

namespace zv {

class KeyFrameAnimator final : public Animator {
public:
    // Null (after the resource's error line) when the file cannot be loaded.
    static Ref<Animator> create(const std::string& name);
    // The resource must not be null.
    explicit KeyFrameAnimator(const Ref<KeyFrameResource>& resource) : mResource(resource) {}

    void update(float dt, Pose* pose, float weight) override;
    bool isFinished() const override { return mFinished; }
    float getTime() const override { return mTime; }
    bool isLooping() const override { return mLooping; }
    void setLooping(bool looping) override { mLooping = looping; }
    void restart() override;
    // A time outside the animation is wrapped (looping) or held at its ends;
    // a time that is not a number starts it over.
    void seek(float time) override;
    float getDuration() const override { return mResource->length() / getSpeed(); }
    Vector4 getMotionOffset() const override {
        return {mMotionOffset.x, mMotionOffset.y, mMotionOffset.z, 0.0f};
    }
    Vector4 getMotionDelta() const override;
    void setMotionOffset(const Vector4& offset) override { mMotionOffset = {offset.x, offset.y, offset.z}; }
    void setPreviousMotionOffset(const Vector4& offset) override {
        mPreviousMotionOffset = {offset.x, offset.y, offset.z};
    }
    Vector4 getRootStartPosition(const Ref<Pose>& pose) const override;
    Vector4 getRootEndPosition(const Ref<Pose>& pose) const override;
    bool isOpaque() const override;
    void restrictToSubSkeleton(const std::string& boneName, const Ref<Pose>& pose) override;
    Ref<Animator> clone() const override;
    const char* getName() const override { return mResource->name().c_str(); }

    // One bone's position and rotation at the current key pair, unweighted;
    // false (outputs untouched) when the animation has no such bone or no
    // frames.
    bool sampleBone(std::uint32_t bone, Vector4& outPosition, Quaternion& outRotation) const;
    // Marks the bones that never move as skipped (voice animations).
    void markStillBones() { mResource->markStillBones(); }

    const Ref<KeyFrameResource>& resource() const { return mResource; }
    std::uint32_t prevKey() const { return mPrevKey; }
    std::uint32_t nextKey() const { return mNextKey; }

private:
    // Moves the key pair on until it holds the time; false when no pair does.
    bool findKeyPair();
    // Where the time lies between the pair's two keys, 0 to 1.
    float pairFactor() const;
    Vector4 rootKeyPosition(const Ref<Pose>& pose, bool last) const;

    Ref<KeyFrameResource> mResource;
    float mTime = 0.0f;
    std::uint32_t mNextKey = 0;
    std::uint32_t mPrevKey = 0;
    bool mLooping = true;
    bool mFinished = false;
    bool mPairFound = false;
    Vector3 mPreviousMotionOffset;
    Vector3 mMotionOffset;
    float mPreviousTime = 0.0f;
};

} // namespace zv
