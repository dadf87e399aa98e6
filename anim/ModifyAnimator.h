#pragma once
// Bone-modifier animators: per-bone corrections on top of the animation.
//
// Weapons turn or hide single bones of their view models (an energy cylinder
// spinning, spent marbles moved out of sight) with BoneModifier records. The
// weapon keeps its own handles to the records and changes them as it likes;
// a ModifyAnimator on a mixer channel above the weapon's animation applies
// every enabled one each frame:
//
//     zv::Ref<zv::Animator> modify = zv::ModifyAnimator::create();
//     static_cast<zv::ModifyAnimator*>(modify.get())->addModifier(hideMarble);
//     mixer.addChannel(modify);
//
// A record its owner deletes drops out of the list on the next update. A
// modifier whose bone is not in the pose changes nothing. Main thread only.

#include <cstdint>
#include <vector>

#include "anim/Animator.h"

namespace zv {

struct BoneModifier {
    // How rotation and offset change the bone's local transform.
    enum Mode : std::int32_t {
        rotateBefore = 0,    // rotation = modifier rotation x rotation
        rotateAfter = 1,     // rotation = rotation x modifier rotation
        translate = 2,       // position += offset
        translateAlso = 3,   // position += offset
        replaceRotation = 4, // rotation = modifier rotation
        replacePosition = 5, // position = offset
    };

    std::int16_t boneIndex = -1;
    Quaternion rotation;
    Vector4 offset;
    std::int32_t mode = rotateBefore;
    bool enabled = true;
};

class ModifyAnimator final : public Animator {
public:
    static Ref<Animator> create();

    // Appends the record; an empty handle is ignored.
    void addModifier(const Ref<BoneModifier>& modifier);

    // Applies every enabled modifier in full; dt and weight are not used.
    void update(float dt, Pose* pose, float weight) override;
    bool isFinished() const override { return false; }

    const std::vector<Ref<BoneModifier>>& modifiers() const { return mModifiers; }

private:
    ModifyAnimator() = default;

    std::vector<Ref<BoneModifier>> mModifiers;
};

} // namespace zv
