#include "anim/RagdollAnimator.h"

#include "anim/Skeleton.h"

namespace zv {

void RagdollAnimator::update(float, Pose* pose, float) {
    if (!pose)
        return;
    copyBodies(*pose);
    followParents(*pose);
}

void RagdollAnimator::placeBone(Pose& pose, std::uint32_t boneIndex, const Matrix4& world) {
    // A body whose bone the pose lacks (a list built for another skeleton)
    // has nowhere to go.
    if (boneIndex >= pose.boneCount())
        return;
    PoseBone& bone = pose.bone(boneIndex);
    bone.setWorld(world);
    bone.flags |= PoseBone::worldSetFlag;
}

void RagdollAnimator::followParents(Pose& pose) {
    const Skeleton* skeleton = pose.skeleton();
    if (!skeleton)
        return;
    const std::uint16_t count = pose.boneCount();
    // Roots in order, each followed by its subtree: a parent is placed
    // before its children.
    for (std::uint16_t index : skeleton->updateOrder()) {
        if (index >= count)
            continue;
        const std::int16_t parent = skeleton->bone(index).parent;
        if (parent < 0 || parent >= count)
            continue;
        if (skeleton->getBoneBody(index).isValid())
            continue;
        PoseBone& bone = pose.bone(index);
        Matrix4 local;
        setRotationPart(local, bone.rotation);
        local.setTranslation(bone.position);
        Matrix4 world;
        Matrix4::multiplyAffine(pose.bone(static_cast<std::uint32_t>(parent)).world, local, world);
        bone.setWorld(world);
        bone.flags |= PoseBone::worldSetFlag;
    }
}

} // namespace zv
