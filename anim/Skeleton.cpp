/*
 * Reads skeleton files, checks them, and shares the results through a cache searched by name. A
 * read goes from raw bone records to child links, then to a parents-first update order, and last
 * to the inverse bind pose, each stage relying on the one before. Poses made from a skeleton start
 * with copies of its local transforms and point back to it without owning it. Per-bone bodies,
 * joints and bounds start as defaults and are filled in later through the setters.
 */
#include "anim/Skeleton.h"

#include "core/Array.h"
#include "core/LogChannel.h"
#include "core/Stream.h"

namespace zv {

namespace {

// Stops at the first value that cannot be read; values before it have already been stored.
bool readFloats(FileReadStream& stream, float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!readValue(stream, values[i]))
            return false;
    return true;
}

// The skeletons loaded so far, searched by exact file name.
Array<Ref<Skeleton>>& skeletonCache() {
    static Array<Ref<Skeleton>> cache;
    return cache;
}

// Bit 15 of a bone's parent word marks a root.
constexpr std::uint32_t rootBit = 0x8000;

// The least a bone takes in the file: an empty name's terminator, the
// position, the rotation and the parent word.
constexpr int minimumBoneBytes = 1 + 3 * 4 + 4 * 4 + 4;

// Has static storage because getBoneName returns a reference to it.
const std::string noBoneName = "-none-";

} // namespace

// Returns the child's slot. Adding a child that is already listed gives its existing slot, and a
// full list gives -1.
int SkeletonBone::addChild(std::uint16_t child) {
    if (childCount >= maxChildren) {
        warningLog.write("Bone child limit exceeded! This bone has more than ", maxChildren, " children!\n");
        return -1;
    }
    for (int slot = 0; slot < childCount; ++slot)
        if (children[slot] == child)
            return slot;
    children[childCount] = child;
    return childCount++;
}

Skeleton::~Skeleton() = default;

// On any failure the result is an empty handle, the half-built skeleton is released with its local
// handle, and the reason goes to fault if the caller passed one.
Ref<Skeleton> Skeleton::read(FileReadStream& stream, std::string* fault) {
    auto fail = [fault](std::string text) {
        if (fault)
            *fault = std::move(text);
        return Ref<Skeleton>();
    };
    // Read only to move past it; write puts a zero in the same place.
    std::uint32_t reserved = 0;
    std::uint16_t count = 0;
    if (!readValue(stream, reserved) || !readValue(stream, count))
        return fail("the header is cut short");
    // Checked before anything is allocated, so a bad count cannot cause a large allocation. At 33
    // bytes a bone, 1000 bones need at least 33000 bytes left.
    if (static_cast<long long>(count) * minimumBoneBytes > stream.bytesLeft())
        return fail(std::to_string(count) + " bones do not fit in the file");

    Ref<Skeleton> skeleton(new Skeleton);
    Skeleton& s = *skeleton;
    s.mBoneCount = count;
    // Sized once, up front: each bone stores its own address just below, and poses copy that
    // pointer, so the array must not be reallocated later.
    s.mBones.resize(count);
    s.mBoneNameList.reserve(count);
    for (std::uint32_t j = 0; j < count; ++j) {
        SkeletonBone& bone = s.mBones[j];
        bone.skeletonBone = &bone;
        std::string boneName = readString(stream);
        float p[3], q[4];
        std::uint32_t parent = 0;
        if (!readFloats(stream, p, 3) || !readFloats(stream, q, 4) || !readValue(stream, parent))
            return fail("bone " + std::to_string(j) + " is cut short");
        // The map takes a copy of the name first; the next line moves the string away.
        s.mBoneNames.emplace(boneName, static_cast<std::uint16_t>(j));
        s.mBoneNameList.push_back(std::move(boneName));
        bone.position = {p[0], p[1], p[2]};
        // The file stores w first, then x, y and z, matching the order used in write.
        bone.rotation = {q[0], q[1], q[2], q[3]};
        // The low 16 bits are read as signed, so a word with bit 15 set becomes negative:
        // 0xFFFFFFFF gives -1. Other code can therefore recognise a root by parent < 0, and a
        // non-root needs only the upper bound check.
        bone.parent = static_cast<std::int16_t>(parent & 0xffff);
        if (parent & rootBit) {
            s.mRoots.push_back(static_cast<std::uint16_t>(j));
        } else if (bone.parent >= count) {
            return fail("bone " + std::to_string(j) + " names parent " + std::to_string(bone.parent) +
                        " of only " + std::to_string(count) + " bones");
        }
    }
    // Links are made once every parent index is known to be in range.
    for (std::uint32_t j = 0; j < count; ++j)
        if (s.mBones[j].parent >= 0)
            s.mBones[s.mBones[j].parent].addChild(static_cast<std::uint16_t>(j));

    // Parent chains must end at a root: anything walking up from a bone
    // (stare targets, ragdoll set-up) would otherwise never stop.
    {
        // Each bone is climbed from until the walk passes a root or meets a bone already seen.
        // Meeting state 2 means the rest of the chain is known to be good, so no bone is walked
        // twice. Meeting state 1 means the walk has come back to itself, as with 3 -> 4 -> 3.
        std::vector<std::uint8_t> state(count, 0); // 0 unseen, 1 on the walk, 2 ends at a root
        std::vector<std::uint16_t> walk;
        for (std::uint32_t j = 0; j < count; ++j) {
            std::int32_t b = static_cast<std::int32_t>(j);
            while (b >= 0 && state[b] == 0) {
                state[b] = 1;
                walk.push_back(static_cast<std::uint16_t>(b));
                b = s.mBones[b].parent;
            }
            if (b >= 0 && state[b] == 1)
                return fail("bone " + std::to_string(b) + " is its own ancestor");
            // Done only after the loop test above, since marking the walk as finished earlier
            // would hide a cycle.
            for (std::uint16_t w : walk)
                state[w] = 2;
            walk.clear();
        }
    }

    // Roots in file order, each followed by its subtree in child order.
    s.mUpdateOrder.reserve(count);
    // An explicit stack replaces recursion. Children are pushed last to first, so for children 4
    // and 7, bone 4 and its whole subtree come out before 7. A bone refused by addChild is never
    // pushed from its parent and so is missing from the order.
    std::vector<std::uint16_t> stack;
    for (std::uint16_t root : s.mRoots) {
        stack.push_back(root);
        while (!stack.empty()) {
            std::uint16_t b = stack.back();
            stack.pop_back();
            s.mUpdateOrder.push_back(b);
            const SkeletonBone& bone = s.mBones[b];
            for (int c = bone.childCount - 1; c >= 0; --c)
                stack.push_back(bone.children[c]);
        }
    }

    // One entry per bone; the accessors below use these sizes as their bounds check.
    s.mBoneBodies.resize(count);
    s.mBoneJoints.resize(count);
    s.mBoneBounds.resize(count);

    // Needs the bones and the update order complete, since the world update walks that order.
    s.mBindPose = s.createPose();
    s.mBindPose->updateWorldTransforms();
    // From here on the bind pose's world matrices hold the inverses, which is what
    // computeSkinMatrices expects. Only bones in the update order had a world matrix computed, so
    // only those are inverted.
    for (std::uint16_t b : s.mUpdateOrder)
        s.mBindPose->bone(b).world.invertAffine();
    return skeleton;
}

// Returns the shared instance when the name is already cached. A failed load is logged and not
// cached, so the next call with that name tries the file again.
Ref<Skeleton> Skeleton::load(const std::string& name) {
    Array<Ref<Skeleton>>& cache = skeletonCache();
    for (const Ref<Skeleton>& cached : cache)
        if (cached->mName == name)
            return cached;

    FileReadStream stream(name);
    loadLog.write("Skeleton: loading file ", name, "\n");
    if (!stream.isOpen()) {
        errorLog.write("Skeleton: cannot load file ", name, "\n");
        return {};
    }
    std::string fault;
    Ref<Skeleton> skeleton = read(stream, &fault);
    stream.close();
    if (skeleton.isNull()) {
        errorLog.write("Skeleton: cannot load file ", name, ": ", fault, "\n");
        return {};
    }
    // read leaves the name unset, and the cache search compares it, so it is set here before the
    // skeleton is added.
    skeleton->mName = name;
    cache.append(skeleton);
    return skeleton;
}

// Drops only the cache's own handles. Poses hold a plain pointer, so a pose still in use needs
// another handle to keep its skeleton alive.
void Skeleton::clearCache() {
    skeletonCache().free();
}

std::uint32_t Skeleton::cacheSize() {
    return skeletonCache().size();
}

// Writes the layout that read expects and stops at the first failed write. Bodies, joints and
// bounds are not part of the file.
bool Skeleton::write(FileWriteStream& stream) const {
    bool ok = writeValue(stream, std::uint32_t(0)) && writeValue(stream, mBoneCount);
    for (std::uint32_t j = 0; ok && j < mBoneCount; ++j) {
        const SkeletonBone& bone = mBones[j];
        const std::string& boneName = getBoneName(j);
        // The extra byte is the name's terminator.
        ok = stream.write(boneName.c_str(), static_cast<int>(boneName.size() + 1)) ==
             static_cast<int>(boneName.size() + 1);
        const float p[3] = {bone.position.x, bone.position.y, bone.position.z};
        const float q[4] = {bone.rotation.w, bone.rotation.x, bone.rotation.y, bone.rotation.z};
        // A root's negative parent widens to a word with bit 15 set.
        const std::uint32_t parent = static_cast<std::uint32_t>(static_cast<std::int32_t>(bone.parent));
        ok = ok && writeValue(stream, p) && writeValue(stream, q) && writeValue(stream, parent);
    }
    return ok;
}

// Copies local transforms, flags and bone pointers only; world matrices are not valid until
// updateWorldTransforms has run on the new pose.
Ref<Pose> Skeleton::createPose() {
    Ref<Pose> pose(new Pose(this));
    pose->resize(mBoneCount);
    for (std::uint32_t j = 0; j < mBoneCount; ++j)
        pose->bone(j).copyFrom(mBones[j]);
    return pose;
}

std::int16_t Skeleton::findBone(const std::string& boneName) const {
    auto it = mBoneNames.find(boneName);
    return it == mBoneNames.end() ? std::int16_t(-1) : static_cast<std::int16_t>(it->second);
}

const std::string& Skeleton::getBoneName(std::uint32_t index) const {
    return index < mBoneNameList.size() ? mBoneNameList[index] : noBoneName;
}

// An index out of range gives an empty handle, the same as a bone without a body; the ragdoll code
// tests for that to decide which bones follow their parent.
Ref<NxShapeDesc> Skeleton::getBoneBody(std::uint16_t index) const {
    return index < mBoneBodies.size() ? mBoneBodies[index] : Ref<NxShapeDesc>();
}

void Skeleton::setBoneBody(std::uint16_t index, const Ref<NxShapeDesc>& body) {
    if (index < mBoneBodies.size())
        mBoneBodies[index] = body;
}

Ref<NxJointDesc> Skeleton::getBoneJoint(std::uint16_t index) const {
    return index < mBoneJoints.size() ? mBoneJoints[index] : Ref<NxJointDesc>();
}

void Skeleton::setBoneJoint(std::uint16_t index, const Ref<NxJointDesc>& joint) {
    // Returns before the flag is raised, so an index out of range does not mark the skeleton as
    // having joints.
    if (index >= mBoneJoints.size())
        return;
    mBoneJoints[index] = joint;
    mHasJoints = true;
}

BoneSphere Skeleton::getBoneBounds(std::uint16_t index) const {
    return index < mBoneBounds.size() ? mBoneBounds[index] : BoneSphere();
}

void Skeleton::setBoneBounds(std::uint16_t index, const BoneSphere& sphere) {
    if (index < mBoneBounds.size())
        mBoneBounds[index] = sphere;
}

// Each call makes a new pose, while the skeleton behind it is shared through the cache; a failed
// load gives an empty handle.
Ref<Pose> getSkeleton(const std::string& name) {
    Ref<Skeleton> skeleton = Skeleton::load(name);
    return skeleton.isValid() ? skeleton->createPose() : Ref<Pose>();
}

// A missing pose, a pose without a skeleton and an unknown name all give -1.
std::int16_t findBoneIndex(const Ref<Pose>& pose, const std::string& name) {
    if (pose.isNull() || !pose->skeleton())
        return -1;
    return pose->skeleton()->findBone(name);
}

} // namespace zv
