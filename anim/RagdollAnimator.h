#pragma once
// The ragdoll animator: a pose that follows physics bodies.
//
// A ragdoll object owns one physics body per simulated bone (its bone
// objects) and keeps counted handles to them in a list. Every frame this
// animator copies each body's world transform into the pose bone that body
// simulates, then carries every bone without a body (fingers, toes, the head
// end of the spine) rigidly on its parent with the local transform it
// already has:
//
//     mAnimator = zv::RagdollAnimator::create(&mBones);  // mBones outlives it
//     ...
//     mAnimator->update(dt, pose.get(), 1.0f);           // dt, weight unused
//     pose->updateWorldTransforms();                     // keeps these matrices
//
// Which bones have bodies is the skeleton's ragdoll body slot
// (Skeleton::getBoneBody). The matrices are written as model-space world
// matrices with PoseBone::worldSetFlag, so the next world update keeps them.
//
// The bone objects belong to the characters, which sit above the world and
// the physics libraries; of each element of the list this animator needs
// only
//
//     std::uint16_t getBoneIndex() const;  // the skeleton bone it simulates
//     Matrix4 getTransform() const;        // the body's world transform
//
// through a counted handle (zv::Ref), so create() takes the list's type as a
// template argument and is instantiated where the bone object is known. The
// list is read anew every frame: bodies added to it after create() are
// followed too. An empty handle, or a bone index outside the pose, is passed
// over.
//
// Not finished, time 0, looping, no motion, not opaque, no clone and no name:
// the Animator defaults. Main thread only.

#include <cstdint>

#include "anim/Animator.h"

namespace zv {

class RagdollAnimator : public Animator {
public:
    template <class BoneList> static Ref<Animator> create(const BoneList* bones);

    void update(float dt, Pose* pose, float weight) final;
    bool isFinished() const final { return false; }

    // Sets the pose bone's world matrix as a physics body placed it (its
    // worldDelta the move of the translation) and marks it kept; an index
    // outside the pose does nothing.
    static void placeBone(Pose& pose, std::uint32_t boneIndex, const Matrix4& world);
    // Every non-root bone without a ragdoll body, parents first: world =
    // parent's world x its local rotation and position, marked kept.
    static void followParents(Pose& pose);

protected:
    RagdollAnimator() = default;
    // Places every body of the list in the pose.
    virtual void copyBodies(Pose& pose) const = 0;
};

namespace detail {

template <class BoneList> class RagdollAnimatorOn final : public RagdollAnimator {
public:
    explicit RagdollAnimatorOn(const BoneList* bones) : mBones(bones) {}

private:
    void copyBodies(Pose& pose) const override {
        if (!mBones)
            return;
        for (const auto& bone : *mBones) {
            if (bone.isValid())
                placeBone(pose, bone->getBoneIndex(), bone->getTransform());
        }
    }

    const BoneList* mBones;
};

} // namespace detail

template <class BoneList> Ref<Animator> RagdollAnimator::create(const BoneList* bones) {
    return Ref<Animator>(new detail::RagdollAnimatorOn<BoneList>(bones));
}

} // namespace zv
