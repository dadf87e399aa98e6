#pragma once
// Poses: one instance's bone transforms.
//
// A Pose belongs to one shared Skeleton (anim/Skeleton.h) and holds a
// PoseBone per bone. Every frame the animators write local rotations and
// positions into it, then
//
//     pose->updateWorldTransforms();                        // local -> model space
//     pose->computeSkinMatrices(*skeleton->bindPose());     // model space -> skinning
//
// World matrices are zv::Matrix4 in column order (translation in elements 12,
// 13, 14) and compose parent-first: world(bone) = world(parent) local(bone).
// A ragdoll writes world matrices directly and marks them with
// PoseBone::worldSetFlag, so the next world update keeps them and only moves
// the bones below.
//
// The pose refers to its skeleton by plain pointer; the skeleton cache keeps
// the skeleton alive until level unload. Main thread only.

#include <cstdint>
#include <vector>

#include "core/Matrix.h"
#include "core/Ref.h"

namespace zv {

class Skeleton;
struct SkeletonBone;

// The transform record of one bone.
struct PoseBone {
    // The world matrix was set from outside; the next world update keeps it
    // and clears the bit.
    static constexpr std::uint32_t worldSetFlag = 2;

    Quaternion rotation; // local, relative to the parent bone
    Vector3 position;    // local, relative to the parent bone
    Vector3 worldDelta;  // change of the world translation by the last update
    Matrix4 world;       // model space
    // 3 x 3 part as three columns, then the translation.
    float skin[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::uint32_t flags = 0;
    const SkeletonBone* skeletonBone = nullptr;

    // Rotation, position, flags and skeleton bone; the matrices stay.
    void copyFrom(const PoseBone& bone) {
        rotation = bone.rotation;
        position = bone.position;
        flags = bone.flags;
        skeletonBone = bone.skeletonBone;
    }
    // worldDelta becomes the move of the translation, then world = matrix.
    void setWorld(const Matrix4& matrix) {
        worldDelta = {matrix.M[12] - world.M[12], matrix.M[13] - world.M[13], matrix.M[14] - world.M[14]};
        world = matrix;
    }
    // world's 3 x 3 part = the rotation, its translation = the position; the
    // bottom row stays.
    void composeLocal();
    void setWorldDelta(const Vector4& delta) { worldDelta = {delta.x, delta.y, delta.z}; }
    Vector4 getWorldDelta() const { return {worldDelta.x, worldDelta.y, worldDelta.z, 1.0f}; }
};

// Writes the rotation matrix of a unit quaternion into the 3 x 3 part of m.
void setRotationPart(Matrix4& m, const Quaternion& q);

class Pose {
public:
    explicit Pose(Skeleton* skeleton = nullptr) : mSkeleton(skeleton) {}
    ~Pose() { free(); }
    Pose(const Pose&) = delete;
    Pose& operator=(const Pose&) = delete;

    Skeleton* skeleton() const { return mSkeleton; }
    std::uint16_t boneCount() const { return mBoneCount; }
    // Index below boneCount().
    PoseBone& bone(std::uint32_t index) { return mBones[index]; }
    const PoseBone& bone(std::uint32_t index) const { return mBones[index]; }
    PoseBone* bones() { return mBones.data(); }
    const PoseBone* bones() const { return mBones.data(); }

    // Grows to count bones (never shrinks); existing bones keep their
    // rotation, position, flags and skeleton bone, new ones are defaults.
    void resize(std::uint16_t count);
    // World matrices from the local transforms, parents before children,
    // the skeleton's roots in file order. Bones the hierarchy does not reach
    // (beyond a parent's child limit) are left alone.
    void updateWorldTransforms();
    // skin(i) = world(i) inverseBind.world(i); nothing unless both poses
    // have the same non-zero bone count.
    void computeSkinMatrices(const Pose& inverseBind);
    // The skeleton's first root bone; -1 without a skeleton or roots.
    std::int16_t getRootBone() const;
    // Frees the bones; the bone count becomes 0.
    void free();

private:
    std::vector<PoseBone> mBones;
    Skeleton* mSkeleton = nullptr;
    std::uint16_t mBoneCount = 0;
};

} // namespace zv
