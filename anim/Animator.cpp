/*
 * Turns single bones on top of the rotation already in the pose, either as a decaying flinch or as
 * an eased look towards a target. Both build on the bone's current local rotation, so another
 * animator has to write that bone earlier in each frame, or the turns add up. Without a pose their
 * updates return at once, so decay and easing pause while the model is not evaluated.
 */
#include "anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "anim/Skeleton.h"
#include "core/LogChannel.h"

namespace zv {

namespace {

constexpr float degreesToRadians = pi / 180.0f;

} // namespace

Ref<Animator> NullAnimator::create() {
    return Ref<Animator>(new NullAnimator);
}

// ---- Wince ----

Ref<Animator> WinceAnimator::create(const std::string& boneName, const Ref<Pose>& pose, float limitDegrees,
                                    const Vector4& axis) {
    // A new wince starts at 0 and counts as finished until restart() sets it to 1.
    WinceAnimator* wince = new WinceAnimator;
    wince->mBoneIndex = findBoneIndex(pose, boneName);
    wince->mAxis = axis.normalized();
    wince->mLimitDegrees = limitDegrees;
    if (wince->mBoneIndex < 0)
        errorLog.write("Cannot find bone ", boneName, " for WinceAnimator!\n");
    return Ref<Animator>(wince);
}

void WinceAnimator::update(float dt, Pose* pose, float weight) {
    if (!pose || mWince <= finishedBelow)
        return;
    if (mBoneIndex >= 0 && mBoneIndex < pose->boneCount()) {
        Quaternion turn;
        turn.setAxisAngle(mWince * weight * mLimitDegrees * degreesToRadians, mAxis);
        pose->bone(mBoneIndex).rotation.premultiply(turn);
    }
    // Decays after the turn, so the first update following restart() shows the full angle. The
    // exponential makes the decay independent of frame rate; it falls below 0.02 after about 0.98
    // seconds.
    mWince *= std::exp(-4.0f * dt);
}

Ref<Animator> WinceAnimator::clone() const {
    WinceAnimator* copy = new WinceAnimator;
    copy->mWince = mWince;
    copy->mLimitDegrees = mLimitDegrees;
    copy->mAxis = mAxis;
    copy->mBoneIndex = mBoneIndex;
    return Ref<Animator>(copy);
}

// ---- Stare ----

Ref<Animator> StareAnimator::create(const std::string& boneName, const Ref<Pose>& pose) {
    std::int16_t bone = findBoneIndex(pose, boneName);
    if (bone < 0) {
        errorLog.write("Cannot create StareAnimator for bone ", boneName, "!\n");
        return {};
    }
    StareAnimator* stare = new StareAnimator;
    stare->mBoneIndex = bone;
    return Ref<Animator>(stare);
}

// Copies the direction; null keeps the previous target.
void StareAnimator::setTarget(const Vector4* direction) {
    if (direction)
        mTarget = *direction;
}

void StareAnimator::update(float dt, Pose* pose, float weight) {
    if (!pose)
        return;
    const float follow = 1.0f - std::exp(-4.0f * dt);
    mCurrent.x += (mTarget.x - mCurrent.x) * follow;
    mCurrent.y += (mTarget.y - mCurrent.y) * follow;
    mCurrent.z += (mTarget.z - mCurrent.z) * follow;
    mCurrent.w = mTarget.w;
    if (mBoneIndex < 0 || mBoneIndex >= pose->boneCount())
        return;
    const Vector4 dir = mCurrent.normalized();

    // The bone's rotation in model space: ancestors' rotations in front.
    PoseBone& bone = pose->bone(mBoneIndex);
    Quaternion model = bone.rotation;
    const SkeletonBone* link = bone.skeletonBone;
    while (link && link->parent >= 0 && link->parent < pose->boneCount()) {
        const PoseBone& parent = pose->bone(link->parent);
        model.premultiply(parent.rotation);
        link = parent.skeletonBone;
    }
    Matrix4 m;
    setRotationPart(m, model);
    const float facing = dir.x * m.M[8] + dir.y * m.M[9] + dir.z * m.M[10];
    // The dot product of two unit vectors is the cosine of their angle, and 0.7071 is that of 45
    // degrees. Outside the cone the last axis and angle are kept, so the bone eases back from its
    // last look.
    if (facing < 0.7071f) {
        mRate = -2.0f;
    } else {
        mRate = 1.7f;
        m.transpose();
        Vector4 local = dir;
        local.transformBy(m);
        // This is the cross product of +z and the local direction. For (0.5, 0, 0.866) the axis is
        // +y and the angle 30 degrees; the clamp keeps rounding errors out of acos.
        mAxis = Vector4(-local.y, local.x, 0.0f, 0.0f).normalized();
        mAngleDegrees = std::acos(std::clamp(local.z, -1.0f, 1.0f)) * 180.0f / pi;
    }
    mAmount = std::clamp(mAmount + dt * mRate, 0.0f, 1.0f);
    if (mAmount <= 0.0f)
        return;
    Quaternion turn;
    turn.setAxisAngle(mAngleDegrees * degreesToRadians, mAxis);
    Quaternion goal;
    Quaternion::multiply(goal, bone.rotation, turn);
    // With an amount of 0.5 and full weight, a 30 degree turn is applied as 15.
    Quaternion::slerp(bone.rotation, goal, mAmount * weight, bone.rotation);
}

// Only the bone is copied; the clone eases in from zero with the default target.
Ref<Animator> StareAnimator::clone() const {
    StareAnimator* copy = new StareAnimator;
    copy->mBoneIndex = mBoneIndex;
    return Ref<Animator>(copy);
}

} // namespace zv
