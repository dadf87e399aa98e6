/*
 * Turns the local rotations and positions of a pose into model-space matrices, and those into the
 * 3 x 4 matrices used for skinning. The skeleton supplies the parent links and the order of the
 * walk, while the pose holds the results. World matrices must be up to date before skin matrices
 * are computed from them.
 */
#include "anim/Pose.h"

#include "anim/Skeleton.h"
#include "core/QuaternionMatrix.h"

namespace zv {

void setRotationPart(Matrix4& m, const Quaternion& q) {
    quaternionToMatrix(q, m);
}

void PoseBone::composeLocal() {
    setRotationPart(world, rotation);
    world.M[12] = position.x;
    world.M[13] = position.y;
    world.M[14] = position.z;
}

void Pose::resize(std::uint16_t count) {
    if (count <= mBoneCount)
        return;
    // Growing may move the bones in memory, so pointers and references taken earlier must be
    // fetched again.
    mBones.resize(count);
    mBoneCount = count;
}

void Pose::free() {
    mBones.clear();
    mBones.shrink_to_fit();
    mBoneCount = 0;
}

std::int16_t Pose::getRootBone() const {
    if (!mSkeleton || mSkeleton->roots().empty())
        return -1;
    return static_cast<std::int16_t>(mSkeleton->roots().front());
}

void Pose::updateWorldTransforms() {
    if (!mSkeleton)
        return;
    PoseBone* bones = mBones.data();
    // The order lists parents before their children, so one pass replaces
    // the walk down the hierarchy.
    for (std::uint16_t index : mSkeleton->updateOrder()) {
        if (index >= mBoneCount)
            continue;
        PoseBone& b = bones[index];
        Matrix4& w = b.world;
        // Saved before the matrix is overwritten, because worldDelta below is the new translation
        // minus this one.
        const float oldX = w.M[12], oldY = w.M[13], oldZ = w.M[14];
        if (b.flags & PoseBone::worldSetFlag) {
            b.flags &= ~PoseBone::worldSetFlag;
        } else {
            const std::int16_t parent = mSkeleton->bone(index).parent;
            if (parent < 0 || parent >= mBoneCount) {
                // A root keeps the bottom row it had.
                b.composeLocal();
            } else {
                Matrix4 local;
                setRotationPart(local, b.rotation);
                local.M[12] = b.position.x;
                local.M[13] = b.position.y;
                local.M[14] = b.position.z;
                Matrix4::multiplyAffine(bones[parent].world, local, w);
            }
        }
        b.worldDelta = {w.M[12] - oldX, w.M[13] - oldY, w.M[14] - oldZ};
    }
}

void Pose::computeSkinMatrices(const Pose& inverseBind) {
    // When the counts differ, the skin matrices keep their previous values.
    if (mBoneCount == 0 || mBoneCount != inverseBind.mBoneCount)
        return;
    for (std::uint32_t i = 0; i < mBoneCount; ++i) {
        const float* a = mBones[i].world.M;
        const float* b = inverseBind.mBones[i].world.M;
        float* s = mBones[i].skin;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                s[3 * c + r] = a[r] * b[4 * c] + a[4 + r] * b[4 * c + 1] + a[8 + r] * b[4 * c + 2];
        // Both bottom rows are taken as 0 0 0 1. With no rotation, a world x of 5 and an inverse
        // bind x of -2 give a skin x of 3.
        for (int r = 0; r < 3; ++r)
            s[9 + r] = a[r] * b[12] + a[4 + r] * b[13] + a[8 + r] * b[14] + a[12 + r];
    }
}

} // namespace zv
