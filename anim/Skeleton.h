#pragma once
// Skeletons: bone hierarchies shared by every pose of a model.
//
// A skeleton is read once from its binary file (.skel) and kept in the
// skeleton cache, keyed by the exact file name, until level unload
// (Skeleton::clearCache). Characters, ragdolls, weapons and effects never hold
// the skeleton themselves; they ask for a pose of it:
//
//     zv::Ref<zv::Pose> pose = zv::getSkeleton("base/character/anim/character.skel");
//     std::int16_t head = zv::findBoneIndex(pose, "head");
//
// Besides names, parents and bind-time transforms, a skeleton carries three
// per-bone slots that the physics side fills: the ragdoll body description,
// the joint description read from a joint file, and the bounding sphere of
// the body. The bind pose's world matrices are the inverse bind matrices that
// skinning multiplies with.
//
// The file (little-endian, no magic, no version):
//     u32 reserved, u16 boneCount, then per bone: zero-terminated name,
//     3 x f32 position, 4 x f32 rotation (w, x, y, z), u32 parent (bit 15 set:
//     a root; else the parent's index in the low 16 bits).
// A file whose parent links leave the bone range or run in a circle is
// refused as a whole.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "anim/Pose.h"
#include "core/Ref.h"
#include "platform/PhysicsSdk.h"

namespace zv {

class FileReadStream;
class FileWriteStream;

struct SkeletonBone : PoseBone {
    static constexpr int maxChildren = 24;

    std::int16_t parent = -1; // negative: a root
    std::uint8_t childCount = 0;
    std::uint16_t children[maxChildren] = {};

    // The child's slot. An already listed child keeps its slot; a bone with
    // maxChildren children takes no more (warning, -1).
    int addChild(std::uint16_t child);
};

// The bounding sphere of a bone's ragdoll body.
struct BoneSphere {
    Vector4 centre{0.0f, 0.0f, 0.0f, 1.0f};
    float radius = 1.0f;
};

class Skeleton {
public:
    Skeleton() = default;
    ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    // The cached skeleton of that name, else read from the file and cached;
    // null (nothing cached) when the file is missing or not a skeleton.
    static Ref<Skeleton> load(const std::string& name);
    // Releases the cached skeletons, last first (level unload).
    static void clearCache();
    static std::uint32_t cacheSize();

    // Reads a skeleton from the stream's position without the cache. Null
    // with the fault in *fault when the data are not a skeleton.
    static Ref<Skeleton> read(FileReadStream& stream, std::string* fault = nullptr);
    // Writes the file layout; false when the stream took fewer bytes.
    bool write(FileWriteStream& stream) const;

    // A pose of every bone at its bind-time local transform.
    Ref<Pose> createPose();

    // -1 when no bone has the name; with two bones of one name, the first.
    std::int16_t findBone(const std::string& name) const;
    // "-none-" when no bone has the index.
    const std::string& getBoneName(std::uint32_t index) const;

    // The physics slots. Indices outside the bone range read as empty and
    // are not stored.
    Ref<NxShapeDesc> getBoneBody(std::uint16_t index) const;
    void setBoneBody(std::uint16_t index, const Ref<NxShapeDesc>& body);
    Ref<NxJointDesc> getBoneJoint(std::uint16_t index) const;
    void setBoneJoint(std::uint16_t index, const Ref<NxJointDesc>& joint);
    BoneSphere getBoneBounds(std::uint16_t index) const;
    void setBoneBounds(std::uint16_t index, const BoneSphere& sphere);
    bool hasJoints() const { return mHasJoints; }

    const std::string& name() const { return mName; }
    std::uint16_t boneCount() const { return mBoneCount; }
    const SkeletonBone& bone(std::uint32_t index) const { return mBones[index]; }
    const std::vector<std::uint16_t>& roots() const { return mRoots; }
    // Every bone the hierarchy reaches, parents before children: roots in
    // file order, each followed by its subtree in child order.
    const std::vector<std::uint16_t>& updateOrder() const { return mUpdateOrder; }
    // World matrices = inverse bind matrices.
    const Ref<Pose>& bindPose() const { return mBindPose; }

private:
    std::vector<Ref<NxShapeDesc>> mBoneBodies;
    std::vector<Ref<NxJointDesc>> mBoneJoints;
    std::vector<BoneSphere> mBoneBounds;
    std::map<std::string, std::uint16_t> mBoneNames;
    // Each bone's own name: a bone whose name an earlier bone took is found
    // by index only.
    std::vector<std::string> mBoneNameList;
    std::string mName;
    std::vector<SkeletonBone> mBones;
    std::uint16_t mBoneCount = 0;
    bool mHasJoints = false;
    std::vector<std::uint16_t> mRoots;
    std::vector<std::uint16_t> mUpdateOrder;
    Ref<Pose> mBindPose;
};

// A new pose of the named skeleton (loaded or cached); null when the file
// cannot be loaded.
Ref<Pose> getSkeleton(const std::string& name);
// The bone's index in the pose's skeleton; -1 without one.
std::int16_t findBoneIndex(const Ref<Pose>& pose, const std::string& name);

} // namespace zv
