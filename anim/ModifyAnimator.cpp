/*
 * Applies a list of shared bone corrections to the local transforms of a pose. Each update walks
 * the list once, drops the handles that have become null and applies the enabled records whose
 * bone the pose has. It changes only local rotation and position, so it must run before the pose's
 * world matrices are computed.
 */
#include "anim/ModifyAnimator.h"

#include <utility>

namespace zv {

namespace {

// Only the mode's own field of the bone is touched, and an unknown mode changes nothing.
void apply(const BoneModifier& m, PoseBone& bone) {
    switch (m.mode) {
    case BoneModifier::rotateBefore:
        Quaternion::multiply(bone.rotation, m.rotation, bone.rotation);
        break;
    case BoneModifier::rotateAfter:
        Quaternion::multiply(bone.rotation, bone.rotation, m.rotation);
        break;
    case BoneModifier::translate:
    case BoneModifier::translateAlso:
        bone.position = {bone.position.x + m.offset.x, bone.position.y + m.offset.y,
                         bone.position.z + m.offset.z};
        break;
    case BoneModifier::replaceRotation:
        bone.rotation = m.rotation;
        break;
    case BoneModifier::replacePosition:
        bone.position = {m.offset.x, m.offset.y, m.offset.z};
        break;
    default:
        break;
    }
}

} // namespace

Ref<Animator> ModifyAnimator::create() {
    return Ref<Animator>(new ModifyAnimator);
}

void ModifyAnimator::addModifier(const Ref<BoneModifier>& modifier) {
    if (modifier.isValid())
        mModifiers.push_back(modifier);
}

void ModifyAnimator::update(float, Pose* pose, float) {
    if (!pose)
        return;
    std::size_t i = 0;
    while (i < mModifiers.size()) {
        if (mModifiers[i].isNull()) {
            // Released by its owner: the last record takes the slot, which
            // is then looked at again.
            mModifiers[i] = std::move(mModifiers.back());
            // Moving the last record into the gap avoids shifting the list but changes its order,
            // which can matter when several records act on one bone.
            mModifiers.pop_back();
            continue;
        }
        const BoneModifier& m = *mModifiers[i];
        if (m.enabled && m.boneIndex >= 0 && m.boneIndex < pose->boneCount())
            apply(m, pose->bone(static_cast<std::uint32_t>(m.boneIndex)));
        ++i;
    }
}

} // namespace zv
