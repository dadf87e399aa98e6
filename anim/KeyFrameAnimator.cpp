/*
 * Plays a shared key-frame resource into a pose: update moves the clock, finds the two keys around
 * it, blends them in by weight and then measures how far the root bone has moved. The key pair and
 * its found flag stay behind after update, and sampleBone reads them, so a bone can be sampled
 * without a pose. Skip flags live in the resource, not in the animator, so changing them here
 * reaches each animator that shares it.
 */
#include "anim/KeyFrameAnimator.h"

#include <cmath>
#include <vector>

#include "anim/Skeleton.h"

namespace zv {

Ref<Animator> KeyFrameAnimator::create(const std::string& name) {
    Ref<KeyFrameResource> resource = KeyFrameResource::load(name);
    if (resource.isNull())
        return {};
    return Ref<Animator>(new KeyFrameAnimator(resource));
}

void KeyFrameAnimator::restart() {
    mTime = 0.0f;
    // Equal key indexes tell findKeyPair to build a fresh pair; it then starts at the loop seam,
    // last key to first.
    mNextKey = mPrevKey = 0;
    mPreviousTime = 0.0f;
    mMotionOffset = {};
    mPreviousMotionOffset = {};
    mFinished = false;
    mPairFound = false;
}

void KeyFrameAnimator::seek(float time) {
    restart();
    const float length = mResource->length();
    if (!std::isfinite(time) || time <= 0.0f || length <= 0.0f)
        return;
    if (time >= length) {
        if (mLooping) {
            // A looping time of 5 in an animation of length 2 becomes 1; a time equal to the
            // length becomes 0.
            time = std::fmod(time, length);
        } else {
            time = length;
            mFinished = true;
        }
    }
    mTime = mPreviousTime = time;
    // The key search goes on from the first pair, as playing there would
    // have taken it; from the restart's pair it would try the loop seam
    // first, which an end time also lies on.
    if (mResource->frameCount() > 1)
        mNextKey = 1;
}

// Starts at the pair of the last call, so steady forward playback needs few steps. After a jump or
// a wrap it walks on around the ring of frames. Needs at least one frame; update checks that
// first.
bool KeyFrameAnimator::findKeyPair() {
    const KeyFrameResource& r = *mResource;
    const std::uint32_t frames = r.frameCount();
    if (mNextKey == mPrevKey)
        mPrevKey = mNextKey == 0 ? frames - 1 : mNextKey - 1;
    // One round over the frames finds the pair when the times ascend.
    for (std::uint32_t step = 0; step < frames; ++step) {
        const float tp = r.frameTime(mPrevKey), tn = r.frameTime(mNextKey);
        // When the next key has the lower index the pair spans the loop seam, and the time may lie
        // after the last key or before the first. Elsewhere both ends count as inside.
        const bool inPair = mNextKey < mPrevKey ? (mTime >= tp || mTime < tn) : (tp <= mTime && mTime <= tn);
        if (inPair)
            return true;
        mPrevKey = mNextKey;
        mNextKey = (mNextKey + 1) % frames;
    }
    return false;
}

float KeyFrameAnimator::pairFactor() const {
    const KeyFrameResource& r = *mResource;
    const float tp = r.frameTime(mPrevKey), tn = r.frameTime(mNextKey);
    float span, into;
    if (mNextKey < mPrevKey) {
        // Across the loop seam: the end of the animation lies between the
        // keys, so a time before the first key is counted from the end.
        span = r.length() + tn - tp;
        // With length 2, last key at 1.8 and first key at 0.2, the span is 0.4. Time 0.1 lies 0.3
        // into it, which gives a factor of 0.75.
        into = mTime >= tp ? mTime - tp : r.length() + mTime - tp;
    } else {
        span = tn - tp;
        into = mTime - tp;
    }
    // Two keys at practically the same time would divide by zero, so the later key is taken whole.
    return std::fabs(span) < 0.0000001f ? 1.0f : into / span;
}

void KeyFrameAnimator::update(float dt, Pose* pose, float weight) {
    float step = dt;
    // Scales the step by the ratio of the speeds: moving at 3 with a travel speed of 1.5 plays
    // twice as fast, and standing still stops the clock.
    if (mTravelSpeed > 0.0f && mMoveSpeed >= 0.0f)
        step = dt * mMoveSpeed / mTravelSpeed;
    mPreviousTime = mTime;
    // Saved before the early returns below, so an update that writes no bones leaves a motion
    // delta of zero instead of repeating the last one.
    mPreviousMotionOffset = mMotionOffset;
    mTime += mSpeed * step;

    const KeyFrameResource& r = *mResource;
    const float length = r.length();
    if (!std::isfinite(mTime))
        mTime = 0.0f;
    if (mLooping) {
        if (mTime >= length && length > 0.0f) {
            // Rounding can leave the remainder at the length once more.
            for (int i = 0; i < 4 && mTime >= length; ++i)
                mTime -= std::floor(mTime / length) * length;
            if (mTime >= length)
                mTime = 0.0f;
        }
    } else if (mTime >= length) {
        mTime = length;
        mFinished = true;
    }
    if (mTime < 0.0f) {
        // Playing backwards wraps to the end, looping or not; an animation
        // without length has no end to wrap to.
        if (length > 0.0f) {
            // The floor of a negative quotient is negative, so this adds whole lengths: -0.5 with
            // length 2 becomes 1.5.
            mTime -= std::floor(mTime / length) * length;
            if (!(mTime >= 0.0f && mTime <= length))
                mTime = 0.0f;
        } else {
            mTime = 0.0f;
        }
    }

    if (!pose || r.frameCount() == 0)
        return;
    // The search runs before the weight check so that an animator without weight still keeps its
    // key pair current for sampleBone.
    mPairFound = findKeyPair();

    const float w = weight * mWeight;
    if (w <= 0.0f)
        return;
    // Without a pair (times out of order) the later key is played as it is.
    const float s = mPairFound ? pairFactor() : 1.0f;
    // The animation and the pose may differ in bone count; only the bones both have are played.
    const std::uint32_t bones = std::min<std::uint32_t>(r.boneCount(), pose->boneCount());
    for (std::uint32_t i = 0; i < bones; ++i) {
        if (r.boneFlags(i) & KeyFrameResource::skipBone)
            continue;
        const KeyFrameKey& a = r.key(mPrevKey, i);
        const KeyFrameKey& b = r.key(mNextKey, i);
        const Vector3 p{(1.0f - s) * a.position.x + s * b.position.x,
                        (1.0f - s) * a.position.y + s * b.position.y,
                        (1.0f - s) * a.position.z + s * b.position.z};
        PoseBone& bone = pose->bone(i);
        if (w == 1.0f) {
            bone.position = p;
            Quaternion::slerp(a.rotation, b.rotation, s, bone.rotation);
        } else {
            // Below full weight the result is mixed with what the pose already holds, so the order
            // in which animators update the same pose matters.
            Quaternion q;
            Quaternion::slerp(a.rotation, b.rotation, s, q);
            bone.position = {(1.0f - w) * bone.position.x + w * p.x, (1.0f - w) * bone.position.y + w * p.y,
                             (1.0f - w) * bone.position.z + w * p.z};
            Quaternion::slerp(bone.rotation, q, w, bone.rotation);
        }
    }

    const std::int16_t root = pose->getRootBone();
    if (root >= 0 && static_cast<std::uint32_t>(root) < bones) {
        // Measured from the pose after blending, so a partial weight or a skipped root bone also
        // shows in the offset.
        const Vector3& now = pose->bone(root).position;
        const Vector3& first = r.key(0, root).position;
        mMotionOffset = {now.x - first.x, now.y - first.y, now.z - first.z};
    }
}

Vector4 KeyFrameAnimator::getMotionDelta() const {
    // After a wrap or backward play the time has not grown, and the difference of offsets would be
    // a jump across the animation, so no motion is reported.
    if (!(mPreviousTime < mTime))
        return {};
    return {mMotionOffset.x - mPreviousMotionOffset.x, mMotionOffset.y - mPreviousMotionOffset.y,
            mMotionOffset.z - mPreviousMotionOffset.z, 0.0f};
}

Vector4 KeyFrameAnimator::rootKeyPosition(const Ref<Pose>& pose, bool last) const {
    const KeyFrameResource& r = *mResource;
    const std::int16_t root = pose.isValid() ? pose->getRootBone() : std::int16_t(-1);
    if (root < 0 || static_cast<std::uint32_t>(root) >= r.boneCount() || r.frameCount() == 0)
        return {};
    const Vector3& p = r.key(last ? r.frameCount() - 1 : 0, root).position;
    return {p.x, p.y, p.z, 1.0f};
}

Vector4 KeyFrameAnimator::getRootStartPosition(const Ref<Pose>& pose) const {
    return rootKeyPosition(pose, false);
}

Vector4 KeyFrameAnimator::getRootEndPosition(const Ref<Pose>& pose) const {
    return rootKeyPosition(pose, true);
}

bool KeyFrameAnimator::isOpaque() const {
    // One skipped bone is enough to let the pose below show through, even at full weight.
    return getWeight() >= 1.0f && !(mResource->flagsOr() & KeyFrameResource::skipBone);
}

void KeyFrameAnimator::restrictToSubSkeleton(const std::string& boneName, const Ref<Pose>& pose) {
    if (pose.isNull() || !pose->skeleton())
        return;
    const Skeleton& skeleton = *pose->skeleton();
    KeyFrameResource& r = *mResource;
    auto setSkipped = [&r](std::uint16_t bone, bool skipped) {
        if (bone >= r.boneCount())
            return;
        const std::uint8_t flags = r.boneFlags(bone);
        r.setBoneFlags(bone, skipped ? flags | KeyFrameResource::skipBone
                                     : flags & static_cast<std::uint8_t>(~KeyFrameResource::skipBone));
    };
    // Everything is skipped first and the wanted branch is then cleared. An unknown bone name
    // therefore leaves all these bones skipped.
    for (std::uint16_t bone : skeleton.updateOrder())
        setSkipped(bone, true);
    const std::int16_t top = skeleton.findBone(boneName);
    if (top >= 0) {
        std::vector<std::uint16_t> below{static_cast<std::uint16_t>(top)};
        // Walks the branch with an explicit stack, clearing the named bone and its descendants.
        while (!below.empty()) {
            const std::uint16_t bone = below.back();
            below.pop_back();
            setSkipped(bone, false);
            const SkeletonBone& b = skeleton.bone(bone);
            below.insert(below.end(), b.children, b.children + b.childCount);
        }
    }
    // Setting flag bytes does not refresh the summary, and isOpaque reads it.
    r.updateFlagSummary();
}

Ref<Animator> KeyFrameAnimator::clone() const {
    // The copy shares the resource but starts at time 0 with no key pair found, whatever this
    // animator has reached.
    KeyFrameAnimator* copy = new KeyFrameAnimator(mResource);
    copy->mLooping = mLooping;
    copy->mSpeed = mSpeed;
    copy->mTravelSpeed = mTravelSpeed;
    copy->mWeight = mWeight;
    return Ref<Animator>(copy);
}

bool KeyFrameAnimator::sampleBone(std::uint32_t bone, Vector4& outPosition, Quaternion& outRotation) const {
    const KeyFrameResource& r = *mResource;
    if (r.frameCount() == 0 || bone >= r.boneCount())
        return false;
    const float s = mPairFound ? pairFactor() : 1.0f;
    const KeyFrameKey& a = r.key(mPrevKey, bone);
    const KeyFrameKey& b = r.key(mNextKey, bone);
    outPosition = {(1.0f - s) * a.position.x + s * b.position.x, (1.0f - s) * a.position.y + s * b.position.y,
                   (1.0f - s) * a.position.z + s * b.position.z, 1.0f};
    Quaternion::slerp(a.rotation, b.rotation, s, outRotation);
    return true;
}

} // namespace zv
